/*
 * Drives a KissLink over fake streams and a fake clock, so timers, failures and flow control run
 * without a device or real waiting. The tests put KISS-encoded frames into tcp.incoming as the
 * peer's traffic, let the link pump through available() or serve(), and decode tcp.written to see
 * what it sent. openAndConnect() brings the link to a connected state with the monitor off and the
 * written bytes cleared, so later checks see only their own traffic.
 */
#include "tnc/kiss_link.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ax25/kiss.h"
#include "platform/errors.h"
#include "platform/fake_stream.h"

namespace kvt {
namespace {

Ax25Address addr(const char* text) {
  Ax25Address a;
  EXPECT_TRUE(parseAddress(text, a)) << text;
  return a;
}

std::vector<Ax25Frame> frames(const std::string& kiss) {
  KissDecoder d;
  d.feed(kiss);
  std::vector<Ax25Frame> out;
  KissFrame k;
  while (d.next(k)) {
    Ax25Frame f;
    if (k.command == kKissData && decodeFrame(k.data, f)) out.push_back(f);
  }
  return out;
}

std::string answer(FrameKind kind, bool command, bool pf) {
  Ax25Frame f;
  f.dest = addr("IW2ABC");
  f.src = addr("IW2BBS");
  f.kind = kind;
  f.command = command;
  f.pf = pf;
  return kissEncode(0, kKissData, encodeFrame(f));
}

// available() pumps before each byte, so this also takes in whatever the peer's side adds
// meanwhile. It stops at an error too, which is how reading a failed link ends.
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

class KissLinkTest : public ::testing::Test {
 protected:
  KissLinkTest() {
    std::string message;
    EXPECT_EQ(parsePortAddress("KISSTCP:localhost:8001", address, message), kOk);
    address.myCall = "IW2ABC";
    // Waiting moves the clock on, so a write() held up by a full window reaches its deadlines
    // instead of looping for ever.
    tcp.onWait = [this](double s) { clock.advance(s); };
  }
  // The monitor starts switched on and would mix a line for each frame into the text the tests
  // compare. The reply is read here for the same reason.
  void monitorOff() {
    ASSERT_EQ(link.write("MON OFF\r"), kOk);
    EXPECT_EQ(readAll(link), "MONITOR was ON\r");
  }
  void openAndConnect() {
    std::string message;
    ASSERT_EQ(link.open(address, message), kOk) << message;
    monitorOff();
    // The peer answers a SABM with UA.
    tcp.onWrite = [this](std::string_view bytes) {
      // The UA is queued while the link is still writing its SABM; the first available() in
      // readAll() then takes it in.
      for (const Ax25Frame& f : frames(std::string(bytes)))
        if (f.kind == FrameKind::SABM) tcp.incoming += answer(FrameKind::UA, false, true);
    };
    ASSERT_EQ(link.write("C IW2BBS\r"), kOk);
    EXPECT_EQ(readAll(link), "*** CONNECTED to IW2BBS\r");
    tcp.onWrite = nullptr;
    tcp.written.clear();
  }

  PortAddress address;
  FakeClock clock;
  FakeStream tcp;
  FakeStream device;
  // Declared last so that it is destroyed first: its destructor closes a stream, which must still
  // exist then.
  KissLink link{tcp, device, clock};
};

TEST_F(KissLinkTest, OpensTheStreamOfItsKindAndSendsOnlyTheParametersGiven) {
  std::string message;
  ASSERT_EQ(link.open(address, message), kOk) << message;
  EXPECT_TRUE(link.isOpen());
  EXPECT_EQ(tcp.host, "localhost");
  EXPECT_EQ(tcp.port, 8001);
  EXPECT_EQ(tcp.written, "") << "no parameter given, none sent";
  EXPECT_TRUE(link.keepsTime());

  PortAddress serial;
  ASSERT_EQ(parsePortAddress("KISS:/dev/ttyACM0:57600:2,TXDELAY=250,PERSIST=63,SLOTTIME=100,TXTAIL=20,DUPLEX=0", serial,
                             message),
            kOk);
  serial.myCall = "IW2ABC";
  ASSERT_EQ(link.open(serial, message), kOk) << message;
  EXPECT_FALSE(tcp.isOpen()) << "the other stream is closed";
  EXPECT_EQ(device.host, "/dev/ttyACM0");
  EXPECT_EQ(device.port, 57600);
  // The length is given because the DUPLEX value is a zero byte, at which a plain C string would
  // end. Each of the five commands takes four bytes: a delimiter at both ends, port and command in
  // one byte, and the value.
  const std::string expected = std::string("\xc0\x21\x19\xc0\xc0\x22\x3f\xc0\xc0\x23\x0a\xc0\xc0\x24\x02\xc0\xc0\x25\x00\xc0", 20);
  EXPECT_EQ(device.written, expected) << "port 2: TXDELAY 25, PERSIST 63, SLOTTIME 10, TXTAIL 2, DUPLEX 0";

  // The device link is still open here; open() closes it before trying again, so a failed
  // reopening leaves no link at all.
  device.openResult = kErrFileNotFound;
  device.openMessage = "cannot open the TNC port /dev/ttyACM0: No such file or directory";
  EXPECT_EQ(link.open(serial, message), kErrFileNotFound);
  EXPECT_EQ(message, device.openMessage);
  EXPECT_FALSE(link.isOpen());
}

TEST_F(KissLinkTest, LinkParametersFromTheOptions) {
  KissOptions o;
  LinkParams p = kissLinkParams(o);
  EXPECT_EQ(p.paclen, 256u);
  EXPECT_EQ(p.k, 4);
  EXPECT_EQ(p.t1, 3);
  EXPECT_EQ(p.n2, 10);
  EXPECT_EQ(p.t2, 0);
  EXPECT_EQ(p.t3, 180);
  EXPECT_EQ(p.baud, 1200);
  EXPECT_EQ(p.txDelay, LinkParams{}.txDelay);
  o.check = 0;
  o.txDelayMs = 500;
  o.respTimeMs = 1500;
  p = kissLinkParams(o);
  EXPECT_TRUE(std::isinf(p.t3)) << "CHECK=0: no idle poll";
  EXPECT_EQ(p.txDelay, 0.5);
  EXPECT_EQ(p.t2, 1.5);
}

TEST_F(KissLinkTest, TimersRunWhenTheWaiterServesTheLink) {
  std::string message;
  ASSERT_EQ(link.open(address, message), kOk);
  monitorOff();
  ASSERT_EQ(link.write("C IW2BBS\r"), kOk);
  ASSERT_FALSE(std::isinf(link.nextDeadline())) << "T1 runs";
  int sabms = 0;
  for (int i = 0; i < 100 && !std::isinf(link.nextDeadline()); ++i) {
    // Jumping to the deadline plus a little puts the clock past it despite rounding. The deadline
    // becomes infinite once the link gives up, and the limit of 100 rounds ends the loop if it
    // never does.
    clock.advance(std::max(link.nextDeadline() - clock.monotonic(), 0.0) + 1e-6);
    link.serve();
  }
  for (const Ax25Frame& f : frames(tcp.written)) sabms += f.kind == FrameKind::SABM;
  // The first SABM is no retry, so a retry count of 10 gives 11 of them.
  EXPECT_EQ(sabms, address.kiss.retry + 1);
  EXPECT_EQ(readAll(link), "*** retry count exceeded\r*** DISCONNECTED\r");
}

TEST_F(KissLinkTest, ATncThatGoesEndsTheConnectionAfterWhatCameBefore) {
  openAndConnect();
  Ax25Frame i;
  i.dest = addr("IW2ABC");
  i.src = addr("IW2BBS");
  i.kind = FrameKind::I;
  i.info = "IW2BBS BBS>\r";
  tcp.incoming += kissEncode(0, kKissData, encodeFrame(i));
  // Frame and end are both pending before the link reads, so the order of the text shows that the
  // data was not lost to the failure.
  tcp.ended = true;
  EXPECT_EQ(readAll(link), "IW2BBS BBS>\r*** DISCONNECTED\r");
  EXPECT_TRUE(link.takeLinkLoss()) << "the link itself knows the loss";
  EXPECT_FALSE(link.takeLinkLoss()) << "once";
  size_t count = 0;
  EXPECT_EQ(link.available(count), kErrDeviceIo);
  EXPECT_FALSE(link.keepsTime());
  EXPECT_EQ(link.pollFd(), -1);
  // A failed link still counts as open until it is closed, hence the I/O error and not
  // kErrBadFileNumber.
  EXPECT_EQ(link.write("B\r"), kErrDeviceIo);
  // Reopened: a new TNC, no connection.
  tcp.ended = false;
  std::string message;
  ASSERT_EQ(link.open(address, message), kOk);
  EXPECT_EQ(readAll(link), "");
  EXPECT_FALSE(link.tnc()->connected());
}

TEST_F(KissLinkTest, AStationThatDoesNotReadMakesThePeerWait) {
  openAndConnect();
  // The peer sends far more than the station reads.
  Ax25Frame i;
  i.dest = addr("IW2ABC");
  i.src = addr("IW2BBS");
  i.kind = FrameKind::I;
  i.info = std::string(256, 'd');
  bool rnr = false;
  // 256 frames of 256 bytes make up the 65536 bytes at which the link turns busy, so 400 rounds
  // leave a margin. The sequence number runs modulo 8, as the link would take a gap for a lost
  // frame.
  for (int n = 0; n < 400 && !rnr; ++n) {
    i.ns = static_cast<uint8_t>(n % 8);
    tcp.incoming += kissEncode(0, kKissData, encodeFrame(i));
    link.serve();
    for (const Ax25Frame& f : frames(tcp.written)) rnr = rnr || f.kind == FrameKind::RNR;
    tcp.written.clear();
  }
  EXPECT_TRUE(rnr) << "RNR once the text held reached its bound";
  // Read: the link is let go again.
  bool rr = false;
  // Reading passes the half-way mark on its way to empty, and there textTaken() lets the peer go
  // on and flushes the frame that says so.
  readAll(link);
  for (const Ax25Frame& f : frames(tcp.written)) rr = rr || f.kind == FrameKind::RR;
  EXPECT_TRUE(rr);
}

}  // namespace
}  // namespace kvt
