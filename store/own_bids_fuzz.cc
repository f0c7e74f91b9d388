// Fuzz target: the records of the station's own BIDs as a start-up finds
// them, written by anyone: KVT.SER (the serial) and OWNBID (the BID of each
// message). Input: one byte n, n bytes of KVT.SER, the rest OWNBID.
//
// Checks: no crash; a counter that parses writes back to the same value;
// only where the serials would run out is a new message given no BID (and
// nothing written); otherwise its BID is a well-formed one of at most 12 characters whose
// serial is past the counter read, the clock's and every serial OWNBID
// names (it repeats none); KVT.SER afterwards reads back past it; the BID
// reads back from the disk for the message, and asked again it is the
// same and takes no serial; every line the file held for another number
// still reads the same; the pack's renumbering keeps every number's line
// under the identity and drops all under the empty map.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_places.h"
#include "core/test_kit.h"
#include "platform/errors.h"
#include "store/bid_serial.h"
#include "store/message_base.h"
#include "store/own_bids.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int kNewNumber = 4321;

KVT_FUZZ_CHECK OwnMessage newMessage() {
  OwnMessage m;
  m.number = kNewNumber;
  m.header.to = "IW2XYZ  ";
  m.header.date = "04/01/27";
  m.header.time = "06:00";
  m.header.title = fitLeft("NUOVO DAL FUZZ", 25);
  return m;
}

// The lines of a text that parse, as the pack writes them back.
KVT_FUZZ_CHECK std::vector<std::string> wholeLines(const std::string& text, const Renumbering& map) {
  std::vector<std::string> out;
  const std::string clean = renumberOwnBids(text, map);
  for (size_t at = 0, end; (end = clean.find("\r\n", at)) != std::string::npos; at = end + 2) {
    out.push_back(clean.substr(at, end - at));
  }
  return out;
}

KVT_FUZZ_CHECK Renumbering identity() {
  Renumbering map;
  map.newNumber.resize(kMaxMessageNumber + 1);
  for (int n = 0; n <= kMaxMessageNumber; ++n) map.newNumber[static_cast<size_t>(n)] = n;
  return map;
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(own_bids) {
  using namespace kvt;
  if (size == 0 || size > kMaxInput) return 0;
  const size_t serialBytes = std::min<size_t>(data[0], size - 1);
  const std::string serialText(reinterpret_cast<const char*>(data) + 1, serialBytes);
  const std::string ownText(reinterpret_cast<const char*>(data) + 1 + serialBytes, size - 1 - serialBytes);

  const auto counter = parseBidSerial(serialText);
  if (counter) {
    if (*counter < 0 || *counter > kMaxBidSerial + 1) fuzz::fail("serial: a counter out of range parsed");
    if (parseBidSerial(formatBidSerial(*counter)) != counter) fuzz::fail("serial: the counter does not read back");
  }

  static const Renumbering kIdentity = identity();
  const std::vector<int> numbers = ownBidNumbers(ownText);
  for (const int n : numbers) {
    if (n < 2 || n > kMaxMessageNumber) fuzz::fail("own BIDs: a number out of range parsed");
  }
  if (ownBidNumbers(renumberOwnBids(ownText, kIdentity)) != numbers) fuzz::fail("own BIDs: the pack lost a line");
  if (!renumberOwnBids(ownText, Renumbering{}).empty()) fuzz::fail("own BIDs: a line of a message gone kept");

  CoreKit kit;
  const WallTime now{2027, 1, 4, 6, 0, 0, 0};
  kit.clock.setWall(now);
  kit.dir.put(kBidSerialName, serialText);
  kit.dir.put(kOwnBidsName, ownText);
  OwnBids before;
  if (before.load(kit.files) != kOk) fuzz::fail("own BIDs: a file in memory not read");
  const int64_t highest = before.highestSerial();
  // The file may already name this very message (its mark guessed).
  const std::string earlier = before.bidOf(kNewNumber, newMessage().header);

  OwnBids given;
  given.load(kit.files);
  std::vector<std::string> bids;
  const int outcome = given.assign(kit.files, kit.journal, place::kForwardOwnBid, now, "IW2PMS-7", {newMessage()}, bids);
  // The one refusal on a healthy disk: the serials would run out.
  const int64_t floor = std::max({clockSerial(now), counter.value_or(0), highest + 1});
  if (outcome == kErrOverflow && earlier.empty() && floor > kMaxBidSerial) {
    if (bids != std::vector<std::string>{""}) fuzz::fail("own BIDs: a BID past the last serial");
    if (kit.dir.contents(kBidSerialName) != serialText) fuzz::fail("own BIDs: the counter moved for no BID");
    return 0;
  }
  if (outcome != kOk) fuzz::fail("own BIDs: no BID on a healthy disk");
  if (bids.size() != 1 || bids[0].empty() || bids[0].size() > 12) fuzz::fail("own BIDs: not a BID");
  const std::string bid = bids[0];
  if (!earlier.empty()) {
    if (bid != earlier) fuzz::fail("own BIDs: the BID recorded for the message not taken");
    if (kit.dir.contents(kBidSerialName) != serialText) fuzz::fail("own BIDs: a BID given before took a serial");
  } else {
    if (bid.find('_') == std::string::npos || bid.substr(bid.find('_')) != "_IW2PMS") {
      fuzz::fail("own BIDs: not the station's call");
    }
    const int64_t serial = serialOfBid(bid);
    if (serial < clockSerial(now)) fuzz::fail("own BIDs: behind the clock");
    if (counter && serial < *counter) fuzz::fail("own BIDs: behind the counter");
    if (serial <= highest) fuzz::fail("own BIDs: a serial recorded before taken again");
    const auto after = parseBidSerial(kit.dir.contents(kBidSerialName));
    if (!after || *after <= serial) fuzz::fail("own BIDs: the counter not past the BID given");
  }

  OwnBids reread;
  reread.load(kit.files);
  if (reread.bidOf(kNewNumber, newMessage().header) != bid) fuzz::fail("own BIDs: the BID does not read back");
  const std::string counterText = kit.dir.contents(kBidSerialName);
  std::vector<std::string> again;
  reread.assign(kit.files, kit.journal, place::kForwardOwnBid, now, "IW2PMS", {newMessage()}, again);
  if (again != bids) fuzz::fail("own BIDs: the same message got another BID");
  if (kit.dir.contents(kBidSerialName) != counterText) fuzz::fail("own BIDs: a BID given before took a serial");

  // The last line of every other number reads the same as before.
  std::vector<std::string> old = wholeLines(ownText, kIdentity);
  std::vector<std::string> later = wholeLines(kit.dir.contents(kOwnBidsName), kIdentity);
  auto lastOf = [](const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> out;  // number, line
    for (const std::string& l : lines) {
      const std::string n = l.substr(0, l.find(' '));
      if (n == std::to_string(kNewNumber)) continue;
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == n; });
      if (it != out.end()) out.erase(it);
      out.emplace_back(n, l);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  if (old.size() + 1 <= kMaxOwnBids && lastOf(old) != lastOf(later)) fuzz::fail("own BIDs: another message's BID changed");
  return 0;
}
