// Delivering the queued messages ("MF" + call) and files ("UF" + call).
#pragma once

#include <string>

namespace kvt {

struct Station;

void startMessages(Station& station);
// The first answer to a send or upload command starts with the profile's
// REFUSE text: the BBS will not take that item.
bool refusedBy(const Station& station, const std::string& line);
// The send command was refused: nothing more of the message goes out, it
// leaves the queue, and the next prompt goes on with the next one.
void refuseMessage(Station& station);
void messageTextLine(Station& station, const std::string& line);
void startUploads(Station& station);
void uploadLine(Station& station, const std::string& line);

}  // namespace kvt
