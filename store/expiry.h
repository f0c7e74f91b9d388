// Expiry: with KEEP=n on the "H" line, every live message whose date is more
// than n days old is deleted as the day list's Del deletes it (header marked
// "D", its MSGn.DAT removed). A message that a queue file still names (an
// "MF" file, or the queue loaded in memory) or whose text is still to be read
// in a call never expires.
#pragma once

#include <string_view>

namespace kvt {

struct BaseNumbers;
struct WallTime;

// Days since 1 January 1970 of a "dd/mm/yy" date (years 80-99 are 1980-1999,
// 00-79 are 2000-2079); -1 when the text is not such a date.
int dayNumberOf(std::string_view ddmmyy);
int dayNumberOf(const WallTime& t);

// Deletes the messages older than keepDays days (the "H" line's KEEP) on
// the date of today, logs "Scaduti n messaggi oltre k giorni" and returns n.
// Does nothing with keepDays 0. Failures go to the error handler; a queue
// file that cannot be read stops the expiry before anything is deleted.
int expireMessages(const BaseNumbers& base, int keepDays, const WallTime& today);

}  // namespace kvt
