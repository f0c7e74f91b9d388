// Placeholder until this subsystem is built.
#include "store/day_list.h"

namespace kvt {

void showDayList(Station&) {}

}  // namespace kvt
