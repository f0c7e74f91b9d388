// The daily housekeeping of the base: when it last ran, and the row-24
// notice of a base that is full with nothing to pack.
#pragma once

#include <string>

namespace kvt {

struct Housekeeping {
  std::string doneDay;     // dd/mm/yy of the last daily run; empty: not yet
  std::string lastLook;    // hh:mm of the last look at the base
  int scannedLast = -1;    // lastNumber at which a look found nothing deleted
};

}  // namespace kvt
