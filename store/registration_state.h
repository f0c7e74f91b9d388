// The registration tables of the call: the BBS numbers of the listed
// messages, the local numbers they were given, and the files open while
// they are read.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/files.h"

namespace kvt {

struct Registration {
  static constexpr int kSlots = 500;
  std::array<std::string, kSlots + 1> bbsNumbers{};  // slots 1..500
  std::array<int, kSlots + 1> localNumbers{};
  int listIndex = 1;  // next free slot
  int readIndex = 1;  // next listed message to ask for
  std::unique_ptr<RecordFile> index;        // open during the list
  std::unique_ptr<FileWriter> messageFile;  // text being read
  std::string messageFileName;              // its final name
  // The BBS whose listed messages fill the tables: unread slots are asked
  // for again only from that BBS.
  std::string bbsCall;
  // One KVT.ERR line per list for a refused message, not one per line.
  bool tablesFullLogged = false;
  bool numberTooLargeLogged = false;
  bool numberTooWideLogged = false;  // a list number longer than its field
  // A read command went out and the prompt that closes its text has not
  // come yet: a call that ends now leaves that message to be read again.
  bool readInFlight = false;
};

}  // namespace kvt
