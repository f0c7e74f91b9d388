// The desk floor's test kit: the store's kit with the day list's counts and
// the default routing the operator's dialogues are handed.
#pragma once

#include <string>

#include "desk/day_list_state.h"
#include "store/test_kit.h"
#include "store/test_transfer.h"

namespace kvt {

struct DeskKit : StoreKit {
  using StoreKit::StoreKit;

  DayListCounts dayList;
  std::string routingDefault = "@I";
};

namespace transfer_test {

// The desk's kit with one FBB entry for IW2BSR and a new index.
using FaultyDesk = Faulty<DeskKit>;

}  // namespace transfer_test
}  // namespace kvt
