// The date and time stamps of the station (dd/mm/yy, hh:mm), taken at
// start-up and at each call.
#pragma once

namespace kvt {

struct Station;

void takeStamps(Station& station);

}  // namespace kvt
