// One transfer over the station's own link to a TNC, timed: the lab half of
// the KISS-against-AGW benchmark (tools/kiss_bench/run.sh). The station's
// real links (makeStationLink: the KISS link with its AX.25 link, or the AGW
// link over direwolf's link layer) call the peer (peer.py), ask it for a
// download or announce an upload, and time it.
//
//   kiss_bench PORT MYCALL PEER down|up BYTES
// prints "down BYTES SECONDS" or "up BYTES SECONDS", exits 1 on failure.
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/port_address.h"
#include "tnc/station_link.h"

namespace {

using kvt::SerialLink;

struct Session {
  SerialLink& link;
  kvt::Clock& clock;
  std::string text;

  // Waits at most seconds for bytes or the link's next deadline, serves
  // the link and takes its text.
  void step(double seconds) {
    const double now = clock.monotonic();
    const double until = std::min(now + seconds, link.nextDeadline());
    const int ms = std::max(1, static_cast<int>(std::ceil((until - now) * 1000)));
    pollfd p{link.pollFd(), POLLIN, 0};
    ::poll(&p, p.fd >= 0 ? 1 : 0, ms);
    if (link.keepsTime()) link.serve();
    std::string_view waiting;
    if (link.peek(waiting) == 0) {
      text.append(waiting);
      link.consume(waiting.size());
    }
  }
  bool waitFor(const std::string& needle, double seconds, size_t from = 0) {
    const double end = clock.monotonic() + seconds;
    while (text.find(needle, from) == std::string::npos) {
      if (clock.monotonic() > end || !link.isOpen()) return false;
      step(0.2);
    }
    return true;
  }
};

std::string payload(size_t n) {
  std::string out;
  for (int i = 0; out.size() < n; ++i) {
    std::string line = "riga " + std::to_string(i) + " ";
    line.resize(60, static_cast<char>('a' + i % 26));
    out += line + "\r";
  }
  out.resize(n);
  // Whole lines: the played TNC sends a line once its CR is written.
  if (!out.empty()) out.back() = '\r';
  return out;
}

int fail(const char* what, const Session& s) {
  std::fprintf(stderr, "kiss_bench: %s\n--- text ---\n%s\n", what, s.text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kiss_bench PORT MYCALL PEER down|up BYTES\n");
    return 2;
  }
  const std::string mode = argv[4];
  const size_t bytes = static_cast<size_t>(std::stoul(argv[5]));
  kvt::PortAddress address;
  std::string message;
  if (kvt::parsePortAddress(argv[1], address, message) != 0 ||
      kvt::completePortAddress(address, argv[2], message) != 0) {
    std::fprintf(stderr, "kiss_bench: %s\n", message.c_str());
    return 2;
  }
  kvt::SystemClock clock;
  auto link = kvt::makeStationLink(clock);
  Session s{*link, clock, {}};
  const double openBy = clock.monotonic() + 15;
  while (!link->isOpen()) {
    if (link->open(address, message) != 0 && clock.monotonic() > openBy) return fail(message.c_str(), s);
    if (!link->isOpen()) ::poll(nullptr, 0, 200);
    if (clock.monotonic() > openBy) return fail("the link does not open", s);
  }
  link->write("MON OFF\r");
  if (!s.waitFor("MONITOR was", 10)) return fail("no answer to MON OFF", s);
  link->write(std::string("C ") + argv[3] + "\r");
  if (!s.waitFor("*** CONNECTED", 60)) return fail("no connection", s);
  const size_t start = s.text.size();
  const std::string body = payload(bytes);
  double t0 = 0;
  if (mode == "down") {
    t0 = clock.monotonic();
    link->write("DOWN " + std::to_string(bytes) + "\r");
    if (!s.waitFor("END\r", 900, start)) return fail("the download did not end", s);
    const std::string got = s.text.substr(start, s.text.find("END\r", start) - start);
    if (got != body) return fail("the download differs", s);
  } else {
    link->write("UP " + std::to_string(bytes) + "\r");
    t0 = clock.monotonic();
    for (size_t at = 0; at < body.size(); at += 61) {
      if (link->write(body.substr(at, 61)) != 0) return fail("a write failed", s);
      s.step(0);
    }
    if (!s.waitFor("OK\r", 900, start)) return fail("the upload was not taken", s);
  }
  const double seconds = clock.monotonic() - t0;
  std::printf("%s %zu %.2f\n", mode.c_str(), bytes, seconds);
  link->write("\x03");
  link->write("D\r");
  s.waitFor("*** DISCONNECTED", 30, start);
  return 0;
}
