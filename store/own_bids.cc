// The BIDs of the station's own messages.
#include "store/own_bids.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "fbb/proposal.h"
#include "platform/errors.h"
#include "store/bid_record.h"
#include "store/bid_serial.h"
#include "store/message_base.h"

namespace kvt {
namespace {

constexpr const char* kTempName = "OWNBID.TMP";

uint32_t fnv1a(std::string_view s, uint32_t h = 2166136261u) {
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// "<number> <BID> <mark>": false when the line is not one.
bool parseLine(std::string_view line, int& number, std::string& bid, std::string& mark) {
  const size_t a = line.find(' ');
  if (a == std::string_view::npos || a == 0 || a > 4) return false;
  int n = 0;
  for (const char c : line.substr(0, a)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 2 || n > kMaxMessageNumber) return false;
  const std::string_view rest = line.substr(a + 1);
  const size_t b = rest.find(' ');
  if (b == std::string_view::npos) return false;
  bid = normalBid(rest.substr(0, b));
  if (bid.empty()) return false;
  const std::string_view m = rest.substr(b + 1);
  if (m.size() != 8) return false;
  for (const char c : m) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  number = n;
  mark = std::string(m);
  return true;
}

std::string lineOf(int number, const std::string& bid, const std::string& mark) {
  return std::to_string(number) + " " + bid + " " + mark;
}

int closeAfter(FileWriter& out, int err) {
  const int closeErr = out.close();
  return err != kOk ? err : closeErr;
}

}  // namespace

std::string ownBidMark(const MessageHeader& h) {
  uint32_t v = 2166136261u;
  for (const std::string* f : {&h.to, &h.date, &h.time, &h.title}) {
    v = fnv1a(*f, v);
    v = fnv1a("|", v);
  }
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

int64_t serialOfBid(std::string_view bid) {
  const size_t u = bid.find('_');
  if (u == 0 || u == std::string_view::npos || u > 5) return -1;
  int64_t v = 0;
  for (const char c : bid.substr(0, u)) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    if (d < 0) return -1;
    v = v * 36 + d;
  }
  return v;
}

int OwnBids::load(Files& files) {
  byNumber_.clear();
  lines_ = 0;
  tornTail_ = false;
  cutShort_ = false;
  if (!files.exists(kOwnBidsName)) return kOk;
  std::unique_ptr<TextReader> in;
  const int err = files.openText(kOwnBidsName, in);
  if (err != kOk) return err;
  // A last line without its end (an append torn by a power cut) is not
  // read, and the next append must not join it.
  // A Ctrl-Z ends what is read: lines appended after it would never be.
  const std::string& all = in->content();
  cutShort_ = all.size() < in->rawSize();
  tornTail_ = !cutShort_ && !all.empty() && all.back() != '\n' && all.back() != '\r';
  if (tornTail_) {
    std::string whole = all.substr(0, all.find_last_of("\r\n") + 1);
    in = std::make_unique<TextReader>(std::move(whole));
  }
  while (!in->atEnd()) {
    const std::string line = in->nextLine();
    if (line.empty()) continue;
    ++lines_;
    int n = 0;
    Given g;
    if (parseLine(line, n, g.bid, g.mark)) byNumber_[n] = std::move(g);
  }
  return kOk;
}

std::string OwnBids::bidOf(int number, const MessageHeader& h) const {
  const auto it = byNumber_.find(number);
  if (it == byNumber_.end() || it->second.mark != ownBidMark(h)) return {};
  return it->second.bid;
}

int64_t OwnBids::highestSerial() const {
  int64_t top = -1;
  for (const auto& [n, g] : byNumber_) top = std::max(top, serialOfBid(g.bid));
  return top;
}

int OwnBids::assign(Files& files, Journal& journal, int place, const WallTime& now, std::string_view call,
                    const std::vector<OwnMessage>& messages, std::vector<std::string>& bids) {
  bids.assign(messages.size(), {});
  std::vector<size_t> fresh;
  for (size_t i = 0; i < messages.size(); ++i) {
    bids[i] = bidOf(messages[i].number, messages[i].header);
    if (bids[i].empty()) fresh.push_back(i);
  }
  if (fresh.empty()) return kOk;
  // The serials first: once KVT.SER is past them, none is handed out again,
  // whatever becomes of the rest.
  SerialRead read;
  int err = readBidSerial(files, read);
  if (err != kOk) {
    journal.error(err, place, {}, kBidSerialName);
    return err;
  }
  // Past the clock's serial and every one recorded too (a counter set back
  // by hand, or restarted), so none repeats.
  const int64_t first = std::max({clockSerial(now), read.next, highestSerial() + 1});
  if (read.state != SerialRead::State::kRead) {
    journal.log(std::string(read.state == SerialRead::State::kMissing ? "Contatore BID assente" : "Contatore BID danneggiato") +
                " (" + kBidSerialName + "): riparto da " + std::to_string(first));
  }
  const int64_t next = first + static_cast<int64_t>(fresh.size());
  // Past five base-36 digits a BID would no longer hold the whole call
  // (only an edited or damaged record gets there before 2139): no BID
  // rather than one that may repeat; the messages stay queued.
  if (next - 1 > kMaxBidSerial) {
    journal.error(kErrOverflow, place, {}, kBidSerialName);
    return kErrOverflow;
  }
  if ((err = writeBidSerial(files, next)) != kOk) {
    journal.error(err, place, {}, kBidSerialName);
    return err;
  }
  std::vector<std::pair<int, Given>> added;
  for (size_t k = 0; k < fresh.size(); ++k) {
    const OwnMessage& m = messages[fresh[k]];
    added.emplace_back(m.number, Given{originBid(first + static_cast<int64_t>(k), call), ownBidMark(m.header)});
  }
  if ((err = append(files, added)) != kOk) {
    journal.error(err, place, {}, kOwnBidsName);
    return err;
  }
  for (size_t k = 0; k < fresh.size(); ++k) bids[fresh[k]] = added[k].second.bid;
  return kOk;
}

int OwnBids::append(Files& files, const std::vector<std::pair<int, Given>>& added) {
  for (const auto& [n, g] : added) byNumber_[n] = g;
  lines_ += added.size();
  // Past the bound the file is written again with what counts, the
  // highest serials (the newest BIDs) kept.
  if (lines_ > kMaxOwnBids || cutShort_) return rewrite(files);
  std::string text = tornTail_ ? "\r\n" : "";
  for (const auto& [n, g] : added) text += lineOf(n, g.bid, g.mark) + "\r\n";
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kOwnBidsName, Files::Mode::Append, out);
  if (err != kOk) return err;
  err = out->write(text);
  if (err == kOk) err = out->sync();
  err = closeAfter(*out, err);
  if (err == kOk) tornTail_ = false;
  return err;
}

int OwnBids::rewrite(Files& files) {
  std::vector<std::pair<int64_t, int>> bySerial;
  for (const auto& [n, g] : byNumber_) bySerial.emplace_back(serialOfBid(g.bid), n);
  std::sort(bySerial.begin(), bySerial.end());
  const size_t keep = kMaxOwnBids / 2;
  if (bySerial.size() > keep) {
    for (size_t i = 0; i < bySerial.size() - keep; ++i) byNumber_.erase(bySerial[i].second);
  }
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kTempName, Files::Mode::Create, out);
  if (err != kOk) return err;
  for (const auto& [n, g] : byNumber_) {
    if ((err = out->writeLine(lineOf(n, g.bid, g.mark))) != kOk) break;
  }
  if (err == kOk) err = out->sync();
  err = closeAfter(*out, err);
  // The new BIDs of this assignment are in the new file only: the synced
  // rename is what makes them durable before they are offered.
  if (err == kOk) err = files.rename(kTempName, kOwnBidsName);
  if (err != kOk) {
    files.remove(kTempName);
    return err;
  }
  lines_ = byNumber_.size();
  tornTail_ = cutShort_ = false;
  return kOk;
}

std::vector<std::string> ownBidFileNames(Files&, const Schedule&) { return {kOwnBidsName}; }

std::vector<int> ownBidNumbers(const std::string& text) {
  std::vector<int> out;
  TextReader in(text);
  while (!in.atEnd()) {
    int n = 0;
    std::string bid;
    std::string mark;
    if (parseLine(in.nextLine(), n, bid, mark)) out.push_back(n);
  }
  return out;
}

std::string renumberOwnBids(const std::string& text, const Renumbering& map) {
  std::string out;
  TextReader in(text);
  while (!in.atEnd()) {
    int n = 0;
    std::string bid;
    std::string mark;
    if (!parseLine(in.nextLine(), n, bid, mark) || map(n) == 0) continue;
    out += lineOf(map(n), bid, mark) + "\r\n";
  }
  return out;
}

}  // namespace kvt
