// Fetching the requested files ("DF" + call) before the list.
#pragma once

#include <string>

namespace kvt {

struct Station;

void startDownloads(Station& station);
void downloadLine(Station& station, const std::string& line);

}  // namespace kvt
