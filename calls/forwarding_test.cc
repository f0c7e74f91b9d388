// The call's forwarding step over a played TNC: what the link's own
// reports do in the middle of a session's binary frames.
#include "calls/forwarding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calls/call.h"
#include "calls/faulty_call_test_support.h"
#include "calls/test_call.h"
#include "store/forwarded_store.h"
#include "tnc/agw_tnc.h"

namespace kvt {
namespace {

using testing::LoneCall;

// The F> line of a block: the byte sum of its lines (each with its CR) and
// the checksum make 0 modulo 256, written as two hex digits.
std::string checksumLine(const std::string& lines) {
  unsigned sum = 0;
  for (const char c : lines) sum += static_cast<unsigned char>(c);
  char out[8];
  std::snprintf(out, sizeof out, "F> %02X\r", (0x100u - (sum & 0xFFu)) & 0xFFu);
  return out;
}

// An AGW front connected to I1ABC, as the station's link plays it.
struct ConnectedFront {
  AgwTnc tnc{"IW2ABC", 1};
  ConnectedFront() {
    tnc.start();
    AgwFrame f;
    f.kind = 'X';
    f.callFrom = "IW2ABC";
    f.data = "\x01";
    tnc.serverFrame(f);
    tnc.stationBytes("C I1ABC\r");
    data('C', std::string("*** CONNECTED With Station I1ABC\r") + '\0');
    tnc.setTransparent(true);
    tnc.takeText();  // the connect report, read by the call before the session
  }
  void data(char kind, const std::string& bytes) {
    AgwFrame f;
    f.kind = kind;
    f.callFrom = "I1ABC";
    f.callTo = "IW2ABC";
    f.data = bytes;
    tnc.serverFrame(f);
  }
};

// The BBS's TNC gone (or the BBS hanging up) in the middle of a compressed
// message: the front reports the loss on lines of its own, which the call
// takes as the link's events. What is kept for the resume is exactly the
// stream received, the retry report is logged and not taken as data.
TEST(ForwardingStep, ALinkLostInTheMiddleOfAMessageKeepsJustItsBytesAndSaysHow) {
  for (const bool retryOut : {false, true}) {
    SCOPED_TRACE(retryOut ? "retries given up" : "disconnected");
    LoneCall t;
    SoftwareProfile profile;
    profile.forward = SoftwareProfile::Forward::kCompressed;
    t.profile = &profile;
    t.link.canBeTransparent = true;
    t.base.open(0, {});
    ConnectedFront front;
    testing::records(t.call).bbsSid = "[FBB-7.0.11-AB1FHMRX$]";
    testing::underWay(t.call, Step::Command);
    testing::startForwarding(t.call);
    ASSERT_TRUE(t.link.transparent);
    EXPECT_NE(t.link.written().find("[KVT-3.1-B1FHM$]\rFF\r"), std::string::npos) << t.link.written();

    const std::string proposal = "FA P IW2XYZ I1ABC IW2ABC 101_IW2BBS 2000\r";
    front.data('D', proposal + checksumLine(proposal));
    t.receive(front.tnc.takeText());
    ASSERT_NE(t.link.written().find("FS Y\r"), std::string::npos) << t.link.written();

    // The header, then a block of 250 cut after 100 bytes (CRs among them,
    // the last byte none).
    std::string stream;
    for (int i = 0; i < 100; ++i) stream += static_cast<char>(i % 7 == 0 ? '\r' : 'A' + i % 26);
    stream.back() = 'z';
    front.data('D', std::string("\x01\x0ETitolo\0     0\0", 16) + "\x02\xFA" + stream);
    t.receive(front.tnc.takeText());
    ASSERT_TRUE(t.call.active());
    front.data('d', std::string(retryOut ? "*** DISCONNECTED RETRYOUT With I1ABC\r" :
                                           "*** DISCONNECTED From Station I1ABC\r") + '\0');
    t.link.linkLost = front.tnc.takeLinkLoss();
    t.receive(front.tnc.takeText());

    EXPECT_FALSE(t.call.active());
    EXPECT_EQ(loadPartial(t.files, "I1ABC", "101_IW2BBS"), stream);
    const std::string log = t.files.contents("KVT.LOG");
    EXPECT_NE(log.find("Inoltro interrotto"), std::string::npos) << log;
    EXPECT_NE(log.find("*** DISCONNECTED"), std::string::npos) << log;
    if (retryOut) {
      EXPECT_NE(log.find("*** retry count exceeded"), std::string::npos) << log;
    }
    // A lost link, not a BBS that hung up before its greeting.
    EXPECT_NE(log.find("esito collegamento perso"), std::string::npos) << log;
  }
}

// A plain session that brings one message: the call's summary counts it
// as read (the history and the status page take their figures from it).
TEST(ForwardingStep, MessagesReceivedInASessionCountInTheCallsSummary) {
  LoneCall t;
  SoftwareProfile profile;
  profile.forward = SoftwareProfile::Forward::kPlain;
  t.profile = &profile;
  t.base.open(0, {});
  ConnectedFront front;
  front.tnc.setTransparent(false);
  testing::records(t.call).bbsSid = "[FBB-7.0.11-AFHMRX$]";
  testing::underWay(t.call, Step::Command);
  testing::startForwarding(t.call);
  const std::string proposal = "FB P IW2XYZ I1ABC IW2ABC 101_IW2BBS 40\r";
  front.data('D', proposal + checksumLine(proposal));
  t.receive(front.tnc.takeText());
  ASSERT_NE(t.link.written().find("FS +\r"), std::string::npos) << t.link.written();
  front.data('D', "Prova\rCiao Mario.\r73 de Luigi\r\x1a\r");
  t.receive(front.tnc.takeText());
  front.data('D', "FQ\r");
  t.receive(front.tnc.takeText());
  front.data('d', std::string("*** DISCONNECTED From Station I1ABC\r") + '\0');
  t.link.linkLost = front.tnc.takeLinkLoss();
  t.receive(front.tnc.takeText());
  EXPECT_FALSE(t.call.active());
  const std::string log = t.files.contents("KVT.LOG");
  EXPECT_NE(log.find("Ricevuto messaggio 2 101_IW2BBS"), std::string::npos) << log;
  EXPECT_NE(log.find("messaggi inviati 0 letti 1,"), std::string::npos) << log;
}

// Queued messages proposed for the BBS called: one composed with the
// default routing (Enter at "BBS?") goes with that BBS as its route, as a
// user's call sends it without one; one routed elsewhere keeps its route.
TEST(ForwardingStep, TheDefaultRoutingIsProposedAsTheBbsCalled) {
  call_test::FaultyCall f;
  f.station.config.profiles[0].forward = SoftwareProfile::Forward::kPlain;
  f.storeMessage(2, "P", "IW2XYZ", "Ciao", "riga uno\r\n");
  f.storeMessage(3, "B", "ALL", "Notizie", "riga due\r\n", false, "@ITA");
  f.disk.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  f.startCall();
  testing::records(f.station.call).bbsSid = "[FBB-7.0.11-AFHMRX$]";
  testing::startForwarding(f.station.call);
  const std::string wrote = f.link.written();
  // The BID after the addressee is the station's own serial.
  EXPECT_NE(wrote.find("FB P IK2ABC IW2BSR IW2XYZ "), std::string::npos) << wrote;
  EXPECT_NE(wrote.find("FB B IK2ABC ITA ALL "), std::string::npos) << wrote;
}

}  // namespace
}  // namespace kvt
