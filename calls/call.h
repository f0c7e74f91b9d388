// The call under way, as one part: one Call, built once by the station and
// kept, owns the call's records (CallState, TransferState) and is handed
// every collaborator it uses at construction (each by reference); it never
// sees the station. Every change of step goes through enter(Step).
//
// Lines come in through onLine (the line reader's sink): between calls each
// goes to the traffic monitor (the TNC's monitor is switched on first);
// during a call each is shown, keeps the call alive and is dispatched by
// the step it came in (dispatchLine). The transitions:
//
// step        | line or event                         | action                                   | next step
// ------------+---------------------------------------+------------------------------------------+------------
// Idle        | start()                               | "MON OFF", the TNC's answer awaited      | Idle
// Idle        | "MONITOR was ON" (TNC ready), connect | "C <bbs>"                                | Command
// Idle        | "MONITOR was ON" (TNC ready), connect | node's call length shown, "C <node>"     | ViaNode
// ViaNode     | "*** CONNECTED"                       | "C <bbs>"                                | Command
// Command     | prompt, messages queued               | "S<type> <to>"                           | SendHeader
// Command     | prompt, no message left, uploads      | "U <file>" (FBB: its description)        | Uploading
// Command     | prompt, none left, downloads          | "D <file>", temporary file made          | Downloading
// Command     | prompt, none of those left            | "L"                                      | Listing
// Command     | prompt after the files, FORWARD= and  | the station's SID, its proposals or FF;  | Forwarding
//             | the BBS's SID offers "F" (messages    | the bytes go to the session, not lines   |
//             | are left to the session)              | (calls/forwarding.h)                     |
// Forwarding  | the session's bytes                   | answers, messages sent and stored        | Forwarding
// Command     | the same, over a command-mode TNC     | TRANS=C: ETX "TRANS", the TNC's answer   | Forwarding
//             | with TRANS=C or T (tnc/transparent_   | dropped for a second, then the SID;      |
//             | mode.h)                               | TRANS=T: the SID at once                 |
// Forwarding  | the session ends (FQ, or a fault)     | "Inoltro ..." logged, ETX "D" (from a    | Command
//             |                                       | transparent TNC after the guard-time     |
//             |                                       | escape: pause, three ETX, pause)         |
// Forwarding  | transparent TNC: "*** DISCONNECTED" CR| the part of a message kept, call ends,   | Idle (no call)
//             | ends what came, kLinkDoubtSeconds of  | the escape, ETX "D"                      |
//             | silence (watchTransparent)            |                                          |
// Forwarding  | "*** DISCONNECTED" the link reports   | the part of a message kept, call ends    | Idle (no call)
// SendHeader  | the profile's REFUSE text             | message leaves its queue                 | Command
// SendHeader  | any other line                        | the subject                              | SendText
// SendText    | any line                              | the text, "/EX"                          | Command
// Uploading   | the profile's REFUSE text             | request leaves its list                  | Command
// Uploading   | any other line                        | the file (FBB: Ctrl-Z); a prompt goes on | Command, then as Command
// Downloading | a text line, the Ctrl-Z line          | to the file; Ctrl-Z closes it            | Downloading
// Downloading | prompt, more requests                 | file completed, "D <next>"               | Downloading
// Downloading | prompt, none left                     | file completed, list killed; goes on     | Command, then as Command
// Listing     | a list line                           | its header registered                    | Listing
// Listing     | prompt                                | the list ends; "R n" of the first        | Reading
// Reading     | a text line                           | to the message's file                    | Reading
// Reading     | prompt, more to read                  | "R n" of the next                        | Reading
// Reading     | prompt after the last                 | waiting file saved, "B"                  | Idle
// any but data| "*** DISCONNECTED"                    | call ends, line logged, "MON ON"         | Idle (no call)
// any but data| "Busy"                                | ETX "D", call ends                       | Idle (no call)
// any but data| "Failure", "retry count exceeded"     | ETX "D" (characters), call ends          | Idle (no call)
// data step   | a line that begins as the link-loss   | held back (linkInDoubt)                  | the same
//             | lines ("*** DISCONNECTED", "*** retry |                                          |
//             | count exceeded")                      |                                          |
// data step   | held line, then another line          | held lines, then this one, to the step   | as the step says
// data step   | held line, kLinkDoubtSeconds silence  | call ends as a lost link (checkLinkDoubt)| Idle (no call)
// any         | lost link: "*** DISCONNECTED" that    | call ends at once, line logged           | Idle (no call)
//             | the link itself reports (takeLinkLoss)|                                          |
// any         | the link to the TNC fails (loseLink)  | "Collegamento perso"                     | Idle (no call)
// any         | time-out: kCallTimeoutSeconds without | "Time out n", ETX "d"                    | Idle (no call)
//             | a line, or "MON OFF" never answered   |                                          |
//             | (checkTimeout)                        |                                          |
//
// The data steps are Listing, Reading, Downloading, Uploading, SendHeader
// and SendText: there every line is the BBS's data, and the TNC's link words
// are looked for only outside them. A played TNC (KISS, AGW) starts its own
// reports on a line of their own, so a link lost in mid-line still ends the
// call at once. A prompt that ends a phase (Downloading, Uploading) goes on
// in step Command: the same prompt starts the next phase with work.
#pragma once

#include <string>
#include <string_view>

#include "calls/call_state.h"
#include "calls/transfer_state.h"
#include "core/call_progress.h"
#include "core/call_summary.h"
#include "core/call_schedule.h"
#include "core/config.h"
#include "core/journal.h"
#include "core/notices.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/serial_link.h"
#include "screen/traffic_monitor.h"
#include "store/message_base.h"
#include "store/message_index.h"
#include "store/pending_list_state.h"
#include "store/registration.h"
#include "tnc/receive_notification.h"
#include "tnc/tnc_setup_state.h"
#include "tnc/transparent_mode.h"

namespace kvt {

// A list line's verdict, kept in its .cc file.
enum class ListNumber : int;
// A queued message's header: to send, gone (deleted since), or unreadable.
enum class Queued : int { Send, Skip, Unreadable };

// Seconds of silence after a line that began as the TNC's link-loss lines
// in a data step, after which the call ends as a lost link.
inline constexpr double kLinkDoubtSeconds = 10;
// How long a pager's text must stand unchanged before it is answered.
inline constexpr double kPagerQuietSeconds = 0.5;

// Seconds without a received line after which a call is given up; the same
// limit ends a call whose "MON OFF" the TNC never answers.
inline constexpr double kCallTimeoutSeconds = 500;

// Who the call works with. The profile and the prompt are the current
// entry's, read when used (the caller may select another entry).
struct CallParts {
  LineReader& reader;
  Wire& wire;
  Journal& journal;
  Notices& notices;
  MessageBase& base;
  Registration& reg;
  PendingList& pending;
  Files& files;
  Screen& screen;
  const Clock& clock;
  SerialLink& link;
  const Schedule& schedule;
  const SoftwareProfile* const& profile;
  const std::string& promptText;
  TncSetup& tnc;
  TrafficMonitor& monitor;
  const std::string& myCall;  // the station's call: its messages' BIDs and sender
  TncTransparent& trans;      // a command-mode TNC's transparent mode (TRANS=)
};

namespace testing {
struct CallAccess;
}

class Call final : public LineSink {
 public:
  explicit Call(const CallParts& p)
      : reader_(p.reader), wire_(p.wire), journal_(p.journal), notices_(p.notices), base_(p.base), reg_(p.reg),
        pending_(p.pending), files_(p.files), screen_(p.screen), clock_(p.clock), link_(p.link),
        schedule_(p.schedule), profile_(p.profile), promptText_(p.promptText), tnc_(p.tnc), monitor_(p.monitor),
        myCall_(p.myCall), trans_(p.trans) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // What the call stands at, for the station to ask.
  const CallState& state() const { return call_; }
  // The call under way as it goes, or the last one once it ended: its BBS,
  // duration, what moved each way, how it ended.
  const CallSummary& summary() const { return summary_; }
  const CallProgress& progress() const { return progress_; }
  // Whether the radio path was silent when the last call ended (the
  // station's check then writes that call's KVT.ERR line).
  bool endedSilent() const { return endedSilent_; }
  Step step() const { return call_.step; }
  bool active() const { return call_.callActive; }
  // What this call did so far (the call history's counts).
  // Busy: a call under way, or the TNC still held by one (CALLS=ALL).
  // The TNC still on its way out of transparent mode holds it too.
  bool holdsLine() const { return call_.callActive || call_.tncReady || call_.connectSent || trans_.on(); }

  // The screen: drawn whole (the main screen is up), or to be drawn again.
  void screenDrawn() { call_.screenValid = true; }
  void screenLost() { call_.screenValid = false; }
  // A feature key's dialogue took the screen: the call, if one was under
  // way, is left to the time-out, and the main screen is asked for again.
  void leaveForFeature() {
    call_.callActive = false;
    call_.screenValid = false;
  }
  // At start-up: the records back to their start values.
  void reset() { call_ = CallState{}; }
  // At the program's end: open files closed, a file being received kept as
  // far as it got.
  void closeFiles();

  // One completed line: to the monitor between calls, to the call
  // otherwise. Kept (and the notification ends) when the monitor of kinds
  // other than "K" leaves it.
  LineDone onLine(std::string_view line) override;
  // During a forwarding session the bytes go to it as they come.
  bool wantsBytes() const override;
  size_t onBytes(std::string_view bytes) override;
  // The same as a verdict: true when the line was used up.
  bool handleReceivedLine(std::string_view line);
  // Between calls: switches the TNC's monitor on ("MON ON") if the station
  // has not yet, then hands the line to the traffic monitor. True when the
  // monitor used the line up.
  bool handToMonitor(std::string_view line);
  // The receive notification into this call, as the main loop runs it at
  // its step boundaries, then the pager's watch. Never re-entered.
  ReadOutcome serviceLink();
  // Reads waiting bytes, handling every completed line.
  ReadOutcome onSerialData();
  // From the main loop at every pass: ends the call whose held line was
  // followed by silence for kLinkDoubtSeconds.
  void checkLinkDoubt();
  // From the main loop at every pass: the TNC's transparent mode moved on
  // (the settling after TRANS, the guard-time escape and the hang-up after
  // it), and the session started once the TNC is transparent; a lost link
  // seen in transparent mode (the TNC's "*** DISCONNECTED" CR ending what
  // came, then kLinkDoubtSeconds of silence) ends the call.
  void watchTransparent();
  // When watchTransparent has work, for the main loop's one wait.
  double transparentDeadline() const { return trans_.deadline(); }
  // From the main loop at every pass (now: the pass's monotonic seconds):
  // a call silent for kCallTimeoutSeconds, or whose "MON OFF" was never
  // answered for as long, is abandoned. True when it was (the caller then
  // checks the radio path).
  bool checkTimeout(double now);
  // The link to the TNC itself failed (unplugged, server gone) during a
  // call: the call ends now, its queues kept for the next one.
  void loseLink();
  // Clears step, tncReady, connectSent, screenValid, monitorOn, callActive;
  // a message text still arriving is abandoned. how: the summary's end;
  // the summary line (and a failed call's KVT.ERR line) follow the lines
  // that ended it (reportEnd).
  void endCall(CallEnd how = CallEnd::Stopped);
  // The ended call's summary line in KVT.LOG, and for a failed one its
  // KVT.ERR line (unless the radio check writes it); once a call.
  void reportEnd();

  // A message, upload or download counts as done only once the BBS's
  // prompt after it arrived; a message read counts as read only once the
  // prompt after its text arrived. Anything caught in between when a call
  // ended goes again: the queue files are taken again as they stand, a
  // partly received file or message text is thrown away.
  void resumeCall();

  // The first steps of a call (after resumeCall): the call is active, the
  // line being received is dropped (monitor text kinds other than "K"
  // keep must not be glued before the TNC's answer), a link loss of an
  // earlier call is let go, and "MON OFF" asks the TNC whether its monitor
  // was on, the answer awaited as the radio path's self-check.
  void start();
  // Once the TNC is ready: the connect command to the BBS, directly (step
  // Command) or through the node (step ViaNode, its call's length shown
  // first), shown on screen; from then on the inactivity time-out counts.
  // Nothing when the TNC is not ready or the connect went out already.
  void connect();

  // A BBS that pages its output (PAGER= names its text, PAGEKEY= the
  // answer) ends a page with that text and no line end: once the line
  // being received ends with it, unchanged for kPagerQuietSeconds, the line
  // is shown, logged and dropped and the answer goes out. Only during a
  // call with the receive notification On.
  void watchPager();
  // When watchPager will answer the pager now seen, for the main loop's one
  // wait; +infinity when none waits.
  double pagerDeadline() const;

 private:
  friend struct testing::CallAccess;

  // Every change of step goes through here; the progress line follows it.
  void enter(Step next);
  // The progress line on row 25, held there while the dialogue scrolls.
  void showProgress();
  void setPhase(CallPhase phase);
  // The route of a message as the send command carries it: " @ BBS", or
  // nothing for the station's default routing.
  std::string routeOf(const MessageHeader& header) const;
  // The tests on the line in call_.line, then the end's report and the
  // progress line.
  void handleCallLine();
  void handleCallLineSteps();
  // The abandon of a call gone silent: logged with its seconds of silence.
  void abandon(double elapsed);

  // The list phase: reopens the index, sends "L", shows and logs it.
  void startList();
  // One received line in step Listing.
  void listLine(const std::string& line);
  // One received line in step Reading: a text line, or a prompt that asks
  // for the next message; the prompt after the last one ends the dialogue.
  void readLine(const std::string& line);
  // At the prompt after the last text (line, the prompt received), with
  // every text on the disk: the waiting messages' file is rewritten when it
  // is behind, "B" CR is logged and sent (then the pause after a send), the
  // step turns Idle, and the batch of headers is marked closed (dirtyFlag
  // "0"). Errors are logged; the bye goes out whatever the disk says.
  void endDialogue(std::string_view line);
  // The disk did not take what the next command would tell the BBS is
  // done: the call ends without the bye (a BBS takes a bye as the session
  // done), the link dropped.
  void breakOffOnDisk();

  // Fetching the requested files ("DF" + call) before the list.
  void startDownloads();
  void downloadLine(const std::string& line);

  // Delivering the queued messages ("MF" + call) and files ("UF" + call).
  void startMessages();
  // The first answer to a send or upload command starts with the profile's
  // REFUSE text: the BBS will not take that item.
  bool refusedBy(const std::string& line);
  // The send command was refused: nothing more of the message goes out, it
  // leaves the queue, and the next prompt goes on with the next one.
  void refuseMessage();
  void messageTextLine(const std::string& line);
  void startUploads();
  void uploadLine(const std::string& line);

  // Forwarding (calls/forwarding.h): the profile asks for it and the BBS's
  // SID offers FBB's protocol; the BBS's SID line kept as it greets; the
  // session started at the prompt after the files; its output to the wire;
  // its end (the TNC hangs up); the link lost in the middle (a message
  // part kept for a resume).
  bool forwardingWanted() const;
  void noteBbsSid();
  void startForwarding();
  void flushForwarding();
  void finishForwarding();
  void abandonForwarding();
  // The session's SID and first turn, once the TNC is transparent.
  void beginSession();
  // The TNC's hang-up, through the escape when it is transparent.
  void hangUpTnc(HangUp when);
  void countForwarded(const ForwardingRun& run);

  bool isPrompt() const;
  bool isPrompt(const std::string& line);
  void endLostCall(const std::string& line);
  bool endOnDisconnect();
  void answerSubjectRequest();
  void startNextPhase();
  void connectThroughNode();
  void endOnLinkFailure();
  void dispatchLine(bool linkWords);
  void releaseHeldLines();
  bool holdLinkLossLine();
  bool holdCutLine();
  const std::string* pagerOf() const;
  void closeIndex();
  Registrar registrar();
  ListNumber classify(std::string_view line, std::string& number);
  TextReader* openList(const std::unique_ptr<TextReader>& list, std::string_view kind, int place);
  void dropDownloadFile();
  void completeDownloadFile();
  void sendDownloadCommand(const std::string& request);
  void endDownloads(bool deleteList);
  void killListFile(std::string_view kind, int place);
  void endMessages();
  Queued readQueuedHeader(int n, MessageHeader& header);
  void sendMessageCommand(int n, const MessageHeader& header);
  void endUploads(bool deleteList);

  CallState call_;
  TransferState transfer_;
  CallSummary summary_;
  CallProgress progress_;
  bool reportDue_ = false;
  bool endedSilent_ = false;
  bool pageOffSent_ = false;
  uint64_t bytesInAtStart_ = 0;
  uint64_t bytesOutAtStart_ = 0;
  int readsStoredAtStart_ = 0;
  LineReader& reader_;
  Wire& wire_;
  Journal& journal_;
  Notices& notices_;
  MessageBase& base_;
  Registration& reg_;
  PendingList& pending_;
  Files& files_;
  Screen& screen_;
  const Clock& clock_;
  SerialLink& link_;
  const Schedule& schedule_;
  const SoftwareProfile* const& profile_;
  const std::string& promptText_;
  TncSetup& tnc_;
  TrafficMonitor& monitor_;
  const std::string& myCall_;
  TncTransparent& trans_;
};

}  // namespace kvt
