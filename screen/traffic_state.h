// The table of the stations heard, as the traffic monitor keeps it.
#pragma once

#include <array>
#include <string>

namespace kvt {

struct TrafficRow {
  std::string source;  // empty = not in use
  std::string destination;
  int frameCount = 1;
  std::string frameType;
  std::string lastHeard;  // hh:mm:ss
};

struct TrafficTable {
  static constexpr int kRows = 15;
  std::array<TrafficRow, kRows + 1> rows{};  // rows 1..15
  int nextFreeRow = 1;
  int currentRow = 1;
  std::string lineFrameType = " ";
  bool frameHasInfo = false;
  bool infoPending = false;
  std::string infoText;
  int frameTally = 0;
  // Every frame heard since start-up (the status page's frames per hour).
  uint64_t framesHeard = 0;
  int frameRate = 0;
  int previousFrameRate = 0;
};

}  // namespace kvt
