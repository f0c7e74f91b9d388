// Fuzz target: any bytes from a KISS TNC. The first byte sets how the stream
// is cut into reads. Frames must come out the same whatever the cuts, stay
// within the bound, and encode back to bytes that decode to the same frame.
#include <string>
#include <string_view>
#include <vector>

#include "ax25/kiss.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

std::vector<KissFrame> decodeInReads(std::string_view bytes, size_t read) {
  KissDecoder d;
  std::vector<KissFrame> out;
  KissFrame f;
  for (size_t at = 0; at < bytes.size(); at += read) {
    d.feed(bytes.substr(at, read));
    while (d.next(f)) out.push_back(f);
  }
  return out;
}

KVT_FUZZ_CHECK void check(std::string_view input) {
  if (input.empty()) return;
  const size_t read = 1 + static_cast<uint8_t>(input[0]) % 64;
  const std::string_view bytes = input.substr(1);
  const std::vector<KissFrame> whole = decodeInReads(bytes, bytes.size() + 1);
  const std::vector<KissFrame> cut = decodeInReads(bytes, read);
  if (whole.size() != cut.size()) fuzz::fail("kiss: frames depend on how the bytes were read");
  for (size_t i = 0; i < whole.size(); ++i) {
    const KissFrame& f = whole[i];
    if (f.data != cut[i].data || f.port != cut[i].port || f.command != cut[i].command)
      fuzz::fail("kiss: a frame depends on how the bytes were read");
    if (f.data.size() > kKissMaxFrame) fuzz::fail("kiss: a frame over the bound");
    if (f.port > 15 || (f.command > 15 && f.command != kKissReturn)) fuzz::fail("kiss: port or command out of range");
    const std::string wire = kissEncode(f.port, f.command, f.data);
    if (wire.substr(1, wire.size() - 2).find(static_cast<char>(kFend)) != std::string::npos)
      fuzz::fail("kiss: FEND inside an encoded frame");
    const std::vector<KissFrame> again = decodeInReads(wire, wire.size());
    if (again.size() != 1 || again[0].data != f.data || again[0].port != f.port || again[0].command != f.command)
      fuzz::fail("kiss: encode and decode disagree");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(kiss) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
