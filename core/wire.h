// Writing to the TNC's link, and the setting of the receive notification:
// what every subsystem that speaks to the TNC or the BBS stands on.
#pragma once

#include <string_view>

namespace kvt {

struct Station;

inline constexpr char kEtx = 3;
inline constexpr char kCr = 13;
// The fixed pause after some commands, long enough for a TNC to take the
// command before it (through the waiter, so tests do not wait).
inline constexpr double kSendPauseSeconds = 0.2;

// The text, then CR (and LF with the LF option). Write failures are logged.
void sendLine(Station& station, std::string_view text);
// The text one byte at a time, each shown on the screen (CR as a line end).
void sendChars(Station& station, std::string_view text);
void sendPause(Station& station);
void receiveOn(Station& station);
void receiveHold(Station& station);
void receiveOff(Station& station);

}  // namespace kvt
