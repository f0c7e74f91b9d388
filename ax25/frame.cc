#include "ax25/frame.h"

namespace kvt {

bool parseAddress(std::string_view, Ax25Address&) { return false; }
std::string addressText(const Ax25Address& a) { return a.call; }
bool sameStation(const Ax25Address& a, const Ax25Address& b) { return a.call == b.call && a.ssid == b.ssid; }
bool decodeFrame(std::string_view, Ax25Frame&) { return false; }
std::string encodeFrame(const Ax25Frame&) { return {}; }

}  // namespace kvt
