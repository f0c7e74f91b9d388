// Fuzz target: any bytes as the stream from an AGW server, fed to the
// decoder in pieces whose sizes the first byte picks. Invariants: the frames
// are the same however the bytes are cut; none is longer than the decoder
// allows; a decoder that failed keeps failing; each frame read survives its
// own encoding.
#include <string>
#include <string_view>
#include <vector>

#include "tnc/agw_frame.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

KVT_FUZZ_CHECK void check(std::string_view input) {
  if (input.empty()) return;
  const size_t piece = 1 + static_cast<uint8_t>(input[0]) % 64;
  const std::string_view bytes = input.substr(1);

  AgwDecoder whole;
  std::vector<AgwFrame> all;
  const bool wholeOk = whole.feed(bytes, all);
  if (!wholeOk && whole.problem().empty()) fuzz::fail("agw decoder: a failure without a reason");

  AgwDecoder cut;
  std::vector<AgwFrame> pieces;
  bool cutOk = true;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (!cut.feed(bytes.substr(at, piece), pieces)) {
      cutOk = false;
      break;
    }
  }
  if (cutOk != wholeOk) fuzz::fail("agw decoder: success depends on how the bytes are cut");
  if (pieces != all) fuzz::fail("agw decoder: frames depend on how the bytes are cut");
  std::vector<AgwFrame> more;
  if (!cutOk && cut.feed("X", more)) fuzz::fail("agw decoder: took bytes again after failing");

  for (const AgwFrame& f : all) {
    if (f.data.size() > kAgwMaxData) fuzz::fail("agw decoder: data over the limit");
    if (f.callFrom.size() > kAgwMaxCall + 1 || f.callTo.size() > kAgwMaxCall + 1) fuzz::fail("agw decoder: a call over its field");
    if (f.callFrom.find('\0') != std::string::npos || f.callTo.find('\0') != std::string::npos)
      fuzz::fail("agw decoder: a NUL inside a call");
    AgwDecoder again;
    std::vector<AgwFrame> back;
    if (!again.feed(encodeAgwFrame(f), back) || back.size() != 1) fuzz::fail("agw decoder: its own frame refused");
    if (back[0].kind != f.kind || back[0].data != f.data || back[0].port != f.port || back[0].pid != f.pid)
      fuzz::fail("agw decoder: a frame changed by its own encoding");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(agw_decoder) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
