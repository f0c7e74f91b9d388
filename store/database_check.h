// Marks live headers whose text file is missing as deleted and clears the
// dirty flag: run at start-up after a registration batch that did not close.
#pragma once

#include "platform/files.h"

namespace kvt {

struct Station;

void checkDatabase(Station& station, RecordFile& index);

}  // namespace kvt
