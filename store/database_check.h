// Marks live headers whose text file is missing as deleted and clears the
// dirty flag: run at start-up after a registration batch that did not close.
// It draws its progress over the whole screen: the caller redraws its own
// screen afterwards. Its failures handle no received line.
#pragma once

#include "platform/files.h"
#include "platform/screen.h"

namespace kvt {

class Journal;

void checkDatabase(Screen& screen, Files& files, Journal& journal, RecordFile& index);

}  // namespace kvt
