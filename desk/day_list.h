// The "L" key: the day list of the message base, with read, print and kill.
#pragma once

namespace kvt {

struct Station;

void showDayList(Station& station);

}  // namespace kvt
