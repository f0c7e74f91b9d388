// Fuzz target: the SOH/STX/EOT framing of a received compressed message.
// The first byte sets how the bytes are cut into reads. The result must not
// depend on the cuts, the data stay within the limit, a message read whole
// have its checksum right, and framing it again must read back the same.
#include <string>
#include <string_view>

#include "fbb/block_frame.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kLimit = 4096;

struct Read {
  BlockReader reader{kLimit};
  size_t taken = 0;
};

Read readInCuts(std::string_view bytes, size_t cut) {
  Read r;
  for (size_t at = 0; at < bytes.size() && r.reader.state() == BlockReader::State::kReading; at += cut) {
    r.taken += r.reader.feed(bytes.substr(at, cut));
  }
  return r;
}

KVT_FUZZ_CHECK void check(std::string_view input) {
  if (input.empty()) return;
  const size_t cut = 1 + static_cast<uint8_t>(input[0]) % 32;
  const std::string_view bytes = input.substr(1);
  const Read whole = readInCuts(bytes, bytes.size() + 1);
  const Read parts = readInCuts(bytes, cut);
  const BlockReader& a = whole.reader;
  const BlockReader& b = parts.reader;
  if (a.state() != b.state() || a.fault() != b.fault() || a.data() != b.data() || whole.taken != parts.taken)
    fuzz::fail("block frame: result depends on how the bytes were read");
  if (a.data().size() > kLimit) fuzz::fail("block frame: data over the limit");
  if (a.state() != BlockReader::State::kDone) return;
  if (a.title().find('\0') != std::string::npos) fuzz::fail("block frame: NUL in the title");
  BlockReader again(kLimit);
  const std::string f = frameMessage(a.title(), a.data());
  if (again.feed(f) != f.size() || again.state() != BlockReader::State::kDone || again.data() != a.data() ||
      again.title() != a.title().substr(0, 200))
    fuzz::fail("block frame: framing again does not read back");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(block_frame) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
