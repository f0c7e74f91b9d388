// Fuzz target: a compressed forwarding session through a command-mode TNC
// made transparent. The first byte picks how (TRANS=C or T) and whether a
// message is queued; the rest is turns of what the TNC passes on: a byte of
// quarter seconds to wait (the main loop's passes), a length byte, then
// that many bytes received. Then a long silence.
//
// Invariants, checked on every write with its moment:
//   - while the TNC is transparent no ETX reaches it except the escape:
//     three ETX in one write after a guard with nothing written, then a
//     guard with nothing written; what follows the escape (the hang-up) is
//     command mode again;
//   - nothing is written while the escape's second guard runs (unless the
//     TNC reported the link down meanwhile: it is at its prompt then);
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

struct Checker {
  double lastWrite = -1e9;
  double escapeAt = -1e9;  // the escape's ETX write, while its second guard runs
  bool escaped = false;

  // wasTransparent: the TNC as the station held it before the step; stillOn:
  // after it (off within a step whose escape did not finish: the TNC said
  // the link is down, and is at its prompt by itself).
  KVT_FUZZ_CHECK void wrote(const std::string& bytes, double now, bool wasTransparent, bool stillOn) {
    if (escaped && !stillOn && now - escapeAt < kTransGuardSeconds) escaped = false;
    if (bytes.empty()) return;
    if (escaped && now - escapeAt < kTransGuardSeconds) fuzz::fail("a write inside the escape's second guard");
    const bool etx = bytes.find('\x03') != std::string::npos;
    if (wasTransparent && etx) {
      if (escaped) {
        // The TNC is at its prompt again: the hang-up's ETX is a command.
        escaped = false;
      } else if (bytes == std::string(3, '\x03') && now - lastWrite >= kTransGuardSeconds) {
        escaped = true;
        escapeAt = now;
      } else {
        fuzz::fail("an ETX written to a transparent TNC outside the guarded escape");
      }
    } else if (escaped) {
      escaped = false;
    }
    lastWrite = now;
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
    const bool wasTransparent = s.trans.on();
    f();
    check.wrote(s.link.takeWritten(), s.clock.monotonic(), wasTransparent, s.trans.on());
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
