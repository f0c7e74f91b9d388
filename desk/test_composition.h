// Tests' shorthand: the composition dialogue run on a whole test station,
// as the main loop's "M" key runs it.
#pragma once

#include "app/station.h"
#include "desk/composition.h"

namespace kvt {

inline bool composeMessage(Station& s) {
  Composer composer(s.io.screen, s.io.keyboard, s.io.waiter, s.io.files, s.messageBase, s.pending, s.journal);
  return composer.compose(s.config, s.routingDefault, s.schedule, s.stamps, s.io.clock, s.wire);
}

}  // namespace kvt
