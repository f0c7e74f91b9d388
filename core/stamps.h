// The date and time stamps of the station (dd/mm/yy, hh:mm), taken at
// start-up and at each call: the logs and the headers of composed messages
// carry them.
#pragma once

#include <string>

#include "platform/clock.h"

namespace kvt {

struct Stamps {
  std::string date;  // dd/mm/yy
  std::string time;  // hh:mm
};

void takeStamps(Stamps& stamps, const Clock& clock);

}  // namespace kvt
