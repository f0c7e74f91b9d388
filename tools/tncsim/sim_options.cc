#include "tools/tncsim/sim_options.h"

#include <charconv>
#include <cstdlib>

#include "tools/tncsim/bbs_kinds.h"

namespace tncsim {

namespace {

// Whole-text integer parse with an inclusive range. std::from_chars takes a leading minus but no
// plus sign, no leading blanks and no 0x prefix, and does not depend on the locale. out may
// already hold the parsed number when the range check fails, so callers use it only after true.
bool toInt(const std::string& text, long long lo, long long hi, long long& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, out);
  // ec catches empty text, text that does not start with a number, and a number too big for long
  // long. ptr == end catches a tail: "12x" converts to 12 but ptr stops at the x, so it is
  // refused.
  return ec == std::errc() && ptr == end && out >= lo && out <= hi;
}

// The floating point counterpart of toInt, with the same inclusive range. It goes through strtod,
// which is looser: leading blanks, a plus sign and exponents such as 1e3 are taken, and the
// decimal point follows the C locale. out is written before the checks, so a failed call still
// changes it.
bool toDouble(const std::string& text, double lo, double hi, double& out) {
  // On empty text strtod consumes nothing and leaves end at the start, which is also the end of
  // the text; without this test "" would pass as 0 wherever the range includes 0.
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The range test also drops what strtod accepts as words: "inf" is above hi, and "nan" fails
  // both comparisons.
  return end == text.c_str() + text.size() && out >= lo && out <= hi;
}

}  // namespace

std::string usageText(const std::string& program) {
  return "usage: " + program + " [options]\n"
         "A simulated TNC with a BBS behind it, on a pseudo-terminal or a local TCP port.\n"
         "  --link PATH            keep a symbolic link PATH to the pseudo-terminal's slave\n"
         "  --tcp PORT             listen on 127.0.0.1:PORT instead (0: any free port)\n"
         "  --agw PORT             play direwolf's AGW port on 127.0.0.1:PORT (0: any free port)\n"
         "  --agw-ignore           an AGW port with no client place left: accepts, never answers\n"
         "  --kiss PORT            play a KISS TNC on 127.0.0.1:PORT (0: any free port), as\n"
         "                         direwolf's KISS port; the BBS and the node answer over the\n"
         "                         simulator's own AX.25 2.0 link, other stations' traffic\n"
         "                         comes as frames; the node repeats frames sent via it\n"
         "  --kiss-pty             the same KISS TNC on the pseudo-terminal\n"
         "  --loss P               KISS: lose each frame, each way, with probability P (0-1),\n"
         "                         from --seed                              [0]\n"
         "  --baud N               KISS: frames take their air time at N bit/s, each way\n"
         "                         queued behind the last; 0 = no air time  [0]\n"
         "  --t1 MS                KISS link: acknowledgement timer T1      [3000]\n"
         "  --t2 MS                KISS link: acknowledgement delay T2      [100]\n"
         "  --t3 MS                KISS link: idle poll T3                  [180000]\n"
         "  --n2 N                 KISS link: tries of a SABM, DISC or poll [10]\n"
         "                         (AGW --loss tnc-gone: T3, T1 and N2 of the server's own\n"
         "                         link, which polls the gone BBS and reports RETRYOUT)\n"
         "  --window K             KISS link: I frames outstanding, 1-7     [4]\n"
         "  --paclen N             KISS link: bytes in an I frame, 1-256    [256]\n"
         "  --kind KIND            BBS kind: fbb5, five-column right-aligned numbers and an\n"
         "                         \"@ BBS\" column, prompt \"CALL BBS>\"; fbb, FBB 7.0.11 as\n"
         "                         measured: left-aligned six-column numbers, Ctrl-Z file\n"
         "                         ends, \"*** Error\" refusals, its upload dialogue, its\n"
         "                         pager and OP, prompt \"(1) CALL BBS (H for help) >\"; pbbs,\n"
         "                         \"@\" glued to the addressee, prompt \"de CALL>\"; bpq, BPQ's\n"
         "                         mail server; jnos, JNOS's mailbox          [fbb5]\n"
         "  --first-number N       fbb, bpq, jnos: number of the oldest message\n"
         "                         [fbb 123456, bpq 57, jnos 1]\n"
         "  --page-lines N         page a command's answer at N lines, the pager's own\n"
         "                         included (fbb, jnos, bpq); 0 = none   [fbb, jnos 20; bpq 0]\n"
         "  --user CALL            the station's call, sender of what it sends [IW2ABC]\n"
         "  --bbs CALL             the BBS call sign                       [IW2BSR]\n"
         "  --also-bbs CALL        one more BBS behind the TNC (repeatable), with the\n"
         "                         same files, only --new-per-call messages; what it\n"
         "                         receives goes to RECEIVED/CALL\n"
         "  --same-messages        the --also-bbs BBSs carry the first one's messages too\n"
         "  --node CALL            the node's call sign                    [IR2UFV]\n"
         "  --connect ok|busy|failure|retry|silence   answer to the BBS connect [ok]\n"
         "                         (KISS: ok UA; busy, failure DM; retry, silence none)\n"
         "  --lose-link N          lose the link in the middle of the N-th read\n"
          "  --loss silent|close|tnc-gone|mid-line\n"
          "                         lost link: stop answering, report *** DISCONNECTED, or\n"
          "                         (KISS) the BBS's TNC goes and answers no frame\n"
          "                         (KISS close: the BBS sends DISC); mid-line: reported\n"
          "                         after half a line without its end\n"
         "  --lf                   end every line with CR LF instead of CR\n"
         "  --no-mon-off-answer    never answer \"MON OFF\"\n"
         "  --monitor-off          start with the monitor off\n"
         "  --rate N               monitored frames per minute, 0 = none   [12]\n"
         "  --seed N               seed of the monitored traffic and of --loss P [1]\n"
         "  --list-all             \"L\" lists every message every time (default: new only)\n"
         "  --relist-after-loss    a session lost before its bye lists its messages again next time\n"
         "  --listed-before        every message was listed in an earlier run: \"L\" lists none\n"
         "  --new-per-call N       N new bulletins arrive at the BBS before each connection [0]\n"
         "  --forward off|plain|b1 FBB's forwarding protocol for a partner's SID [off]\n"
         "  --forward-damage N     the N-th message forwarded (from 0) goes with a damaged stream, once\n"
         "  --forward-cut BYTES    hang up after BYTES of a compressed message, once\n"
         "  --serve DIR            serve DIR/messages/*.msg and DIR/files/* (either may be\n"
         "                         missing; default: built-in)\n"
         "  --received DIR         keep received messages and files here [tncsim-received]\n"
         "  --rx-log FILE          append every byte received from the station to FILE\n"
         "  --log FILE             event log\n"
         "  --connect-delay MS     delay of the connect answers            [800]\n"
         "  --upload-gap MS        idle gap that ends an uploaded file     [2000]\n"
         "  --cps N                characters per second sent, 0 = no limit [0]\n"
         "  --max-seconds N        end after N seconds\n"
         "  --keep-serving         keep running when the station closes the link\n"
         "  --print-profile        print the KVT.CNF \"S\" line (and \"P\" line) of this BBS kind and stop\n";
}

// args must not include the program name, since the loop treats element 0 as an option. out is not
// reset: fields without an option keep what the caller put there, and after false it may be partly
// changed. message is written only on failure. A repeated option overwrites its earlier value,
// except --also-bbs, which adds to a list.
bool parseOptions(const std::vector<std::string>& args, SimOptions& out, std::string& message,
                  bool& help) {
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Fetches the argument after the current option. Advancing i, captured by reference, keeps the
    // loop from reading the value as an option in its turn. The value is taken as it stands, even
    // with a leading dash, so "--loss -1" gets as far as the range check and is refused there.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        message = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "--help" || a == "-h") {
      // Parsing goes on after a help request, so a bad argument later in the line still makes the
      // call return false with help already set.
      help = true;
    } else if (a == "--link" || a == "--pty-file") {
      if (!value(out.ptyLink)) return false;
    } else if (a == "--tcp") {
      if (!value(v)) return false;
      // Assignment binds tighter than the comma, so this sets message and then returns false; the
      // branches below use the same form. Port 0 is in range because it asks for any free port.
      if (!toInt(v, 0, 65535, n)) return message = "bad --tcp port: " + v, false;
      out.tcpPort = static_cast<int>(n);
    } else if (a == "--agw") {
      if (!value(v)) return false;
      if (!toInt(v, 0, 65535, n)) return message = "bad --agw port: " + v, false;
      // --tcp, --agw and --kiss share tcpPort, so the last of them given decides the port. The agw
      // and kiss flags tell which protocol is spoken on it, and a later --tcp does not clear them.
      out.tcpPort = static_cast<int>(n);
      out.agw = true;
    } else if (a == "--kiss") {
      if (!value(v)) return false;
      if (!toInt(v, 0, 65535, n)) return message = "bad --kiss port: " + v, false;
      out.tcpPort = static_cast<int>(n);
      out.kiss = true;
    } else if (a == "--kiss-pty") {
      // Sets the protocol flag but leaves tcpPort alone, which is the whole difference from
      // --kiss.
      out.kiss = true;
    } else if (a == "--baud") {
      if (!value(v)) return false;
      if (!toInt(v, 0, 10000000, n)) return message = "bad --baud: " + v, false;
      out.baud = static_cast<int>(n);
    } else if (a == "--t1" || a == "--t2" || a == "--t3") {
      if (!value(v)) return false;
      // T2 may be 0, an acknowledgement without delay. T1 and T3 start at 1: in SimLink::startT3,
      // for example, a zero T3 would be due at the moment it is set. The upper limit is one day in
      // milliseconds and fits an int. The target field is then picked by the option's name.
      if (!toInt(v, a == "--t2" ? 0 : 1, 86400000, n)) return message = "bad " + a + ": " + v, false;
      (a == "--t1" ? out.t1Ms : a == "--t2" ? out.t2Ms : out.t3Ms) = static_cast<int>(n);
    } else if (a == "--n2") {
      if (!value(v)) return false;
      // Counts transmissions including the first, so 1 means a single try and 0 would leave none.
      if (!toInt(v, 1, 255, n)) return message = "bad --n2: " + v, false;
      out.n2 = static_cast<int>(n);
    } else if (a == "--window") {
      if (!value(v)) return false;
      // Sequence numbers run modulo 8. With 8 frames outstanding, an N(R) that acknowledges them
      // all would equal one that acknowledges none, so 7 is the most that stays unambiguous.
      if (!toInt(v, 1, 7, n)) return message = "bad --window: " + v, false;
      out.window = static_cast<int>(n);
    } else if (a == "--paclen") {
      if (!value(v)) return false;
      if (!toInt(v, 1, 256, n)) return message = "bad --paclen: " + v, false;
      out.paclen = static_cast<int>(n);
    } else if (a == "--agw-ignore") {
      out.agwIgnore = true;
    } else if (a == "--same-messages") {
      out.sameMessages = true;
    } else if (a == "--user") {
      if (!value(out.userCall)) return false;
    } else if (a == "--kind") {
      if (!value(v)) return false;
      // fbb7: the faithful kind's earlier name.
      if (!kindByOption(v == "fbb7" ? "fbb" : v, out.kind)) return message = "unknown --kind: " + v, false;
    } else if (a == "--page-lines") {
      if (!value(v)) return false;
      // The page length includes the pager's own line, so a page of 1 would have no room for text;
      // 0 turns paging off and 2 is the shortest page.
      if (!toInt(v, 0, 1000, n) || n == 1) return message = "bad --page-lines: " + v, false;
      out.pageLines = static_cast<int>(n);
    } else if (a == "--first-number") {
      if (!value(v)) return false;
      if (!toInt(v, 1, 999999999, n)) return message = "bad --first-number: " + v, false;
      out.firstNumber = static_cast<int>(n);
    } else if (a == "--bbs") {
      if (!value(out.bbsCall)) return false;
    } else if (a == "--also-bbs") {
      if (!value(v)) return false;
      // Nine characters hold the longest call with its SSID: six, a hyphen and two digits, as in
      // "IW2BSR-15". Only the length is checked here, not the characters.
      if (v.empty() || v.size() > 9) return message = "bad --also-bbs: " + v, false;
      out.moreBbsCalls.push_back(v);
    } else if (a == "--node") {
      if (!value(out.nodeCall)) return false;
    } else if (a == "--connect") {
      if (!value(v)) return false;
      if (v == "ok") out.connect = ConnectOutcome::Connected;
      else if (v == "busy") out.connect = ConnectOutcome::Busy;
      else if (v == "failure") out.connect = ConnectOutcome::Failure;
      else if (v == "retry") out.connect = ConnectOutcome::RetryExceeded;
      else if (v == "silence") out.connect = ConnectOutcome::Silence;
      else return message = "unknown --connect: " + v, false;
    } else if (a == "--lose-link") {
      if (!value(v)) return false;
      if (!toInt(v, 1, 100000, n)) return message = "bad --lose-link: " + v, false;
      out.loseLinkAtRead = static_cast<int>(n);
    } else if (a == "--loss") {
      if (!value(v)) return false;
      // One option fills two fields. The four words choose how a lost link shows itself; other
      // text has to be a probability from 0 to 1 and goes to frameLoss, leaving lossMode as it
      // was. Giving the option twice, as in "--loss close --loss 0.1", therefore sets both.
      if (v == "silent") out.lossMode = LossMode::Silent;
      else if (v == "close") out.lossMode = LossMode::Close;
      else if (v == "tnc-gone") out.lossMode = LossMode::TncGone;
      else if (v == "mid-line") out.lossMode = LossMode::MidLine;
      else if (!toDouble(v, 0, 1, out.frameLoss)) return message = "unknown --loss: " + v, false;
    } else if (a == "--lf") {
      out.lineFeedAfterCr = true;
    } else if (a == "--no-mon-off-answer") {
      out.answerMonOff = false;
    } else if (a == "--monitor-off") {
      out.monitorInitially = false;
    } else if (a == "--rate") {
      if (!value(v)) return false;
      // Fractions are allowed: 0.5 is one frame in two minutes on average. For the upper limit of
      // 6000, MonitorTraffic::nextGapMs works out a mean gap of 10 ms, and for 0 it returns -1.
      if (!toDouble(v, 0, 6000, out.monitorRate)) return message = "bad --rate: " + v, false;
    } else if (a == "--seed") {
      if (!value(v)) return false;
      // The limit is the largest 32-bit unsigned value, so the cast below loses nothing; toInt
      // works in long long partly so that such a value fits.
      if (!toInt(v, 0, 0xffffffffLL, n)) return message = "bad --seed: " + v, false;
      out.seed = static_cast<uint32_t>(n);
    } else if (a == "--list-all") {
      out.listAll = true;
    } else if (a == "--relist-after-loss") {
      out.relistAfterLoss = true;
    } else if (a == "--listed-before") {
      out.listedBefore = true;
    } else if (a == "--new-per-call") {
      if (!value(v)) return false;
      if (!toInt(v, 0, 100, n)) return message = "bad --new-per-call: " + v, false;
      out.newPerCall = static_cast<int>(n);
    } else if (a == "--forward") {
      if (!value(v)) return false;
      if (v == "off") out.forward = SimOptions::Forward::Off;
      else if (v == "plain") out.forward = SimOptions::Forward::Plain;
      else if (v == "b1") out.forward = SimOptions::Forward::B1;
      else return message = "bad --forward: " + v, false;
    } else if (a == "--forward-damage") {
      if (!value(v)) return false;
      // Messages are counted from 0, so 0 picks the first one and does not mean "none".
      if (!toInt(v, 0, 1000, n)) return message = "bad --forward-damage: " + v, false;
      out.forwardDamage = static_cast<int>(n);
    } else if (a == "--forward-cut") {
      if (!value(v)) return false;
      if (!toInt(v, 0, 10000000, n)) return message = "bad --forward-cut: " + v, false;
      out.forwardCutAfter = static_cast<long>(n);
    } else if (a == "--serve") {
      if (!value(out.servedDir)) return false;
    } else if (a == "--received") {
      if (!value(out.receivedDir)) return false;
    } else if (a == "--rx-log") {
      if (!value(out.rxLog)) return false;
    } else if (a == "--log") {
      if (!value(out.eventLog)) return false;
    } else if (a == "--connect-delay") {
      if (!value(v)) return false;
      if (!toInt(v, 0, 600000, n)) return message = "bad --connect-delay: " + v, false;
      out.connectDelayMs = static_cast<int>(n);
    } else if (a == "--upload-gap") {
      if (!value(v)) return false;
      if (!toInt(v, 50, 600000, n)) return message = "bad --upload-gap: " + v, false;
      out.uploadGapMs = static_cast<int>(n);
    } else if (a == "--cps") {
      if (!value(v)) return false;
      if (!toInt(v, 0, 1000000, n)) return message = "bad --cps: " + v, false;
      out.charsPerSecond = static_cast<int>(n);
    } else if (a == "--max-seconds") {
      if (!value(v)) return false;
      if (!toDouble(v, 0, 1e7, out.maxSeconds)) return message = "bad --max-seconds: " + v, false;
    } else if (a == "--keep-serving") {
      out.keepServing = true;
    } else if (a == "--print-profile") {
      out.printProfile = true;
    } else {
      message = "unknown option: " + a;
      return false;
    }
  }
  // Also reached with no arguments at all and after a help request, so the caller has to look at
  // help as well as at the result.
  return true;
}

}  // namespace tncsim
