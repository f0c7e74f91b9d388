// A byte stream to a network peer: the seam under links that speak a
// framed protocol over TCP (a software TNC's AGW port).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kvt {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Connects (closing any earlier connection) with a bounded wait. Returns 0
  // or a station error number; message then says what went wrong.
  virtual int open(const std::string& host, int port, std::string& message) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Writes all bytes; a peer that takes nothing for a long time has failed.
  virtual int write(std::string_view bytes) = 0;
  // Appends at most max bytes that can be read without waiting. Returns
  // kErrDeviceIo once the peer has closed or the connection failed.
  virtual int read(std::string& into, size_t max) = 0;
  // Waits at most seconds until bytes (or a hang-up) can be read.
  virtual void waitReadable(double seconds) = 0;
  // Descriptor to wait on with poll(), -1 when there is none.
  virtual int pollFd() const = 0;

  // Connecting without waiting. startOpen begins (closing any earlier
  // connection) and returns 0 or the error that ended it at once; while
  // opening() holds, continueOpen moves it on (0 while it goes on or once
  // isOpen(), else the error that ended it) and openingFd gives the
  // descriptor whose readiness (for writing when writable
  // is set, else for reading) moves it. The defaults suit
  // a stream whose open() does not wait.
  virtual int startOpen(const std::string& host, int port, std::string& message) { return open(host, port, message); }
  virtual int continueOpen(std::string& message) {
    message.clear();
    return 0;
  }
  virtual bool opening() const { return false; }
  virtual int openingFd(bool& writable) const {
    writable = false;
    return -1;
  }
};

// A TCP connection; what names the peer in messages ("the AGW server").
std::unique_ptr<ByteStream> makeTcpStream(std::string what);

}  // namespace kvt
