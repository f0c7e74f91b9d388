#include "tnc/played_tnc.h"

#include <algorithm>
#include <utility>

namespace kvt {
namespace {

constexpr char kEtxByte = 3;
constexpr char kCrByte = 13;
constexpr size_t kMaxCommand = 256;
// Digipeaters a connect may name (AX.25 has room for eight; AGW's 'v'
// frame and the TNCs take seven).
constexpr size_t kMaxDigis = 7;

std::string upperWord(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < s.size()) {
    const size_t end = std::min(s.find_first_of(" \t,", at), s.size());
    if (end > at) out.emplace_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

std::string PlayedTnc::takeText() { return std::exchange(text_, {}); }

void PlayedTnc::stationBytes(std::string_view bytes) {
  for (char c : bytes) {
    if (conversing_) {
      conversationByte(c);
    } else {
      commandByte(c);
    }
  }
}

void PlayedTnc::commandByte(char c) {
  if (c == kCrByte) {
    command(std::exchange(line_, {}));
  } else if (c != kEtxByte && c != '\n' && line_.size() < kMaxCommand) {
    line_.push_back(c);
  }
}

void PlayedTnc::command(std::string_view line) {
  const std::vector<std::string> w = words(line);
  if (w.empty()) return;  // the second CR of the set-up lines
  const std::string verb = upperWord(w[0]);
  if (verb == "MON" || verb == "MONITOR") {
    const std::string value = w.size() > 1 ? upperWord(w[1]) : "";
    if (value != "ON" && value != "OFF") {
      report(std::string("MONITOR ") + (monitor_ ? "ON" : "OFF"));
      return;
    }
    report(std::string("MONITOR was ") + (monitor_ ? "ON" : "OFF"));
    const bool wanted = value == "ON";
    if (wanted != monitor_) {
      monitor_ = wanted;
      monitorSwitched(wanted);
    }
  } else if (verb == "C" || verb == "CONNECT") {
    const size_t at = line.find_first_not_of(" \t", line.find_first_of(" \t"));
    connect(at == std::string_view::npos ? std::string_view() : line.substr(at));
  } else if (verb == "D" || verb == "DISC" || verb == "DISCONNE" || verb == "DISCONNECT") {
    if (link_ == Link::None) return;
    dropData();
    startDisconnect();
    link_ = Link::Closing;
  } else if (verb == "K" || verb == "CONV" || verb == "CONVERSE") {
    if (link_ == Link::Up) conversing_ = true;
  }
  // Every other command (CONO, CR, MYCALL, ...) is taken and answered with
  // nothing: the link has its own settings.
}

void PlayedTnc::connect(std::string_view args) {
  const std::vector<std::string> w = words(args);
  if (w.empty() || link_ == Link::Up) return;
  std::vector<std::string> digis;
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string u = upperWord(w[i]);
    if (i == 1 && (u == "VIA" || u == "V")) continue;
    if (digis.size() < kMaxDigis) digis.push_back(u);
  }
  peer_ = upperWord(w[0]);
  link_ = Link::Connecting;
  if (!startConnect(peer_, digis)) {
    link_ = Link::None;  // not refused by anyone: no "Busy from"
    linkDown(false, {});
  }
}

void PlayedTnc::conversationByte(char c) {
  if (c == kEtxByte) {
    // Back to the command state; the link stays up. Text typed before the
    // ETX is sent, as it was meant for the other side.
    if (!packet_.empty()) queuePacket();
    conversing_ = false;
    return;
  }
  packet_.push_back(c);
  if (c == kCrByte || packet_.size() >= maxPacket_) queuePacket();
}

void PlayedTnc::queuePacket() {
  held_ += packet_;
  packet_.clear();
  release();
}

void PlayedTnc::release() {
  while (!held_.empty() && link_ == Link::Up && hasRoom()) {
    // The short rest of a backlog waits to be filled while others are in
    // flight; a short packet with nothing held before it goes at once.
    if (backlog_ && held_.size() < maxPacket_ && !drained()) break;
    const size_t n = std::min(held_.size(), maxPacket_);
    std::string data = held_.substr(0, n);
    held_.erase(0, n);
    sendPacket(std::move(data));
  }
  backlog_ = !held_.empty();
  if (backlog_) dataWaits();
}

void PlayedTnc::dropData() {
  held_.clear();
  backlog_ = false;
  packet_.clear();
  dataDropped();
}

void PlayedTnc::addText(std::string_view text) {
  if (text.empty()) return;
  text_.append(text);
  lineOpen_ = text.back() != kCrByte && text.back() != '\n';
}

void PlayedTnc::report(std::string_view line) {
  if (lineOpen_) text_ += kCrByte;
  text_.append(line);
  text_ += kCrByte;
  lineOpen_ = false;
}

void PlayedTnc::linkUp(const std::string& peer) {
  if (!peer.empty()) peer_ = peer;
  link_ = Link::Up;
  conversing_ = true;
  report("*** CONNECTED to " + peer_);
}

void PlayedTnc::linkDown(bool retryOut, const std::string& from) {
  if (retryOut) {
    report("*** retry count exceeded");
  } else if (link_ == Link::Connecting) {
    // Refused before the link came up (the other side answered DM): what a
    // TNC reports as busy.
    report("*** Busy from " + (from.empty() ? peer_ : from));
  }
  report("*** DISCONNECTED");
  if (link_ == Link::Up || link_ == Link::Closing) linkLost_ = true;
  dropData();
  link_ = Link::None;
  conversing_ = false;
  peer_.clear();
}

void PlayedTnc::linkLost() {
  if (link_ == Link::None) return;
  // No "Busy from": nobody refused. A link being set up is lost as well.
  link_ = Link::Up;
  linkDown(false, {});
}

}  // namespace kvt
