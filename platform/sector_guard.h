// A Files decorator that protects the first 512-byte sector of one record
// file (KVT.MES: its control record and headers 2-4) against a write torn by
// a power cut. A device without power-safe overwrite (an SD card, a USB
// stick) can leave a whole sector garbled when the power goes during an
// in-place write, and the control record is rewritten in place for every
// message: unprotected, a cut could garble three old, acknowledged headers.
//
// So, as a doublewrite buffer does, before a write lands in that sector the
// sector's new image goes to a side file and is synced; then the record is
// written in place; the record file's sync removes the side file. At
// start-up recover() applies a whole side file to the sector (the in-place
// write may be torn) and removes it; a side file that is not whole was cut
// before the in-place write began, and is only removed. The guarded file's
// own format is untouched.
//
// The side file (written whole, then synced):
//
//   KVTDWB n hhhhhhhhhhhhhhhh CR LF    n: records 1-4 of the image
//   n * 128 bytes                      the sector's new records 1..n
//
// hhhhhhhhhhhhhhhh is the FNV-1a 64-bit hash of the image, in hex. Anything
// that replaces the guarded file whole (the pack) removes the side file
// first and makes that durable before the new file takes the name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kvt {

class SectorGuardFiles : public Files {
 public:
  static constexpr int kGuardedRecords = 4;  // 512 bytes of 128-byte records

  SectorGuardFiles(Files& inner, std::string guarded, std::string side);

  // Applies a whole side file left by a cut; restored says whether it did.
  // Returns the first failure (the side file is then kept for next time).
  int recover(bool& restored);

  int openText(std::string_view name, std::unique_ptr<TextReader>& out) override;
  int openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) override;
  int openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) override;
  bool exists(std::string_view name) override;
  int listNames(std::vector<std::string>& out) override;
  int length(std::string_view name, int64_t& bytes) override;
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  int renameUnsynced(std::string_view from, std::string_view to) override;
  int syncDirectory() override;
  int appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) override;

 private:
  Files& inner_;
  std::string guarded_;
  std::string side_;
};

}  // namespace kvt
