// A Files decorator that protects the 512-byte sectors of one record file
// (KVT.MES) against a write torn by a power cut. A device without power-safe
// overwrite (an SD card, a USB stick) can leave a whole sector garbled when
// the power goes during an in-place write, and KVT.MES is written in place
// for every message: its control record shares the first sector with
// headers 2-4, each new header shares one with up to three old ones.
// Unprotected, a cut could garble acknowledged headers.
//
// So, as a doublewrite buffer does, before a record is written in place the
// new image of its sector goes to a side file and is synced; then the record
// is written; the record file's sync voids the image (synced). Two side
// files take turns, so the image of an unsynced write stays whole while the
// next one is written; a write to another sector while one is unsynced
// syncs that one first. At start-up recover() applies the newest whole side
// image to its sector (the in-place write may be torn) and voids both; an
// image that is not whole was cut before its in-place write began. The
// guarded file's own format is untouched.
//
// The side files stay in the directory, made once (by recover() at
// start-up, else by the first write) and then overwritten in place: no
// write creates or removes a file, so none syncs the directory, and a
// missing directory sync elsewhere is not masked by one of the guard's.
// The price per record write: two more fsyncs of a small file. On a full
// disk (a side file that cannot be made) the record is written unprotected.
//
// A side file: 128-byte records, the header first (written whole, synced):
//
//   KVTDWB2 q s n hhhhhhhhhhhhhhhh        q: its sequence number (newest
//     (blanks to byte 126) CR LF          highest, from 1), s: the sector
//                                         (0: records 1-4), n: the records
//                                         of the image (1-4)
//   n * 128 bytes                         the sector's new records
//
// hhhhhhhhhhhhhhhh is the FNV-1a 64-bit hash of "q s n " and the image, in
// hex. A voided side file's header is "KVTDWB2 void" (blanks, CR LF); the
// bytes after an image are what an earlier, longer one left and are not
// read. The earlier form, written whole into a new file and removed at the
// sync ("KVTDWB q s n h" CR LF and exactly n records, the hash of the image
// alone), is still applied when a cut left one. Anything that replaces the
// guarded file whole (the pack's rename onto it) voids the images first.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kvt {

class SectorGuardFiles : public Files {
 public:
  static constexpr int kRecordsPerSector = 4;  // 512 bytes of 128-byte records

  SectorGuardFiles(Files& inner, std::string guarded, std::string side, std::string otherSide);

  // The side images written since the guarded file's last sync.
  struct Images {
    int sequence = 0;     // of the newest
    int last = 1;         // the side file that holds it (0 or 1)
    bool pending = false;  // a write in place not yet synced
    int sector = 0;       // its sector
    std::array<bool, 2> whole{};  // the side file holds an image not voided
  };

  // Whether the side file name holds a whole image (of either form): a
  // write whose sync never came.
  static bool holdsImage(Files& files, std::string_view name);

  // Applies a whole side image left by a cut; restored says whether it did.
  // Then both side files are there and void. Returns the first failure
  // (the side files are then kept as they were for next time).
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
  std::array<std::string, 2> sides_;
  Images images_;
};

}  // namespace kvt
