/*
 * Puts three back ends behind one link, with one active at a time. Opening picks the back end by
 * the address's kind, and the forwarding calls go to it until an open picks another. The factory
 * builds the set, its AGW and KISS links owning their streams.
 */
#include "tnc/station_link.h"

#include "platform/byte_stream.h"
#include "tnc/agw_link.h"
#include "tnc/kiss_link.h"

namespace kvt {
namespace {

// An AGW link that owns its stream; the holder comes first, so the stream
// outlives the link's own close at destruction.
struct StreamHolder {
  std::unique_ptr<ByteStream> stream;
};

class OwningAgwLink : private StreamHolder, public AgwLink {
 public:
  // The holder base is built first, so *stream is already filled here, while s has been moved
  // from.
  OwningAgwLink(std::unique_ptr<ByteStream> s, const Clock& clock)
      : StreamHolder{std::move(s)}, AgwLink(*stream, clock) {}
};

struct KissStreams {
  std::unique_ptr<ByteStream> tcp;
  std::unique_ptr<ByteStream> device;
};

class OwningKissLink : private KissStreams, public KissLink {
 public:
  OwningKissLink(std::unique_ptr<ByteStream> t, std::unique_ptr<ByteStream> d, const Clock& clock)
      : KissStreams{std::move(t), std::move(d)}, KissLink(*tcp, *device, clock) {}
};

}  // namespace

// The direct link is active until the first open, so it must not be null.
StationLink::StationLink(std::unique_ptr<SerialLink> direct, std::unique_ptr<SerialLink> agw,
                         std::unique_ptr<SerialLink> kiss)
    : backEnds_{std::move(direct), std::move(agw), std::move(kiss)}, active_(backEnds_[0].get()) {}

SerialLink* StationLink::backEndFor(PortAddress::Kind kind) const {
  for (const Route& r : kBackEnds) {
    if (r.kind == kind) return backEnds_[static_cast<size_t>(r.backEnd)].get();
  }
  // A kind without a row falls back to the direct link.
  return backEnds_[static_cast<size_t>(BackEnd::Direct)].get();
}

int StationLink::open(const PortAddress& address, std::string& message) {
  SerialLink* wanted = backEndFor(address.kind);
  // Reopening on the same back end skips this close; a failed open still leaves the new one
  // active.
  if (wanted != active_) active_->close();
  active_ = wanted;
  return active_->open(address, message);
}

std::unique_ptr<SerialLink> makeStationLink(const Clock& clock) {
  return std::make_unique<StationLink>(
      makeSystemLink(), std::make_unique<OwningAgwLink>(makeTcpStream("the AGW server"), clock),
      std::make_unique<OwningKissLink>(makeTcpStream("the KISS TNC"), makeSerialStream(), clock));
}

}  // namespace kvt

