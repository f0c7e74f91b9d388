// The day list's line counts, kept from one use of the list to the next: the
// printer's lines on its current page (a form feed after a full page) and
// the lines of the message being read since the last key.
#pragma once

namespace kvt {

struct DayListCounts {
  int printerLineCount = 0;
  int readingLineCount = 0;
};

}  // namespace kvt
