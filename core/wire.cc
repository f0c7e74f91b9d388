#include "core/wire.h"

#include <string>

#include "core/error_places.h"

namespace kvt {

void Wire::write(std::string_view bytes) {
  const std::string out = wireBytes(bytes, port_.lineFeed);
  const int err = link_.write(out);
  if (err == 0) {
    bytesSent_ += out.size();
    health_.writeTrouble = false;
    return;
  }
  // One KVT.ERR line an outage, as for reads: a gone device fails every
  // byte of sendChars and every line of the dialogue.
  if (!health_.writeTrouble && !health_.linkTrouble) journal_.error(err, place::kSerialWrite, {}, portPlace(port_));
  health_.writeTrouble = true;
}

void Wire::sendLine(std::string_view text) {
  std::string line(text);
  line.push_back(kCr);
  write(line);
}

void Wire::sendChars(std::string_view text) {
  for (char c : text) {
    write(std::string_view(&c, 1));
    if (c == kCr) {
      screen_.newLine();
    } else {
      screen_.print(std::string_view(&c, 1));
    }
  }
}

void Wire::pause() { waiter_.pause(kSendPauseSeconds); }

}  // namespace kvt
