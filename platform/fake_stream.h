// For tests: a byte stream whose peer is a script. What the link writes is
// kept in written (and handed to onWrite, which may answer); what the peer
// sends is put in incoming.
#pragma once

#include <functional>
#include <string>

#include "platform/byte_stream.h"

namespace kvt {

class FakeStream : public ByteStream {
 public:
  int open(const std::string& host, int port, std::string& message) override;
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  int write(std::string_view bytes) override;
  int read(std::string& into, size_t max) override;
  void waitReadable(double seconds) override;
  int pollFd() const override { return -1; }

  // Set before open: its result and message.
  int openResult = 0;
  std::string openMessage;
  int opens = 0;
  std::string host;
  int port = 0;

  std::string incoming;
  // The peer has closed once incoming is read.
  bool ended = false;
  std::string written;
  int writeResult = 0;
  std::function<void(std::string_view)> onWrite;
  // Runs at every wait with its length (a test moves its clock there).
  std::function<void(double)> onWait;

 private:
  bool open_ = false;
};

}  // namespace kvt
