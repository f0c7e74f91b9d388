// The desk floor's test kit: the store's kit with the day list's counts and
// the default routing the operator's dialogues are handed.
#pragma once

#include <string>
#include <vector>

#include "core/test_files.h"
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
struct FaultyDesk : DeskKit {
  FaultyDesk() { setUpBsrEntry(config, schedule, stamps, dir); }

  // KVT.ERR lines as "error place", in order.
  std::vector<std::string> errors() const { return errorsOf(dir.contents("KVT.ERR")); }
  ControlRecord control() { return controlOf(dir); }
  MessageHeader header(int n) { return headerOf(dir, n); }
  void storeMessage(int n, const std::string& type, const std::string& to, const std::string& title,
                    const std::string& text, bool deleted = false) {
    transfer_test::storeMessage(dir, n, type, to, title, text, deleted);
  }
};

}  // namespace transfer_test
}  // namespace kvt
