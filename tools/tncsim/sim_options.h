// Command-line options of tncsim, the simulated TNC with a BBS behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tncsim {

// Fbb: FBB 7.0.11 as measured (left-aligned six-column numbers, Ctrl-Z file
// ends, its upload dialogue, "*** Error" refusals); Fbb5: an FBB-like list
// with right-aligned five-column numbers and an "@ BBS" column; Pbbs: the
// routing glued to the addressee.
// Bpq: BPQ's mail server; Jnos: JNOS's mailbox (bbs_kinds.cc).
enum class BbsKind { Fbb, Pbbs, Fbb5, Bpq, Jnos };

// How the TNC answers a connect to the BBS.
enum class ConnectOutcome { Connected, Busy, Failure, RetryExceeded, Silence };

// How a link lost in the middle of a read looks to the station: the BBS
// stops talking, closes the link, or (KISS) its TNC goes once what it had
// to send is acknowledged, and nothing answers the station's frames again;
// or the link is reported down in the middle of a line (half a line sent
// without its end, then the link reported down).
enum class LossMode { Silent, Close, TncGone, MidLine };

struct SimOptions {
  // Where the station finds the TNC: a pseudo-terminal (always created unless
  // a TCP port is given) with an optional symbolic link to its slave side.
  std::string ptyLink;
  int tcpPort = -1;  // -1 = no TCP; 0 = any free port
  // Over TCP, speak direwolf's AGW protocol instead of a TNC's text; with
  // agwIgnore, a direwolf with no client place left (never answers).
  bool agw = false;
  bool agwIgnore = false;
  // Play a KISS TNC (over TCP, or on the pseudo-terminal when no port is
  // given) with the simulated stations answering over their own AX.25 link.
  bool kiss = false;
  double frameLoss = 0;  // probability that a frame is lost, each way
  int baud = 0;          // air time of the frames; 0 = none
  int t1Ms = 3000, t2Ms = 100, t3Ms = 180000;
  int n2 = 10, window = 4, paclen = 256;

  BbsKind kind = BbsKind::Fbb5;
  std::string bbsCall = "IW2BSR";
  // More BBSs behind the same TNC (and node), each with its own state and
  // what it receives under receivedDir/CALL; every connect and bye is then
  // also logged with the BBS's call.
  std::vector<std::string> moreBbsCalls;
  bool sameMessages = false;  // they carry the first BBS's messages too
  std::string nodeCall = "IR2UFV";
  std::string nodeAlias = "MILANO";

  ConnectOutcome connect = ConnectOutcome::Connected;
  int loseLinkAtRead = 0;  // 0 = never; n = in the middle of the n-th read
  LossMode lossMode = LossMode::Silent;
  bool lineFeedAfterCr = false;
  bool answerMonOff = true;
  bool monitorInitially = true;

  double monitorRate = 12;  // frames per minute; 0 = none
  uint32_t seed = 1;

  bool listAll = false;  // false: "L" lists each message once per run
  // Every message counts as listed before this run (a BBS whose user has
  // listed everything already): "L" lists none.
  bool listedBefore = false;
  // A session that ends without its bye (a lost link) leaves what it
  // listed new, as fbb does while it still holds the old session: the next
  // connection's "L" lists those messages again.
  bool relistAfterLoss = false;
  int newPerCall = 0;     // new messages the BBS has at each connection
  // New messages are numbered above this (the further BBSs of moreBbsCalls
  // each above their own, so no two BBSs offer the same number and title).
  int bulletinBase = 0;
  std::string servedDir;     // messages/ and files/ to serve; empty = built-in
  std::string receivedDir = "tncsim-received";
  std::string rxLog;   // every byte received from the station
  std::string eventLog;

  int connectDelayMs = 800;
  int uploadGapMs = 2000;
  int charsPerSecond = 0;  // 0 = as fast as the link takes them
  double maxSeconds = 0;   // 0 = no limit
  bool keepServing = false;
  bool printProfile = false;  // print the KVT.CNF "S" (and "P") lines and stop
  // The number of the oldest message, for the kinds that number their own
  // (fbb 123456, bpq 57, jnos 1); 0 = the kind's.
  int firstNumber = 0;
  // Lines of a page, its pager line included, as the BBS pages a command's
  // answer; 0 = no paging, -1 = the kind's (fbb and jnos 20, bpq none).
  int pageLines = -1;
  // The station's call, the sender of what it sends (listed back by the
  // kinds that list a user's own messages).
  std::string userCall = "IW2ABC";
  // FBB's forwarding protocol for a partner that sends its SID at a prompt:
  // off, plain, or compressed version 1 (the BBS's SID then offers B1).
  enum class Forward { Off, Plain, B1 } forward = Forward::Off;
  int forwardDamage = -1;   // the n-th (from 0) message forwarded gets a damaged stream, once
  long forwardCutAfter = -1;  // hang up after this many bytes of a compressed message, once
};

// Parses argv. Returns false with a message on a bad option; sets help when
// --help was asked for.
bool parseOptions(const std::vector<std::string>& args, SimOptions& out, std::string& message,
                  bool& help);

// The options, under the name the program was started by.
std::string usageText(const std::string& program);

}  // namespace tncsim
