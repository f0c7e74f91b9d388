/*
 * Drives the link against a fake stream and a fake clock, with the test playing the server: it
 * appends encoded frames to the stream's incoming bytes and decodes what the link wrote. The
 * stream's wait hook advances the clock, so timeouts pass without real waiting. The cases cover
 * the stepwise opening, failed registrations, a broken stream after good data, and uploads that
 * the server takes slowly or not at all.
 */
#include "tnc/agw_link.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/errors.h"
#include "platform/fake_stream.h"

namespace kvt {
namespace {

AgwFrame frame(char kind, std::string from, std::string to, std::string data) {
  AgwFrame f;
  f.kind = kind;
  f.callFrom = std::move(from);
  f.callTo = std::move(to);
  f.data = std::move(data);
  return f;
}

// A first data byte of 1 means the call was accepted; the TNC takes any other value, or no data,
// as a refusal.
std::string registered() { return encodeAgwFrame(frame('X', "IW2ABC", "", "\x01")); }

std::vector<AgwFrame> decode(const std::string& bytes) {
  AgwDecoder d;
  std::vector<AgwFrame> out;
  EXPECT_TRUE(d.feed(bytes, out)) << d.problem();
  return out;
}

std::string kinds(const std::string& bytes) {
  std::string out;
  for (const AgwFrame& f : decode(bytes)) out.push_back(f.kind);
  return out;
}

// Stops at an error as well as at the end of the text, so a test that expects a failure asks
// available() once more afterwards.
std::string readAll(SerialLink& link) {
  std::string out;
  size_t count = 0;
  while (link.available(count) == kOk && count > 0) {
    uint8_t b = 0;
    EXPECT_EQ(link.readByte(b), kOk);
    out.push_back(static_cast<char>(b));
  }
  return out;
}

class AgwLinkTest : public ::testing::Test {
 protected:
  AgwLinkTest() {
    address.kind = PortAddress::Kind::Agw;
    address.host = "localhost";
    address.tcpPort = 8000;
    address.myCall = "IW2ABC";
    stream.onWait = [this](double s) { clock.advance(s); };
  }
  // Opens and registers.
  void openRegistered() {
    std::string message;
    stream.onWrite = [this](std::string_view) {
      // Registration is two frames without data, 'X' and 'm', so 72 bytes written mean both are
      // out. The answer is then waiting before open() first looks for it, and a single call opens
      // the link.
      if (stream.written.size() == 2 * kAgwHeaderSize) stream.incoming += registered();
    };
    ASSERT_EQ(link.open(address, message), kOk) << message;
    ASSERT_TRUE(link.isOpen());
    // Without this, later frames that bring the written bytes to 72 again would trigger a second
    // answer.
    stream.onWrite = nullptr;
    stream.written.clear();
  }
  void connect() {
    // The call must be dialled first: a 'C' frame from a station that was not called is treated as
    // a stranger's.
    ASSERT_EQ(link.write("C IW2BBS\r"), kOk);
    // The explicit length keeps the closing NUL, which a plain literal would lose: 33 characters,
    // CR and NUL make 35.
    stream.incoming += encodeAgwFrame(frame('C', "IW2BBS", "IW2ABC", std::string("*** CONNECTED With Station IW2BBS\r\0", 35)));
    EXPECT_EQ(readAll(link), "*** CONNECTED to IW2BBS\r");
    stream.written.clear();
  }

  PortAddress address;
  FakeClock clock;
  FakeStream stream;
  AgwLink link{stream, clock};
};

TEST_F(AgwLinkTest, OpensOnceTheServerConfirmsTheRegistrationWithoutWaitingForIt) {
  std::string message;
  EXPECT_EQ(link.open(address, message), kOk);
  EXPECT_FALSE(link.isOpen()) << "coming up";
  EXPECT_EQ(link.pollFd(), -1);
  EXPECT_EQ(stream.host, "localhost");
  EXPECT_EQ(stream.port, 8000);
  EXPECT_EQ(kinds(stream.written), "Xm");
  EXPECT_EQ(decode(stream.written)[0].callFrom, "IW2ABC");
  size_t count = 0;
  EXPECT_EQ(link.write("MON OFF\r"), kErrBadFileNumber);
  EXPECT_EQ(link.available(count), kErrDeviceIo);

  clock.advance(1);
  EXPECT_EQ(link.open(address, message), kOk);
  EXPECT_FALSE(link.isOpen());
  // The answer only lies in the stream here; the next open() reads it and completes the opening.
  stream.incoming = registered();
  clock.advance(1);
  EXPECT_EQ(link.open(address, message), kOk);
  EXPECT_TRUE(link.isOpen());
  EXPECT_EQ(stream.opens, 1) << "the same connection all along";
  EXPECT_EQ(link.write("MON OFF\r\r"), kOk);
  EXPECT_EQ(readAll(link), "MONITOR was ON\r");
}

TEST_F(AgwLinkTest, RegistrationsThatFail) {
  struct Case {
    const char* what;
    std::string answer;
    double after;
    int err;
    const char* says;
  };
  // The last answer fails on its fifth byte, the place of the kind in a header: that is the
  // character '2', 0x32.
  const Case cases[] = {
      {"no answer (a server with no client place free)", "", kAgwRegisterSeconds, kErrDeviceTimeout,
       "no answer to IW2ABC's registration at localhost:8000 within 5 seconds"},
      {"refused", encodeAgwFrame(frame('X', "IW2ABC", "", std::string(1, '\0'))), 1, kErrDeviceUnavailable,
       "refused to register IW2ABC"},
      {"not an AGW server", "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n", 1, kErrDeviceIo, "kind 0x32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStream s;
    AgwLink l(s, clock);
    std::string message;
    ASSERT_EQ(l.open(address, message), kOk);
    // Stops half a second short of the case's time. With no answer, 4.5 seconds still counts as
    // waiting, and 5.0 reaches the deadline.
    clock.advance(c.after - 0.5);
    ASSERT_EQ(l.open(address, message), kOk) << "not yet";
    s.incoming = c.answer;
    clock.advance(0.5);
    EXPECT_EQ(l.open(address, message), c.err);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_FALSE(l.isOpen());
    EXPECT_FALSE(s.isOpen()) << "the connection is dropped";
    // The next try starts afresh.
    s.incoming = registered();
    // The answer is already there, so connecting and registering finish within this one call.
    EXPECT_EQ(l.open(address, message), kOk);
    EXPECT_TRUE(l.isOpen());
    EXPECT_EQ(s.opens, 2);
  }
}

TEST_F(AgwLinkTest, AConnectionThatCannotBeMadeSaysWhy) {
  stream.openResult = kErrDeviceUnavailable;
  stream.openMessage = "cannot connect to the AGW server at localhost:8000: Connection refused";
  std::string message;
  EXPECT_EQ(link.open(address, message), kErrDeviceUnavailable);
  EXPECT_EQ(message, stream.openMessage);
  EXPECT_FALSE(link.isOpen());
}

TEST_F(AgwLinkTest, AServerThatSendsNoAgwFailsTheLinkAfterWhatCameBefore) {
  struct Case {
    const char* what;
    std::string bad;
    const char* says;
  };
  std::string huge = encodeAgwFrame(frame('D', "IW2BBS", "IW2ABC", ""));
  // The length is stored low byte first at offsets 28 to 31, so 0x80 in the last one is 128 * 2^24
  // = 2147483648, far over kAgwMaxData.
  huge[31] = '\x80';  // data length 2^31
  std::string garbage = encodeAgwFrame(frame('D', "IW2BBS", "IW2ABC", ""));
  garbage[4] = '\x7f';
  const Case cases[] = {
      {"a length of 2^31", huge, "2147483648 bytes"},
      {"a kind that is no letter", garbage, "kind 0x7F"},
      {"the server closes", "", "closed the connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.close();
    stream = FakeStream{};
    // The new stream has lost the fixture's hook, so it is set again.
    stream.onWait = [this](double s) { clock.advance(s); };
    openRegistered();
    connect();
    // The good frame and the bad bytes arrive together, which checks that the text before the
    // failure is still delivered.
    stream.incoming = encodeAgwFrame(frame('D', "IW2BBS", "IW2ABC", "before\r")) + c.bad;
    stream.ended = c.bad.empty();
    EXPECT_EQ(readAll(link), "before\r");
    size_t count = 0;
    EXPECT_EQ(link.available(count), kErrDeviceIo);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(link.problem().find(c.says), std::string::npos) << link.problem();
    uint8_t b = 0;
    EXPECT_EQ(link.readByte(b), kErrDeviceIo);
  }
}

TEST_F(AgwLinkTest, AWriteWaitsUntilTheServerHasTakenTheUpload) {
  openRegistered();
  connect();
  // The server sends a frame off the air a tenth of a second after each
  // question, one frame per question.
  uint32_t outstanding = 0;
  int questions = 0;
  stream.onWrite = [&](std::string_view bytes) {
    for (const AgwFrame& f : decode(std::string(bytes))) {
      if (f.kind == 'D') ++outstanding;
      if (f.kind == 'Y') ++questions;
    }
  };
  stream.onWait = [&](double s) {
    clock.advance(std::min(s, 0.1));
    if (questions > 0 && stream.incoming.empty()) {
      if (outstanding > 0) --outstanding;
      // The braces list four characters, the count with its low byte first; it stays small enough
      // to fit in that one byte.
      stream.incoming += encodeAgwFrame(frame('Y', "IW2BBS", "IW2ABC", std::string{static_cast<char>(outstanding), 0, 0, 0}));
      --questions;
    }
  };
  std::string upload;
  // Ten lines of 16 bytes and ninety of 17 make 1690 bytes, which is at least seven packets of
  // 256.
  for (int i = 0; i < 100; ++i) upload += "riga " + std::to_string(i) + " del file\r";
  const double start = clock.monotonic();
  ASSERT_EQ(link.write(upload), kOk);
  EXPECT_GT(clock.monotonic() - start, 1.0) << "the write waited for the server";
  // Less than a packet may stay held; the loop's waits serve the link on
  // time until it is out.
  EXPECT_TRUE(link.keepsTime());
  // The bound ends the loop if the held data never drains, so the check below fails instead of the
  // test hanging.
  for (int i = 0; i < 100 && link.keepsTime(); ++i) {
    const double due = link.nextDeadline();
    // An infinite deadline means no question is scheduled, as while one is unanswered; a step of
    // 0.1 lets the fake server reply.
    stream.onWait(std::isinf(due) ? 0.1 : std::max(due - clock.monotonic(), 0.0));
    link.serve();
  }
  EXPECT_FALSE(link.keepsTime());
  std::string sent;
  int frames = 0;
  for (const AgwFrame& f : decode(stream.written))
    if (f.kind == 'D') sent += f.data, ++frames;
  EXPECT_EQ(sent, upload) << "all of it, in order";
  EXPECT_LT(frames, 20) << "held lines went out packed, not 100 frames";
  EXPECT_LE(outstanding, kAgwMaxOutstanding);
}

TEST_F(AgwLinkTest, AServerThatNeverTakesTheUploadFailsTheWrite) {
  openRegistered();
  connect();
  // At most four packets, 1024 of the 4000 bytes, can go out before a count arrives, so far more
  // than a packet stays held.
  std::string upload(20 * 200, 'x');
  const double start = clock.monotonic();
  EXPECT_EQ(link.write(upload), kErrDeviceTimeout);
  EXPECT_GE(clock.monotonic() - start, kAgwStallSeconds);
  // The stall test is a strict comparison: after one wait of 120 seconds another of 0.01 is
  // needed, so the write ends just past the limit.
  EXPECT_LT(clock.monotonic() - start, kAgwStallSeconds + 2);
}

}  // namespace
}  // namespace kvt
