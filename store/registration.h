// Registration of received messages: a header per listed message, then the
// text of each into its MSGn.DAT as the BBS answers the read commands.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/files.h"

namespace kvt {

struct Station;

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
};

// Highest message number handed out: numbers have at most four digits.
inline constexpr int kMaxMessageNumber = 9999;

// Registers one list line when verdict says it is a message line.
void registerHeader(Station& station, const std::string& line, bool verdict);
// Handles one line after the list: read command at a prompt, text otherwise,
// the bye after the last message.
void registerBodyLine(Station& station, const std::string& line);
// Syncs and closes the text file being read, if any.
void closeMessageFile(Station& station);

}  // namespace kvt
