// Fuzz target: any bytes from a KISS TNC. The first byte sets how the stream
// is cut into reads. Frames must come out the same whatever the cuts, stay
// within the bound, and encode back to bytes that decode to the same frame;
// and none is lost unseen: frames out plus frames dropped equals the frames
// in the bytes, counted here from the FENDs (a decoder that drops frames in
// a burst without counting them fails), with drops only past the bound.
#include <string>
#include <string_view>
#include <vector>

#include "ax25/kiss.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

// The frames the bytes hold: closed stretches between FENDs, after the
// first, with at least one byte left once bad escapes are dropped.
size_t framesIn(std::string_view bytes) {
  size_t frames = 0;
  bool started = false;
  bool escape = false;
  size_t kept = 0;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == kFend) {
      if (started && kept > 0) ++frames;
      started = true;
      escape = false;
      kept = 0;
    } else if (escape) {
      escape = false;
      if (b == kTfend || b == kTfesc) ++kept;
    } else if (b == kFesc) {
      escape = true;
    } else {
      ++kept;
    }
  }
  return frames;
}

std::vector<KissFrame> decodeInReads(std::string_view bytes, size_t read, size_t* dropped = nullptr) {
  KissDecoder d;
  std::vector<KissFrame> out;
  KissFrame f;
  for (size_t at = 0; at < bytes.size(); at += read) {
    d.feed(bytes.substr(at, read));
    while (d.next(f)) out.push_back(f);
  }
  if (dropped != nullptr) *dropped = d.framesDropped();
  return out;
}

// Frames left waiting while the bytes go on (the input over and over, past
// the bound): drops only once the frames waiting would pass the bound.
void checkUntaken(std::string_view input) {
  std::string bytes;
  while (bytes.size() < KissDecoder::kMaxQueuedBytes + kKissMaxFrame) bytes.append(input);
  KissDecoder d;
  d.feed(bytes);
  if (d.queuedBytes() > KissDecoder::kMaxQueuedBytes) fuzz::fail("kiss: frames waiting over the bound");
  size_t out = 0;
  size_t bytesOut = 0;
  KissFrame f;
  while (d.next(f)) {
    ++out;
    bytesOut += f.data.size() + 1 + KissDecoder::kFrameCost;
  }
  if (out + d.framesDropped() != framesIn(bytes)) fuzz::fail("kiss: a frame lost without being counted");
  if (d.framesNotTaken() > 0 && bytesOut + (kKissMaxFrame + 1 + KissDecoder::kFrameCost) < KissDecoder::kMaxQueuedBytes)
    fuzz::fail("kiss: a frame dropped with room left");
}

KVT_FUZZ_CHECK void check(std::string_view input) {
  if (input.empty()) return;
  const size_t read = 1 + static_cast<uint8_t>(input[0]) % 64;
  const std::string_view bytes = input.substr(1);
  size_t dropped = 0;
  const std::vector<KissFrame> whole = decodeInReads(bytes, bytes.size() + 1, &dropped);
  const std::vector<KissFrame> cut = decodeInReads(bytes, read);
  if (whole.size() != cut.size()) fuzz::fail("kiss: frames depend on how the bytes were read");
  if (whole.size() + dropped != framesIn(bytes)) fuzz::fail("kiss: frames out and dropped are not the frames in");
  if (bytes.find(static_cast<char>(kFend)) != std::string_view::npos) checkUntaken(bytes);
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
