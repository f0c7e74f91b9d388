// The registration tables of the call: the BBS numbers of the listed
// messages, the local numbers they were given, and the files open while
// they are read.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/files.h"

namespace kvt {

// A message the BBS listed whose text is not yet stored whole (the format
// of the file that keeps them is in store/read_queue.h).
struct ListedMessage {
  int local = 0;          // its local number; 0 = none given yet
  std::string bbsNumber;  // as it goes back in the read command
  std::string listLine;   // its header fields are taken from it
};

struct Registration {
  static constexpr int kSlots = 500;
  std::array<std::string, kSlots + 1> bbsNumbers{};  // slots 1..500
  std::array<int, kSlots + 1> localNumbers{};
  int listIndex = 1;  // next free slot
  int readIndex = 1;  // next listed message to ask for
  std::unique_ptr<FileWriter> messageFile;  // text being read
  std::string messageFileName;              // its final name
  // The BBS whose listed messages fill the tables.
  std::string bbsCall;
  // Every message of that BBS listed and not yet read whole, in list order:
  // the slots' messages first, then those past the slots. Its "RF" file
  // holds the same; when a write of the file failed, this is the truth and
  // the file is rewritten at the next chance.
  std::vector<ListedMessage> waiting;
  bool waitingLoaded = false;  // waiting belongs to bbsCall
  bool waitingUnsaved = false;
  bool waitingBroken = false;  // its file could not be read: appended to only
  // A message listed since the list began reached no file (its append to
  // "RF" failed and no rewrite of the file has taken it since): said
  // goodbye, the BBS would take the session as done and not list it again.
  bool listingUnrecorded = false;
  // The BBS numbers of that BBS's messages read whole (its "AF" file, format
  // in store/read_messages.h): listed again, they are not stored again.
  std::vector<std::string> readNumbers;
  std::string readCall;  // the BBS readNumbers belongs to ("" none loaded)
  // The slot whose text is being received, 0 = none; the first failed write
  // of that text (then the text is not whole).
  int textSlot = 0;
  int textError = 0;
  // The first line of that text that is not empty, and whether there was
  // one: a BBS that no longer holds the message answers with its refusal
  // (or with nothing) before its prompt.
  bool textHasLine = false;
  std::string textFirstLine;
  // What of the BBS's answer is the message (END, SKIP): a line has been
  // stored; the end line came (the rest is the BBS's); a blank line held
  // back (the BBS's own before its end line, or the text's); the blank
  // line after a SKIP line is dropped.
  bool textStored = false;
  // Texts stored whole so far (a call counts its own).
  int textsStored = 0;
  bool textEnded = false;
  bool blankHeld = false;
  bool skipBlank = false;
  // Copies (store/copies.h): the station's call (MYCALL; its own messages
  // are not read back) and the keys of the messages the base holds, made
  // when a list begins, with those listed since.
  std::string ownCall;
  std::unordered_set<std::string> heldCopies;
  // The BID the BBS's read header showed for the text ("" when none):
  // recorded in KVT.BID once the text is stored whole.
  std::string textBid;
  // One KVT.ERR line per list, not one per line.
  bool numberTooLargeLogged = false;
  bool numberTooWideLogged = false;  // a list number longer than its field
  bool waitingWriteLogged = false;
  bool damagedControlLogged = false;
};

}  // namespace kvt
