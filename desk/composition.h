// The "M" key: a new message, typed by the operator, stored in the message
// base and queued for the selected BBS.
#pragma once

#include <string_view>

#include "core/config.h"
#include "core/stamps.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/waiter.h"
#include "store/message_base.h"
#include "store/pending_list_state.h"

namespace kvt {

class Journal;
class Wire;

// The dialogue, constructed with the operator's screen and keys and with
// where the message goes: the files (its MSGn.DAT and the entry's "MF"
// file), the message base (its number and header), the queue of this run
// and the journal. It handles no received line: its failures are logged
// with an empty one.
class Composer {
 public:
  Composer(Screen& screen, Keyboard& keyboard, Waiter& waiter, Files& files, MessageBase& base, PendingList& queue,
           Journal& journal)
      : screen_(screen), keyboard_(keyboard), waiter_(waiter), files_(files), base_(base), queue_(queue),
        journal_(journal) {}

  // Asks for the header and the text, stores the message (stamped with
  // stamps, taken from clock when it is stored; from config.myCall; to
  // routingDefault when no BBS is given) and queues it for the schedule's
  // current entry. A list phase's open index is let go first. True when a
  // message was queued (the caller gives the next call a message phase);
  // false when the operator left or it could not be stored.
  bool compose(const Config& config, std::string_view routingDefault, const Schedule& schedule, Stamps& stamps,
               const Clock& clock, Wire& wire);

 private:
  struct Answers;
  enum class TextResult { Complete, Abandoned, Failed };
  std::string ask(int row, std::string_view text, bool free = false);
  void notice(std::string_view text);
  void refuse(std::string_view text);
  bool askHeader(std::string_view routingDefault, Answers& a);
  TextResult takeText(FileWriter& text, std::string_view fileName, int64_t& bytes);
  bool queueMessage(const Schedule& schedule, int n);
  void closeIndex(std::unique_ptr<RecordFile>& index);
  int takeNumber(std::unique_ptr<RecordFile>& index, ControlRecord& control);
  TextResult writeText(const std::string& fileName, int64_t& bytes);
  int64_t textLength(const std::string& fileName, int64_t bytes);
  bool writeIndexRecords(RecordFile& index, ControlRecord control, const Config& config, const Stamps& stamps,
                         const Answers& a, int n, int64_t length);
  bool storeMessage(const Config& config, const Schedule& schedule, Stamps& stamps, const Clock& clock, Wire& wire,
                    const Answers& a);

  Screen& screen_;
  Keyboard& keyboard_;
  Waiter& waiter_;
  Files& files_;
  MessageBase& base_;
  PendingList& queue_;
  Journal& journal_;
};

}  // namespace kvt
