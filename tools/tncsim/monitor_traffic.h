// Monitored channel traffic: header lines as a TNC in monitor mode writes
// them ("IW2ABC>IW2BSR: <RR3>"), each information frame followed by a line of
// its text. A seeded generator, so a run with the same seed repeats.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tncsim {

class MonitorTraffic {
 public:
  explicit MonitorTraffic(uint32_t seed) : rng_(seed) {}

  // The lines of the next monitored frame (a header, then for I and UI
  // frames one line of information text), without line ends.
  std::vector<std::string> nextFrame();

  // Milliseconds until the next frame for a mean rate of perMinute frames
  // a minute (between half and one and a half of the mean interval).
  int64_t nextGapMs(double perMinute);

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  std::mt19937 rng_;
};

}  // namespace tncsim
