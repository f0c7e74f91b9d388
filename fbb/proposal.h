// The proposal lines of FBB's forwarding protocol and their answers.
//
//   FA type from route to bid size     a message offered compressed
//   FB type from route to bid size     ... offered plain (FBB ASCII)
//   F> hh                              ends a block of at most five, their
//                                      sizes at most 10 KB together (one
//                                      larger message goes alone); hh is
//                                      the two's complement (hex, 2 digits)
//                                      of the sum of every byte of the
//                                      block's proposal lines, CR included
//   FS aaaa                            one answer a proposal, in order
//   FF                                 nothing to offer: the other's turn
//   FQ                                 the session ends
//
// type P private, B bulletin, T traffic; route the "@" BBS (hierarchical,
// "ITA" or "IW2BBS.ILOM.ITA.EU"); bid at most 12 characters; size the
// text's bytes. Answers: "+"/"Y" send it, "-"/"N" already held, "="/"L"
// later, "!n"/"An" send from byte n (resume), "R" rejected, "H" held, "E"
// error (the proposal did not parse). A partner with B1 in its SID gets
// the letters, any other the signs; both sets are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

inline constexpr size_t kMaxProposals = 5;
// fbb's MxBloc (port.sys, 10 KB): the sizes of one block's proposals summed.
inline constexpr uint64_t kMaxBlockBytes = 10 * 1024;
inline constexpr size_t kMaxBid = 12;

struct Proposal {
  bool compressed = false;  // FA (true) or FB
  char type = 'P';
  std::string from;
  std::string route;
  std::string to;
  std::string bid;
  uint32_t size = 0;

  bool operator==(const Proposal&) const = default;
};

// The BID of a message the station originates, formed as BBSs form theirs:
// a serial that never repeats, in base 36 (digits and upper-case letters,
// five of them up to 60,466,175), "_", the station's call (its SSID
// dropped), cut to 12 characters ("4CX2Q_IW2PMS").
std::string originBid(int64_t serial, std::string_view mycall);

// "FA P IW2XYZ IW2PMS IW2ABC 106_IW2BBS 73" (no line end).
std::string formatProposal(const Proposal& p);
// Nothing when the line is not a well-formed FA/FB line: not six fields
// after the command, an empty or over-long BID, a size that is not a number.
std::optional<Proposal> parseProposal(std::string_view line);

// The F> line's value for these proposal lines (each counted with its CR).
uint8_t proposalChecksum(const std::vector<std::string>& lines);
std::string formatChecksumLine(uint8_t sum);  // "F> D4"
// The F> line's value: nothing when there is none ("F>" alone is accepted),
// -1 when it is not two hex digits.
std::optional<int> parseChecksumLine(std::string_view line);

enum class Answer : uint8_t { kAccept, kHave, kLater, kResume, kReject, kHold, kError };

struct FsAnswer {
  Answer answer = Answer::kAccept;
  uint32_t offset = 0;  // kResume: the byte to go on from

  bool operator==(const FsAnswer&) const = default;
};

// "FS " and one answer a proposal, letters (B1) or signs.
std::string formatAnswers(const std::vector<FsAnswer>& answers, bool letters);
// The answers of an "FS" line, or nothing when it is not one (an unknown
// answer letter, an offset that is not a number, none at all, more than five).
std::optional<std::vector<FsAnswer>> parseAnswers(std::string_view line);

}  // namespace kvt
