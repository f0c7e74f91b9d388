/*
 * Plays both sides of an AgwTnc in memory: the tests write what the station types and what the
 * server sends, then compare the frames and text that come out. Taking output empties it, so each
 * check covers what happened since the last take, and a test that skips a take must allow for
 * older output. Time moves through tick() alone, so deadlines are exact. The dialogue tests run
 * tables of steps through run(); those on packets, queueing and link loss call the TNC directly,
 * because they look at sizes, held bytes and deadlines between the frames.
 */
#include "tnc/agw_tnc.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

// A frame in short: kind, from>to, then the data in quotes when there is any.
std::string show(const std::vector<AgwFrame>& frames) {
  std::string out;
  for (const AgwFrame& f : frames) {
    if (!out.empty()) out += " | ";
    // The port is the zero-based one of the frame, and the PID is printed in decimal and left out
    // when zero, so conversation data reads "D 0 IW2ABC>IW2BBS pid240 'L\r'", 240 being 0xF0.
    out += std::string(1, f.kind) + " " + std::to_string(f.port) + " " + f.callFrom + ">" + f.callTo;
    if (f.pid != 0) out += " pid" + std::to_string(f.pid);
    if (!f.data.empty()) out += " '" + f.data + "'";
  }
  return out;
}

// Port and PID keep the values AgwFrame gives them; a test about another radio port sets the port
// afterwards.
AgwFrame server(char kind, std::string from, std::string to, std::string data) {
  AgwFrame f;
  f.kind = kind;
  f.callFrom = std::move(from);
  f.callTo = std::move(to);
  f.data = std::move(data);
  return f;
}

// The NUL is added by count, since appending the literal "\0" would add nothing: it is read as a C
// string that ends at once.
std::string withNul(const std::string& text) { return text + std::string(1, '\0'); }

// One step of a session: bytes the station writes, or a frame the server
// sends; then the frames that go out and the text the station reads.
struct Step {
  const char* what;
  std::string station;
  // Unset in a step where the server is silent. An empty frames or text is still checked and means
  // that nothing may come out.
  std::optional<AgwFrame> fromServer;
  std::string frames;
  std::string text;
};

// Within a step the server's frame goes in before the station's bytes. Frames left from before the
// first step would count as part of it, so callers take those of start() first.
void run(AgwTnc& tnc, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.fromServer) tnc.serverFrame(*s.fromServer);
    tnc.stationBytes(s.station);
    EXPECT_EQ(show(tnc.takeFrames()), s.frames);
    EXPECT_EQ(tnc.takeText(), s.text);
  }
}

// One session from registration to disconnect; the steps build on each other's state, so their
// order matters.
TEST(AgwTnc, CommandsAndAnswersOfACall) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  // Radio port 1 of the constructor is port 0 in the frames. Registration and the monitor request
  // go out together, before the server has answered anything.
  EXPECT_EQ(show(tnc.takeFrames()), "X 0 IW2ABC> | m 0 >");
  EXPECT_EQ(tnc.registration(), AgwTnc::Registration::Waiting);
  const std::string etx(1, '\x03');
  // The MONITOR answer gives the state before the command: the first MON OFF reads "was ON", the
  // second "was OFF". The same "m" frame switches monitoring both off and on, so it may go out
  // only on a real change; one too many would leave server and TNC in opposite states.
  run(tnc, {
      {"registered", "", server('X', "IW2ABC", "", "\x01"), "", ""},
      {"set-up commands take nothing", "CONO OFF\r\rCR ON\r\r", {}, "", ""},
      {"the monitor is on from the start", "MON ON\r\r", {}, "", "MONITOR was ON\r"},
      {"MON OFF toggles", "MON OFF\r\r", {}, "m 0 >", "MONITOR was ON\r"},
      {"MON OFF again toggles nothing", "MON OFF\r", {}, "", "MONITOR was OFF\r"},
      {"connect", "C IW2BBS  \r", {}, "C 0 IW2ABC>IW2BBS", ""},
      {"connected", "", server('C', "IW2BBS", "IW2ABC", withNul("*** CONNECTED With Station IW2BBS\r")), "",
       "*** CONNECTED to IW2BBS\r"},
      {"a line to the BBS", "L\r", {}, "D 0 IW2ABC>IW2BBS pid240 'L\r'", ""},
      {"data from the BBS as it is", "", server('D', "IW2BBS", "IW2ABC", "IW2BBS BBS>\r"), "", "IW2BBS BBS>\r"},
      {"ETX back to command state, then D", etx + "\rD\r\r", {}, "d 0 IW2ABC>IW2BBS", ""},
      {"disconnected", "", server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED From Station IW2BBS\r")), "",
       "*** DISCONNECTED\r"},
      {"D when nothing is connected", "D\r", {}, "", ""},
      {"MON ON switches monitoring back on", "MON ON\r\r", {}, "m 0 >", "MONITOR was OFF\r"},
  });
  EXPECT_EQ(tnc.registration(), AgwTnc::Registration::Done);
}

// The server's report of a disconnect of an up link is a loss the station
// can take as certain (no text of the BBS can make one); a refused connect
// is not a lost link.
TEST(AgwTnc, ADisconnectOfAnUpLinkIsACertainLoss) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  tnc.serverFrame(server('X', "IW2ABC", "", "\x01"));
  tnc.stationBytes("C IW2BBS\r");
  // No 'C' frame has come yet, so this ends an attempt and not a link.
  tnc.serverFrame(server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED From Station IW2BBS\r")));
  EXPECT_FALSE(tnc.takeLinkLoss()) << "refused while connecting";
  tnc.stationBytes("C IW2BBS\r");
  tnc.serverFrame(server('C', "IW2BBS", "IW2ABC", withNul("*** CONNECTED With Station IW2BBS\r")));
  // The same words as the TNC's own report, but inside a data frame: only the frame kind may
  // decide that a link is lost.
  tnc.serverFrame(server('D', "IW2BBS", "IW2ABC", "*** DISCONNECTED\r"));  // the BBS's words
  EXPECT_FALSE(tnc.takeLinkLoss());
  tnc.serverFrame(server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED RETRYOUT With IW2BBS\r")));
  EXPECT_TRUE(tnc.takeLinkLoss());
  // Taking the loss clears it, so one disconnect is reported to the station a single time.
  EXPECT_FALSE(tnc.takeLinkLoss()) << "once";
}

TEST(AgwTnc, EndsOfAConnectionAndPaths) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The 'd' frame means different things by state and text. While connecting, RETRYOUT gives
  // "retry count exceeded" and "From Station" gives "Busy from"; once the station has asked for
  // the disconnect itself, or the link was up, "From Station" gives "*** DISCONNECTED" alone; with
  // no link it gives nothing. The digipeater frame holds NULs, so its length is spelled out: 19
  // characters up to the quote, a count byte, two calls of 10 bytes and the closing quote make 41.
  // "\x03" stands apart from "D\r" because D is a hex digit and would join the escape.
  const Case cases[] = {
      {"a station that never answers",
       {{"connect", "C IW2XYZ\r", {}, "C 0 IW2ABC>IW2XYZ", ""},
        {"retries given up", "", server('d', "IW2XYZ", "IW2ABC", withNul("*** DISCONNECTED RETRYOUT With IW2XYZ\r")),
         "", "*** retry count exceeded\r*** DISCONNECTED\r"},
        {"the station's disconnect after it", "\x03" "D\r", {}, "", ""}}},
      {"a station that refuses",
       {{"connect", "C IW2XYZ\r", {}, "C 0 IW2ABC>IW2XYZ", ""},
        {"refused", "", server('d', "IW2XYZ", "IW2ABC", withNul("*** DISCONNECTED From Station IW2XYZ\r")), "",
         "*** Busy from IW2XYZ\r*** DISCONNECTED\r"}}},
      {"the BBS ends the link",
       {{"connect", "C IW2BBS\r", {}, "C 0 IW2ABC>IW2BBS", ""},
        {"connected", "", server('C', "IW2BBS", "IW2ABC", withNul("*** CONNECTED With Station IW2BBS\r")), "",
         "*** CONNECTED to IW2BBS\r"},
        {"bye", "B\r", {}, "D 0 IW2ABC>IW2BBS pid240 'B\r'", ""},
        {"gone", "", server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED From Station IW2BBS\r")), "",
         "*** DISCONNECTED\r"},
        {"command state again", "MON ON\r", {}, "", "MONITOR was ON\r"}}},
      {"through a node",
       {{"connect the node", "C IR2UFV  \r", {}, "C 0 IW2ABC>IR2UFV", ""},
        {"connected", "", server('C', "IR2UFV", "IW2ABC", withNul("*** CONNECTED With Station IR2UFV\r")), "",
         "*** CONNECTED to IR2UFV\r"},
        {"the onward connect is data to the node", "C IW2BSR  \r", {}, "D 0 IW2ABC>IR2UFV pid240 'C IW2BSR  \r'", ""},
        {"the node's answer", "", server('D', "IR2UFV", "IW2ABC", "MILANO:IR2UFV} Connected to IW2BSR\r"), "",
         "MILANO:IR2UFV} Connected to IW2BSR\r"}}},
      {"through digipeaters",
       {{"connect via", "c iw2bbs via ir2ufv,wide1-1\r", {}, std::string("v 0 IW2ABC>IW2BBS '\x02IR2UFV\0\0\0\0WIDE1-1\0\0\0'", 41),
         ""}}},
      {"a station that connects to us",
       {{"connected", "", server('C', "IW2XYZ", "IW2ABC", withNul("*** CONNECTED To Station IW2XYZ\r")), "",
         "*** CONNECTED to IW2XYZ\r"},
        {"conversation", "hi\r", {}, "D 0 IW2ABC>IW2XYZ pid240 'hi\r'", ""}}},
      {"a disconnect while connecting",
       {{"connect", "C IW2BBS\r", {}, "C 0 IW2ABC>IW2BBS", ""},
        {"given up", "\x03\rd\r", {}, "d 0 IW2ABC>IW2BBS", ""},
        {"answered", "", server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED From Station IW2BBS\r")), "",
         "*** DISCONNECTED\r"}}},
      {"other frames",
       {{"version, port list, heard list, raw frames", "", server('R', "", "", std::string(8, '\0')), "", ""},
        {"a disconnect for no link", "", server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED From Station IW2BBS\r")),
         "", ""},
        {"a MON without a value", "MON\r", {}, "", "MONITOR ON\r"},
        {"an unknown command", "XFLOW OFF\r", {}, "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new TNC for each case, so no link or monitor state passes from one to the next. No answer
    // to the registration is given, and connects must work all the same.
    AgwTnc tnc("IW2ABC", 1);
    tnc.start();
    tnc.takeFrames();
    run(tnc, c.steps);
  }
}

TEST(AgwTnc, RegistrationRefusedAndRadioPort) {
  AgwTnc tnc("IW2ABC", 3);
  tnc.start();
  EXPECT_EQ(show(tnc.takeFrames()), "X 2 IW2ABC> | m 2 >");
  // A single zero byte is the refusal, where the other tests answer with 1.
  tnc.serverFrame(server('X', "IW2ABC", "", std::string(1, '\0')));
  EXPECT_EQ(tnc.registration(), AgwTnc::Registration::Refused);
}

TEST(AgwTnc, ConversationDataIsSentInPacketsOfAtMost256Bytes) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  tnc.stationBytes("C IW2BBS\r");
  tnc.serverFrame(server('C', "IW2BBS", "IW2ABC", withNul("*** CONNECTED With Station IW2BBS\r")));
  tnc.takeFrames();
  // 600 bytes are two packets of 256 and a rest of 88; the CR sent later makes the last packet 89
  // bytes.
  const std::string line(600, 'x');
  tnc.stationBytes(line);
  std::vector<AgwFrame> frames = tnc.takeFrames();
  ASSERT_EQ(frames.size(), 2u) << "two full packets; the rest waits for more or a CR";
  EXPECT_EQ(frames[0].data, std::string(256, 'x'));
  EXPECT_EQ(frames[1].data, std::string(256, 'x'));
  tnc.stationBytes("\r");
  frames = tnc.takeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, std::string(88, 'x') + "\r");
  EXPECT_EQ(frames[0].pid, 0xF0);
  // An ETX sends what was typed before it.
  tnc.stationBytes("abc\x03");
  frames = tnc.takeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, "abc");
  // ETX leaves conversation but not the link, so the two states are checked apart; K goes back to
  // conversation on the same link.
  EXPECT_FALSE(tnc.conversing());
  EXPECT_TRUE(tnc.connected());
  tnc.stationBytes("K\r");
  EXPECT_TRUE(tnc.conversing());
}

TEST(AgwTnc, AnUploadWaitsWhileFourFramesAreOutstanding) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  tnc.stationBytes("C IW2BBS\r");
  tnc.serverFrame(server('C', "IW2BBS", "IW2ABC", withNul("*** CONNECTED With Station IW2BBS\r")));
  tnc.takeFrames();
  // Sets the TNC's clock before any question is asked, so the deadlines below count from 100.
  tnc.tick(100);
  // The count as four bytes, lowest first; the values used here fit in the first one.
  auto count = [](uint32_t n) { return std::string{static_cast<char>(n), 0, 0, 0}; };
  // Full packets go while the server has fewer than four; the rest waits.
  const std::string full(kAgwMaxPacket - 1, 'f');
  // With its CR each write is exactly one full packet. Six are written: four go out, a 'Y'
  // question follows them, and two stay held.
  for (int i = 0; i < 6; ++i) tnc.stationBytes(full + "\r");
  EXPECT_EQ(tnc.takeFrames().size(), 5u) << "four packets and the question";
  EXPECT_EQ(tnc.heldBytes(), 2u * kAgwMaxPacket);
  // Still four out: nothing more, and the question again half a second later.
  tnc.serverFrame(server('Y', "IW2BBS", "IW2ABC", count(4)));
  EXPECT_EQ(show(tnc.takeFrames()), "");
  EXPECT_EQ(tnc.nextDeadline(), 100 + kAgwQueryInterval);
  tnc.tick(100.2);
  EXPECT_EQ(show(tnc.takeFrames()), "");
  tnc.tick(100.5);
  EXPECT_EQ(show(tnc.takeFrames()), "Y 0 IW2ABC>IW2BBS");
  // One gone: one more goes; the lines written meanwhile wait behind it.
  tnc.serverFrame(server('Y', "IW2BBS", "IW2ABC", count(3)));
  EXPECT_EQ(tnc.takeFrames().size(), 1u);
  for (int i = 0; i < 6; ++i) tnc.stationBytes("line " + std::to_string(i) + "\r");
  EXPECT_EQ(tnc.heldBytes(), kAgwMaxPacket + 6u * 7u);
  tnc.tick(101);
  EXPECT_EQ(show(tnc.takeFrames()), "Y 0 IW2ABC>IW2BBS");
  // One outstanding leaves room for three frames, yet the 42 bytes of short lines must not follow
  // the full packet: they may still grow into a fuller frame.
  tnc.serverFrame(server('Y', "IW2BBS", "IW2ABC", count(1)));
  std::vector<AgwFrame> frames = tnc.takeFrames();
  ASSERT_EQ(frames.size(), 1u) << "the full packet; the short rest waits while one is in flight";
  EXPECT_EQ(frames[0].data.size(), kAgwMaxPacket);
  tnc.tick(102);
  // Drops the question asked at 102, so that the next check sees data alone.
  tnc.takeFrames();
  tnc.serverFrame(server('Y', "IW2BBS", "IW2ABC", count(0)));
  EXPECT_EQ(show(tnc.takeFrames()), "D 0 IW2ABC>IW2BBS pid240 'line 0\rline 1\rline 2\rline 3\rline 4\rline 5\r'")
      << "all gone: the rest in one frame";
  EXPECT_EQ(tnc.heldBytes(), 0u);
  // With nothing held there is nothing to ask the server about, so no timer may remain to wake the
  // loop.
  EXPECT_EQ(tnc.nextDeadline(), std::numeric_limits<double>::infinity());
  // A lone line with nothing in flight goes out at once.
  tnc.stationBytes("alone\r");
  EXPECT_EQ(show(tnc.takeFrames()), "D 0 IW2ABC>IW2BBS pid240 'alone\r'");
  // A link that goes drops what waited.
  for (int i = 0; i < 8; ++i) tnc.stationBytes("more\r");
  EXPECT_GT(tnc.heldBytes(), 0u);
  tnc.serverFrame(server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED From Station IW2BBS\r")));
  EXPECT_EQ(tnc.heldBytes(), 0u);
}

TEST(AgwTnc, HeldDataGoesOutInFullPackets) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  tnc.stationBytes("C IW2BBS\r");
  tnc.serverFrame(server('C', "IW2BBS", "IW2ABC", withNul("*** CONNECTED With Station IW2BBS\r")));
  tnc.takeFrames();
  // An upload: 24 lines of 61 bytes written at once, the server taking
  // everything it is given (each question answered "none outstanding").
  const std::string line = std::string(60, 'u') + "\r";
  std::string all;
  for (int i = 0; i < 24; ++i) {
    // The first character becomes a digit that counts up, so lines swapped or sent twice show in
    // the comparison with the whole text.
    const std::string l = std::to_string(i % 10) + line.substr(1);
    all += l;
    tnc.stationBytes(l);
  }
  std::vector<size_t> sizes;
  std::string sent;
  // The limit of 20 rounds ends the loop if data gets stuck; the comparison after it then fails,
  // where an open loop would hang.
  for (int round = 0; round < 20 && sent.size() < all.size(); ++round) {
    for (const AgwFrame& f : tnc.takeFrames()) {
      if (f.kind == 'D') {
        sizes.push_back(f.data.size());
        sent += f.data;
      }
    }
    tnc.tick(round);
    tnc.serverFrame(server('Y', "IW2BBS", "IW2ABC", std::string(4, '\0')));
  }
  EXPECT_EQ(sent, all) << "in order, nothing lost or doubled";
  // The first four lines alone, at once, while the server has room; then
  // the backlog in full packets and its short rest.
  ASSERT_GE(sizes.size(), 6u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sizes[i], 61u) << "frame " << i;
  // The last frame is left out, as it alone may be short.
  for (size_t i = 4; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], kAgwMaxPacket) << "frame " << i;
  // 24 lines of 61 bytes are 1464. Less the 244 sent line by line, 1220 remain: four packets of
  // 256 and one of 196, so nine frames in all.
  EXPECT_EQ(sizes.size(), 4 + (all.size() - 4 * 61 + kAgwMaxPacket - 1) / kAgwMaxPacket) << "not one frame a line";
}

TEST(AgwTnc, MonitorFramesOfItsRadioPortWhileTheMonitorIsOn) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  AgwFrame ui = server('U', "IW2GHI", "APRS", withNul(" 1:Fm IW2GHI To APRS <UI pid=F0 Len=4 PF=0 >[19:11:02]\rTest\r"));
  tnc.serverFrame(ui);
  // The station sees a rewritten header: the port prefix, PID, length and time of the server's
  // line are gone, and the text follows unchanged.
  EXPECT_EQ(tnc.takeText(), "IW2GHI>APRS: <UI>\rTest\r");
  ui.port = 1;
  tnc.serverFrame(ui);
  EXPECT_EQ(tnc.takeText(), "") << "another radio port";
  ui.port = 0;
  tnc.stationBytes("MON OFF\r");
  // Takes away the answer to MON OFF, so that any text after the next frame could come only from
  // the monitor.
  tnc.takeText();
  tnc.serverFrame(ui);
  EXPECT_EQ(tnc.takeText(), "") << "monitor off";
}


// The front's own reports start a line of their own: a link lost while the
// far station's line had no end yet never glues the report to that line.
TEST(AgwTnc, AReportAfterALineLeftWithoutItsEndStartsALineOfItsOwn) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  tnc.serverFrame(server('X', "IW2ABC", "", "\x01"));
  tnc.stationBytes("C IW2BBS\r");
  tnc.serverFrame(server('C', "IW2BBS", "IW2ABC", withNul("*** CONNECTED With Station IW2BBS\r")));
  tnc.serverFrame(server('D', "IW2BBS", "IW2ABC", "riga 33 hhh"));
  tnc.serverFrame(server('d', "IW2BBS", "IW2ABC", withNul("*** DISCONNECTED RETRYOUT With IW2BBS\r")));
  // The far station's text had no CR after "hhh"; the one expected there is added by the TNC.
  // RETRYOUT on a link that was up also gives the retry line before the disconnect.
  EXPECT_EQ(tnc.takeText(), "*** CONNECTED to IW2BBS\rriga 33 hhh\r*** retry count exceeded\r*** DISCONNECTED\r");
  EXPECT_TRUE(tnc.takeLinkLoss());
}

}  // namespace
}  // namespace kvt
