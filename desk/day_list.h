// The "L" key: the day list of the message base, with read, print and kill.
#pragma once

#include "core/journal.h"
#include "desk/day_list_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/waiter.h"
#include "store/message_base.h"

namespace kvt {

// The dialogue, until Escape: the day asked for, the pages of KVT.IDX's
// headers of that day (or all), each read on screen, printed or killed
// (its header marked "D", its text removed). It draws over the whole screen
// and changes nothing but the base and counts; failures go to KVT.ERR.
void showDayList(Files& files, MessageBase& messages, Screen& screen, Keyboard& keyboard, Waiter& waiter,
                 Printer& printer, const Clock& clock, Journal& journal, DayListCounts& counts);

}  // namespace kvt
