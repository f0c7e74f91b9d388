// The call under way, as one part. It is handed every collaborator it uses
// at construction (each by reference) and never sees the station; the
// records it works on (CallState, TransferState) are the caller's, so a
// Call is a handle that can be built wherever the call is driven.
//
// Lines come in through onLine (the line reader's sink): between calls
// each goes to the traffic monitor (the TNC's monitor is switched on
// first); during a call each is shown, keeps the call alive and goes
// through the dialogue's tests, each test seeing what the one before left
// of the line:
//   ViaNode      "*** CONNECTED" from the node: "C <bbs>" goes out, step Command.
//   Command      the BBS prompt starts the next phase with work to do:
//                messages ("S"), uploads ("U"), downloads ("D"), then the
//                list ("L", step Listing).
//   Listing      each list line is registered; the prompt ends the list
//                and starts the reading (step Reading).
//   Reading      text lines of the message asked for; each prompt asks
//                for the next; the prompt after the last one says the bye
//                (step Idle).
//   SendHeader   the subject question is answered (step SendText), or the
//                REFUSE text drops the message (step Command).
//   SendText     the message text and "/EX" go out (step Command).
//   Downloading  the file's lines go to disk; the prompt completes it.
//   Uploading    the first answer: the file goes out (or was refused).
// In the data steps (Listing to SendText) every line is the BBS's data: the
// TNC's link words ("Busy", "Failure", "*** CONNECTED", "*** DISCONNECTED")
// are looked for only outside them. A data-step line that begins as the
// TNC's link-loss lines is held back: another line makes it data, silence
// for kLinkDoubtSeconds (checkLinkDoubt) ends the call as a lost link.
// A call ends by "*** DISCONNECTED" outside the data steps, by "Busy",
// "Failure" or "retry count exceeded", by a lost link (loseLink,
// checkLinkDoubt), or by the caller's time-out; endCall puts the records
// back to Idle.
#pragma once

#include <string>
#include <string_view>

#include "calls/call_state.h"
#include "calls/transfer_state.h"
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

namespace kvt {

// A list line's verdict, kept in its .cc file.
enum class ListNumber : int;
// A queued message's header: to send, gone (deleted since), or unreadable.
enum class Queued : int { Send, Skip, Unreadable };

// Seconds of silence after a line that began as the TNC's link-loss lines
// in a data step, after which the call ends as a lost link.
inline constexpr double kLinkDoubtSeconds = 10;
// How long a pager's text must stand unchanged before it is answered.
inline constexpr double kPagerQuietSeconds = 2.0;

// Who the call works with. The profile and the prompt are the current
// entry's, read when used (the caller may select another entry).
struct CallParts {
  CallState& call;
  TransferState& transfer;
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
  const std::string& myCall;
  TrafficMonitor monitor;
};

class Call final : public LineSink {
 public:
  explicit Call(const CallParts& p)
      : call_(p.call), transfer_(p.transfer), reader_(p.reader), wire_(p.wire), journal_(p.journal),
        notices_(p.notices), base_(p.base), reg_(p.reg), pending_(p.pending), files_(p.files), screen_(p.screen),
        clock_(p.clock), link_(p.link), schedule_(p.schedule), profile_(p.profile), promptText_(p.promptText),
        tnc_(p.tnc), myCall_(p.myCall), monitor_(p.monitor) {}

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
  // The call-time tests on the line in call.line.
  void handleCallLine();
  // From the main loop at every pass: ends the call whose held line was
  // followed by silence for kLinkDoubtSeconds.
  void checkLinkDoubt();
  // The link to the TNC itself failed (unplugged, server gone) during a
  // call: the call ends now, its queues kept for the next one.
  void loseLink();
  // Clears step, tncReady, connectSent, screenValid, monitorOn, callActive;
  // a message text still arriving is abandoned.
  void endCall();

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

 private:
  bool isPrompt() const;
  bool isPrompt(const std::string& line);
  void disconnectCharwise();
  void endLostCall(const std::string& line);
  bool endOnDisconnect(bool linkWords);
  void toDataStep();
  void answerSubjectRequest();
  void startNextPhase();
  void connectThroughNode();
  void endOnLinkFailure(bool linkWords);
  void dispatchLine(bool linkWords);
  void releaseHeldLines();
  bool holdLinkLossLine();
  const std::string* pagerOf() const;
  void closeIndex();
  Registrar registrar();
  ListNumber classify(std::string_view line, std::string& number);
  void dropDownloadFile();
  void completeDownloadFile();
  void sendDownloadCommand(const std::string& request);
  void endDownloads(bool deleteList);
  void killListFile(std::string_view kind, int place);
  void endMessages();
  Queued readQueuedHeader(int n, MessageHeader& header);
  void sendMessageCommand(int n, const MessageHeader& header);
  void endUploads(bool deleteList);

  CallState& call_;
  TransferState& transfer_;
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
  const std::string& myCall_;
  TrafficMonitor monitor_;
};

}  // namespace kvt
