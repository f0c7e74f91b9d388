// A command-mode TNC's transparent mode (TNC2's TRANS): while it is on,
// every byte either way is data, ETX and CR included, so a compressed
// forwarding session's frames pass untouched. The TNC leaves it only by
// the guard-time escape, the one way its documentation gives that no data
// can imitate: CMDTIME (1 s by default) with nothing sent, three ETX within
// CMDTIME of each other, CMDTIME again with nothing sent; then it is at its
// command prompt with the link still up. Each pause is a deadline of the
// main loop's one wait (deadline(), serve()); nothing here waits.
//
// How the TNC gets there is KVT.CNF's TRANS key: C sends ETX (out of
// conversation) and "TRANS" CR; T is a TNC that is transparent by itself
// once connected (CONMODE TRANS); N never, and compressed forwarding over
// such a TNC goes plain.
#pragma once

#include "core/config.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "tnc/tnc_link.h"

namespace kvt {

// After "TRANS" CR the TNC's own echo and prompt may still come; the BBS
// says nothing until the station's SID, so what arrives this long after it
// is the TNC's and is dropped before the session starts.
inline constexpr double kTransSettleSeconds = 1;
// Longer than a TNC2's default CMDTIME, so a TNC set to 1 s sees its guard
// whole even when our write and its clock straddle a tick.
inline constexpr double kTransGuardSeconds = 1.5;

class TncTransparent {
 public:
  TncTransparent(Wire& wire, const Clock& clock, const Config::Trans& mode)
      : wire_(wire), clock_(clock), mode_(mode) {}
  TncTransparent(const TncTransparent&) = delete;
  TncTransparent& operator=(const TncTransparent&) = delete;

  // Makes the connected TNC transparent: true when it now is (TRANS=C
  // sends what enters it, TRANS=T has nothing to send), false with TRANS=N.
  bool enter();
  // TRANS=C: the TNC's answer to the command still due (dropped).
  bool entering() const { return phase_ == Phase::Entering; }
  // Transparent, or on the way in or out of it (the TNC still takes every byte
  // as data until the escape is over).
  bool on() const { return phase_ != Phase::Off; }
  bool escaping() const { return phase_ == Phase::GuardBefore || phase_ == Phase::GuardAfter; }
  // Back to command mode, then the hang-up `then`: the escape starts with
  // its first guard. Not transparent: the hang-up goes at once.
  void leave(HangUp then);
  // TRANS=T: the connect made the TNC transparent (it is from then on,
  // for the whole connection, not only for a session).
  void connected() {
    if (mode_ == Config::Trans::kOnConnect && phase_ == Phase::Off) phase_ = Phase::On;
  }
  // At the program's end, when the loop will not run again: the escape
  // whole, its guards waited through the waiter, so the hang-up that
  // follows reaches the TNC's command prompt.
  void leaveAtExit();
  // The TNC reported the link down and is back at its command prompt by
  // itself: the escape and its hang-up are dropped.
  void linkDown() { phase_ = Phase::Off; }
  // Ends the settling after TRANS, and moves the escape on when its pause
  // is over; from the main loop at
  // every pass. A byte written meanwhile (it would be data to the TNC)
  // starts the pause again.
  void serve();
  // When serve() has work (monotonic seconds), +infinity for none.
  double deadline() const;

 private:
  enum class Phase { Off, Entering, On, GuardBefore, GuardAfter };
  void startGuard(Phase phase);

  Wire& wire_;
  const Clock& clock_;
  const Config::Trans& mode_;
  Phase phase_ = Phase::Off;
  HangUp then_ = HangUp::AfterForwarding;
  double since_ = 0;        // monotonic seconds the pause began
  uint64_t sentAtMark_ = 0;  // the wire's byte count then
};

}  // namespace kvt
