// Forwarded messages into the base, and the part kept for a resume.
#include "store/forwarded_store.h"

#include <memory>

#include "core/error_places.h"
#include "fbb/compressed_stream.h"
#include "platform/errors.h"
#include "store/expiry.h"
#include "store/message_index.h"
#include "store/pending_lists.h"

namespace kvt {
namespace {

constexpr NumberPlaces kPlaces{place::kForwardHeader, place::kForwardHeader, place::kForwardHeader};
constexpr const char* kPartialTemp = "KVTFW.TMP";

std::string upper(std::string_view s) {
  std::string o(s);
  for (char& c : o) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return o;
}

int closeAfter(FileWriter& out, int err) {
  const int closeErr = out.close();
  return err != 0 ? err : closeErr;
}

int writeText(Files& files, const std::string& name, std::string_view text) {
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(name, Files::Mode::Create, out);
  if (err != 0) return err;
  err = out->write(text);
  if (err == 0) err = out->sync();
  return closeAfter(*out, err);
}

}  // namespace

int storeForwardedMessage(MessageBase& base, Files& files, Journal& journal, BidRecord& bids, const WallTime& now,
                          const ForwardedHeader& fh, std::string_view text, int& number) {
  number = 0;
  std::unique_ptr<RecordFile> opened;
  RecordFile* index = base.use(opened, place::kForwardHeader, fh.bid);
  if (index == nullptr) return kErrBadFileNumber;
  ControlRecord control;
  bool damaged = false, full = false;
  const TakenNumber taken = base.takeNumber(*index, control, kPlaces, damaged, full, fh.bid);
  if (taken.number == 0) {
    base.done(opened, place::kForwardHeader, fh.bid);
    return kErrDiskFull;
  }
  const int n = taken.number;
  MessageHeader h = control;
  blankTextFields(h);
  h.type = fitLeft(std::string(1, fh.type) + " ", 2);
  h.from = fitLeft(upper(fh.from), 8);
  h.to = fitLeft(upper(fh.to), 8);
  const std::string route = upper(fh.route.substr(0, fh.route.find('.')));
  h.atBbs = route.empty() ? std::string(8, ' ') : fitLeft("@" + route, 8);
  h.title = fitLeft(fh.title, 25);
  h.size = fitRight(std::to_string(text.size()), 6);
  h.date = dateText(now);
  h.time = hourMinuteText(now);
  h.number = static_cast<float>(n);
  h.status = "D";
  if (!base.addHeader(*index, control, n, h, place::kForwardHeader, fh.bid)) {
    base.done(opened, place::kForwardHeader, fh.bid);
    return kErrDeviceIo;
  }
  const std::string name = messageFileName(n);
  int err = writeText(files, name, text);
  if (err != 0) {
    journal.error(err, place::kForwardText, fh.bid, name);
    files.remove(name);
    base.done(opened, place::kForwardHeader, fh.bid);
    return err;
  }
  h.status = " ";
  // writeHeader syncs the record itself: once it returns the message is live.
  err = writeHeader(*index, n, h);
  base.done(opened, place::kForwardHeader, fh.bid);
  if (err != 0) {
    journal.error(err, place::kForwardHeader, fh.bid, kIndexName);
    files.remove(name);
    return err;
  }
  // The message is held; a BID that could not be written only means it may
  // be offered and taken again, never that it is lost.
  const int bidErr = bids.add(files, fh.bid, dayNumberOf(now));
  if (bidErr != 0) journal.error(bidErr, place::kForwardBid, fh.bid, kBidRecordName);
  number = n;
  return kOk;
}

std::string partialFileName(std::string_view bbsCall) { return listFileName("FW", bbsCall); }

std::string loadPartial(Files& files, std::string_view bbsCall, std::string_view bid) {
  const std::string name = partialFileName(bbsCall);
  if (!files.exists(name)) return {};
  // The stream is binary (a text reader would stop at a Ctrl-Z): read as
  // records, cut to the file's length.
  int64_t length = 0;
  if (files.length(name, length) != 0 || length <= 0 || length > static_cast<int64_t>(kMaxForwardedText)) return {};
  std::unique_ptr<RecordFile> in;
  if (files.openRecords(name, in) != 0) return {};
  std::string all;
  all.reserve(static_cast<size_t>(length));
  for (int r = 1; static_cast<int64_t>(all.size()) < length; ++r) {
    RecordFile::Record rec{};
    if (in->read(r, rec) != 0) break;
    all.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  in->close();
  if (static_cast<int64_t>(all.size()) < length) return {};
  all.resize(static_cast<size_t>(length));
  const size_t end = all.find("\r\n");
  if (end == std::string::npos || upper(all.substr(0, end)) != upper(bid)) return {};
  return all.substr(end + 2);
}

int savePartial(Files& files, std::string_view bbsCall, std::string_view bid, std::string_view stream) {
  const std::string name = partialFileName(bbsCall);
  if (stream.empty()) return files.exists(name) ? files.remove(name) : kOk;
  std::string all(bid);
  all += "\r\n";
  all += stream;
  int err = writeText(files, kPartialTemp, all);
  // Synced although no one is told of it: a cut that keeps the old name
  // keeps an older or no partial, and the next offer of that message then
  // resumes from less or takes it whole; nothing is lost, the sync only
  // spares a retransmission.
  if (err == 0) err = files.rename(kPartialTemp, name);
  if (err != 0) files.remove(kPartialTemp);
  return err;
}

}  // namespace kvt
