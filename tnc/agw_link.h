// The link to a software TNC (direwolf) over its AGW port: a SerialLink
// whose far end behaves as the command-mode TNC the station speaks to.
//
// Opening takes more than one step, and none of them may hold the loop:
// open() starts the connect; once it is made it sends the registration;
// until the server confirms it the link is not open yet, and each further
// open() (the loop calls it when openingFd() is ready, and once a second)
// moves the connect on or looks for the answer. No answer within kAgwRegisterSeconds (a
// server with all its client places taken accepts the connection and
// never answers) fails that open like a port that is not there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/serial_link.h"
#include "tnc/agw_frame.h"
#include "tnc/agw_tnc.h"
#include "tnc/played_link.h"

namespace kvt {

inline constexpr double kAgwRegisterSeconds = 5;
// A write waiting for the server to take an upload gives up after this
// long without progress.
inline constexpr double kAgwStallSeconds = 120;
// Text for the station held at most; more waits in the connection.
inline constexpr size_t kAgwMaxText = 1 << 16;

class AgwLink : public PlayedLink {
 public:
  AgwLink(ByteStream& stream, const Clock& clock) : stream_(stream), clock_(clock) {}
  ~AgwLink() override { close(); }

  int open(const PortAddress& address, std::string& message) override;
  void close() override;
  bool isOpen() const override { return state_ == State::Open; }
  int write(std::string_view bytes) override;
  int pollFd() const override { return isOpen() ? stream_.pollFd() : -1; }
  // While conversation data is held, the count is asked again on time.
  bool keepsTime() const override;
  double nextDeadline() const override;
  void serve() override { pump(); }
  bool setTransparent(bool on) override {
    if (tnc_) tnc_->setTransparent(on);
    return tnc_.has_value();
  }
  int openingFd(bool& writable) const override;

  // Why the link failed last, empty when it did not.
  const std::string& problem() const { return problem_; }

 private:
  enum class State { Closed, Connecting, Registering, Open };

  // The connect is made: the registration goes out.
  int beginRegistration(std::string& message);

  // Reads what the server sent and runs it through the TNC.
  void pump() override;
  PlayedTnc* front() override { return tnc_ ? &*tnc_ : nullptr; }
  int flush();
  void fail(std::string why);

  ByteStream& stream_;
  const Clock& clock_;
  State state_ = State::Closed;
  PortAddress address_;
  double registerDeadline_ = 0;
  std::optional<AgwTnc> tnc_;
  AgwDecoder decoder_;
  std::string problem_;
};

}  // namespace kvt
