// The counter record of the station's own BIDs.
#include "store/bid_serial.h"

#include <cstdio>
#include <memory>

#include "platform/errors.h"

namespace kvt {
namespace {

constexpr const char* kTempName = "KVTSER.TMP";
constexpr size_t kMaxDigits = 9;

uint32_t fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

std::string checkOf(std::string_view digits) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", fnv1a(digits));
  return buf;
}

}  // namespace

std::optional<int64_t> parseBidSerial(std::string_view text) {
  // The one line, with its CR LF (or LF alone) and nothing after it.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") {
    text.remove_suffix(2);
  } else if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(0, blank);
  if (digits.empty() || digits.size() > kMaxDigits) return std::nullopt;
  int64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > kMaxBidSerial + 1) return std::nullopt;
  if (text.substr(blank + 1) != checkOf(digits)) return std::nullopt;
  return v;
}

std::string formatBidSerial(int64_t next) {
  const std::string digits = std::to_string(next);
  return digits + " " + checkOf(digits) + "\r\n";
}

int64_t clockSerial(const WallTime& now) {
  static const int64_t kEpoch = wallSeconds(WallTime{2024, 1, 1, 0, 0, 0, 0});
  const int64_t minutes = (wallSeconds(now) - kEpoch) / 60;
  return minutes < 0 ? 0 : minutes;
}

int readBidSerial(Files& files, SerialRead& out) {
  out = SerialRead{};
  if (!files.exists(kBidSerialName)) return kOk;
  std::unique_ptr<TextReader> in;
  const int err = files.openText(kBidSerialName, in);
  if (err != kOk) return err;
  const auto v = parseBidSerial(in->content());
  if (!v) {
    out.state = SerialRead::State::kDamaged;
    return kOk;
  }
  out.state = SerialRead::State::kRead;
  out.next = *v;
  return kOk;
}

int writeBidSerial(Files& files, int64_t next) {
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kTempName, Files::Mode::Create, out);
  if (err != kOk) return err;
  err = out->write(formatBidSerial(next));
  // Synced and renamed whole although a lost counter repeats nothing: every
  // BID offered is in OWNBID first, synced, and a counter read back behind
  // it starts past every serial OWNBID holds (and past the clock). The
  // counter is the first guard, OWNBID the one a power cut is tested on.
  if (err == kOk) err = out->sync();
  const int closeErr = out->close();
  if (err == kOk) err = closeErr;
  if (err == kOk) err = files.rename(kTempName, kBidSerialName);
  if (err != kOk) files.remove(kTempName);
  return err;
}

}  // namespace kvt
