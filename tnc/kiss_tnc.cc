#include "tnc/kiss_tnc.h"

#include <utility>

#include "ax25/monitor_line.h"

namespace kvt {

KissTnc::KissTnc(const Ax25Address& mine, const LinkParams& params, uint8_t kissPort)
    : PlayedTnc(params.paclen), mine_(mine), params_(params), port_(kissPort), link_(mine, params) {}

void KissTnc::start() { setMonitor(true); }

std::string KissTnc::takeBytes() { return std::exchange(out_, {}); }

bool KissTnc::startConnect(const std::string& peer, const std::vector<std::string>& digis) {
  Ax25Address to;
  if (!parseAddress(peer, to)) return false;
  std::vector<Ax25Address> via;
  for (const std::string& d : digis) {
    Ax25Address a;
    if (!parseAddress(d, a)) return false;
    if (via.size() < kAx25MaxDigis) via.push_back(a);
  }
  // Reached only when each address has parsed, so a bad call leaves the link untouched.
  link_.connect(to, via, now_);
  return true;
}

bool KissTnc::hasRoom() const {
  // A window's worth waits in the link at most; the rest is held in the
  // front, where it is packed into full frames.
  return link_.connected() && link_.queuedBytes() < static_cast<size_t>(params_.k) * params_.paclen;
}

void KissTnc::write(std::string_view bytes, double now) {
  now_ = now;
  stationBytes(bytes);
  settle();
}

void KissTnc::kissBytes(std::string_view bytes, double now) {
  now_ = now;
  decoder_.feed(bytes);
  KissFrame k;
  while (decoder_.next(k)) {
    if (k.command != kKissData || k.port != port_) continue;
    Ax25Frame f;
    if (!decodeFrame(k.data, f)) continue;
    monitor(f);
    if (fromStranger(f)) strangerIgnored(addressText(f.src));  // the link answers it DM or not at all
    link_.received(f, now);
  }
  if (decoder_.framesNotTaken() > notTakenNoted_) {
    notTakenNoted_ = decoder_.framesNotTaken();
    addNote("KISS: " + std::to_string(notTakenNoted_) + " frame perse prima della lettura");
  }
  settle();
}

// A frame of a connection to the station's call, through its whole path,
// from a station other than the peer while a connection is under way.
bool KissTnc::fromStranger(const Ax25Frame& f) const {
  if (link() == Link::None || !sameStation(f.dest, mine_) || sameStation(f.src, link_.peer())) return false;
  for (const Ax25Address& d : f.digis) {
    if (!d.bit7) return false;
  }
  switch (f.kind) {
    case FrameKind::UI:
    case FrameKind::XID:
    case FrameKind::TEST:
    case FrameKind::Unknown: return false;
    default: return true;
  }
}

void KissTnc::tick(double now) {
  now_ = now;
  link_.tick(now);
  settle();
}

void KissTnc::setStationBusy(bool busy, double now) {
  now_ = now;
  link_.setOwnBusy(busy, now);
  settle();
}

void KissTnc::lost() {
  linkLost();
  // A fresh link drops the old one's timers and queued data, which have no TNC left to go to.
  link_ = DataLink(mine_, params_);
}

void KissTnc::monitor(const Ax25Frame& f) {
  if (monitorOn()) addText(monitorLines(f));
}

void KissTnc::settle() {
  for (int round = 0; round < 4; ++round) {
    bool any = false;
    for (LinkEvent& e : link_.takeEvents()) {
      any = true;
      switch (e.kind) {
        case LinkEvent::Kind::Connected:
          linkUp(addressText(link_.peer()));
          break;
        case LinkEvent::Kind::Busy:
          if (link() != Link::None) linkDown(false, addressText(link_.peer()));
          break;
        case LinkEvent::Kind::RetryExceeded:
          if (link() != Link::None) linkDown(true, {});
          break;
        case LinkEvent::Kind::Disconnected:
          if (link() != Link::None) linkDown(false, {});
          break;
        case LinkEvent::Kind::Data:
          if (link() != Link::None) addText(e.data);  // not after a reset ended the link
          break;
        case LinkEvent::Kind::Reset:
          // A reset (AX.25 2.2, 6.5) throws away the I frames outstanding
          // at both ends: ours are gone, and what the peer had sent and we
          // had not yet taken is gone with its counts, which nothing here
          // can see. The text would go on with a hole in it, so the call
          // ends as a lost link; what was half received is not kept.
          if (link() == Link::Up) {
            addNote("Collegamento azzerato da " + addressText(link_.peer()) + ": chiamata chiusa");
            link_.disconnect(now_);
            linkDown(false, {});
          }
          break;
      }
    }
    release();
    for (const Ax25Frame& f : link_.takeFrames()) {
      any = true;
      // What the station sends is on its own monitor too, as a TNC shows it.
      monitor(f);
      out_ += kissEncode(port_, kKissData, encodeFrame(f));
    }
    if (!any) break;
  }
}

}  // namespace kvt
