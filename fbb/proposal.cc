// Proposal lines, the F> checksum and FS answers.
#include "fbb/proposal.h"

#include <cstdio>

namespace kvt {
namespace {

// Splits on runs of spaces, so leading, trailing or doubled spaces never yield an empty field. The
// results are views into line and last only as long as its bytes do.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Nine digits at most keep v at or below 999,999,999, so the uint32_t cannot wrap. On failure out
// keeps its old value.
bool number(std::string_view s, uint32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  out = v;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string originBid(int64_t serial, std::string_view mycall) {
  std::string digits;
  uint64_t v = serial < 0 ? 0 : static_cast<uint64_t>(serial);
  // The loop body runs once even for zero, so serial 0 still gives the digit "0". Digits come
  // lowest first and go in at the front: 36 yields 0, then 1, which reads "10".
  do {
    const auto d = static_cast<char>(v % 36);
    digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
    v /= 36;
  } while (v != 0);
  std::string bid = digits + "_";
  for (const char c : mycall) {
    if (c == '-' || c == ' ') break;
    bid.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // The cut falls at the end, so the serial and "_" stay whole and the call loses letters:
  // "ZZZZZ_IW2ABCD" has 13 characters and becomes "ZZZZZ_IW2ABC".
  return bid.substr(0, kMaxBid);
}

// The four strings go out unchecked. Each must be non-empty and free of spaces, or the field count
// changes and parseProposal refuses the line.
std::string formatProposal(const Proposal& p) {
  std::string s = p.compressed ? "FA " : "FB ";
  s += p.type;
  for (const std::string* f : {&p.from, &p.route, &p.to, &p.bid}) {
    s += ' ';
    s += *f;
  }
  s += ' ';
  s += std::to_string(p.size);
  return s;
}

std::optional<Proposal> parseProposal(std::string_view line) {
  const std::vector<std::string_view> f = fields(line);
  // Seven fields are the command and its six arguments. The type may be any single character, not
  // just P, B or T.
  if (f.size() != 7 || (f[0] != "FA" && f[0] != "FB") || f[1].size() != 1) return std::nullopt;
  Proposal p;
  p.compressed = f[0] == "FA";
  p.type = f[1][0];
  p.from = std::string(f[2]);
  p.route = std::string(f[3]);
  p.to = std::string(f[4]);
  p.bid = std::string(f[5]);
  // Only the upper limit of the BID needs a check, since fields() never returns an empty field.
  if (p.bid.size() > kMaxBid || !number(f[6], p.size)) return std::nullopt;
  return p;
}

uint8_t proposalChecksum(const std::vector<std::string>& lines) {
  unsigned sum = 0;
  for (const std::string& l : lines) {
    for (const char c : l) sum += static_cast<uint8_t>(c);
    sum += '\r';
  }
  // Makes the lines, their CRs and the checksum add up to 0 modulo 256: a low byte of 0x2C gives
  // 0xD4. The outer mask turns the 0x100 of a zero sum back into 0.
  return static_cast<uint8_t>((0x100u - (sum & 0xFFu)) & 0xFFu);
}

std::string formatChecksumLine(uint8_t sum) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "F> %02X", sum);
  return buf;
}

// The caller must already have recognised "F>": the first two characters are skipped unchecked,
// and substr throws on a line shorter than that.
std::optional<int> parseChecksumLine(std::string_view line) {
  std::string_view rest = line.substr(2);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  // At most two digits get through, so v stays within 0 to 255 and cannot be mistaken for the -1
  // of a malformed value. A single digit passes: "F> A" gives 10.
  if (rest.size() > 2) return -1;
  int v = 0;
  for (const char c : rest) {
    const int d = hexDigit(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// R, H and E are the same in both sets. A resume offset follows its sign without a separator, and
// parseAnswers ends it at the first character that is not a digit.
std::string formatAnswers(const std::vector<FsAnswer>& answers, bool letters) {
  std::string s = "FS ";
  for (const FsAnswer& a : answers) {
    switch (a.answer) {
      case Answer::kAccept: s += letters ? 'Y' : '+'; break;
      case Answer::kHave: s += letters ? 'N' : '-'; break;
      case Answer::kLater: s += letters ? 'L' : '='; break;
      case Answer::kResume:
        s += letters ? 'A' : '!';
        s += std::to_string(a.offset);
        break;
      case Answer::kReject: s += 'R'; break;
      case Answer::kHold: s += 'H'; break;
      case Answer::kError: s += 'E'; break;
    }
  }
  return s;
}

std::optional<std::vector<FsAnswer>> parseAnswers(std::string_view line) {
  if (line.size() < 3 || line.substr(0, 2) != "FS") return std::nullopt;
  std::string_view rest = line.substr(2);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  std::vector<FsAnswer> out;
  size_t i = 0;
  while (i < rest.size()) {
    // Tested before the next answer is read, so five pass and a sixth character refuses the whole
    // line.
    if (out.size() == kMaxProposals) return std::nullopt;
    FsAnswer a;
    const char c = rest[i++];
    switch (c) {
      case '+': case 'Y': a.answer = Answer::kAccept; break;
      case '-': case 'N': a.answer = Answer::kHave; break;
      case '=': case 'L': a.answer = Answer::kLater; break;
      case 'R': a.answer = Answer::kReject; break;
      case 'H': a.answer = Answer::kHold; break;
      case 'E': a.answer = Answer::kError; break;
      case '!': case 'A': {
        a.answer = Answer::kResume;
        const size_t start = i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        // An "A" or "!" with no digits after it hands number() an empty view, which fails, so a
        // resume never gets a made-up offset.
        if (!number(rest.substr(start, i - start), a.offset)) return std::nullopt;
        break;
      }
      default: return std::nullopt;
    }
    out.push_back(a);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace kvt
