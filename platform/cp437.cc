// Placeholder until this subsystem is built.
#include "platform/cp437.h"

namespace kvt {

char32_t cp437ToUnicode(uint8_t b) { return b; }
std::string cp437ToUtf8(uint8_t b) { return std::string(1, static_cast<char>(b)); }
uint8_t unicodeToCp437(char32_t) { return 63; }
std::string cp437FromUtf8(std::string_view s) { return std::string(s); }

}  // namespace kvt
