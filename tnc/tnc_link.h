// Writing to the TNC and the receive notification.
#pragma once

#include <string_view>

namespace kvt {

struct Station;

inline constexpr char kEtx = 3;
inline constexpr char kCr = 13;
// The fixed pause after some commands, long enough for a TNC to take the
// command before it (through the waiter, so tests do not wait).
inline constexpr double kSendPauseSeconds = 0.2;

// Opens station.port on the link. Failures are logged (KVT.ERR) and shown;
// returns true when the link is open.
bool openPort(Station& station);
// The text, then CR (and LF with the LF option). Write failures are logged.
void sendLine(Station& station, std::string_view text);
// The text one byte at a time, each shown on the screen (CR as a line end).
void sendChars(Station& station, std::string_view text);
void sendPause(Station& station);
void receiveOn(Station& station);
void receiveHold(Station& station);
void receiveOff(Station& station);
// Applies the LF option: a line feed after every carriage return.
std::string wireBytes(std::string_view text, bool lineFeed);

}  // namespace kvt
