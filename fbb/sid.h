// The system identifier (SID) both sides of FBB's forwarding protocol send
// first: "[" name "-" version "-" features "]", e.g. "[FBB-7.0.11-AB1FHMRX$]".
// The features are the letters after the last "-": A acknowledgements, B
// compression (B1: version 1, with CRC16, length and resume), F the FBB
// protocol, H hierarchical addresses, M MIDs, R reject/later answers, X
// extended forwarding, "$" BIDs (always last).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvt {

struct Sid {
  std::string name;      // "FBB"
  std::string version;   // "7.0.11" (may hold "-": all between the first and the last)
  std::string features;  // "AB1FHMRX$"

  bool has(char letter) const;
  bool fbbProtocol() const { return has('F'); }
  // The compression version both may use: 1 with "B1", 0 with "B" alone, -1 none.
  int compression() const;
};

// The SID of a line, or nothing when the line is not one ("[" at its start,
// "]" at its end, at least one "-").
std::optional<Sid> parseSid(std::string_view line);

// The station's own: "[KVT-" version "-B1FHM$]" compressed, "-FHM$" plain.
std::string formatSid(std::string_view version, bool compressed);

}  // namespace kvt
