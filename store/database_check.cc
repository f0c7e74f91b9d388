// Placeholder until this subsystem is built.
#include "store/database_check.h"

namespace kvt {

void checkDatabase(Station&, RecordFile&) {}

}  // namespace kvt
