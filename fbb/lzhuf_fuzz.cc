// Fuzz target: the decompressor. The first byte picks the case:
//   even: the rest is a text; what the station compresses from it (both
//         stream versions) must decompress to the same bytes;
//   odd:  the rest is a received stream (version 1 or 0 by bit 1); it must
//         decode within the limit to exactly its declared length or be
//         refused, never more.
#include <string>
#include <string_view>

#include "fbb/compressed_stream.h"
#include "fbb/lzhuf.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kLimit = 1u << 16;

KVT_FUZZ_CHECK void check(std::string_view input) {
  if (input.empty()) return;
  const auto mode = static_cast<uint8_t>(input[0]);
  const std::string_view rest = input.substr(1);
  std::string text;
  if ((mode & 1) == 0) {
    for (const int version : {0, 1}) {
      const std::string stream = compressStream(rest, version);
      if (decompressStream(stream, version, text, kLimit) != (rest.size() > kLimit ? StreamFault::kTooLong : StreamFault::kNone))
        fuzz::fail("lzhuf: own stream not read back");
      if (rest.size() <= kLimit && text != rest) fuzz::fail("lzhuf: round trip changed the text");
    }
    return;
  }
  const int version = (mode & 2) != 0 ? 1 : 0;
  const StreamFault f = decompressStream(rest, version, text, kLimit);
  if (text.size() > kLimit) fuzz::fail("lzhuf: output over the limit");
  if (f != StreamFault::kNone && !text.empty()) fuzz::fail("lzhuf: a refused stream left text");
  if (f == StreamFault::kNone) {
    const size_t h = streamHeaderSize(version) - 4;
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(rest[h + static_cast<size_t>(i)]);
    if (text.size() != n) fuzz::fail("lzhuf: decoded size is not the declared length");
  }
  // The bare decoder with a length from the input: never past it.
  const size_t want = (static_cast<size_t>(mode) << 4) % 5000;
  lzhufDecode(rest, want, text);
  if (text.size() > want) fuzz::fail("lzhuf: decoder overran the length");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(lzhuf) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
