/*
 * Tests the simulated TNC and its BBSs from the station's side: a rig feeds bytes to a Tnc and the
 * test compares the text that comes back, with saved files and logged events checked where the
 * output cannot show them. SimRig supplies a fake clock, so a wait of ten minutes costs no real
 * time, and a fresh temporary folder, so saved messages start at 0001. Monitored traffic is off
 * unless a test turns it on. The list tests cut lines by the profile string the simulator itself
 * produces. Option parsing is tested directly, without a rig.
 */
#include "tools/tncsim/tnc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tncsim {
namespace {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in this buffer itself, so the string must be writable; each rig
    // thus gets a folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "tncsim-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : ".";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A TNC on a fake clock: say() feeds the station's bytes, lets the due timers
// fire and returns what the TNC wrote back.
// Options without monitored traffic, so answers can be compared whole.
SimOptions quiet() {
  SimOptions o;
  // scheduleMonitor sets no frame time at a rate of 0, so only answers to the station appear in
  // the output.
  o.monitorRate = 0;
  return o;
}

// The Tnc keeps references to options and store and its event sink captures this, so a rig must
// stay where it was built. Members are destroyed in reverse order: the Tnc goes before what it
// refers to, the folder last.
struct SimRig {
  explicit SimRig(SimOptions o = quiet(), const Library& library = builtInLibrary()) : options(std::move(o)) {
    options.receivedDir = dir.path();
    tnc = std::make_unique<Tnc>(options, library, store, [this](std::string_view e) {
      events.emplace_back(e);
    });
    tnc->setStationPresent(true, now);
  }
  std::string drain() { return tnc->takeOutput(1 << 20, now); }
  // Advances the clock through every timer due within ms.
  std::string wait(int64_t ms) {
    // Jumps from one deadline to the next instead of counting milliseconds, so each timer fires at
    // its exact time and long waits are quick. A timer due exactly at the end still fires.
    std::string out;
    const int64_t end = now + ms;
    for (;;) {
      // Taken before the deadline is asked for, because output taken counts as activity and can
      // move the end of an upload.
      out += drain();
      const int64_t d = tnc->nextDeadline();
      if (d < 0 || d > end) break;
      now = std::max(now, d);
      tnc->tick(now);
    }
    now = end;
    tnc->tick(now);
    return out + drain();
  }
  std::string say(std::string_view bytes, int64_t thenWaitMs = 1000) {
    // The default wait of 1000 ms exceeds the connect delay of 800, so one call returns both the
    // notice and what the BBS says at once after it.
    tnc->receive(bytes, now);
    return wait(thenWaitMs);
  }
  std::string connectToBbs() {
    say("MON OFF\r\r");
    return say("C " + options.bbsCall + "  \r");
  }
  std::string prompt() const { return promptFor(options.kind, options.bbsCall) + "\r"; }

  TempDir dir;
  SimOptions options;
  ReceivedStore store{dir.path()};
  std::vector<std::string> events;
  std::unique_ptr<Tnc> tnc;
  int64_t now = 1000;
};

TEST(TncCommands, SetUpLinesAreQuietAndMonOffAnswersTheFormerState) {
  SimRig rig;
  // Each second CR makes an empty line, which commandLine ignores, and the set-up words are
  // accepted without an answer.
  EXPECT_EQ(rig.say("CONO OFF\r\rCR ON\r\r"), "");
  // Each answer names the state before the command: the monitor starts on, so the first OFF still
  // answers ON and only the second answers OFF.
  EXPECT_EQ(rig.say("MON ON\r\r"), "MONITOR was ON\r");
  EXPECT_EQ(rig.say("MON OFF\r\r"), "MONITOR was ON\r");
  EXPECT_EQ(rig.say("MON OFF\r\r"), "MONITOR was OFF\r");
  EXPECT_EQ(rig.say("XYZZY\r"), "?EH\r");
}

TEST(TncCommands, ScenarioOptionsChangeTheAnswers) {
  SimOptions quietMon = quiet();
  quietMon.answerMonOff = false;
  SimRig silentMon(quietMon);
  EXPECT_EQ(silentMon.say("MON OFF\r\r"), "");
  EXPECT_FALSE(silentMon.tnc->monitorOn());

  SimOptions lf = quiet();
  lf.lineFeedAfterCr = true;
  SimRig crlf(lf);
  // The LF behind each CR from the station is dropped, so the second line is empty and one answer
  // comes back, itself ending in CR LF.
  EXPECT_EQ(crlf.say("MON OFF\r\n\r\n"), "MONITOR was ON\r\n");
}

TEST(TncConnect, EachOutcomeGivesItsNoticeDirectAndThroughTheNode) {
  struct Case {
    ConnectOutcome outcome;
    std::string direct;   // after "C IW2BSR"
    std::string viaNode;  // after "C IR2UFV", then "C IW2BSR" to the node
  };
  const std::string node = "MILANO:IR2UFV} ";
  const std::vector<Case> cases{
      {ConnectOutcome::Connected, "*** CONNECTED to IW2BSR\r", node + "Connected to IW2BSR\r"},
      {ConnectOutcome::Busy, "*** Busy from IW2BSR\r*** DISCONNECTED\r", node + "Busy from IW2BSR\r"},
      {ConnectOutcome::Failure, "*** Failure with IW2BSR\r*** DISCONNECTED\r",
       node + "Failure with IW2BSR\r"},
      {ConnectOutcome::RetryExceeded, "*** retry count exceeded\r*** DISCONNECTED\r",
       "*** retry count exceeded\r*** DISCONNECTED\r"},
      {ConnectOutcome::Silence, "", ""},
  };
  for (const auto& c : cases) {
    SimOptions o = quiet();
    o.connect = c.outcome;
    SimRig direct(o);
    direct.say("MON OFF\r\r");
    // Ten simulated minutes, far past the 800 ms connect delay. Only the start is compared, since
    // a connection that succeeds goes on with the BBS's greeting.
    const std::string answer = direct.say("C IW2BSR  \r", 600000);
    EXPECT_EQ(answer.substr(0, c.direct.size()), c.direct) << static_cast<int>(c.outcome);
    EXPECT_EQ(c.outcome == ConnectOutcome::Connected, direct.tnc->linkUp());

    SimRig hop(o);
    hop.say("MON OFF\r\r");
    // The hop to the node succeeds under each outcome; the option bears on the connect to the BBS
    // alone.
    EXPECT_EQ(hop.say("C IR2UFV  \r"), "*** CONNECTED to IR2UFV\r");
    const std::string onward = hop.say("C IW2BSR  \r", 600000);
    EXPECT_EQ(onward.substr(0, c.viaNode.size()), c.viaNode) << static_cast<int>(c.outcome);
  }
}

TEST(TncConnect, BbsSpeaksBeforeItsFirstPromptAndEtxThenDDisconnects) {
  SimRig rig;
  const std::string hello = rig.connectToBbs();
  const std::string prompt = rig.prompt();
  ASSERT_GE(hello.size(), prompt.size());
  EXPECT_EQ(hello.substr(hello.size() - prompt.size()), prompt);
  EXPECT_GT(std::count(hello.begin(), hello.end(), '\r'), 3);  // notice, banner lines, prompt
  // The first occurrence is also the one at the end, so the prompt appears once, after the whole
  // greeting.
  EXPECT_EQ(hello.find(prompt), hello.size() - prompt.size());

  // What the station sends after "Busy": ETX CR, then "D" CR CR.
  EXPECT_EQ(rig.say("\x03\r"), "");
  EXPECT_FALSE(rig.tnc->conversing());
  EXPECT_EQ(rig.say("D\r\r"), "*** DISCONNECTED\r");
  EXPECT_FALSE(rig.tnc->linkUp());
  // The character-wise form 03 "D" CR, in a new connection.
  rig.connectToBbs();
  // The literal is split because D is a hex digit: written together, \x03D would be the one byte
  // 0x3D.
  EXPECT_EQ(rig.say("\x03" "D\r"), "*** DISCONNECTED\r");
}

// The station cuts list lines with the columns of a KVT.CNF "S" line: check
// that the simulator's own profile line describes its list exactly.
struct ProfileColumns {
  // Columns are counted from 1, as mid expects; 0 in atBbs means the kind has no route column.
  int type, size, to, from, atBbs, title;
  std::string prompt;
};
ProfileColumns decodeProfile(const std::string& s) {
  // Fields are two digits each from offset 9, and the last two characters give the prompt's
  // length. In "SFBB     08131933264050(H for help) >14" that yields type 8, size 13, to 19, from
  // 33, route 26, title 50 and the 14 characters from offset 23; the field at offset 19, here 40,
  // is not needed.
  auto num = [&](size_t at) { return std::stoi(s.substr(at, 2)); };
  const int len = std::stoi(s.substr(s.size() - 2));
  return {num(9), num(11), num(13), num(15), num(17), num(21), s.substr(23, static_cast<size_t>(len))};
}
std::string mid(const std::string& line, int start, int count) {
  // Column 1 is index 0, so mid("ABCDE", 2, 3) is "BCD". A column of 0 or past the end gives an
  // empty string rather than an exception from substr.
  if (start < 1 || static_cast<size_t>(start) > line.size()) return "";
  return line.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

TEST(BbsList, ProfileLineDescribesTheListOfEachKind) {
  for (BbsKind kind : {BbsKind::Fbb5, BbsKind::Pbbs}) {
    SimOptions o = quiet();
    o.kind = kind;
    SimRig rig(o);
    const std::string profile = profileLine(kind, o.bbsCall);
    ASSERT_EQ(profile[0], 'S');
    const ProfileColumns c = decodeProfile(profile);
    EXPECT_EQ(c.prompt, promptFor(kind, o.bbsCall));
    EXPECT_EQ(profile.substr(1, 8), profileName(kind));

    rig.connectToBbs();
    std::string list = rig.say("L\r");
    std::vector<std::string> lines;
    std::stringstream ss(list);
    // getline adds no empty entry after the final CR, so the prompt is the last of the five.
    for (std::string l; std::getline(ss, l, '\r');) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u) << list;  // heading, three messages, prompt
    EXPECT_NE(lines[4].find(c.prompt), std::string::npos);
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(lines[0][0])));

    struct Want {
      std::string number, type, to, at, from, title;
    };
    // Numbers are right-aligned in five columns, hence the leading blanks. Titles are what 25
    // characters hold: "Riunione di sezione ARI Milano" ends at its M.
    const std::vector<Want> want{
        {"10231", "B", "SAT", "@WW", "I2KFX", "Passaggi AO-7 e AO-27 del"},
        {" 1024", "B", "ALL", "@ITA", "IK2XYZ", "Riunione di sezione ARI M"},
        {"  987", "P", "IW2XYZ", "", "IW2ABC", "Sked domenica 144.800"},
    };
    for (size_t i = 0; i < want.size(); ++i) {
      const std::string& l = lines[i + 1];
      EXPECT_EQ(l.substr(0, 5), want[i].number);
      EXPECT_EQ(mid(l, c.type, 1), want[i].type);
      std::string to = mid(l, c.to, 7), at;
      const auto atPos = l.find('@');
      // A kind with its own route column is cut there. Otherwise the route is glued to the
      // addressee, which ends at the '@': with the addressee in column 14 and '@' at index 16, 16
      // + 1 - 14 leaves the three characters of "SAT".
      if (c.atBbs > 0) {
        at = mid(l, c.atBbs, 6);
      } else if (atPos != std::string::npos) {
        at = l.substr(atPos, 6);
        to = mid(l, c.to, static_cast<int>(atPos + 1) - c.to);
      }
      // On a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
      // is erased; the message without a route relies on this.
      auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
      EXPECT_EQ(trimmed(to), want[i].to) << l;
      EXPECT_EQ(trimmed(at), want[i].at) << l;
      EXPECT_EQ(trimmed(mid(l, c.from, 7)), want[i].from) << l;
      EXPECT_EQ(trimmed(mid(l, c.title, 25)), want[i].title) << l;
      EXPECT_NE(trimmed(mid(l, c.size, 5)), "");
    }
  }
}

TEST(BbsList, SecondListShowsOnlyWhatIsNewUnlessListAll) {
  SimRig rig;
  rig.connectToBbs();
  rig.say("L\r");
  EXPECT_EQ(rig.say("L\r"), "Nessun messaggio nuovo.\r" + rig.prompt());
  SimOptions all = quiet();
  all.listAll = true;
  SimRig every(all);
  every.connectToBbs();
  EXPECT_EQ(every.say("L\r"), every.say("L\r"));
}

// Message numbers of an "L" answer (the lines that start with one).
std::vector<int> listedNumbers(const std::string& answer) {
  std::vector<int> out;
  std::istringstream in(answer);
  std::string l;
  while (std::getline(in, l, '\r')) {
    // strtol skips leading blanks and gives 0 for a line without a number, which drops the heading
    // and the prompt while " 1024" still counts.
    const int n = static_cast<int>(std::strtol(l.c_str(), nullptr, 10));
    if (n > 0) out.push_back(n);
  }
  return out;
}

TEST(BbsList, NewPerCallOffersFreshBulletinsAtEachConnection) {
  SimOptions o = quiet();
  o.newPerCall = 2;
  SimRig rig(o);
  rig.connectToBbs();
  // The built-in three, and two new ones numbered on from the highest.
  EXPECT_EQ(listedNumbers(rig.say("L\r")), (std::vector<int>{10233, 10232, 10231, 1024, 987}));
  EXPECT_EQ(listedNumbers(rig.say("L\r")), std::vector<int>{});
  rig.say("B\r");
  for (int call = 1; call <= 3; ++call) {
    const std::string banner = rig.connectToBbs();
    EXPECT_NE(banner.find("Ci sono 2 messaggi nuovi."), std::string::npos) << banner;
    // Two more numbers per connection on top of 10233: the calls end at 10235, 10237 and 10239,
    // and each lists only its own pair.
    const int top = 10233 + 2 * call;
    EXPECT_EQ(listedNumbers(rig.say("L\r")), (std::vector<int>{top, top - 1})) << call;
    const std::string text = rig.say("R " + std::to_string(top) + "\r");
    EXPECT_NE(text.find("Bollettino numero " + std::to_string(top)), std::string::npos) << text;
    EXPECT_NE(text.find("Msg #   : " + std::to_string(top)), std::string::npos) << text;
    rig.say("B\r");
  }
}

TEST(ServedLibrary, EitherFolderMayBeMissing) {
  TempDir dir;
  Library lib;
  std::string message;
  EXPECT_TRUE(loadLibrary(dir.path(), lib, message)) << message;
  EXPECT_TRUE(lib.messages.empty());
  EXPECT_TRUE(lib.files.empty());
  std::filesystem::create_directory(dir.path() + "/messages");
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // when loadLibrary reads it.
  std::ofstream(dir.path() + "/messages/one.msg") << "Number: 42\nTo: ALL\nFrom: I1ABC\nSubject: Prova\n\nTesto\n";
  EXPECT_TRUE(loadLibrary(dir.path(), lib, message)) << message;
  ASSERT_EQ(lib.messages.size(), 1u);
  EXPECT_EQ(lib.messages[0].number, 42);
  EXPECT_TRUE(lib.files.empty());
  std::filesystem::remove_all(dir.path() + "/messages");
  std::filesystem::create_directory(dir.path() + "/files");
  std::ofstream(dir.path() + "/files/A.TXT") << "riga\n";
  EXPECT_TRUE(loadLibrary(dir.path(), lib, message)) << message;
  // The same lib is loaded again, so the message read before must be gone: loading replaces the
  // contents and does not add to them.
  EXPECT_TRUE(lib.messages.empty());
  EXPECT_EQ(lib.files.size(), 1u);
  // Missing subfolders are accepted, but a missing top folder is an error, and the message must
  // name it.
  EXPECT_FALSE(loadLibrary(dir.path() + "/nowhere", lib, message));
  EXPECT_NE(message.find("nowhere"), std::string::npos);
}

TEST(SimOptionsParse, NewPerCall) {
  SimOptions o;
  std::string message;
  bool help = false;
  EXPECT_TRUE(parseOptions({"--new-per-call", "3"}, o, message, help)) << message;
  EXPECT_EQ(o.newPerCall, 3);
  EXPECT_FALSE(parseOptions({"--new-per-call", "-1"}, o, message, help));
  EXPECT_FALSE(parseOptions({"--new-per-call"}, o, message, help));
}

// --relist-after-loss: a session lost in a read lists the same messages at
// the next connection; one ended by its bye does not.
TEST(BbsList, ASessionLostBeforeItsByeListsItsMessagesAgain) {
  SimOptions o = quiet();
  o.relistAfterLoss = true;
  // The first read goes through whole and the second is cut off, which ends the session without a
  // bye.
  o.loseLinkAtRead = 2;
  o.lossMode = LossMode::Close;
  SimRig rig(o);
  rig.connectToBbs();
  const std::vector<int> all{10231, 1024, 987};
  EXPECT_EQ(listedNumbers(rig.say("L\r")), all);
  rig.say("R 10231\r");
  EXPECT_NE(rig.say("R 1024\r").find("*** DISCONNECTED"), std::string::npos);
  rig.connectToBbs();
  EXPECT_EQ(listedNumbers(rig.say("L\r")), all);
  rig.say("B\r");
  rig.connectToBbs();
  EXPECT_EQ(listedNumbers(rig.say("L\r")), std::vector<int>{});
  SimOptions parsed;
  std::string message;
  bool help = false;
  EXPECT_TRUE(parseOptions({"--relist-after-loss"}, parsed, message, help)) << message;
  EXPECT_TRUE(parsed.relistAfterLoss);
}

TEST(BbsRead, KnownNumberGivesTextThenPromptUnknownGivesErrorAndPrompt) {
  SimRig rig;
  rig.connectToBbs();
  const std::string text = rig.say("R  1024\r");
  EXPECT_NE(text.find("Riunione di sezione ARI Milano\r"), std::string::npos);
  EXPECT_NE(text.find("Perch\x8a non venite"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - rig.prompt().size()), rig.prompt());
  EXPECT_EQ(rig.say("R 99999\r"), "Messaggio 99999 inesistente.\r" + rig.prompt());
}

TEST(BbsRead, LinkLostInTheMiddleOfARead) {
  for (LossMode mode : {LossMode::Silent, LossMode::Close, LossMode::MidLine}) {
    SimOptions o = quiet();
    o.loseLinkAtRead = 2;
    o.lossMode = mode;
    SimRig rig(o);
    rig.connectToBbs();
    rig.say("R 987\r");
    const std::string cut = rig.say("R 10231\r");
    EXPECT_NE(cut.find("Passaggi su Milano"), std::string::npos);
    // The start of the text has arrived, but neither its last line nor the prompt, so the station
    // is left in the middle of an answer.
    EXPECT_EQ(cut.find("73 de I2KFX"), std::string::npos);
    EXPECT_EQ(cut.find(rig.prompt()), std::string::npos);
    if (mode == LossMode::Silent) {
      EXPECT_TRUE(rig.tnc->linkUp());
      EXPECT_EQ(rig.say("R 1024\r"), "");
    } else {
      EXPECT_NE(cut.find("*** DISCONNECTED\r"), std::string::npos);
      EXPECT_FALSE(rig.tnc->linkUp());
    }
    // Mid-line: half of the next text line, without its end, before the report.
    EXPECT_EQ(cut.find("mer 09:58\rAO-27  lun 18*** DISCONNECTED") != std::string::npos, mode == LossMode::MidLine)
        << cut;
    // The whole time is absent in all three modes; the mid-line one stops at "lun 18".
    EXPECT_EQ(cut.find("lun 18:40"), std::string::npos);
  }
}

TEST(BbsSend, SubjectTextAndExAreKeptAnEmptySubjectCancels) {
  SimRig rig;
  rig.connectToBbs();
  EXPECT_EQ(rig.say("SB ALL     \r"), "Oggetto:\r");
  EXPECT_EQ(rig.say("Prova dal simulatore     \r"), "Testo del messaggio, termina con /EX:\r");
  EXPECT_EQ(rig.say("prima riga\r\rterza riga\r"), "");
  EXPECT_EQ(rig.say("/EX\r"), "Messaggio registrato.\r" + rig.prompt());
  // Trailing blanks of the command and the subject are stored as sent; only line ends change, from
  // CR to LF.
  EXPECT_EQ(slurp(rig.dir.path() + "/messages/0001.txt"),
            "Command: SB ALL     \nSubject: Prova dal simulatore     \n\nprima riga\n\nterza riga\n");

  // The old double CR after the send command: the empty line is the subject.
  EXPECT_EQ(rig.say("SP IW2XYZ  \r\r"), "Oggetto:\rMessaggio annullato.\r" + rig.prompt());
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path() + "/messages/0002.txt"));
}

// Several BBSs behind one TNC: each connect reaches the BBS it names, with
// its own prompt, and what it receives is kept apart; a call that names
// none of them reaches the first.
TEST(MoreBbs, EachConnectReachesItsBbsAndKeepsWhatItReceivesApart) {
  SimOptions o = quiet();
  o.moreBbsCalls = {"IK1AAA", "I2BBB"};
  SimRig rig(o);
  rig.say("MON OFF\r\r");
  const std::string hello = rig.say("C IK1AAA  \r");
  EXPECT_NE(hello.find("*** CONNECTED to IK1AAA\r"), std::string::npos) << hello;
  EXPECT_NE(hello.find(promptFor(o.kind, "IK1AAA") + "\r"), std::string::npos) << hello;
  rig.say("SP IW2XYZ  \r");
  rig.say("per IK1AAA\r");
  rig.say("testo\r");
  rig.say("/EX\r");
  // Ends the session at the TNC, not by a command to the BBS, so no bye is logged for IK1AAA.
  rig.say("\x03" "D\r");

  rig.say("C IR2UFV  \r");  // through the node to the second one
  EXPECT_NE(rig.say("C I2BBB\r").find("MILANO:IR2UFV} Connected to I2BBB\r"), std::string::npos);
  rig.say("B\r", 5000);
  rig.say("C IW2BSR  \r");
  rig.say("SB ALL     \r");
  rig.say("per IW2BSR\r");
  rig.say("testo\r");
  rig.say("/EX\r");

  // Each store numbers by itself: both BBSs have a 0001.txt, the further one's in a folder named
  // by its call.
  EXPECT_EQ(slurp(rig.dir.path() + "/IK1AAA/messages/0001.txt"),
            "Command: SP IW2XYZ  \nSubject: per IK1AAA\n\ntesto\n");
  EXPECT_EQ(slurp(rig.dir.path() + "/messages/0001.txt"), "Command: SB ALL     \nSubject: per IW2BSR\n\ntesto\n");
  // I2BBB received nothing, and a store creates its folders only when it saves.
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path() + "/I2BBB/messages"));
  const auto logged = [&](const std::string& e) { return std::count(rig.events.begin(), rig.events.end(), e); };
  EXPECT_EQ(logged("at bbs IK1AAA: connected"), 1);
  EXPECT_EQ(logged("at bbs I2BBB: connected"), 1);
  EXPECT_EQ(logged("at bbs I2BBB: bye"), 1);
  EXPECT_EQ(logged("at bbs IW2BSR: connected"), 1);
}

TEST(BbsFiles, DownloadSendsTheFileOrNotFoundThenThePrompt) {
  SimRig rig;
  rig.connectToBbs();
  // The name is found whatever its case, and the second word does not change the answer.
  EXPECT_EQ(rig.say("D freq.txt LOCALE.TXT\r"),
            "144.800  APRS\r144.850  BBS e nodo IR2UFV\r430.875  nodo UHF\r" + rig.prompt());
  EXPECT_EQ(rig.say("D MANCA.TXT\r"), "File non trovato: MANCA.TXT\r" + rig.prompt());
}

TEST(BbsFiles, UploadEndsAtTheIdleGap) {
  SimOptions o = quiet();
  o.uploadGapMs = 2000;
  SimRig rig(o);
  rig.connectToBbs();
  EXPECT_EQ(rig.say("U NOTE.TXT C:NOTE.TXT\r", 100), "Invia il file NOTE.TXT, una pausa lo chiude.\r");
  // Lines with pauses shorter than the gap belong to the file.
  EXPECT_EQ(rig.say("uno\r", 1500), "");
  EXPECT_EQ(rig.say("due\r", 1500), "");
  // One millisecond short of the gap; the wait of 2 below crosses 2000 and closes the file.
  EXPECT_EQ(rig.say("tre\r", 1999), "");
  EXPECT_EQ(rig.wait(2), "File NOTE.TXT ricevuto, 3 righe.\r" + rig.prompt());
  EXPECT_EQ(slurp(rig.dir.path() + "/files/NOTE.TXT"), "uno\ndue\ntre\n");
}

TEST(BbsBye, ByeClosesTheLink) {
  SimRig rig;
  rig.connectToBbs();
  EXPECT_EQ(rig.say("B\r"), "73 de IW2BSR, arrivederci!\r*** DISCONNECTED\r");
  EXPECT_FALSE(rig.tnc->linkUp());
  EXPECT_FALSE(rig.tnc->conversing());
}

TEST(Monitor, FramesFlowOnlyWhileMonitoringAndIdleAndRepeatWithTheSeed) {
  SimOptions o = quiet();
  o.monitorRate = 60;
  o.seed = 7;
  SimRig a(o), b(o);
  const std::string first = a.wait(60000);
  EXPECT_EQ(first, b.wait(60000));
  std::stringstream ss(first);
  int headers = 0;
  bool infoExpected = false;
  for (std::string l; std::getline(ss, l, '\r');) {
    const bool header = l.find(": <") != std::string::npos;
    if (infoExpected) {
      EXPECT_FALSE(header) << l;
      infoExpected = false;
      continue;
    }
    ASSERT_TRUE(header) << l;
    ++headers;
    EXPECT_LT(l.find('>'), l.find(": <"));
    const std::string type = l.substr(l.find(": <") + 3);
    infoExpected = type[0] == 'I' || type.rfind("UI", 0) == 0 || type.rfind("ui", 0) == 0;
  }
  // A rate of 60 a minute over one minute should give about 60 frames; the bounds are wide because
  // the gaps vary with the seed.
  EXPECT_GT(headers, 30);
  EXPECT_LT(headers, 100);

  SimOptions other = o;
  other.seed = 8;
  SimRig c(other);
  EXPECT_NE(c.wait(60000), first);

  a.say("MON OFF\r\r");
  EXPECT_EQ(a.wait(60000), "");
  a.say("MON ON\r\r");
  a.say("C IW2BSR\r", 1000);
  // Monitoring is on again here, so it is the link alone that holds the frames back.
  const std::string connected = a.wait(60000);
  EXPECT_EQ(connected.find(": <"), std::string::npos);  // connected: no monitoring
}

TEST(SafeFileName, KeepsTheLastComponentAndHarmlessCharacters) {
  EXPECT_EQ(safeFileName("C:\\DOS\\NOTE.TXT"), "NOTE.TXT");
  EXPECT_EQ(safeFileName("../../etc/passwd"), "passwd");
  EXPECT_EQ(safeFileName("a b*c"), "a_b_c");
  // There is no separator and no forbidden character here: only the final check of the whole name
  // turns it into NONAME.
  EXPECT_EQ(safeFileName(".."), "NONAME");
}

}  // namespace
}  // namespace tncsim

namespace tncsim {
namespace {

// FBB 7.0.11 as measured through a TNC (CR line ends): the greeting with the
// messages not listed yet, left-aligned six-column numbers from the first
// number, the unread count before each prompt while any is left, its "R"
// headers and end line, the Ctrl-Z ends of "D", the upload whose description
// question has no line end, the send dialogue, the "*** Error" answers, the bye.
TEST(FaithfulFbb, AnswersAsTheRealOne) {
  SimOptions o = quiet();
  o.kind = BbsKind::Fbb;
  // The three built-in messages become 101 to 103, which the greeting, the lists and the reads
  // below rely on.
  o.firstNumber = 101;
  o.pageLines = 0;  // the answers whole (paging has its own test)
  SimRig rig(o);
  EXPECT_EQ(profileLine(o.kind, o.bbsCall), "SFBB     08131933264050(H for help) >14");
  // Its "P" line is the ready profile's (bbs_kinds_test.cc).
  const std::string prompt = rig.prompt();
  EXPECT_EQ(prompt, "(1) IW2BSR BBS (H for help) >\r");
  const std::string heading = "Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]\r";
  // The count in this text falls only when a message is read; listing or a failed read leaves it
  // alone.
  auto unread = [&](int n) { return "\rYou have " + std::to_string(n) + " new (unread) message(s).\r\r" + prompt; };

  const std::string greeting = rig.connectToBbs();
  EXPECT_NE(greeting.find("*** CONNECTED to IW2BSR\r[FBB-7.0.11-AB1FHMRX$]\rIW2BSR BBS, QTH JN45NL.\r"), std::string::npos)
      << greeting;
  EXPECT_NE(greeting.find("Here are 3 active messages, 103 is last message and \r100 is the last you have listed.\r\r\r" +
                          heading + "103    BN "),
            std::string::npos)
      << greeting;
  EXPECT_NE(greeting.find("\r101    PN "), std::string::npos) << greeting;
  EXPECT_TRUE(greeting.ends_with(" Sked domenica 144.800\r\r" + unread(3))) << greeting;

  // The greeting's list leaves the messages new for "L".
  const std::string list = rig.say("L\r");
  EXPECT_EQ(list.rfind("\r" + heading + "103    BN ", 0), 0u) << list;
  EXPECT_TRUE(list.ends_with(" Sked domenica 144.800\r" + unread(3))) << list;
  const size_t at = list.find("\r101 ");
  ASSERT_NE(at, std::string::npos);
  // at is the CR before the line, so the copy starts one later and stops before the next CR. In
  // the result P stands in column 8 and the title in column 50, as the profile line above says.
  const std::string line = list.substr(at + 1, list.find('\r', at + 1) - at - 1);
  EXPECT_EQ(line, "101    PN      74 IW2XYZ        IW2ABC 0308/0915 Sked domenica 144.800");
  EXPECT_EQ(rig.say("L\r"), "There are no such messages (message choice: *).\r" + unread(3));

  EXPECT_EQ(rig.say("R 101\r"),
            "From        : IW2ABC\rTo          : IW2XYZ\rType/Status : PN\rDate/Time   : 08-Mar-24 09:15\r"
            "BID (MID)   : 101_IW2BSR\rMessage #   : 101\rSubject     : Sked domenica 144.800\r\r"
            "(This message has been read 1   times so far in this BBS).\r\r"
            "Ciao Marco,\rconfermo lo sked di domenica alle 10 su 144.800.\r73 Franco\r\r"
            "         --- End of message#: 101 from IW2ABC to IW2XYZ ---\r\r" +
                unread(2));
  EXPECT_EQ(rig.say("R 12345\r"), "*** Error : Message #12345 does not exist.\r" + unread(2));

  EXPECT_EQ(rig.say("D FREQ.TXT\r"),
            "144.800  APRS\r144.850  BBS e nodo IR2UFV\r430.875  nodo UHF\r\x1a\r" + unread(2));
  // The Ctrl-Z comes even for a file that does not exist, and ahead of the error.
  EXPECT_EQ(rig.say("D NONCE.TXT\r"), "\x1a\r*** Error : Filename NONCE.TXT does not exist.\r" + unread(2));

  EXPECT_EQ(rig.say("U PROVA.TXT\r"), "Describe the file, max 40 characters :");
  EXPECT_EQ(rig.say("PROVA.TXT\r"), "Upload file PROVA.TXT (end with Ctrl-Z).\r");
  // The Ctrl-Z ends the upload at once, without the idle gap, and is not stored with the lines.
  EXPECT_EQ(rig.say("uno\rdue\r\x1a\r"), unread(2));
  EXPECT_EQ(slurp(rig.dir.path() + "/files/PROVA.TXT"), "uno\ndue\n");
  EXPECT_EQ(rig.say("U\r"), "*** Error : The filename is missing.\r" + unread(2));

  EXPECT_EQ(rig.say("SP 12345678\r"), "*** Error : The field 12345678 is too long.\r" + unread(2));
  EXPECT_EQ(rig.say("SP IW2XYZ @ 1234567890\r"), "*** Error : The address for 1234567890 is incorrect.\r" + unread(2));
  EXPECT_EQ(rig.say("SP IW2XYZ  \r"), "Enter the title for this message to IW2XYZ : \r");
  EXPECT_EQ(rig.say("PROVA\r"), "Enter the text for this message, end with Ctrl-Z or /EX on a blank line) : \r");
  // "riga uno" is eight characters, so the nine bytes include its line end.
  EXPECT_EQ(rig.say("riga uno\r/EX\r"), "Mid: 1_IW2BSR  Size: 9 bytes\r" + unread(2));

  // Nothing left unread: the answers go straight to the prompt.
  rig.say("R 102\r");
  // Messages 101 and 102 have been read by now, so this read takes the count to zero and the
  // unread lines vanish.
  EXPECT_TRUE(rig.say("R 103\r").ends_with(" ---\r\r" + prompt));
  EXPECT_EQ(rig.say("R 12345\r"), "*** Error : Message #12345 does not exist.\r" + prompt);
  const std::string bye = rig.say("B\r");
  EXPECT_EQ(bye.rfind("You have been connected ", 0), 0u) << bye;
  EXPECT_NE(bye.find("s - Computer time :  0s\rBye, and welcome back.\r"), std::string::npos) << bye;
}

// As fbb 7.0.11 pages (measured): 19 lines of a command's answer, then the
// pager text without a line end; the answer's own line end is not echoed.
TEST(FaithfulFbb, PagesAnAnswerAsTheRealOne) {
  const std::string pager = "ENTER = continue, A = Abort, N = Next, C = remove paging -->";
  Library library;
  BbsMessage m;
  m.to = "IW2ABC";
  m.from = "IW2XYZ";
  m.type = "P";
  m.date = "1226/0722";
  m.title = "Messaggio lungo";
  for (int i = 1; i <= 40; ++i) m.body.push_back("Riga " + std::to_string(i));
  library.messages = {m};
  auto rigWith = [&](int pageLines) {
    SimOptions o = quiet();
    o.kind = BbsKind::Fbb;
    o.firstNumber = 101;
    o.pageLines = pageLines;
    // Returned by pointer because a rig must not move; library is taken by reference and outlives
    // the rigs.
    return std::make_unique<SimRig>(o, library);
  };
  auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\r'); };

  auto rig = rigWith(20);
  rig->connectToBbs();
  const std::string first = rig->say("R 101\r");
  EXPECT_TRUE(first.ends_with("\rRiga 9\r" + pager)) << first;  // ten header lines and nine of the text
  // The pager line is one of the 20 and has no CR of its own, so 19 are counted.
  EXPECT_EQ(lines(first), 19);
  const std::string second = rig->say("\r");
  EXPECT_EQ(second.rfind("Riga 10\r", 0), 0u) << second;
  EXPECT_TRUE(second.ends_with("\rRiga 28\r" + pager)) << second;
  const std::string rest = rig->say("C\r");
  EXPECT_EQ(rest.rfind("Riga 29\r", 0), 0u) << rest;
  EXPECT_TRUE(rest.ends_with(rig->prompt())) << rest;
  EXPECT_EQ(rest.find(pager), std::string::npos);
  // "C" holds for the rest of the connection, and a new one pages again.
  EXPECT_EQ(rig->say("R 101\r").find(pager), std::string::npos);
  rig->say("B\r");
  rig->connectToBbs();
  EXPECT_TRUE(rig->say("R 101\r").ends_with(pager));
  // "A" drops the rest of the answer; the prompt comes.
  EXPECT_EQ(rig->say("A\r"), rig->prompt());

  auto unpaged = rigWith(0);
  unpaged->connectToBbs();
  EXPECT_EQ(unpaged->say("R 101\r").find(pager), std::string::npos);
  auto shortPages = rigWith(5);
  shortPages->connectToBbs();
  EXPECT_EQ(lines(shortPages->say("R 101\r")), 4);
}

}  // namespace
}  // namespace tncsim

namespace tncsim {
namespace {

TEST(SimOptionsKind, EachNameGivesItsKindAndTheFiveColumnListIsTheDefault) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    BbsKind kind;
  };
  // A name must match in lower case. A page of one line is refused, as the pager line is counted
  // in the page and would leave no room for text; 0 is accepted and means no paging. The kind in
  // the refused rows is not looked at.
  const Case cases[] = {
      {{}, true, BbsKind::Fbb5},
      {{"--kind", "fbb"}, true, BbsKind::Fbb},
      {{"--kind", "fbb7"}, true, BbsKind::Fbb},
      {{"--kind", "fbb5"}, true, BbsKind::Fbb5},
      {{"--kind", "pbbs"}, true, BbsKind::Pbbs},
      {{"--kind", "FBB"}, false, BbsKind::Fbb5},
      {{"--kind"}, false, BbsKind::Fbb5},
      {{"--kind", "fbb", "--page-lines", "0"}, true, BbsKind::Fbb},
      {{"--kind", "fbb", "--page-lines", "1"}, false, BbsKind::Fbb5},
      {{"--kind", "fbb", "--page-lines", "x"}, false, BbsKind::Fbb5},
  };
  for (const Case& c : cases) {
    // Names the failing case in the report; back() on the empty list would be undefined, hence the
    // test.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    SimOptions o;
    std::string message;
    bool help = false;
    EXPECT_EQ(parseOptions(c.args, o, message, help), c.ok) << message;
    if (c.ok) EXPECT_EQ(o.kind, c.kind);
    else EXPECT_FALSE(message.empty());
  }
}

}  // namespace
}  // namespace tncsim
