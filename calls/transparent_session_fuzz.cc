// Fuzz target: a compressed forwarding session through a command-mode TNC
// made transparent. The first byte picks how (TRANS=C or T) and whether a
// message is queued; the rest is turns of what the TNC passes on: a byte of
// quarter seconds to wait (the main loop's passes), a length byte, then
// that many bytes received. Then a long silence.
//
// Invariants, against a model of the TNC's escape written from its manual
// (CMDTIME 1 s: an ETX after CMDTIME without a byte, two more each within
// CMDTIME of the one before, CMDTIME without a byte) fed every write at
// its moment:
//   - the model leaves transparent mode only while the station is in its
//     escape: no data of the session (frames hold ETX bytes) and no other
//     write ever makes the TNC leave it;
//   - nothing is written while the escape's ETXs wait for their second
//     guard (unless the TNC reported the link down meanwhile);
//   - the hang-up after the escape reaches a TNC the model has at its
//     command prompt (nothing spoiled the escape's guards);
//   - the station never hangs: after the silence the call is over and the
//     TNC no longer held by a transparent mode.
#include <string>
#include <string_view>

#include "calls/call.h"
#include "calls/test_call.h"
#include "store/message_index.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr const char* kBbsSid = "[FBB-7.0.11-AB1FHMRX$]";

// The TNC as its manual describes the escape, time in seconds.
struct TncModel {
  static constexpr double kCmdTime = 1.0;
  bool transparent = false;
  int held = 0;  // ETXs that may be the escape
  double lastByte = -1e9;
  double lastEtx = -1e9;

  // Time passes to now: held ETXs become the escape or data.
  KVT_FUZZ_CHECK bool advance(double now) {
    if (held == 0 || now - lastEtx < kCmdTime) return false;
    const bool escape = held == 3 && now - lastByte >= kCmdTime;
    held = 0;
    if (escape) transparent = false;
    return escape;
  }
  KVT_FUZZ_CHECK void bytes(const std::string& b, double now) {
    for (const char c : b) {
      if (!transparent) continue;
      if (held > 0) {
        if (c == '\x03' && held < 3 && now - lastEtx < kCmdTime) {
          ++held;
          lastEtx = lastByte = now;
          continue;
        }
        held = 0;  // they were data
      }
      if (c == '\x03' && now - lastByte >= kCmdTime) {
        held = 1;
        lastEtx = now;
      }
      lastByte = now;
    }
  }
};

struct Checker {
  TncModel tnc;
  double escapeAt = -1e9;  // the station's escape ETXs went out

  // wasOn / stillOn: the station's transparent mode before and after the
  // step; escaping: whether it was in its escape before the step.
  KVT_FUZZ_CHECK void step(const std::string& bytes, double now, bool wasOn, bool escaping, bool stillOn) {
    if (tnc.advance(now) && !escaping) fuzz::fail("the TNC left transparent mode by bytes that were no escape");
    // The station's own escape under way (its three ETX out, its second
    // guard running): a write now would spoil it, or reach the TNC's
    // prompt as a command, unless the TNC just said the link is down.
    if (!bytes.empty() && stillOn && now - escapeAt < kTransGuardSeconds)
      fuzz::fail("a write inside the escape's second guard");
    if (escaping && bytes == std::string(3, '\x03')) escapeAt = now;
    if (wasOn && !stillOn && tnc.transparent) {
      // Off without the model's escape: only the TNC's own report of the
      // link down may do that (it is at its prompt then), and then no
      // hang-up follows.
      if (!bytes.empty() && bytes.front() == '\x03') fuzz::fail("a hang-up reached a TNC still transparent");
      tnc.transparent = false;
      tnc.held = 0;
    }
    if (!wasOn && stillOn && !tnc.transparent) {
      // TRANS=C's command goes before the mode; TRANS=T has nothing to send.
      tnc.transparent = true;
      tnc.held = 0;
      tnc.lastByte = now;
      return;
    }
    tnc.bytes(bytes, now);
  }
};

struct Rig {
  testing::LoneCall s;
  SoftwareProfile fbb;
  Checker check;

  explicit Rig(uint8_t mode) {
    fbb.name = "FBB     ";
    fbb.promptText = "BBS>";
    fbb.forward = SoftwareProfile::Forward::kCompressed;
    s.profile = &fbb;
    s.promptText = fbb.promptText;
    s.config.myCall = "IW2PMS";
    s.config.trans = (mode & 1) != 0 ? Config::Trans::kCommand : Config::Trans::kOnConnect;
    if ((mode & 2) != 0) {
      s.files.put("KVT.MES", "\r\n");
      std::unique_ptr<RecordFile> index;
      if (s.files.openRecords(kIndexName, index) == 0) {
        MessageHeader h;
        h.type = "P";
        h.from = "IW2PMS";
        h.to = "IW2XYZ";
        h.atBbs = "@IW2BBS";
        h.title = "Saluti";
        h.number = 2;
        writeHeader(*index, 2, h);
        ControlRecord c;
        c.number = 2;
        writeControl(*index, c);
      }
      s.files.put(messageFileName(2), "Ciao\r\n73\r\n");
      s.pending.pendingNumbers[1] = 2;
      s.pending.pendingLoadIndex = 1;
      s.pending.pendingSendIndex = 1;
      s.pending.messagesDone = false;
    }
  }
  // What the station wrote in one step, checked against what the TNC was
  // before the step.
  template <typename Step>
  void step(Step&& f) {
    const bool wasOn = s.trans.on();
    const bool escaping = s.trans.escaping();
    f();
    check.step(s.link.takeWritten(), s.clock.monotonic(), wasOn, escaping, s.trans.on());
  }
  void pass() {
    step([&] {
      s.clock.advance(0.25);
      s.call.watchTransparent();
      s.call.checkTimeout(s.clock.monotonic());
    });
  }
};

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(transparent_session) {
  using namespace kvt;
  if (size < 1) return 0;
  Rig r(data[0]);
  testing::enterStep(r.s.call, Step::Command);
  r.step([&] { r.s.receive(std::string(kBbsSid) + "\r(1) IW2BBS BBS>\r"); });
  size_t at = 1;
  while (at + 2 <= size) {
    const int waits = data[at];
    const size_t len = data[at + 1];
    at += 2;
    for (int i = 0; i < waits; ++i) r.pass();
    const size_t n = len < size - at ? len : size - at;
    const std::string bytes(reinterpret_cast<const char*>(data + at), n);
    at += n;
    r.step([&] { r.s.receive(bytes); });
  }
  // The silence: the call's time-out at the latest, and the escape after it.
  for (int i = 0; i < static_cast<int>((kCallTimeoutSeconds + 10) * 4); ++i) r.pass();
  if (r.s.call.active()) fuzz::fail("the call outlived its time-out");
  if (r.s.trans.on()) fuzz::fail("the TNC still held transparent after the call");
  return 0;
}
