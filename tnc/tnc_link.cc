#include "tnc/tnc_link.h"

#include <string>

#include "app/error_places.h"
#include "app/logs.h"
#include "app/startup.h"
#include "app/station.h"
#include "platform/errors.h"

namespace kvt {

std::string wireBytes(std::string_view text, bool lineFeed) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    out.push_back(c);
    if (c == kCr && lineFeed) out.push_back('\n');
  }
  return out;
}

bool openPort(Station& station) {
  std::string message;
  const int err = station.io.link.open(station.port, message);
  LoopState& loop = station.loop;
  if (err != 0) {
    // One KVT.ERR line per outage: the station retries every second and
    // would otherwise fill the disk while a device stays unplugged.
    if (!loop.linkTrouble) logError(station, err, place::kOpenPort);
    loop.linkTrouble = true;
    const std::string where = portPlace(station.port);
    loop.portNotice = "Porta non disponibile, riprovo: " + (message.empty() ? where + ": " + errorText(err) : message);
    showNotices(station);
    return false;
  }
  // A link that is still coming up (a server yet to confirm the
  // registration) is tried again by the loop.
  if (!station.io.link.isOpen()) return false;
  if (!loop.portNotice.empty()) {
    loop.portNotice.clear();
    showNotices(station);
  }
  return true;
}

namespace {

void writeWire(Station& station, std::string_view bytes) {
  const int err = station.io.link.write(wireBytes(bytes, station.port.lineFeed));
  if (err != 0) logError(station, err, place::kSerialWrite);
}

}  // namespace

void sendLine(Station& station, std::string_view text) {
  std::string line(text);
  line.push_back(kCr);
  writeWire(station, line);
}

void sendChars(Station& station, std::string_view text) {
  for (char c : text) {
    writeWire(station, std::string_view(&c, 1));
    if (c == kCr) {
      station.io.screen.newLine();
    } else {
      station.io.screen.print(std::string_view(&c, 1));
    }
  }
}

void sendPause(Station& station) { station.io.waiter.pause(kSendPauseSeconds); }

void receiveOn(Station& station) { station.receive = ReceiveMode::On; }
void receiveHold(Station& station) { station.receive = ReceiveMode::Held; }
void receiveOff(Station& station) { station.receive = ReceiveMode::Off; }

}  // namespace kvt
