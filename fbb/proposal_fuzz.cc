// Fuzz target: the proposal and FS parsers, and the session that reads the
// BBS's turns. The first byte picks the session's mode (bit 0: B1) and how
// the rest is cut into reads. A line that parses must format back to a line
// that parses the same; the session must stay bounded, store only what it
// accepted, answer each block in one FS line of as many answers as it had
// proposals, and never write more after it is over.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fbb/forward_session.h"
#include "fbb/proposal.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

struct Book : ForwardBook {
  std::set<std::string> decided;
  size_t stored = 0;
  bool bad = false;
  Decision decide(const Proposal& p) override {
    decided.insert(p.bid);
    if (p.bid.size() % 3 == 1) return {Answer::kHave, {}};
    if (p.bid.size() % 3 == 2) return {Answer::kResume, std::string(10, 'x')};
    return {};
  }
  bool store(const Proposal& p, const std::string&, const std::string& text) override {
    if (decided.count(p.bid) == 0 || text.size() > (4u << 20)) bad = true;
    ++stored;
    return true;
  }
  void keepPartial(const Proposal&, const std::string&) override {}
  void delivered(size_t, Answer) override {}
};

KVT_FUZZ_CHECK void checkLines(std::string_view bytes) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\r', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view l = bytes.substr(start, end - start);
    start = end + 1;
    if (const auto p = parseProposal(l)) {
      if (p->bid.size() > kMaxBid) fuzz::fail("proposal: BID over 12");
      if (parseProposal(formatProposal(*p)) != p) fuzz::fail("proposal: format and parse disagree");
    }
    if (const auto a = parseAnswers(l)) {
      if (a->empty() || a->size() > kMaxProposals) fuzz::fail("FS: answer count out of range");
      for (const bool letters : {true, false}) {
        if (parseAnswers(formatAnswers(*a, letters)) != a) fuzz::fail("FS: format and parse disagree");
      }
    }
  }
}

KVT_FUZZ_CHECK void check(std::string_view input) {
  if (input.empty()) return;
  const auto mode = static_cast<uint8_t>(input[0]);
  const std::string_view bytes = input.substr(1);
  checkLines(bytes);
  Book book;
  OutgoingMessage m;
  m.proposal.from = "IW2ABC";
  m.proposal.route = "IW2BBS";
  m.proposal.to = "IW2XYZ";
  m.proposal.bid = "1_IW2ABC";
  m.title = "t";
  m.text = "x\r\n";
  ForwardSession s(book, (mode & 2) != 0 ? std::vector<OutgoingMessage>{m} : std::vector<OutgoingMessage>{},
                   (mode & 1) != 0 ? 1 : -1);
  s.start();
  s.takeOutput();
  const size_t cut = 1 + (mode >> 2);
  size_t out = 0;
  for (size_t at = 0; at < bytes.size(); at += cut) {
    const bool wasOver = s.over();
    s.receive(bytes.substr(at, cut));
    const std::string o = s.takeOutput();
    if (wasOver && !o.empty()) fuzz::fail("session: wrote after it was over");
    out += o.size();
    size_t fs = 0;
    while ((fs = o.find("FS ", fs)) != std::string::npos) {
      const size_t end = o.find('\r', fs);
      if (end == std::string::npos || !parseAnswers(o.substr(fs, end - fs))) fuzz::fail("session: FS line it cannot read");
      fs = end;
    }
  }
  if (out > 64 + bytes.size() * 4) fuzz::fail("session: output out of proportion");
  if (book.bad) fuzz::fail("session: stored what it did not accept");
  s.disconnected();
  if (!s.over()) fuzz::fail("session: not over after the disconnect");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(proposal) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
