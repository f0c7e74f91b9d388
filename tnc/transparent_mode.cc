// The TNC's transparent mode and its guard-time escape.
#include "tnc/transparent_mode.h"

#include <limits>
#include <string>

namespace kvt {

bool TncTransparent::enter() {
  switch (mode_) {
    case Config::Trans::kNone:
      return false;
    case Config::Trans::kCommand:
      // ETX leaves conversation (the link stays up); TRANS is an immediate
      // command, so the next byte is already data.
      wire_.sendBytes(std::string(1, kEtx));
      wire_.sendLine("TRANS");
      phase_ = Phase::Entering;
      since_ = clock_.monotonic();
      return true;
    case Config::Trans::kOnConnect:
      break;
  }
  phase_ = Phase::On;
  return true;
}

void TncTransparent::leave(HangUp then) {
  if (phase_ == Phase::Off) {
    hangUp(wire_, then);
    return;
  }
  then_ = then;
  if (!escaping()) startGuard(Phase::GuardBefore);
}

void TncTransparent::startGuard(Phase phase) {
  phase_ = phase;
  since_ = clock_.monotonic();
  sentAtMark_ = wire_.bytesSent();
}

void TncTransparent::serve() {
  if (phase_ == Phase::Entering && clock_.monotonic() >= since_ + kTransSettleSeconds) phase_ = Phase::On;
  if (!escaping()) return;
  // Anything written during a pause was data to the TNC and spoils the
  // escape: it starts over with a whole guard.
  if (wire_.bytesSent() != sentAtMark_) {
    startGuard(Phase::GuardBefore);
    return;
  }
  if (clock_.monotonic() < since_ + kTransGuardSeconds) return;
  if (phase_ == Phase::GuardBefore) {
    // The three in one write: no gap between them a TNC could take for
    // the end of the escape.
    wire_.sendBytes(std::string(3, kEtx));
    startGuard(Phase::GuardAfter);
    return;
  }
  phase_ = Phase::Off;
  hangUp(wire_, then_);
}

void TncTransparent::leaveAtExit() {
  if (phase_ == Phase::Off) return;
  // A pause of the escape under way is waited whole again: simpler than
  // its remainder, and never too short.
  wire_.pauseFor(kTransGuardSeconds);
  wire_.sendBytes(std::string(3, kEtx));
  wire_.pauseFor(kTransGuardSeconds);
  phase_ = Phase::Off;
}

double TncTransparent::deadline() const {
  if (phase_ == Phase::Entering) return since_ + kTransSettleSeconds;
  if (!escaping()) return std::numeric_limits<double>::infinity();
  return since_ + kTransGuardSeconds;
}

}  // namespace kvt
