/*
 * Turns the flags of a call's state into a verdict, and a silent verdict into a journal line, a
 * closed port and a higher count in station.loop. A verdict of None and an answer noticed during a
 * pass both end the run through the same clearing step.
 */
#include "app/radio_check.h"

#include <string>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/notices.h"
#include "app/station.h"
#include "platform/errors.h"

namespace kvt {
namespace {

constexpr int kNoticeAfterCalls = 3;

void clearCount(Station& station) {
  LoopState& loop = station.loop;
  loop.silentCalls = 0;
  // After one or two silent calls no notice is up, so only the count is reset and nothing is
  // redrawn.
  if (station.notices.radio.empty()) return;
  station.notices.radio.clear();
  showNotices(station.io.screen, station.notices);
}

}  // namespace

RadioSilence silenceOfCall(const Station& station) {
  const CallState& call = station.call.state();
  // Tested first: a dead TNC leaves the connect unanswered too, and would otherwise pass for a
  // Link silence.
  if (!call.monitorAnswered) return RadioSilence::Tnc;
  if (call.connectSent && !call.answeredSinceConnect) return RadioSilence::Link;
  return RadioSilence::None;
}

void checkRadioPath(Station& station, RadioSilence silence) {
  if (silence == RadioSilence::None) {
    clearCount(station);
    return;
  }
  station.journal.error(kErrDeviceTimeout, silence == RadioSilence::Tnc ? place::kTncNoAnswer : place::kLinkNoAnswer, {});
  // Closed now, opened by the next pass (the reopen wait is over): the
  // reopen between calls sends the whole set-up again.
  station.io.link.close();
  station.tnc.lastReopen = -1e9;
  LoopState& loop = station.loop;
  ++loop.silentCalls;
  // The count keeps growing past three, so a fourth silent call rewrites the notice with 4.
  if (loop.silentCalls >= kNoticeAfterCalls) {
    station.notices.radio = "Nessuna risposta dal TNC in " + std::to_string(loop.silentCalls) +
                       " chiamate di fila: controllare TNC e radio";
    showNotices(station.io.screen, station.notices);
  }
}

void noteRadioAnswer(Station& station) {
  if (station.loop.silentCalls > 0 && station.call.state().answeredSinceConnect) clearCount(station);
}

}  // namespace kvt
