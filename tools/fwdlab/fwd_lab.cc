// fwdlab: the station's forwarding session (fbb/) against a real fbb over
// its telnet port, for the hand check in the fbb lab. Logs in as ".CALL"
// (fbb's 8-bit clean mode, CR line ends) or "CALL" (telnet: 0xFF doubled
// both ways), answers fbb's SID with the station's, runs the session and
// prints every byte both ways. Messages received go to DIR/<bid>.txt, the
// BIDs held to DIR/bids, a partial stream to DIR/<bid>.part, so that a
// second run refuses and resumes as the station does.
//
//   fwdlab HOST PORT CALL PASS DIR [plain|b1] [telnet] [cut=N] [send=BID|TO|ROUTE|TITLE|TEXT] ...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fbb/forward_session.h"
#include "fbb/sid.h"

namespace {

// A missing or unreadable file gives an empty string, the same as an empty one. DirBook relies on
// this: a first run has no bids file and simply starts with no BIDs held.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The cast to unsigned char matters: where char is signed, a byte such as 0xFF would otherwise
// reach snprintf as a negative int and print as \xffffffff instead of \xff.
std::string shown(std::string_view b) {
  std::string o;
  for (const char ch : b) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      o += "\\r";
    } else if (c >= 32 && c < 127) {
      o += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      o += buf;
    }
  }
  return o;
}

// The set bids mirrors DIR/bids: it is read once here, and store() then adds to both, so a BID
// taken in this run is refused at once and in the next run too.
struct DirBook : kvt::ForwardBook {
  std::string dir;
  std::set<std::string> bids;
  explicit DirBook(std::string d) : dir(std::move(d)) {
    std::istringstream in(slurp(dir + "/bids"));
    for (std::string b; in >> b;) bids.insert(b);
  }
  // A stored BID wins over a leftover .part file, so a message already held is not resumed.
  // Otherwise a non-empty partial stream is handed back whole for the session to resume from.
  kvt::Decision decide(const kvt::Proposal& p) override {
    if (bids.count(p.bid) != 0) return {kvt::Answer::kHave, {}};
    const std::string part = slurp(dir + "/" + p.bid + ".part");
    if (!part.empty()) return {kvt::Answer::kResume, part};
    return {};
  }
  // The text file is written and closed before the BID is listed. If the program stops between the
  // two, the message is not yet counted as held.
  bool store(const kvt::Proposal& p, const std::string& title, const std::string& text) override {
    std::ofstream(dir + "/" + p.bid + ".txt", std::ios::binary) << text;
    std::ofstream(dir + "/bids", std::ios::app) << p.bid << "\n";
    bids.insert(p.bid);
    std::cerr << "### stored " << p.bid << " \"" << title << "\" " << text.size() << " bytes\n";
    return true;
  }
  // An empty stream means nothing is left to resume, so the file is removed, and decide() then
  // finds no partial. Removing a file that does not exist does no harm.
  void keepPartial(const kvt::Proposal& p, const std::string& stream) override {
    const std::string path = dir + "/" + p.bid + ".part";
    if (stream.empty()) {
      std::remove(path.c_str());
    } else {
      std::ofstream(path, std::ios::binary) << stream;
      std::cerr << "### kept " << stream.size() << " bytes of " << p.bid << "\n";
    }
  }
  void delivered(size_t index, kvt::Answer how) override {
    std::cerr << "### delivered queue item " << index << " (" << static_cast<int>(how) << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: fwdlab HOST PORT CALL PASS DIR [plain|b1] [telnet] [cut=N] [send=BID|TO|ROUTE|TITLE|TEXT]...\n";
    return 2;
  }
  const std::string host = argv[1], call = argv[3], pass = argv[4], dir = argv[5];
  bool b1 = true, telnet = false;
  // A negative value means no cut; cut=0 cuts at the first bytes the session would get.
  long cut = -1;
  std::vector<kvt::OutgoingMessage> queue;
  for (int i = 6; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "plain") b1 = false;
    else if (a == "b1") b1 = true;
    else if (a == "telnet") telnet = true;
    else if (a.rfind("cut=", 0) == 0) cut = std::atol(a.c_str() + 4);
    else if (a.rfind("send=", 0) == 0) {
      std::vector<std::string> f;
      std::istringstream in(a.substr(5));
      for (std::string x; std::getline(in, x, '|');) f.push_back(x);
      // Exactly five fields are needed. A '|' inside the text makes a sixth, and an empty text
      // after the last '|' yields four, because getline returns no final empty field; both exit
      // with 2.
      if (f.size() != 5) return 2;
      kvt::OutgoingMessage m;
      m.proposal.type = 'P';
      m.proposal.from = call;
      m.proposal.bid = f[0];
      m.proposal.to = f[1];
      m.proposal.route = f[2];
      m.title = f[3];
      std::string t = f[4];
      // The two typed characters \n become CR LF. The search goes on from the replaced spot, which
      // no longer holds a backslash, so the loop ends.
      for (size_t p = 0; (p = t.find("\\n", p)) != std::string::npos;) t.replace(p, 2, "\r\n");
      m.text = t;
      queue.push_back(m);
    }
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  // HOST must be a dotted IPv4 address; names are not looked up.
  inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    perror("connect");
    return 1;
  }
  std::string in;
  // Adds at most 4096 bytes to in. False covers a timeout, a closed connection and an error alike,
  // so callers treat all three as the end of input.
  auto readSome = [&](int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
    return true;
  };
  // Prints the bytes before doubling, so the log shows what the session meant. In telnet mode 41
  // FF 42 goes out as 41 FF FF 42.
  auto send = [&](std::string b) {
    std::cerr << ">FBB " << shown(b) << "\n";
    if (telnet) {
      std::string d;
      for (const char c : b) {
        d += c;
        if (static_cast<unsigned char>(c) == 0xFF) d += c;
      }
      b = d;
    }
    return write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
  };
  // The 20 seconds apply to each read, not to the whole wait. Nothing is taken from in, so the
  // text stays there for the later searches and the log.
  auto waitFor = [&](const std::string& what) {
    while (in.find(what) == std::string::npos) {
      if (!readSome(20000)) return false;
    }
    return true;
  };
  if (!waitFor("Callsign")) return 1;
  send((telnet ? "" : ".") + call + "\r");
  if (!waitFor("Password")) return 1;
  send(pass + "\r");
  if (!waitFor("]")) return 1;
  // The last '[' is taken, so that brackets in the login text before the SID are passed over.
  const size_t sidStart = in.rfind('[');
  const std::string sidLine = in.substr(sidStart, in.find(']', sidStart) - sidStart + 1);
  std::cerr << "FBB> " << shown(in) << "\n";
  const auto sid = kvt::parseSid(sidLine);
  if (!sid || !sid->fbbProtocol()) {
    std::cerr << "### no FBB SID\n";
    return 1;
  }
  // fbb's greeting and prompt after the SID.
  while (in.find('>') == std::string::npos || in.rfind('>') < sidStart) {
    if (!readSome(5000)) break;
  }
  // The greeting and prompt must go, or the session would receive them as its first protocol
  // input.
  in.clear();
  // Compression needs both the b1 option and fbb's SID; the SID sent and the mode given to the
  // session follow this one value and so agree.
  const bool compressed = b1 && sid->compression() == 1;
  send(kvt::formatSid("3.1", compressed) + "\r");
  DirBook book(dir);
  kvt::ForwardSession s(book, queue, compressed ? 1 : -1);
  s.start();
  send(s.takeOutput());
  long received = 0;
  while (!s.over()) {
    if (!readSome(30000)) {
      s.disconnected();
      break;
    }
    // Takes all that was read and leaves in empty, so no byte reaches the session twice.
    std::string chunk = std::exchange(in, {});
    if (telnet) {
      std::string d;
      for (size_t i = 0; i < chunk.size(); ++i) {
        d += chunk[i];
        if (static_cast<unsigned char>(chunk[i]) == 0xFF && i + 1 < chunk.size() && static_cast<unsigned char>(chunk[i + 1]) == 0xFF) ++i;
      }
      chunk = d;
    }
    std::cerr << "FBB> " << shown(chunk) << "\n";
    // The count is of bytes after telnet decoding. With cut=1000, 900 received and a chunk of 300,
    // the session gets 100 more and is then told of the disconnect; its answer is not sent. A
    // total of exactly 1000 does not cut yet.
    if (cut >= 0 && received + static_cast<long>(chunk.size()) > cut) {
      chunk.resize(static_cast<size_t>(cut - received));
      s.receive(chunk);
      std::cerr << "### cutting the connection after " << cut << " bytes\n";
      s.disconnected();
      close(fd);
      return 0;
    }
    received += static_cast<long>(chunk.size());
    s.receive(chunk);
    // Each reply has to be fetched and sent after receive(), or fbb would wait for it.
    const std::string out = s.takeOutput();
    if (!out.empty()) send(out);
  }
  std::cerr << "### session " << (s.step() == kvt::ForwardSession::Step::kDone ? "done" : "failed: " + s.failure()) << "\n";
  // fbb does not hang up after the partner's FQ: give it a moment, then go.
  readSome(1000);
  if (!in.empty()) std::cerr << "FBB> " << shown(in) << "\n";
  close(fd);
  return s.step() == kvt::ForwardSession::Step::kDone ? 0 : 1;
}
