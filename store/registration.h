// Registration of received messages: a header per listed message, then the
// text of each into its MSGn.DAT as the BBS answers the read commands.
//
// A header is written marked deleted ("D") and turns live only when its
// text reached the disk whole, so a crash, a full disk or a call cut short
// never leaves a live header with a text cut short. A message listed and
// not yet read whole waits for the next call to the same BBS
// (store/waiting_messages.h). The prompt after the last text is reported to
// the caller, whose dialogue then ends (the bye).
//
// Every function that handles a received line takes it as line and logs
// its failures with it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "store/message_base.h"
#include "store/registration_state.h"

namespace kvt {

class Journal;
class Wire;
struct Notices;
struct SoftwareProfile;

// A list line is taken up to this column; the rest is not part of a header.
inline constexpr size_t kListLineLimit = 80;

// The BBS's answer begins with the profile's REFUSE text: it will not take
// (or no longer holds) what was asked for. Never with no profile or no text.
bool refusedByProfile(const SoftwareProfile* profile, std::string_view answer);

// What a line after the list led to.
enum class ReadStep {
  Reading,   // a text goes on, or the next read command went out
  LastRead,  // the prompt after the last text: every text is done, the
             // caller ends the dialogue (and closes the batch)
};

// The registration of one station's calls: the registration record, the
// message base the headers go into, the files the texts and waiting lists go
// to, the journal and the clock that dates the headers.
class Registrar {
 public:
  Registrar(Registration& reg, MessageBase& base, Files& files, Journal& journal, const Clock& clock)
      : reg_(reg), base_(base), files_(files), journal_(journal), clock_(clock) {}

  // Before the list of a call to bbsCall (the base's index open): takes up
  // the messages that BBS listed earlier and that are not yet read whole
  // (from memory, or from its "RF" file after a restart) and gives them the
  // first slots, up to the call's 500.
  void beginReading(const SoftwareProfile* profile, const std::string& bbsCall, std::string_view line);
  // Registers one message line of the list (line as received; its first
  // kListLineLimit columns make the header); bbsNumber is its number as the
  // read command will carry it. A line past the call's slots, or whose
  // header cannot be written, waits for the next call to the same BBS.
  void registerHeader(const SoftwareProfile* profile, std::string_view line, const std::string& bbsNumber);
  // Handles one line after the list: read command at a prompt (promptText),
  // text otherwise. A text turns live at the prompt after it, when every
  // line of it reached the disk; LastRead at the prompt after the last one.
  ReadStep registerBodyLine(Wire& wire, Notices& notices, const SoftwareProfile* profile, std::string_view promptText,
                            std::string_view line);
  // The call ended while a text was arriving: the text is not whole, so its
  // file goes and the message waits for the next call to the same BBS.
  void abandonMessageText();
  // The end of the reading, after the last text: the waiting list saved
  // when behind, then the bye (the caller's), then the batch closed. The
  // list reaches the disk before the bye, the closed batch after it. When
  // a listed message is on no file even then, breakOff (the caller's: the
  // call ends without the bye, so the BBS lists it again) instead of bye.
  void endReading(std::string_view line, const std::function<void()>& bye, const std::function<void()>& breakOff);

 private:
  void takeField(std::string_view line, int column, int count, std::string& field, std::string_view received);
  Files::Mode makeRoomFor(const std::string& name, std::string_view line);
  TakenNumber nextNumber(RecordFile& index, ControlRecord& control, std::string_view line);
  bool writeNewHeader(RecordFile& index, ControlRecord& control, int n, const SoftwareProfile& p,
                      const std::string& listLine, std::string_view line);
  bool registerListed(RecordFile& index, const SoftwareProfile& p, ListedMessage& m, std::string_view line);
  void openMessageFile(const std::string& name, std::string_view line);
  void takeListedFields(const SoftwareProfile& p, const std::string& listLine, MessageHeader& h,
                        std::string_view line);
  void storeTextLine(const SoftwareProfile* profile, std::string_view line);
  void writeTextLine(std::string_view line);
  int makeLive(int n, std::string_view line);
  void dropRefused(int n, const std::string& bbsNumber);
  void finishText(Notices& notices, const SoftwareProfile* profile, std::string_view line);
  void rememberRead(const std::string& bbsNumber, std::string_view line);
  void loadRead(const std::string& bbsCall, std::string_view line);
  bool wasRead(const std::string& bbsNumber) const;

  Registration& reg_;
  MessageBase& base_;
  Files& files_;
  Journal& journal_;
  const Clock& clock_;
};

}  // namespace kvt
