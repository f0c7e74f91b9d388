// A scripted TNC for tests: the test queues what the TNC says and reads back
// every byte the station wrote. An optional responder sees each write and can
// answer it, so a whole call can run in-process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/serial_link.h"

namespace kvt {

class FakeLink : public SerialLink {
 public:
  int open(const PortAddress& address, std::string& message) override;
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  int write(std::string_view bytes) override;
  int available(size_t& count) override;
  int readByte(uint8_t& byte) override;
  int peek(std::string_view& waiting) override;
  void consume(size_t n) override;
  int pollFd() const override { return -1; }
  std::string takeNote() override {
    if (notes.empty()) return {};
    std::string n = notes.front();
    notes.erase(notes.begin());
    return n;
  }
  bool setTransparent(bool on) override {
    transparent = on && canBeTransparent;
    return transparent;
  }
  bool takeLinkLoss() override {
    const bool lost = linkLost;
    linkLost = false;
    return lost;
  }

  // A TNC that never runs dry: once the fed bytes are taken, every read
  // takes the next byte from here (a flooded channel).
  std::function<char()> endless;
  // What the TNC sends next.
  void feed(std::string_view bytes);
  bool hasIncoming() const { return head_ < incoming_.size(); }
  // Everything written so far, and a way to take it in pieces.
  const std::string& written() const { return written_; }
  std::string takeWritten();
  // Called after every write with the bytes just written.
  std::function<void(std::string_view)> onWrite;

  // Failure injection: the next open fails with this error (0 = none);
  // reads fail (as an unplugged device) while readFails is set.
  int openError = 0;
  // The words of a failed open; empty gives "cannot open the fake TNC".
  std::string openMessage;
  bool readFails = false;
  int writeError = 0;
  // The link can be made 8-bit clean (as a software TNC's can), and is now.
  bool canBeTransparent = false;
  bool transparent = false;
  // The link reports a certain loss of the radio link (as a software TNC does).
  bool linkLost = false;
  // Lines the link has for the station's log.
  std::vector<std::string> notes;
  int openCount = 0;
  PortAddress lastAddress;

 private:
  bool open_ = false;
  // Bytes not yet read are incoming_ from head_ on; what was read is
  // dropped once it outgrows what is left.
  std::string incoming_;
  size_t head_ = 0;
  std::string written_;
  size_t taken_ = 0;
};

}  // namespace kvt
