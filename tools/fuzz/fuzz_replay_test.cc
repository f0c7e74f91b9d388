// Every fuzz target over a fixed corpus: its hand-written seeds, then
// mutations of them drawn from a seeded generator, so each run (gcc builds
// included) feeds exactly the same inputs. A target stops the process on a
// broken invariant; the sanitizer build also stops on a memory fault.
//
//   fuzz_replay_tests --write-corpus DIR   writes every input to DIR/<target>/
//                                          (seeds for libFuzzer, or a replay
//                                          of one input by hand) and exits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ax25/frame.h"
#include "ax25/kiss.h"
#include "fbb/block_frame.h"
#include "fbb/compressed_stream.h"
#include "fbb/proposal.h"
#include "store/message_index.h"
#include "tools/fuzz/fuzz_target.h"

KVT_FUZZ_TARGET(line_dispatch);
KVT_FUZZ_TARGET(traffic_monitor);
KVT_FUZZ_TARGET(port_address);
KVT_FUZZ_TARGET(config);
KVT_FUZZ_TARGET(tone);
KVT_FUZZ_TARGET(message_index);
KVT_FUZZ_TARGET(list_registration);
KVT_FUZZ_TARGET(agw_decoder);
KVT_FUZZ_TARGET(agw_tnc);
KVT_FUZZ_TARGET(kiss_tnc);
KVT_FUZZ_TARGET(housekeeping);
KVT_FUZZ_TARGET(help_viewer);
KVT_FUZZ_TARGET(kiss);
KVT_FUZZ_TARGET(frame);
KVT_FUZZ_TARGET(data_link);
KVT_FUZZ_TARGET(queue_files);
KVT_FUZZ_TARGET(read_queue);
KVT_FUZZ_TARGET(lzhuf);
KVT_FUZZ_TARGET(block_frame);
KVT_FUZZ_TARGET(proposal);
KVT_FUZZ_TARGET(transparent_session);
KVT_FUZZ_TARGET(request_target);
KVT_FUZZ_TARGET(status_site);
KVT_FUZZ_TARGET(http_server);
KVT_FUZZ_TARGET(read_messages);
KVT_FUZZ_TARGET(own_bids);
KVT_FUZZ_TARGET(sector_guard);

namespace kvt {
namespace {

using Entry = int (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  Entry entry;
  std::vector<std::string> seeds;
  int mutations;
};

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The first byte of a receive handler input: the step (0-8) and, times 9,
// the phases already done (1 messages, 2 uploads, 4 downloads).
std::string stepByte(int step, int done) { return std::string(1, static_cast<char>(step + 9 * done)); }

const char* const kPrompt = "IW2BSR BBS>\r";
const std::string kList =
    "Msg#  TS  Size To      @ BBS  From    Title\r"
    "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione\r"
    "  123 P    210 I1ABC   @IK2XY IW2BSR  Saluti\r"
    "A 456 B  56789 TUTTI   @EU    IK2XYZ  Contest di marzo\r";

std::vector<std::string> lineDispatchSeeds() {
  const std::string healthy(1, '\0');
  const std::string smallDisk(1, '\xC4');  // room for 256 bytes
  return {
      // A whole call: message out, file out, files in, list, reads, bye.
      stepByte(1, 0) + healthy + "*** CONNECTED to IW2BSR\r" + kPrompt + "Enter title of message:\r" +
          "Enter text of message, end with /EX:\rMessage stored.\r" + kPrompt + "Send REPORT.TXT now:\r" +
          "File REPORT.TXT stored.\r" + kPrompt + "contenuto di F1\rseconda riga\r" + kPrompt + "File not found.\r" +
          kPrompt + kList + kPrompt + "Sabato alle 21.\r73 de IW2BSR\r" + kPrompt + "Ciao!\r" + kPrompt +
          "Regolamento:\r\rfine\r" + kPrompt + "73 de IW2BSR\r*** DISCONNECTED\rIW0ABC>IK0XY: <RR1>\r",
      // The list and reading alone, lines ended CR LF.
      stepByte(1, 7) + healthy + "IW2BSR BBS>\r\n" + "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione\r\n" +
          "IW2BSR BBS>\r\nSabato\r\nIW2BSR BBS>\r\n*** DISCONNECTED\r\n",
      // Through the node; then the link is lost.
      stepByte(4, 7) + healthy + "*** CONNECTED to IR2UFV\r*** CONNECTED to IW2BSR\r" + kPrompt +
          "*** retry count exceeded\r",
      stepByte(4, 7) + healthy + "MONITOR was ON\rIW2BSR Busy\rIW0ABC>BEACON: <UI>:\rdopo la chiamata\r",
      stepByte(1, 0) + healthy + "Link Failure with IW2BSR\r" + kPrompt,
      // Reading onto a disk that fills up.
      stepByte(1, 7) + smallDisk + kPrompt + kList + kPrompt + repeat("una riga di testo lunga\r", 20) + kPrompt +
          "Ciao!\r" + kPrompt,
      // Steps entered mid-way.
      stepByte(5, 0) + healthy + "Subject:\r" + "Enter text\r" + kPrompt,
      stepByte(6, 3) + healthy + "riga\r\n\x1b[2J\x07\r" + kPrompt + "File not found.\r" + kPrompt,
      stepByte(7, 1) + healthy + "Send now:\r" + kPrompt,
      stepByte(3, 7) + healthy + "testo\r" + kPrompt,
      stepByte(0, 7) + healthy + "*** DISCONNECTED\rIW0ABC>IK0XY: <I R3 S5>\rinformazioni\r",
      // A line past the limit, and one that never ends.
      stepByte(1, 0) + healthy + repeat("X", 300) + "BBS>\r" + repeat("Y", 400),
      stepByte(1, 0) + std::string(1, '\xC0') + kPrompt + kList + kPrompt,
      // The prompt that ends the upload begins as a TNC's report: held
      // until the next line, whose handling then follows the "D" it sends
      // (the download's model must count that line as the file's).
      stepByte(1, 0) + healthy + kPrompt + "Enter title of message:\r" + "Message stored.\r" + kPrompt +
          "Send REPORT.TXT now:\r" + "File REPORT.TXT stored.\r" + "*** retry count exceeded " + kPrompt +
          "riga che scioglie\r" + "contenuto di F1\r" + kPrompt + kPrompt,
      // The same with the report glued after other text, as a plain TNC
      // glues it to a line the loss cut: held as well.
      stepByte(1, 0) + healthy + kPrompt + "Enter title of message:\r" + "Message stored.\r" + kPrompt +
          "Send REPORT.TXT now:\r" + "File REPORT.TXT stored.\r" + "\x01\xe0*** retry count exceeded " + kPrompt +
          "riga che scioglie\r" + "contenuto di F1\r" + kPrompt + kPrompt,
  };
}

std::vector<std::string> trafficMonitorSeeds() {
  std::string sixteen;
  for (int i = 0; i < 17; ++i) sixteen += "IW" + std::to_string(i) + "ABC>IK0XY: <RR" + std::to_string(i % 8) + ">\r";
  return {
      std::string("\x21") + "IW0ABC>IK0XY: <RR1>\rIW0ABC>BEACON,IR0DIG*: <UI>:\rCiao a tutti\r" +
          "IW0ABC>IK0XY: <I R3 S5>\rtesto del pacchetto\rIK0XY>IW0ABC: <RR4>\r",
      "\x40" + sixteen + sixteen,
      "\xFF" + sixteen,  // just before midnight: the ages wrap
      std::string("\x10") + "iw0abc>ik0xy: <ui>\rinfo\r" + "IW0ABC>IK0XY: <C> <UA>\r" + "IW0ABC>: <RNR12345>\r" +
          "IW0ABC>VERYLONGDESTINATION,DIGI1,DIGI2: <UI>:\r" + repeat("Z", 260) + "\r" + "cmd:\r",
      std::string("\x03") + ">X: <UI>\r" + ": <UI\r" + "A>B: <I\r" + "A>B:<UI>\r" + "A>B: <D>\rA>B: <DM>\r" +
          "\x1b[31mA\x1b>B\xff: <FRMR>\x1b[0m\r\n" + "A>B: <REJ7>\r" + std::string(40, '\x1b') + "\r",
  };
}

std::vector<std::string> portAddressSeeds() {
  return {"COM1:9600,N,8,1",
          "COM2:300,E,7,1,RS,CS,OP100,LF",
          "/dev/ttyUSB0:1200,n,8,2,tb64",
          "TCP:localhost:8001",
          "TCP:[::1]:8001,LF",
          "COM1:110,,5,",
          " com1 : 9600 , n , 8 , 1.5 ",
          "COM3:9600",
          "TCP:host:0",
          "AGW:localhost:8000",
          "AGW:[::1]:8000:2",
          "AGW:1][8101]:8",
          "AGW:host:8000:0",
          "",
          ":",
          "/dev/pts/3:",
          "COM1:9600,N,8,1,XX",
          "COM0001:19200,O,6,1,RB,DS5,CD,ASC,BIN,PE\r\n"};
}

std::vector<std::string> toneSeeds() {
  return {"MSN64L50",
          "MSN64L50AFA",
          "T255L64O6CDEFGAB>C>>>",
          "T32L1O0C-.....D",
          "N0N84N85P1P64P0P",
          "MLC#D+E-F#G+A-B MN c d e",
          "MFMB<<<<<<<>>>>>>>",
          "L4C8.D16..E32...",
          "O9N99999999999T0L0T99999L99",
          "t120 o4 l8 cdefg p4 a2."};
}

std::string cnf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::vector<std::string> configSeeds() {
  const std::string fbb = "SFBB     07101631243949IW2BSR BBS>11";
  const std::string pbbs = "SPBBS    07101633004147de IW2BSR>10";
  const std::string good = cnf({"CCOM1:9600,N,8,1", "HTNC=K BEEP=S MYCALL=IW2DEM", fbb, pbbs, "* fine"});
  const std::string schedule = cnf({"IW2BSR  IR2UFV  5959FBB     0023", "I1ABC           1500PBBS    2302", "* fine"});
  std::string many = "C/dev/ttyS0:9600\r\nHTNC=K BEEP=N MYCALL=IK2ABC\r\n";
  std::string manyEntries;
  for (int i = 0; i < 12; ++i) {
    many += "SSW" + std::to_string(i) + std::string(i < 10 ? 4 : 3, ' ') + "0710163124394>01\r\n";
    manyEntries += "I" + std::to_string(i) + "ABC          0" + std::to_string(i % 10) + "00SW" + std::to_string(i) +
                   std::string(i < 10 ? 5 : 4, ' ') + "0023\r\n";
  }
  return {
      good + '\0' + schedule,
      good,  // no KVT.DAT
      cnf({"HTNC=K", fbb, "fine"}) + '\0' + schedule,
      good + '\0' + cnf({"IW2BSR          1500XYZ     0023", "fine"}),
      cnf({"CTCP:localhost:8001,LF", "HTNC=X BEEP=S", "SFBB     0710163124394>99", "fine"}) + '\0' +
          cnf({"IW2BSR          1500FBB", "fine"}),
      many + "fine\r\n" + '\0' + manyEntries + "fine\r\n",
      "CCOM1:9600\nHTNC=K\nSFBB     07101631243949IW2BSR BBS>11\nfine\n" + std::string(1, '\0') +
          "IW2BSR          0000FBB     0000\nfine\n",
      std::string(1, '\0'),
      "CCOM9:9600\r\n" + std::string(1, '\0') + schedule,
  };
}

// A message index record by record, as the station writes one.
std::string indexRecord(const IndexRecord& r) {
  const RecordFile::Record bytes = encodeRecord(r);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

IndexRecord controlRecord(float lastNumber, const char* dirty) {
  IndexRecord c;
  blankTextFields(c);
  c.number = lastNumber;
  c.dirtyFlag = dirty;
  return c;
}

IndexRecord headerRecord(int n, const char* status, const char* date) {
  IndexRecord h;
  h.status = status;
  h.type = "B";
  h.from = "IW2BSR";
  h.to = "TUTTI";
  h.atBbs = "@ITA";
  h.date = date;
  h.time = "10:0" + std::to_string(n % 10);
  h.title = "Titolo " + std::to_string(n);
  h.number = static_cast<float>(n);
  h.size = std::to_string(100 * n);
  return h;
}

std::string index(float lastNumber, int headers, const char* dirty = "1") {
  std::string out = indexRecord(controlRecord(lastNumber, dirty));
  for (int n = 2; n <= headers + 1; ++n)
    out += indexRecord(headerRecord(n, n % 5 == 0 ? "D" : " ", n % 3 == 0 ? "04/03/26" : "05/03/26"));
  return out;
}

// An index of live headers only, numbered 2 to headers + 1.
std::string liveIndex(int headers) {
  std::string out = indexRecord(controlRecord(static_cast<float>(headers + 1), "1"));
  for (int n = 2; n <= headers + 1; ++n) out += indexRecord(headerRecord(n, " ", "05/03/26"));
  return out;
}

// The first byte of a message index input: the day-list filter (0 "99",
// 1 today, 2 "05", 3 "31"), times 4 which texts exist (0 none, 1 all,
// 2 even, 3 odd), 16 for a batch marked closed (no check before the list);
// then the keys, counted.
std::string indexOptions(int filter, int texts, const std::string& keys, bool closed = false) {
  return std::string(1, static_cast<char>(filter + 4 * texts + (closed ? 16 : 0))) + static_cast<char>(keys.size()) + keys;
}

std::vector<std::string> messageIndexSeeds() {
  // Key bytes: 0 Enter, 1 Delete, 2 Insert, 3 Up, 4 Down, 5 PgDn, 6 PgUp,
  // 7 End, 8 Home, 9 Escape, 10 another key.
  const std::string browse("\x04\x00\x0a\x01\x05\x06\x07\x08\x02\x09", 10);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::string shortLast = index(4, 3);
  shortLast.resize(shortLast.size() - 50);
  std::string garbage = index(6, 5);
  for (size_t i = 128; i < garbage.size(); i += 7) garbage[i] = '\xff';
  return {
      indexOptions(0, 1, browse) + index(4, 3),
      indexOptions(0, 2, browse) + index(6, 5),   // the odd texts are missing
      indexOptions(1, 1, browse) + index(31, 30),  // today's only, several pages
      indexOptions(2, 3, std::string("\x05\x05\x06\x07\x08\x01\x00", 7)) + index(31, 30),
      indexOptions(0, 1, "") + index(nan, 3),
      indexOptions(0, 0, "") + index(50, 3),        // lastNumber past the end
      indexOptions(0, 1, "") + index(-7, 3),
      indexOptions(3, 1, browse) + index(1e30f, 3, "0"),
      indexOptions(0, 1, browse) + shortLast,
      indexOptions(0, 2, browse) + garbage,
      // A closed batch over a damaged lastNumber: the list alone reads it.
      indexOptions(0, 1, browse, true) + index(nan, 6, "0"),
      indexOptions(1, 1, browse, true) + index(200, 30, "0"),
      indexOptions(0, 1, browse, true) + index(2, 8, "0"),  // behind the file
      indexOptions(0, 0, "") + "\r\n",
      indexOptions(0, 0, std::string(1, '\x00')),
      // Pages of live headers: Page Down then Page Up from the first page
      // and from the second (the page keys take each byte modulo 4: 0 is
      // Page Down).
      indexOptions(0, 1, "") + liveIndex(45),
      indexOptions(0, 1, std::string("\x04", 1)) + liveIndex(46),
  };
}

// The first eight bytes of a list input: the profile's columns (type, size,
// to, from, @bbs, title), the index (below 0x40 that many modulo 8 messages
// already stored; up to 0xFB the same with a damaged lastNumber, its kind
// bits 3-5; from 0xFC a file of nearly 9999 records), then the NUM= width
// (low four bits) and, 0x80-0xBF, one failed write in the text of one of the
// first new messages, from 0xC0 a disk that fills.
std::string columns(int type, int size, int to, int from, int atBbs, int title, int kind, int options = 0) {
  return {static_cast<char>(type), static_cast<char>(size), static_cast<char>(to), static_cast<char>(from),
          static_cast<char>(atBbs), static_cast<char>(title), static_cast<char>(kind), static_cast<char>(options)};
}

std::vector<std::string> listRegistrationSeeds() {
  const std::string fbb = columns(7, 10, 16, 31, 24, 39, 0);
  const std::string reads = std::string(kPrompt) + "Sabato alle 21.\r73\r" + kPrompt + "Ciao!\r" + kPrompt +
                            "Regolamento\r" + kPrompt;
  // FBB 7 lists six-column left-aligned numbers.
  const std::string wide = "101234 B   1234 TUTTI  @ITA   IW2BSR  Riunione\r" + std::string("7      P    210 I1ABC  @IK2XY IW2BSR  Saluti\r") +
                           "1234567 B 99 TUTTI @EU IK2XYZ Troppo lungo\r";
  return {
      fbb + kList + reads,
      columns(7, 10, 16, 31, 0, 39, 3) + kList + reads,  // @bbs found by its "@"
      columns(0, 99, 1, 45, 70, 80, 2) + kList + kPrompt,
      columns(7, 10, 16, 31, 24, 39, 0xFF) + kList + kList + kPrompt,  // numbers run out
      fbb + " 1234 P   99999 I1ABC  @I     IK2XYZ  Titolo molto lungo che non entra\r" + "12 34\r" +
          std::string("\x03" "1234\r") + repeat("7", 200) + "\r" + kPrompt + repeat("testo ", 50) + "\r" + kPrompt,
      // Damaged lastNumbers over stored messages: NaN, past the end, behind.
      columns(7, 10, 16, 31, 24, 39, 0x45) + kList + reads,
      columns(7, 10, 16, 31, 24, 39, 0x5D) + kList + reads,
      columns(7, 10, 16, 31, 24, 39, 0x67) + kList + reads,
      // NUM=6 and NUM=9.
      columns(8, 11, 17, 32, 25, 40, 2, 6) + wide + reads,
      columns(8, 11, 17, 32, 25, 40, 0x4B, 9) + "  123456789 B 1 TUTTI @I IW2BSR T\r" + wide + reads,
      // A disk that fills during the reads, and one full from the list on.
      columns(7, 10, 16, 31, 24, 39, 1, 0xD0) + kList + reads,
      columns(7, 10, 16, 31, 24, 39, 1, 0xC0) + kList + kList + reads,
      columns(7, 10, 16, 31, 24, 39, 1, 0x90) + kList + reads,  // one line of the second text lost
      fbb + kList + kList + "  123 P    210 I1ABC   @IK2XY IW2BSR  Di nuovo\r" + reads,  // each listed once
  };
}

// Bytes that parsers treat specially, and texts they look for.
constexpr uint8_t kSpecialBytes[] = {0x1b, '\r', '\n', 0xff, 0x00, ':', '<', '>', '*', ',', '"', ' ', '.', '#', 0x03};
const char* const kTokens[] = {"*** CONNECTED to ", "*** DISCONNECTED", "MONITOR was ON", "Busy", "Failure",
                               "retry count exceeded", "BBS>", "IW2BSR BBS>\r", ": <", "<UI>", "<I R3 S5>", "<RR1>",
                               "<DM>", "<C>", "<D>", "cmd:", "\r\n", "COM1:", "TCP:", "AGW:", ",LF", "/dev/tty", "MSN64L50",
                               "O6>>>", "T255", "L64", "N85", "...", "HTNC=K BEEP=S MYCALL=", "fine\r\n", "SFBB     ",
                               "12345 B   1234 TUTTI   @ITA   IW2BSR  Titolo\r"};
constexpr size_t kMaxInput = 8192;

// A mutation of one seed: one to four edits of the kinds a fuzzer makes.
std::string mutate(std::mt19937& rng, const std::vector<std::string>& seeds) {
  std::string s = seeds[rng() % seeds.size()];
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 9) {
      case 0:  // flip a bit
        if (!s.empty()) s[at % s.size()] = static_cast<char>(static_cast<unsigned>(s[at % s.size()]) ^ (1u << (rng() % 8)));
        break;
      case 1:  // any byte
        s.insert(at, 1, static_cast<char>(rng() % 256));
        break;
      case 2:  // a special byte
        s.insert(at, 1, static_cast<char>(kSpecialBytes[rng() % std::size(kSpecialBytes)]));
        break;
      case 3:  // cut a piece out
        if (!s.empty()) s.erase(at % s.size(), 1 + rng() % 32);
        break;
      case 4:  // truncate
        s.resize(at);
        break;
      case 5: {  // a long run of escapes, line ends, 0xFF or ":<"
        const char* const runs[] = {"\x1b", "\r", "\xff", ":<", "<", ">"};
        s.insert(at, repeat(runs[rng() % std::size(runs)], 50 + static_cast<int>(rng() % 550)));
        break;
      }
      case 6:  // a token
        s.insert(at, kTokens[rng() % std::size(kTokens)]);
        break;
      case 7: {  // splice in a piece of another seed
        const std::string& other = seeds[rng() % seeds.size()];
        if (!other.empty()) {
          const size_t from = rng() % other.size();
          s.insert(at, other.substr(from, 1 + rng() % 200));
        }
        break;
      }
      default:  // repeat a piece
        if (!s.empty()) {
          const size_t from = rng() % s.size();
          s.insert(at, s.substr(from, 1 + rng() % 64));
        }
        break;
    }
    if (s.size() > kMaxInput) s.resize(kMaxInput);
  }
  return s;
}

std::string agwBytes(char kind, std::string_view from, std::string_view data, uint8_t port = 0) {
  std::string out(1, static_cast<char>(port));
  out.append(3, '\0');
  out.push_back(kind);
  out.append(3, '\0');
  for (std::string_view call : {from, std::string_view("IW2ABC")}) {
    out.append(call);
    out.append(10 - call.size(), '\0');
  }
  for (uint32_t v : {static_cast<uint32_t>(data.size()), 0u})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  out.append(data);
  return out;
}

std::vector<std::string> agwDecoderSeeds() {
  const std::string connected = agwBytes('C', "IW2BBS", std::string("*** CONNECTED With Station IW2BBS\r\0", 35));
  const std::string monitor =
      agwBytes('U', "IW2GHI", std::string(" 1:Fm IW2GHI To APRS <UI pid=F0 Len=4 PF=0 >[19:11:02]\rTest\r\0", 59));
  return {
      std::string(1, '\x07') + agwBytes('X', "IW2ABC", "\x01") + connected + agwBytes('D', "IW2BBS", "IW2BBS BBS>\r"),
      std::string(1, '\x00') + monitor + agwBytes('Y', "IW2BBS", std::string(4, '\0')) + agwBytes('R', "", std::string(8, '\0')),
      std::string(1, '\x23') + connected.substr(0, 20),
      // No letter for a kind; a length over the limit.
      std::string(1, '\x01') + agwBytes('1', "IW2BBS", "x"),
      std::string(1, '\x02') + std::string(28, '\0') + std::string("\xff\xff\xff\x00", 4) + std::string(4, '\0'),
  };
}

// Records of the AGW TNC target: 0 station bytes, 1 a server frame, 2 time.
std::vector<std::string> agwTncSeeds() {
  auto station = [](std::string_view s) { return std::string(1, '\0') + static_cast<char>(s.size()) + std::string(s); };
  auto server = [](char kind, uint8_t call, std::string_view data) {
    return std::string(1, '\x01') + kind + static_cast<char>(call) + static_cast<char>(64 + data.size()) + std::string(data);
  };
  auto canned = [](char kind, uint8_t text) { return std::string(1, '\x01') + kind + '\0' + static_cast<char>(text); };
  auto time = [](uint8_t tenths) { return std::string(1, '\x02') + static_cast<char>(tenths); };
  std::string upload;
  for (int i = 0; i < 12; ++i) upload += station("riga " + std::to_string(i) + " del file da mandare\r");
  return {
      station("MON OFF\r") + station("C IW2BBS\r") + canned('C', 0) + station("L\r") +
          server('D', 0, "IW2BBS BBS>\r") + upload + time(5) + server('Y', 0, std::string("\x02\0\0\0", 4)) + time(6) +
          server('Y', 0, std::string(4, '\0')) + station("\x03\rD\r") + canned('d', 2),
      station("C IW2XYZ\r") + canned('d', 1) + station("C IW2XYZ\r") + canned('d', 2) + canned('U', 3),
      station("c iw2bbs via ir2ufv,wide1-1\r") + canned('C', 0) + station(std::string(250, 'x')) + station("\r") +
          canned('d', 2) + station("MON\r"),
  };
}

// Records of the KISS TNC target: 0 station bytes, 1 bytes from the TNC,
// 2 a frame to the station (control byte and the rest), 3 time.
std::vector<std::string> kissTncSeeds() {
  auto rec = [](uint8_t tag, std::string_view s) { return std::string(1, static_cast<char>(tag)) + static_cast<char>(s.size()) + std::string(s); };
  const std::string ua = rec(2, "\x73\x00");        // UA, F
  const std::string dm = rec(2, "\x1f\x00");        // DM, F
  const std::string rr1 = rec(2, "\x21\x00");       // RR N(R)=1
  const std::string i0 = rec(2, "\x00\xf0" "IW2BBS BBS>\r");
  const std::string disc = rec(2, "\x53\x00");
  std::string upload;
  for (int i = 0; i < 8; ++i) upload += rec(0, "riga " + std::to_string(i) + " del file da mandare\r");
  return {
      ua + rec(0, "L\r") + i0 + rr1 + upload + rec(3, std::string(40, 't')) + rec(3, std::string(40, 't')) + disc,
      dm + rec(0, "C IW2BBS\r") + rec(3, std::string(200, 't')) + rec(3, std::string(200, 't')),
      rec(1, std::string("\xc0\x10\xdb\xdc\xdb\xdd\xdb\x41\xc0\xc0\x11\x1e\xc0", 13)) + ua + rec(2, "\x87\x00") +
          rec(2, "\xe9\x00") + rec(2, "\x09\x00") + rec(2, "\x97\x00" "abc"),
  };
}

// The first bytes of a housekeeping input: KEEP (0: 1 day, 1: 2, 2: 30,
// 3: off) plus 4 when every record has its text, then the lengths of the
// plan and of the queue text.
std::string housekeepingInput(int keep, bool allTexts, const std::string& plan, const std::string& queue,
                              const std::string& base) {
  std::string out(1, static_cast<char>(keep + (allTexts ? 4 : 0)));
  for (size_t n : {plan.size(), queue.size()}) {
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
  }
  return out + plan + queue + base;
}

std::vector<std::string> housekeepingSeeds() {
  std::string behind = index(2, 6, "0");  // lastNumber behind the records
  std::string farPast = indexRecord(controlRecord(1e7f, "0")).substr(0, 69);
  std::string queued = " 4 \r\n 6 \r\n\r\n 99999 \r\n";
  const std::string textLeavingATextlessNumber = indexRecord(controlRecord(4, "0")) +
                                                 indexRecord(headerRecord(2, "D", "05/03/26")) +
                                                 indexRecord(headerRecord(3, " ", "05/03/26")) +
                                                 indexRecord(headerRecord(4, " ", "05/03/26"));
  return {
      housekeepingInput(0, true, "", queued, index(12, 11, "0")),
      housekeepingInput(0, false, "", queued, index(12, 11, "1")),
      housekeepingInput(1, true, "", " 7 \r\n", index(30, 29, "0")),
      housekeepingInput(0, true, "", queued, behind),
      housekeepingInput(0, true, "", "", farPast),
      housekeepingInput(3, true, "", queued, index(12, 11, "0")),
      // Plans left by a pack cut short: sound, half done, damaged.
      housekeepingInput(0, true, "KVTPACK 2 4\r\nM 5 3\r\nM 6 4\r\nQ MFIK2XYZ\r\nEND\r\n", queued, index(6, 5, "0")),
      housekeepingInput(0, true, "KVTPACK 1 3\r\nM 4 3\r\nEND\r\nFASE2\r\n", queued, index(6, 5, "0")),
      housekeepingInput(0, true, "KVTPACK 1 3\r\nM 4 3\r\n", queued, index(6, 5, "0")),
      housekeepingInput(0, true, "KVTPACK -1 99999999999\r\nM 99999999999 3\r\nM -4 0\r\nEND\r\n", queued,
                        index(6, 5, "0")),
      // Deleted, live with its text, live without: the textless header's
      // new number is the one the live text leaves.
      housekeepingInput(2, false, "", " 3 \r\n", textLeavingATextlessNumber),
      // A queue whose last line was torn: it names nothing.
      housekeepingInput(1, true, "", " 4 \r\n 7IW2", index(12, 11, "0")),
  };
}

// A help input: the keys (0 Enter, 1 Escape, 2 Backspace, 3 Up, 4 Down,
// 5 PgUp, 6 PgDn, 7 Home, 8 End, 9 Ins, 10 Del, others themselves), then
// KVT.HLP.
std::string helpInput(const std::string& keys, const std::string& help) {
  return std::string(1, static_cast<char>(keys.size())) + keys + help;
}

std::vector<std::string> helpSeeds() {
  const std::string help = cnf({" Brief help, first line", "LThe day list", "IRequests", " Brief help, second line",
                                "+One minute later", "-One minute earlier", "L" + std::string(79, 'x') + "CUT", "F", "E"});
  const char enter = 0, escape = 1, backspace = 2;
  return {
      helpInput({'L', enter, 'I', enter, '+', enter, '-', enter, 'F', enter, 'E', enter}, help),
      helpInput(std::string{enter, enter, 'M', enter, escape} + " a, b" + enter + "\"x, y\"" + enter, help),
      helpInput(std::string{'L', enter, escape} + "abc" + backspace + backspace + "d" + enter, help),
      helpInput({enter}, std::string(3000, 'L') + "\r\n"),
      helpInput("", ""),
      helpInput({'L', enter}, "L\x1b[2J\x07" + std::string(1, '\0') + "\xff\r\nE\r\n"),
  };
}

// AX.25 frames for the KISS, frame and link seeds.
Ax25Frame ax25(FrameKind kind, bool command, bool pf, uint8_t ns, uint8_t nr, std::string info = {},
               const std::vector<const char*>& digis = {}) {
  Ax25Frame f;
  parseAddress("IW2ABC", f.dest);
  parseAddress("IW2BBS", f.src);
  for (const char* d : digis) {
    Ax25Address a;
    parseAddress(d, a);
    a.bit7 = true;
    f.digis.push_back(a);
  }
  f.kind = kind;
  f.command = command;
  f.pf = pf;
  f.ns = ns;
  f.nr = nr;
  f.info = std::move(info);
  return f;
}

std::vector<std::string> frameSeeds() {
  return {
      encodeFrame(ax25(FrameKind::I, true, false, 2, 5, "Buongiorno\r")),
      encodeFrame(ax25(FrameKind::I, true, true, 7, 0, std::string("\xC0\xDB\0", 3), {"IR2UFV", "WIDE2-2"})),
      encodeFrame(ax25(FrameKind::RR, false, true, 0, 3)),
      encodeFrame(ax25(FrameKind::REJ, false, false, 0, 6, {}, {"A", "B", "C", "D", "E", "F", "G", "H"})),
      encodeFrame(ax25(FrameKind::SABM, true, true, 0, 0)),
      encodeFrame(ax25(FrameKind::UI, true, false, 0, 0, "=4527.50N/00911.20E#", {"WIDE1-1"})),
      encodeFrame(ax25(FrameKind::FRMR, false, false, 0, 0, std::string("\x11\x40\x01", 3))),
      encodeFrame(ax25(FrameKind::Unknown, true, false, 0, 0, "zz")),
  };
}

std::vector<std::string> kissSeeds() {
  std::string all;
  for (const std::string& f : frameSeeds()) all += kissEncode(0, kKissData, f);
  return {
      std::string(1, '\x05') + all,
      std::string(1, '\x00') + kissEncode(1, kKissData, "port one") + kissEncode(0, kKissTxDelay, "\x1e") +
          kissEncode(0, kKissReturn, ""),
      std::string(1, '\x02') + std::string("noise\xC0\xC0\x00" "AB\xDB" "x\xDB\xDC\xDB\xDD\xC0\xC0", 18),
      std::string(1, '\x3F') + "\xC0" + std::string(1, '\0') + repeat("long", 600) + "\xC0\xC0" + std::string(1, '\0') +
          "ok\xC0",
  };
}

// The link's little program (ax25/data_link_fuzz.cc): parameters, then
// opcodes 0 connect (10-19 and up: via a digipeater), 1 disconnect, 2 send, 3 busy, 4 time, 5 next deadline,
// 6/7 a frame of the peer (kind byte, N(S) | N(R) << 3), 8 another station's
// frame, 9 raw frame bytes.
std::string op(std::initializer_list<int> bytes) {
  std::string s;
  for (const int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::vector<std::string> dataLinkSeeds() {
  const std::string params = op({3, 31, 3, 0, 60});
  const std::string ua = op({6, 0x49, 0});          // UA F
  const std::string send = op({2, 40}) + repeat("x", 40);
  const std::string rr1 = op({6, 0x01, 1 << 3});    // RR response N(R)=1
  const std::string rr7 = op({6, 0x01, 7 << 3});    // RR response N(R)=7: outside the window
  const std::string iFrame = op({6, 0x10, 1 << 3, 5}) + "hello";  // I N(S)=0 N(R)=1
  const std::string rawDisc = op({9}) + [] {
    const std::string f = encodeFrame(ax25(FrameKind::DISC, true, true, 0, 0));
    return std::string(1, static_cast<char>(f.size())) + f;
  }();
  return {
      params + op({0}) + ua + send + rr1 + iFrame + op({5, 5}) + op({1}) + op({6, 0x48, 0}),
      params + op({0}) + op({5, 5, 5, 5, 5}),                      // unanswered: retry count exceeded
      params + op({0}) + op({6, 0x48, 0}),                         // DM: busy
      params + op({0}) + ua + send + op({5, 5, 5}) + rr7,          // timer recovery, then an N(R) error
      params + op({20}) + ua + op({3}) + iFrame + op({3}) + send + op({6, 0x03, 0}) + op({4, 200}),
      params + op({0}) + ua + op({6, 0x10, 1, 1}) + "b" + op({6, 0x10, 2, 1}) + "c" + iFrame + op({4, 60, 5}),
      params + op({0}) + ua + send + op({6, 0x02, 0}) + op({5}) + op({6, 0x41, 0}) + rawDisc,
      params + op({8, 0x55, 0, 8, 0x50, 0}) + op({0}) + ua + op({6, 0x55, 0}) + op({6, 0x5A, 0}),
  };
}

// Queue files: the disk byte, then the MF, DF and UF contents split at NULs.
std::vector<std::string> queueFilesSeeds() {
  const std::string nul(1, '\0');
  return {
      std::string(1, '\0') + " 2 \r\n 3 \r\n" + nul + "F1.TXT\r\n/dir/file2.txt LOCAL2.TXT\r\n" + nul + "REPORT.TXT\r\n",
      std::string(1, '\0') + " 4 \r\n 2 \r\n 9 \r\n 2 \r\n" + nul + nul + "REPORT.TXT LONTANO.TXT\r\nMANCA.TXT\r\n",
      // Damaged: stray text, a number past the index, no line ends, a NUL-less tail.
      std::string(1, '\0') + "abc\r\n-3\r\n99999\r\n3.5\x1a\r\n  \r\n 3" + nul + "\x1b[2J\r\n" + repeat("X", 40) +
          "\r\n\r\n" + nul + "REPORT.TXT",
      // Empty files, and a disk that fills up while the lists are rewritten.
      std::string(1, '\0') + nul + nul,
      std::string(1, '\xC1') + " 2 \r\n 3 \r\n 4 \r\n" + nul + "F1.TXT\r\n" + nul + "REPORT.TXT\r\n",
  };
}

// Waiting-messages files: local:bbs number:list line, lines ended CR LF.
std::vector<std::string> readMessagesSeeds() {
  return {
      "05/03/26:12345:\r\n04/03/26:  123:\r\n01/03/26:1%3A2:12345_IW2BSR\r\n",
      // Damaged, too old, a date past today, LF alone, a torn last line.
      "garbage\r\n32/13/26:1:\r\n01/01/20:2:\r\n09/03/26:3:\n::\r\n05/03/26:4:\x1a" "05/03/26:5:",
      "05/03/26:7:\r\n05/03/26:8",
      // A Ctrl-Z ends the text: the line before it is whole.
      "05/03/26:1281:1%3A2<<<<<<<9\x1a",
      "",
  };
}

// An own-BIDs input: the length of KVT.SER, its bytes, then OWNBID.
std::string ownBidsInput(const std::string& serial, const std::string& own) {
  return std::string(1, static_cast<char>(serial.size())) + serial + own;
}

std::vector<std::string> ownBidsSeeds() {
  return {
      ownBidsInput("1587600 F2301304\r\n", "2 Y100_IW2PMS 1A2B3C4D\r\n3 Y101_IW2PMS 00000000\r\n"),
      // A counter behind the BIDs recorded, one ahead of the clock.
      ownBidsInput("5 12345678\r\n", "9 ZZZZ_IW2PMS 0123ABCD\r\n2 A_B 00000000\r\n"),
      // Damaged lines, LF alone, a torn last line, a Ctrl-Z.
      ownBidsInput("", "junk\r\n1 X_Y 00000000\n2 TOOLONGBID123 00000000\r\n4 Q_Q 0000000\x1a" "5 R_R 00000000\r\n6 T"),
      ownBidsInput("12", "7 7_IW2PMS FFFFFFFF"),
      // Found by the fuzzer: an empty counter and one byte of OWNBID, torn.
      std::string("\0\xaf", 2),
      // And a BID recorded at the last serial: the serials run out.
      ownBidsInput("", "9 ZZZZZ_5 12345678\r\n"),
      "",
  };
}

// A sector guard input: which side files exist, their bytes, KVT.MES.
std::string sectorGuardInput(int which, const std::string& dwb, const std::string& dw2, const std::string& mes) {
  return std::string(1, static_cast<char>(which)) + dwb + std::string(1, '\0') + dw2 + std::string(1, '\0') + mes;
}

std::vector<std::string> sectorGuardSeeds() {
  // Images as the guard writes them: sequence, sector, records, FNV-1a hash.
  auto side = [](int sequence, int sector, const std::string& image) {
    uint64_t h = 14695981039346656037ull;
    for (char c : image) {
      h ^= static_cast<uint8_t>(c);
      h *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) hex[static_cast<size_t>(i)] = kDigits[h & 15];
    return "KVTDWB " + std::to_string(sequence) + " " + std::to_string(sector) + " " +
           std::to_string(image.size() / 128) + " " + hex + "\r\n" + image;
  };
  // The same overwritten in place: a 128-byte header record, the hash of
  // its fields and the image.
  auto inPlace = [](int sequence, int sector, const std::string& image) {
    const std::string fields =
        std::to_string(sequence) + " " + std::to_string(sector) + " " + std::to_string(image.size() / 128) + " ";
    uint64_t h = 14695981039346656037ull;
    for (char c : fields + image) {
      h ^= static_cast<uint8_t>(c);
      h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    std::string header = "KVTDWB2 " + fields + hex;
    header.resize(126, ' ');
    return header + "\r\n" + image;
  };
  std::string voided = "KVTDWB2 void";
  voided.resize(126, ' ');
  voided += "\r\n";
  const std::string mes = std::string(128 * 6, 'm');
  const std::string image(512, 'i');
  return {
      sectorGuardInput(1, side(1, 0, image), "", mes),
      sectorGuardInput(3, side(1, 1, image.substr(0, 256)), side(2, 1, image), mes),
      sectorGuardInput(3, side(2, 0, image), side(1, 0, image).substr(0, 300), mes),
      sectorGuardInput(2, "", side(1, 9, image), "\r\n"),
      sectorGuardInput(1, "KVTDWB 1 0 4 zzzz\r\n", "", mes),
      sectorGuardInput(0, "", "", mes),
      // A whole image of a sector far past the file: not this file's.
      sectorGuardInput(1, side(1, 999, image), "", mes),
      // A side file longer than the guard makes one (it stays longer).
      sectorGuardInput(2, "", side(1, 9, image) + std::string(400, 'i'), "\r\n"),
      // The form overwritten in place: a whole image, a newer one over a
      // longer earlier one, a void one, a torn one.
      sectorGuardInput(1, inPlace(3, 0, image), "", mes),
      sectorGuardInput(3, inPlace(4, 1, image.substr(0, 128)) + image.substr(128), inPlace(5, 1, image.substr(0, 256)), mes),
      sectorGuardInput(3, voided + std::string(512, ' '), inPlace(2, 0, image), mes),
      sectorGuardInput(1, inPlace(2, 0, image).substr(0, 400), "", mes),
  };
}

std::vector<std::string> readQueueSeeds() {
  return {
      "0:12345:12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione\r\n"
      "4:  123:  123 P    210 I1ABC   @IK2XY IW2BSR  Saluti\r\n"
      "2:A 456:A 456 B  56789 TUTTI   @EU    IK2XYZ  Contest: marzo\r\n",
      "5:1%3A2:1:2   B     10 TUTTI   @ITA   IW2BSR  Due punti\r\n9999:77%25:77%   B  1 X @Y Z\r\n",
      // "%3a" is no escape of the station's: the number is sent as it stands.
      "0:12%3a4:12%3a4 B     10 TUTTI   @ITA   IW2BSR  Minuscole\r\n",
      // Damaged: no fields, bad numbers, a bare CR, a line without its end.
      "garbage\r\n:\r\n::\r\n-1:5:x\r\n99999999999:6:y\r6:\x1a:z\r\n4:abc",
      "",
  };
}

// A text of the kind forwarded: fbb's header lines and a few of text.
std::string forwardedText() {
  return "R:270104/0110Z @:IW2BBS.ILOM.ITA.EU #:106 [Milano] $:106_IW2BBS\r\n\r\nFrom: IW2XYZ@IW2BBS.ILOM.ITA.EU\r\n"
         "To  : IW2ABC@IW2PMS\r\n\r\nCiao Mario, this is a short message for the compressed test.\r\n73 de Luigi\r\n";
}

// The decompressor: even first byte a text to round-trip, odd a stream
// (bit 1: version 1).
std::vector<std::string> lzhufSeeds() {
  return {
      std::string(1, '\0') + forwardedText(),
      std::string(1, '\0') + repeat("CQ CQ de IW2ABC ", 300),
      std::string(1, '\x03') + compressStream(forwardedText(), 1),
      std::string(1, '\x01') + compressStream(forwardedText(), 0),
      std::string(1, '\x03') + compressStream(repeat("73 ", 2000), 1),
      std::string(1, '\x01') + std::string("\xff\xff\x00\x00", 4) + repeat("\xA5", 40),
  };
}

// Framed messages, whole and damaged.
std::vector<std::string> blockFrameSeeds() {
  const std::string stream = compressStream(forwardedText(), 1);
  std::string badSum = frameMessage("Short compressed", stream);
  badSum.back() = 'x';
  return {
      std::string(1, '\x05') + frameMessage("Short compressed", stream),
      std::string(1, '\x00') + frameMessage("Long", compressStream(repeat(forwardedText(), 20), 1)) + "FF\r",
      std::string(1, '\x07') + frameMessage("Resume", stream, 100),
      std::string(1, '\x01') + badSum,
      std::string(1, '\x02') + std::string("\x01\x05T\0 1\0\x02\x00", 9) + repeat("z", 300),
  };
}

// The BBS's turns as fbb sends them (first byte: bit 0 B1, bit 1 a queued
// message, the rest the read size).
std::vector<std::string> proposalSeeds() {
  const std::vector<std::string> plain = {"FB P IW2XYZ IW2PMS IW2ABC 101_IW2BBS 43", "FB B IW2XYZ ITA ALL 104_IW2BBS 42"};
  std::string plainTurn;
  for (const std::string& l : plain) plainTurn += l + "\r\n";
  plainTurn += formatChecksumLine(proposalChecksum(plain)) + "\r\n";
  plainTurn += "Test message 1\r\nR:270104/0109Z @:IW2BBS\r\n\r\nCiao\r\n\x1a\r\nBulletin\r\nText\r\n\x1a\r\nFQ\r\n";
  const std::vector<std::string> comp = {"FA P IW2XYZ IW2PMS IW2ABC 106_IW2BBS 73", "FA P IW2XYZ IW2PMS IW2ABC 10_IW2BBS 73"};
  std::string compTurn;
  for (const std::string& l : comp) compTurn += l + "\r";
  compTurn += formatChecksumLine(proposalChecksum(comp)) + "\r";
  const std::string stream = compressStream(forwardedText(), 1);
  compTurn += frameMessage("Short compressed", stream) + frameMessage("Again", stream, 10) + "FF\r";
  return {
      std::string(1, '\x00') + plainTurn,
      std::string(1, '\x41') + compTurn,
      std::string(1, '\x02') + "FS +\rFF\r",
      std::string(1, '\x03') + "FS YNLA5!7RHE\rFS Y\rFF\rFQ\r",
      std::string(1, '\x01') + "FA P A B C 1234567890123 5\rF>\rFA P A B C D 5 6\rF> zz\r*** Error\r",
      std::string(1, '\x00') + repeat("FB P A B C D 1\r", 6) + "F> 00\r",
  };
}

// Turns of a TNC made transparent: a byte of quarter seconds to wait, a
// length byte, the bytes (first byte: bit 0 TRANS=C, bit 1 a queued message).
std::string turn(int waits, const std::string& bytes) {
  return std::string(1, static_cast<char>(waits)) + static_cast<char>(bytes.size()) + bytes;
}

std::vector<std::string> transparentSessionSeeds() {
  const std::string fa = "FA P IW2XYZ IW2PMS IW2ABC 101_IW2BBS 43";
  const std::string block = fa + "\r" + formatChecksumLine(proposalChecksum({fa})) + "\r";
  const std::string stream = compressStream(forwardedText(), 1);
  const std::string framed = frameMessage("Test message 1", stream);
  return {
      std::string(1, '\x00') + turn(0, "FF\r") + turn(8, "*** DISCONNECTED\r"),
      std::string(1, '\x01') + turn(1, "cmd:TRANS\r\n") + turn(4, "") + turn(0, "FF\r") + turn(12, "") +
          turn(0, "*** DISCONNECTED\r"),
      std::string(1, '\x02') + turn(0, "FS Y\r") + turn(0, block) + turn(0, framed.substr(0, 60)) +
          turn(0, "*** DISCONNECTED\r") + turn(60, ""),
      std::string(1, '\x03') + turn(6, "FS +\r") + turn(0, block) + turn(2, framed.substr(0, 100)) +
          turn(0, framed.substr(100)) + turn(0, "FQ\r") + turn(5, "Busy\r"),
      std::string(1, '\x00') + turn(0, block) + turn(0, std::string("\x03\x03\x03\r\xff\x1a", 6)) + turn(80, ""),
      // A finding: a broken session's leftovers, a SID-like line without
      // "F" and a prompt, started the list inside the escape's guard.
      std::string(1, '\x02') + turn(0, "FS Y\r") + turn(4, "*** Protocol error\r[XX-1-BX$]\r(1) IW2BBS BBS>\r") +
          turn(7, "(1) IW2BBS BBS>\r"),
      // Our message resumed from an offset: frames whose data holds ETX
      // after a pause are data, no escape.
      std::string("\x03\x06\x05" "FSA00" "\x30\x30" "0014\r\xff", 15),
  };
}

// Request targets and headers as a browser, a script or an attacker sends them.
std::vector<std::string> requestTargetSeeds() {
  return {
      "/",
      "/messages/77",
      "/messages/077/",
      "/api/status?token=0123456789abcdef&x=%41+b",
      "/metrics#frag",
      "/a%2Fb/%zz/%",
      "/caf%C3%A9?q=%00%0d%0a",
      "Bearer 0123456789abcdef",
      "kvt_token=\"0123456789abcdef\"; other=1",
      "http://host/messages",
      "/page.js?" + repeat("a=b&", 50),
  };
}

// Whole requests: method, target, Authorization, Cookie, one a line.
std::vector<std::string> statusSiteSeeds() {
  return {
      "GET\n/\n\n",
      "HEAD\n/messages\n\n",
      "GET\n/messages/5\nBearer 0123456789abcdef\n",
      "GET\n/api/status?token=0123456789abcdef&z=1\n\n",
      "GET\n/metrics\n\nkvt_token=0123456789abcdef",
      "POST\n/\nBearer 0123456789abcdef\n",
      "GET\n/messages/%35\n\n",
      "DELETE\n/messages/5\n\n",
      "GET\n/?token=0123456789abcdef\r\nSet-Cookie: x\n\n",
      "GET\n/page.js\n\n",
  };
}

// What clients send the page's server: whole requests, pipelined ones, cut
// ones, bodies, oversized and broken ones.
std::vector<std::string> httpServerSeeds() {
  return {
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
      "HEAD /messages/5?token=a%20b HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer 0123456789abcdef\r\n\r\n",
      "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\nCookie: kvt_token=1\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde",
      "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
      "GET / HTTP/1.0\r\n\r\n",
      "GET /" + repeat("a", 3000) + " HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nX: " + repeat("b", 40000) + "\r\n\r\n",
      "GET / HT",
      "\x16\x03\x01\x00\xa5\x01\x00\x00",  // a TLS hello
      "GET /\x00\x1b[2J HTTP/1.1\r\n\r\n",
  };
}

std::vector<Target> targets() {
  return {
      {"line_dispatch", kvtFuzz_line_dispatch, lineDispatchSeeds(), 1500},
      {"traffic_monitor", kvtFuzz_traffic_monitor, trafficMonitorSeeds(), 1500},
      {"port_address", kvtFuzz_port_address, portAddressSeeds(), 5000},
      {"config", kvtFuzz_config, configSeeds(), 1000},
      {"tone", kvtFuzz_tone, toneSeeds(), 5000},
      {"message_index", kvtFuzz_message_index, messageIndexSeeds(), 1500},
      {"list_registration", kvtFuzz_list_registration, listRegistrationSeeds(), 1500},
      {"agw_decoder", kvtFuzz_agw_decoder, agwDecoderSeeds(), 3000},
      {"agw_tnc", kvtFuzz_agw_tnc, agwTncSeeds(), 3000},
      {"kiss_tnc", kvtFuzz_kiss_tnc, kissTncSeeds(), 2000},
      {"housekeeping", kvtFuzz_housekeeping, housekeepingSeeds(), 1000},
      {"help_viewer", kvtFuzz_help_viewer, helpSeeds(), 2000},
      {"kiss", kvtFuzz_kiss, kissSeeds(), 3000},
      {"frame", kvtFuzz_frame, frameSeeds(), 5000},
      {"data_link", kvtFuzz_data_link, dataLinkSeeds(), 3000},
      {"queue_files", kvtFuzz_queue_files, queueFilesSeeds(), 800},
      {"read_queue", kvtFuzz_read_queue, readQueueSeeds(), 1500},
      {"lzhuf", kvtFuzz_lzhuf, lzhufSeeds(), 1500},
      {"block_frame", kvtFuzz_block_frame, blockFrameSeeds(), 3000},
      {"proposal", kvtFuzz_proposal, proposalSeeds(), 3000},
      {"transparent_session", kvtFuzz_transparent_session, transparentSessionSeeds(), 300},
      {"request_target", kvtFuzz_request_target, requestTargetSeeds(), 5000},
      {"status_site", kvtFuzz_status_site, statusSiteSeeds(), 1000},
      {"http_server", kvtFuzz_http_server, httpServerSeeds(), 200},
      {"read_messages", kvtFuzz_read_messages, readMessagesSeeds(), 2000},
      {"own_bids", kvtFuzz_own_bids, ownBidsSeeds(), 2000},
      {"sector_guard", kvtFuzz_sector_guard, sectorGuardSeeds(), 2000},
  };
}

// The whole corpus of one target, always the same.
std::vector<std::string> corpus(const Target& t) {
  std::vector<std::string> out = t.seeds;
  std::mt19937 rng(20260305u);
  for (int i = 0; i < t.mutations; ++i) out.push_back(mutate(rng, t.seeds));
  return out;
}

const Target& target(const char* name) {
  static const std::vector<Target> all = targets();
  for (const Target& t : all) {
    if (std::string_view(t.name) == name) return t;
  }
  ADD_FAILURE() << "no target " << name;
  return all.front();
}

void replay(const char* name) {
  const Target& t = target(name);
  const std::vector<std::string> inputs = corpus(t);
  // The generator must really mutate: most inputs differ from every seed.
  size_t fresh = 0;
  for (size_t i = t.seeds.size(); i < inputs.size(); ++i) {
    if (std::find(t.seeds.begin(), t.seeds.end(), inputs[i]) == t.seeds.end()) ++fresh;
  }
  EXPECT_GT(fresh, inputs.size() * 9 / 10 - t.seeds.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& in = inputs[i];
    // An exception out of a parser is a finding too (libFuzzer sees an abort).
    int result = -1;
    try {
      result = t.entry(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << " input " << i << " threw: " << e.what() << "\n" << ::testing::PrintToString(in);
      return;
    }
    ASSERT_EQ(result, 0) << name << " input " << i;
  }
}

TEST(FuzzReplay, LineDispatch) { replay("line_dispatch"); }
TEST(FuzzReplay, TrafficMonitor) { replay("traffic_monitor"); }
TEST(FuzzReplay, PortAddress) { replay("port_address"); }
TEST(FuzzReplay, Config) { replay("config"); }
TEST(FuzzReplay, Tone) { replay("tone"); }
TEST(FuzzReplay, MessageIndex) { replay("message_index"); }
TEST(FuzzReplay, ListRegistration) { replay("list_registration"); }
TEST(FuzzReplay, AgwDecoder) { replay("agw_decoder"); }
TEST(FuzzReplay, AgwTnc) { replay("agw_tnc"); }
TEST(FuzzReplay, KissTnc) { replay("kiss_tnc"); }
TEST(FuzzReplay, Housekeeping) { replay("housekeeping"); }
TEST(FuzzReplay, HelpViewer) { replay("help_viewer"); }
TEST(FuzzReplay, Kiss) { replay("kiss"); }
TEST(FuzzReplay, Frame) { replay("frame"); }
TEST(FuzzReplay, DataLink) { replay("data_link"); }
TEST(FuzzReplay, QueueFiles) { replay("queue_files"); }
TEST(FuzzReplay, ReadQueue) { replay("read_queue"); }
TEST(FuzzReplay, Lzhuf) { replay("lzhuf"); }
TEST(FuzzReplay, BlockFrame) { replay("block_frame"); }
TEST(FuzzReplay, Proposal) { replay("proposal"); }
TEST(FuzzReplay, TransparentSession) { replay("transparent_session"); }
TEST(FuzzReplay, RequestTarget) { replay("request_target"); }
TEST(FuzzReplay, StatusSite) { replay("status_site"); }
TEST(FuzzReplay, HttpServer) { replay("http_server"); }
TEST(FuzzReplay, ReadMessages) { replay("read_messages"); }
TEST(FuzzReplay, OwnBids) { replay("own_bids"); }
TEST(FuzzReplay, SectorGuard) { replay("sector_guard"); }

int writeCorpus(const std::string& dir) {
  for (const Target& t : targets()) {
    const std::filesystem::path sub = std::filesystem::path(dir) / t.name;
    std::filesystem::create_directories(sub);
    const std::vector<std::string> inputs = corpus(t);
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string file = (i < t.seeds.size() ? "seed-" : "mutation-") + std::to_string(i);
      std::ofstream(sub / file, std::ios::binary) << inputs[i];
    }
  }
  return 0;
}

}  // namespace
}  // namespace kvt

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc == 3 && std::string_view(argv[1]) == "--write-corpus") return kvt::writeCorpus(argv[2]);
  return RUN_ALL_TESTS();
}
