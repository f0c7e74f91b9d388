#include "ax25/data_link.h"

#include <utility>

namespace kvt {

DataLink::DataLink(Ax25Address mine, LinkParams params) : mine_(std::move(mine)), params_(params) {}
void DataLink::connect(const Ax25Address&, const std::vector<Ax25Address>&, double) {}
void DataLink::disconnect(double) {}
void DataLink::send(std::string_view, double) {}
void DataLink::setOwnBusy(bool, double) {}
void DataLink::received(const Ax25Frame&, double) {}
void DataLink::tick(double) {}
double DataLink::nextDeadline() const { return kNever; }
std::vector<Ax25Frame> DataLink::takeFrames() { return std::exchange(out_, {}); }
std::vector<LinkEvent> DataLink::takeEvents() { return std::exchange(events_, {}); }
bool DataLink::connected() const { return state_ == State::Connected || state_ == State::TimerRecovery; }
bool DataLink::idle() const { return state_ == State::Disconnected && out_.empty(); }
size_t DataLink::queuedBytes() const { return pending_.size(); }

}  // namespace kvt
