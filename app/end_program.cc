/*
 * Shuts the station down in order: the TNC is disconnected and an active call ended and reported,
 * then the traffic table is saved, and only after that are files and the link closed. A failed
 * table write goes to the journal and does not hold up the rest.
 */
#include "app/end_program.h"

#include <memory>
#include <string>

#include "core/error_places.h"
#include "core/journal.h"
#include "app/station.h"
#include "core/text.h"
#include "tnc/tnc_link.h"

namespace kvt {

void trafficDump(Station& station) {
  std::unique_ptr<FileWriter> out;
  int err = station.io.files.openWrite("KVT.CAN", Files::Mode::Append, out);
  // Rows count from 1, so slot 0 is passed over; a failed open or write ends the loop.
  for (int i = 1; err == 0 && i <= TrafficTable::kRows; ++i) {
    const TrafficRow& row = station.traffic.rows[static_cast<size_t>(i)];
    if (row.source.empty()) continue;
    std::string count = std::to_string(row.frameCount);
    // Right-aligns to four columns: 12 gets two leading spaces, while 12000 keeps all its digits
    // and shifts the rest of the line.
    if (count.size() < 4) count.insert(0, 4 - count.size(), ' ');
    err = out->writeLine(padded(row.source, 10) + padded(row.destination, 10) + count + " " +
                         padded(row.frameType, 5) + row.lastHeard);
  }
  if (out) {
    // Closed even after a failed write, but the earlier error is the one journalled.
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err != 0) station.journal.error(err, place::kTrafficDump, {}, "KVT.CAN");
}

void endProgram(Station& station) {
  station.trans.leaveAtExit();
  disconnectTnc(station.wire, station.io.screen, station.call.state().tncReady);
  // A call under way gets its summary line too, ended by the operator.
  if (station.call.active()) {
    station.call.endCall(CallEnd::Stopped);
    station.call.reportEnd();
  }
  trafficDump(station);
  station.io.screen.clear();
  // Close what is open; a file being received is kept as far as it got.
  station.messageBase.letGo();
  if (station.reg.messageFile) station.reg.messageFile->close();
  station.reg.messageFile.reset();
  station.call.closeFiles();
  station.pending.downloadList.reset();
  station.pending.uploadList.reset();
  station.io.link.close();
  station.stopRequested = true;
}

}  // namespace kvt
