// Fuzz target: bytes from the air during a call. The first byte picks the
// dialogue step and which phases are already done, the second how much room
// the disk has; the rest is what the TNC says, handled by the receive
// handler as the main loop would: line assembly, the dialogue steps,
// registration, downloads, uploads, and the traffic monitor once the call
// has ended.
#include <string>
#include <string_view>

#include "calls/receive_handler.h"
#include "calls/transfer_test_support.h"
#include "core/station.h"
#include "store/test_profile.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

using transfer_test::FaultyStation;

void setUp(FaultyStation& fs, uint8_t stepByte, uint8_t diskByte) {
  Station& st = fs.station;
  SoftwareProfile profile = listTestProfile();
  profile.promptText = transfer_test::kPromptText;
  st.config.profiles = {profile};
  st.config.tncKind = 'K';
  st.config.beep = 'N';
  fs.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});

  // Work for every phase: a queued message, a file to send, one to fetch.
  fs.storeMessage(2, "P", "IK2XYZ", "Saluti", "Ciao\r\n73\r\n");
  fs.dir.write("MFIW2BSR", " 2 \r\n");
  fs.dir.write("UFIW2BSR", "REPORT.TXT\r\n");
  fs.dir.write("REPORT.TXT", "riga uno\r\nriga due\r\n");
  fs.dir.write("DFIW2BSR", "F1.TXT\r\n/dir/file2.txt LOCAL2.TXT\r\n");

  fs.startCall();
  st.call.step = stepByte % 9;
  const int done = stepByte / 9;
  st.call.messagesDone = (done & 1) != 0;
  st.call.uploadsDone = (done & 2) != 0;
  st.call.downloadsDone = (done & 4) != 0;
  // Most inputs see a healthy disk; the rest a disk that fills up.
  if (diskByte >= 0xC0) fs.files.diskFullAfter((diskByte - 0xC0) * 64);
}

void checkInvariants(const Station& st) {
  if (st.lineBuffer.size() > kLineLimit) fuzz::fail("receive handler: line longer than its limit");
  if (st.call.step < Idle || st.call.step > SendText) fuzz::fail("receive handler: step out of range");
  if (!st.call.callActive && st.call.step != Idle) fuzz::fail("receive handler: a step without a call");
  if (st.inReceiveHandler) fuzz::fail("receive handler: left marked as running");
  if (st.reg.listIndex < 1 || st.reg.listIndex > Registration::kSlots + 1) fuzz::fail("registration: list index out of range");
  if (st.reg.readIndex < 1 || st.reg.readIndex > st.reg.listIndex) fuzz::fail("registration: read index out of range");
  const TrafficTable& t = st.traffic;
  if (t.nextFreeRow < 1 || t.nextFreeRow > TrafficTable::kRows + 1) fuzz::fail("monitor: nextFreeRow out of range");
  if (t.currentRow < 1 || t.currentRow > TrafficTable::kRows) fuzz::fail("monitor: currentRow out of range");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(receive_handler) {
  if (size < 2) return 0;
  kvt::transfer_test::FaultyStation fs;
  kvt::setUp(fs, data[0], data[1]);
  kvt::Station& st = fs.station;
  fs.link.feed(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  // As the main loop does: the notification runs while bytes wait. Each run
  // takes at least one line, so the bound only stops a stuck handler.
  for (size_t guard = 0; guard <= size && fs.link.hasIncoming() && fs.link.isOpen(); ++guard) {
    kvt::serviceLink(st);
    kvt::checkInvariants(st);
  }
  if (st.receive == kvt::ReceiveMode::On && fs.link.isOpen() && fs.link.hasIncoming()) kvt::fuzz::fail("receive handler: bytes left unread");
  return 0;
}
