// The BBS behind the simulated TNC: banner, prompt, message list, read,
// send (subject, text, "/EX"), file download and upload, bye, each as the
// kind's record (bbs_kinds.h) says. It sees the station's lines one at a time and answers through
// its host (the TNC), which adds the line ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tncsim/bbs_kinds.h"
#include "tools/tncsim/fbb_forward.h"
#include "tools/tncsim/sim_options.h"

namespace tncsim {

struct BbsMessage {
  int number = 0;
  std::string type = "B";  // B, P, T
  std::string to;
  std::string at;  // routing BBS without "@", may be empty
  std::string from;
  std::string date;  // MMDD/HHMM
  std::string title;
  std::vector<std::string> body;
};

struct BbsFile {
  std::string name;
  std::vector<std::string> lines;
};

struct Library {
  std::vector<BbsMessage> messages;  // any order; listed newest first
  std::vector<BbsFile> files;
};

// Three bulletins and a private message, two files.
Library builtInLibrary();
// DIR/messages/*.msg (header lines "Number:", "Type:", "To:", "At:", "From:",
// "Date:", "Subject:", an empty line, then the text) and DIR/files/*; either
// folder may be missing, DIR itself may not.
bool loadLibrary(const std::string& dir, Library& out, std::string& message);

// The prompt line of a BBS of this kind and call sign.
std::string promptFor(BbsKind kind, const std::string& call);
// The heading and one message line of the "L" answer.
std::string listHeading(BbsKind kind);
std::string listLine(BbsKind kind, const BbsMessage& m);
// The KVT.CNF "S" line that describes this kind's list and prompt.
std::string profileLine(BbsKind kind, const std::string& call);
// The software name of that profile, 8 characters.
std::string profileName(BbsKind kind);
// The KVT.CNF "P" line of this kind, empty when it needs none.
std::string optionLine(BbsKind kind);

// A message the station sent.
struct ReceivedMessage {
  std::string command;  // the send command as received, e.g. "SB ALL     "
  std::string to;
  std::string route;  // after "@", empty without one
  char type = 'B';
  std::string subject;  // as received
  std::vector<std::string> text;
};

class BbsHost {
 public:
  virtual ~BbsHost() = default;
  virtual void bbsLine(std::string_view text) = 0;
  // Text without a line end (a question answered on the same line).
  virtual void bbsText(std::string_view text) { bbsLine(text); }
  // Bytes as they are, nothing added (a forwarding session's frames).
  virtual void bbsBytes(std::string_view bytes) { bbsText(bytes); }
  virtual void bbsEvent(std::string_view text) = 0;
  virtual void storeMessage(const ReceivedMessage& m) = 0;
  virtual void storeFile(const std::string& name, const std::vector<std::string>& lines) = 0;
  // The BBS hangs up (after "B") or the link is lost with a notice.
  virtual void bbsCloses() = 0;
  // The BBS's TNC goes once what was said has gone out; where the host
  // plays no link of its own the BBS just stops talking.
  virtual void bbsTncGoes() {}
  // True while answers already given have not yet gone out on the link.
  virtual bool outputPending() const = 0;
};

class Bbs {
 public:
  Bbs(const SimOptions& options, Library library, BbsHost& host);

  // A new connection: banner, then the first prompt.
  void connected(int64_t nowMs);
  void line(const std::string& text, int64_t nowMs);
  // Any byte from the station (the upload's idle gap counts from the last).
  void activity(int64_t nowMs) { lastActivityMs_ = nowMs; }
  void tick(int64_t nowMs);
  // Next time tick has something to do, -1 for none.
  int64_t deadline() const;

  int readsAnswered() const { return reads_; }
  // In a forwarding session every byte goes to bytes(), not line().
  bool rawInput() const { return mode_ == Mode::Forward && fwd_ && !fwd_->over(); }
  void bytes(std::string_view b, int64_t nowMs);
  const FwdMemory& forwarding() const { return fwdMemory_; }

 private:
  enum class Mode { Command, Subject, Text, Upload, Describe, Dead, Forward };
  bool startForwarding(const std::string& sid);
  std::vector<FwdItem> forwardItems() const;
  void command(const std::string& text);
  void send(const std::string& word, const std::string& text, const std::string& rest);
  void upload(const std::string& rest);
  void finishMessage();
  void prompt();
  void greeting();
  int unreadCount() const;
  int freshCount() const;
  int firstNumber() const;
  int lastNumber() const;
  int pageLines() const;
  void list();
  void read(const std::string& arg);
  void download(const std::string& arg);
  void finishUpload();
  void addNewMessages();
  void sortLibrary();
  std::string fillIn(const std::string& text, std::vector<std::pair<std::string, std::string>> more) const;
  // A line of a command's answer, through the pager.
  void say(const std::string& text);
  void pagerAnswer(const std::string& text);

  const SimOptions& options_;
  const BbsKindRecord& kind_;
  Library library_;
  BbsHost& host_;
  Mode mode_ = Mode::Command;
  std::set<int> listed_;  // across connections: "L" shows what is new
  // What had been listed when this session began, and whether it ended
  // with its bye (--relist-after-loss).
  std::set<int> listedAtConnect_;
  bool sessionEndedWithBye_ = true;
  std::set<int> read_;    // across connections: FBB counts the unread ones
  std::map<int, int> timesRead_;
  int reads_ = 0;
  int sent_ = 0;
  int64_t connectedMs_ = 0;
  int64_t nowMs_ = 0;
  ReceivedMessage draft_;
  std::string uploadName_;
  std::vector<std::string> uploadLines_;
  int64_t lastActivityMs_ = 0;
  int generated_ = 0;  // bulletins made by --new-per-call so far
  // fbb's pager: lines of this page so far, on until "C", lines held back
  // while the pager text waits for its answer.
  int pageCount_ = 0;
  bool paging_ = true;
  bool pagingWanted_ = true;  // across connections: switched over by the pager's off command
  bool pagerWaiting_ = false;
  std::vector<std::string> held_;
  // The forwarding session and what the BBS keeps of it across connections.
  std::unique_ptr<FbbForward> fwd_;
  FwdMemory fwdMemory_;
  FwdFaults fwdFaults_;
  bool fwdFaultsArmed_ = false;
};

}  // namespace tncsim
