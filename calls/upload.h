// Delivering the queued messages ("MF" + call) and files ("UF" + call).
#pragma once

#include <string>

namespace kvt {

struct Station;

void startMessages(Station& station);
void messageTextLine(Station& station, const std::string& line);
void startUploads(Station& station);
void uploadLine(Station& station, const std::string& line);

}  // namespace kvt
