#include "core/wire.h"

#include "core/error_places.h"
#include "core/logs.h"
#include "core/station.h"
#include "platform/port_address.h"

namespace kvt {

namespace {

void writeWire(Station& station, std::string_view bytes) {
  LoopState& loop = station.loop;
  const int err = station.io.link.write(wireBytes(bytes, station.port.lineFeed));
  if (err == 0) {
    loop.writeTrouble = false;
    return;
  }
  // One KVT.ERR line an outage, as for reads: a gone device fails every
  // byte of sendChars and every line of the dialogue.
  if (!loop.writeTrouble && !loop.linkTrouble) logError(station, err, place::kSerialWrite, portPlace(station.port));
  loop.writeTrouble = true;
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
