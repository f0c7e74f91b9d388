/*
 * Hands the played TNC's text to the station from one buffer, in which taken_ marks how far it has
 * been read. Reads pump first, except that readByte does so only when nothing is unread. Taking
 * bytes just moves the mark; gather() erases what lies before it when it next appends.
 */
#include "tnc/played_link.h"

#include <algorithm>

#include "platform/errors.h"

namespace kvt {

void PlayedLink::gather() {
  PlayedTnc* tnc = front();
  if (tnc == nullptr) return;
  if (taken_ > 0) {  // what was read goes (no view of it is held now)
    text_.erase(0, taken_);
    taken_ = 0;
  }
  text_ += tnc->takeText();
  for (std::string& n : tnc->takeNotes()) {
    // Past 64 waiting notes the newer ones are dropped.
    if (notes_.size() < 64) notes_.push_back(std::move(n));
  }
}

void PlayedLink::forgetText() {
  text_.clear();
  taken_ = 0;
}

void PlayedLink::compact() {
  if (taken_ == text_.size()) forgetText();
}

int PlayedLink::available(size_t& count) {
  count = 0;
  if (!isOpen()) return kErrDeviceIo;
  pump();
  count = unread();
  // What arrived before a failure is handed out first.
  if (count == 0 && failed_) return kErrDeviceIo;
  return kOk;
}

int PlayedLink::readByte(uint8_t& byte) {
  if (!isOpen()) return kErrDeviceIo;
  if (unread() == 0) pump();
  // Nothing to read is an error here, even on a working link.
  if (unread() == 0) return kErrDeviceIo;
  byte = static_cast<uint8_t>(text_[taken_++]);
  compact();
  textTaken();
  return kOk;
}

int PlayedLink::peek(std::string_view& waiting) {
  waiting = {};
  if (!isOpen()) return kErrDeviceIo;
  pump();
  // A view into text_: it holds only until the next call that gathers or consumes.
  waiting = std::string_view(text_).substr(taken_);
  if (waiting.empty() && failed_) return kErrDeviceIo;
  return kOk;
}

void PlayedLink::consume(size_t n) {
  taken_ += std::min(n, unread());
  compact();
  textTaken();
}

bool PlayedLink::takeLinkLoss() {
  PlayedTnc* tnc = front();
  return tnc != nullptr && tnc->takeLinkLoss();
}

std::string PlayedLink::takeNote() {
  gather();
  if (notes_.empty()) return {};
  std::string n = std::move(notes_.front());
  notes_.pop_front();
  return n;
}

}  // namespace kvt
