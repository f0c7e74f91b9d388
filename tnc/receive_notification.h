// The receive notification: the bytes the TNC sends become lines, each
// handed to the sink the top of the program gives. The line reader owns the
// line being received (at most kLineLimit bytes), whether the last byte was
// a CR (a line feed right after one is dropped), the count of every byte
// taken from the link, and the guard that keeps the notification from
// running inside itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvt {

class Clock;
class Journal;
class SerialLink;
class Wire;
struct LinkHealth;
struct PortAddress;

inline constexpr size_t kLineLimit = 254;
// The longest stretch of work one notification does before it hands back
// to the main loop, even while bytes keep arriving.
inline constexpr double kReceiveSliceSeconds = 0.05;
inline constexpr int kBytesBetweenSliceChecks = 64;

// What the sink did with a completed line.
enum class LineDone {
  Next,  // used up: the next byte starts a new line
  Stop,  // used up, and this notification ends (the rest stays in the link)
  // Left in place as the start of the line being received (a monitor that
  // does not take lines), and this notification ends.
  Kept,
};

// Where completed lines go.
class LineSink {
 public:
  virtual LineDone onLine(std::string_view line) = 0;
  // A sink that takes the bytes as they come, not cut into lines (a
  // forwarding session's binary frames): while it says so, every byte goes
  // to onBytes, which returns how many it took (the rest goes on as lines
  // once it no longer wants bytes).
  virtual bool wantsBytes() const { return false; }
  virtual size_t onBytes(std::string_view bytes) { return bytes.size(); }

 protected:
  ~LineSink() = default;
};

// What a notification says to the main loop.
enum class ReadOutcome {
  Done,
  // A read failed: the link is closed (logged once an outage) and the pass
  // must start again from its first step.
  Failed,
};

class LineReader {
 public:
  LineReader(SerialLink& link, const Clock& clock, const Wire& wire, Journal& journal, LinkHealth& health,
             const PortAddress& port)
      : link_(link), clock_(clock), wire_(wire), journal_(journal), health_(health), port_(port) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Runs read when the wire's receive mode is On and bytes wait (or the
  // link failed). Never re-entered.
  ReadOutcome notify(LineSink& sink);
  // Reads waiting bytes into the line (at most kLineLimit bytes; an LF right
  // after a CR dropped), handing every line ended by CR to the sink, for at
  // most kReceiveSliceSeconds of work (the rest stays in the link). A read
  // failure is logged once an outage, closes the link and keeps the line.
  // Never re-entered: a call from inside the sink does nothing.
  ReadOutcome read(LineSink& sink);

  // The line received so far, without its end (a pager's question, or what
  // a monitor left in place).
  std::string_view partial() const { return line_; }
  // Forgets the line received so far (answered, handed on, or a fresh
  // start); a line feed that follows is kept.
  void dropPartial() { line_.clear(); }
  // A fresh start: no line, no CR seen.
  void reset() {
    line_.clear();
    lastByteWasCr_ = false;
  }
  // True only while a read runs (inside the sink).
  bool reading() const { return reading_; }
  // Every byte taken from the link since start: "anything since?"
  uint64_t bytesReceived() const { return bytesReceived_; }

 private:
  void readFailed(int err);

  SerialLink& link_;
  const Clock& clock_;
  const Wire& wire_;
  Journal& journal_;
  LinkHealth& health_;
  const PortAddress& port_;
  std::string line_;
  bool lastByteWasCr_ = false;
  uint64_t bytesReceived_ = 0;
  bool reading_ = false;
};

}  // namespace kvt
