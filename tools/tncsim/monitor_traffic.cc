#include "tools/tncsim/monitor_traffic.h"

#include <array>

namespace tncsim {

namespace {

struct Station {
  const char* call;
  const char* usualPeer;
  const char* path;  // digipeater path after the destination, or ""
};

// A small channel: a BBS, a node, a few users, a beacon.
constexpr std::array<Station, 7> kStations{{
    {"IW2ABC", "IW2BSR", ""},
    {"IW2BSR", "IW2ABC", ""},
    {"IK2XYZ-1", "ID", ""},
    {"I2KFX", "IR2UFV", ""},
    {"IR2UFV-7", "BEACON", ""},
    {"IZ2DEF", "IW2BSR", ",IR2UFV*"},
    {"IW2GHI-2", "APRS", ",WIDE2-2"},
}};

constexpr std::array<const char*, 12> kInfoTexts{{
    "CQ CQ de IW2ABC, QRV su 144.800",
    "IR2UFV-7 nodo di Milano 144.850 - 430.875",
    "Buongiorno Franco, tutto bene?",
    "Ciao, ci sentiamo stasera alle 21",
    "=4527.50N/00911.20E# digi Milano",
    "Grazie per il file, ricevuto bene",
    "BBS IW2BSR: 3 nuovi bollettini",
    "Test test 1 2 3",
    "73 de IZ2DEF",
    "ID: I2KFX/B",
    "Riunione di sezione venerdi' ore 21",
    "WX: 12C, vento 5 km/h da N",
}};

std::string digit(int n) { return std::string(1, static_cast<char>('0' + n)); }

}  // namespace

std::vector<std::string> MonitorTraffic::nextFrame() {
  const Station& s = kStations[static_cast<size_t>(pick(static_cast<int>(kStations.size())))];
  std::string dest = s.usualPeer;
  // Now and then a station talks to someone else.
  if (pick(5) == 0) {
    const char* other = kStations[static_cast<size_t>(pick(static_cast<int>(kStations.size())))].call;
    if (std::string(other) != s.call) dest = other;
  }
  const std::string head = std::string(s.call) + ">" + dest + s.path + ": <";

  // Weights: supervisory frames are the most common on a busy channel.
  const int r = pick(100);
  std::string type;
  bool info = false;
  if (r < 25) type = "RR" + digit(pick(8));
  else if (r < 30) type = "RNR" + digit(pick(8));
  else if (r < 34) type = "REJ" + digit(pick(8));
  else if (r < 55) type = "I" + digit(pick(8)) + digit(pick(8)), info = true;
  else if (r < 75) type = "UI", info = true;
  else if (r < 80) type = "UA";
  else if (r < 85) type = "DM";
  else if (r < 90) type = "C";
  else if (r < 94) type = "D";
  else if (r < 97) type = "rr" + digit(pick(8));  // some TNCs mark the poll bit in lower case
  else type = "ui", info = true;

  std::vector<std::string> lines{head + type + ">"};
  if (info) lines.emplace_back(kInfoTexts[static_cast<size_t>(pick(static_cast<int>(kInfoTexts.size())))]);
  return lines;
}

int64_t MonitorTraffic::nextGapMs(double perMinute) {
  if (perMinute <= 0) return -1;
  const double mean = 60000.0 / perMinute;
  const double factor = 0.5 + static_cast<double>(rng_() % 1001) / 1000.0;
  const auto gap = static_cast<int64_t>(mean * factor);
  return gap < 1 ? 1 : gap;
}

}  // namespace tncsim
