#include "tnc/station_link.h"

#include "platform/byte_stream.h"
#include "tnc/agw_link.h"

namespace kvt {
namespace {

// An AGW link that owns its stream; the holder comes first, so the stream
// outlives the link's own close at destruction.
struct StreamHolder {
  std::unique_ptr<ByteStream> stream;
};

class OwningAgwLink : private StreamHolder, public AgwLink {
 public:
  OwningAgwLink(std::unique_ptr<ByteStream> s, const Clock& clock)
      : StreamHolder{std::move(s)}, AgwLink(*stream, clock) {}
};

}  // namespace

StationLink::StationLink(std::unique_ptr<SerialLink> direct, std::unique_ptr<SerialLink> agw)
    : direct_(std::move(direct)), agw_(std::move(agw)), active_(direct_.get()) {}

int StationLink::open(const PortAddress& address, std::string& message) {
  SerialLink* wanted = address.kind == PortAddress::Kind::Agw ? agw_.get() : direct_.get();
  if (wanted != active_) active_->close();
  active_ = wanted;
  return active_->open(address, message);
}

std::unique_ptr<SerialLink> makeStationLink(const Clock& clock) {
  return std::make_unique<StationLink>(makeSystemLink(),
                                       std::make_unique<OwningAgwLink>(makeTcpStream("the AGW server"), clock));
}

}  // namespace kvt

