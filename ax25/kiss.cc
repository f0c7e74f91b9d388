#include "ax25/kiss.h"

namespace kvt {

std::string kissEncode(uint8_t, uint8_t, std::string_view) { return {}; }
void KissDecoder::feed(std::string_view) {}
bool KissDecoder::next(KissFrame&) { return false; }
void KissDecoder::finish() {}

}  // namespace kvt
