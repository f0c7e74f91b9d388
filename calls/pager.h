// A BBS that pages its output (fbb: "ENTER = continue, A = Abort, N = Next,
// C = remove paging -->") ends what it sent with its pager text and no line
// end, and waits. When the profile names that text (PAGER=) and the line
// being received ends with it, unchanged for kPagerQuietSeconds, the
// station shows that line, sends the profile's answer (PAGEKEY=, then CR)
// and drops the line, so the page that follows reads on as if the pager had
// never been there.
#pragma once

namespace kvt {

struct Station;

inline constexpr double kPagerQuietSeconds = 2.0;

// Looks at the line being received and answers a pager that has been quiet long enough.
// Only during a call with the receive notification On.
void watchPager(Station& station);
// The monotonic time at which watchPager will answer the pager now seen, for
// the main loop's one wait; +infinity when none waits.
double pagerDeadline(const Station& station);

}  // namespace kvt
