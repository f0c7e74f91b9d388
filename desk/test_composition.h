// Tests' shorthand: the composition dialogue run on the desk's kit, as the
// main loop's "M" key runs it.
#pragma once

#include "desk/composition.h"
#include "desk/test_kit.h"

namespace kvt {

inline bool composeMessage(DeskKit& k) {
  Composer composer(k.screen, k.keyboard, k.waiter, k.files, k.messageBase, k.pending, k.journal);
  return composer.compose(k.config, k.routingDefault, k.schedule, k.stamps, k.clock, k.wire);
}

}  // namespace kvt
