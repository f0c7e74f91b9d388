// The record of held BIDs.
#include "store/bid_record.h"

#include <memory>

#include "platform/errors.h"

namespace kvt {
namespace {

constexpr const char* kTempName = "KVTBID.TMP";
constexpr size_t kMaxBidLength = 12;

// Closes the writer even when an earlier step failed, and lets that first error win; the error
// from close counts only when everything before it went well.
int closeAfter(FileWriter& out, int err) {
  const int closeErr = out.close();
  return err != 0 ? err : closeErr;
}

// Takes one "<BID> <day>" line. bid is written before the day is checked, so on false its content
// means nothing and the caller must ignore it.
bool parseLine(std::string_view line, std::string& bid, int& day) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  bid = normalBid(line.substr(0, blank));
  if (bid.empty()) return false;
  const std::string_view d = line.substr(blank + 1);
  // Six digits at most keep v below 1,000,000, so the sum cannot overflow an int. A sign or a
  // second blank fails the digit test below.
  if (d.empty() || d.size() > 6) return false;
  int v = 0;
  for (const char c : d) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  day = v;
  return true;
}

std::string lineOf(std::string_view bid, int day) { return std::string(bid) + " " + std::to_string(day); }

}  // namespace

std::string bidOfReadHeader(std::string_view line) {
  // normalBid upper-cases the first three characters, so "Bid" matches as well.
  if (line.size() < 5 || normalBid(line.substr(0, 3)) != "BID") return {};
  std::string_view rest = line.substr(3);
  if (rest.substr(0, 6) == " (MID)") rest.remove_prefix(6);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Only blanks may stand before the colon: "Bidone: 7" stops here at the "o".
  if (rest.empty() || rest.front() != ':') return {};
  rest.remove_prefix(1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return normalBid(rest);
}

std::string normalBid(std::string_view bid) {
  if (bid.empty() || bid.size() > kMaxBidLength) return {};
  std::string out;
  for (const char c : bid) {
    const auto u = static_cast<unsigned char>(c);
    // Taken as unsigned, bytes from 0x80 up fail the upper test, so only 0x21 to 0x7E pass.
    if (u <= ' ' || u >= 0x7F) return {};
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

int BidRecord::load(Files& files) {
  // Emptied first, so a missing file or one that fails to open leaves an empty record, not the
  // previous one.
  entries_.clear();
  held_.clear();
  skipped_ = 0;
  if (!files.exists(kBidRecordName)) return kOk;
  std::unique_ptr<TextReader> in;
  const int err = files.openText(kBidRecordName, in);
  if (err != 0) return err;
  while (!in->atEnd()) {
    const std::string line = in->nextLine();
    std::string bid;
    int day = 0;
    if (!parseLine(line, bid, day)) {
      if (!line.empty()) ++skipped_;
      continue;
    }
    // The first line of a BID wins and keeps its day and its place in the order.
    if (!held_.insert(bid).second) {
      ++skipped_;  // twice: the next rewrite keeps one
      continue;
    }
    entries_.push_back({bid, day});
  }
  // Trims memory only; the file keeps its extra lines until a rewrite.
  while (entries_.size() > kMaxBids) {
    held_.erase(entries_.front().bid);
    entries_.pop_front();
  }
  return kOk;
}

bool BidRecord::holds(std::string_view bid) const {
  const std::string n = normalBid(bid);
  return !n.empty() && held_.count(n) != 0;
}

int BidRecord::append(Files& files, std::string_view bid, int day) {
  const std::string n = normalBid(bid);
  if (n.empty()) return kOk;
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kBidRecordName, Files::Mode::Append, out);
  if (err != 0) return err;
  err = out->writeLine(lineOf(n, day));
  if (err == 0) err = out->sync();
  return closeAfter(*out, err);
}

int BidRecord::add(Files& files, std::string_view bid, int day) {
  const std::string n = normalBid(bid);
  if (n.empty() || held_.count(n) != 0) return kOk;
  held_.insert(n);
  entries_.push_back({n, day});
  // An append cannot take lines off the front of the file, so the 20001st BID drops the oldest and
  // writes the file anew.
  if (entries_.size() > kMaxBids) {
    while (entries_.size() > kMaxBids) {
      held_.erase(entries_.front().bid);
      entries_.pop_front();
    }
    return rewrite(files);
  }
  return append(files, n, day);
}

int BidRecord::expire(Files& files, int today, int keepDays) {
  if (keepDays <= 0) return kOk;
  size_t gone = 0;
  // The limit day itself stays: with today 109 and keepDays 5, day 103 goes and day 104 is kept.
  while (!entries_.empty() && entries_.front().day < today - keepDays) {
    held_.erase(entries_.front().bid);
    entries_.pop_front();
    ++gone;
  }
  // A day later than today (a clock set back) or out of order: the rest
  // stays, the next expiry gets it.
  if (gone == 0 && skipped_ == 0) return kOk;
  // Also reached when no BID went but load skipped lines, which is how those leave the file.
  return rewrite(files);
}

int BidRecord::rewrite(Files& files) {
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kTempName, Files::Mode::Create, out);
  if (err != 0) return err;
  for (const Entry& e : entries_) {
    err = out->writeLine(lineOf(e.bid, e.day));
    if (err != 0) break;
  }
  if (err == 0) err = out->sync();
  err = closeAfter(*out, err);
  // After an expiry the old file holds every BID of the new one, so a lost
  // rename costs nothing; after an add past the bound the new BID is in the
  // new file only, and its message may already be acknowledged.
  if (err == 0) err = files.rename(kTempName, kBidRecordName);
  if (err != 0) files.remove(kTempName);
  // Cleared only on success, so after a failed rewrite the next expiry tries again even if no BID
  // is due.
  if (err == 0) skipped_ = 0;
  return err;
}

}  // namespace kvt
