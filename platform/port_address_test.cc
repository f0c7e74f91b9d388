/*
 * Runs the port line parser over tables of text and compares the address, error number and message
 * that come back, then tests the step that adds the station's call and the short place string for
 * messages. A parse fills a PortAddress and a message string. The call step works on an address
 * that is already parsed, because its kind decides whether a call is needed. Several tests pass
 * the same address and message to one parse after another, so they also rely on a parse leaving
 * nothing behind from the one before.
 */
#include "platform/port_address.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace kvt {
namespace {

// Lines that must be accepted. Kind, device, COM number, line feed, host and TCP port are compared
// for every row, the serial settings for serial rows only.
TEST(PortAddress, GoodForms) {
  using K = PortAddress::Kind;
  struct Case {
    const char* text;
    K kind;
    const char* device;
    int portNumber;
    // In the network rows this column and the next three just repeat the defaults 300, E, 7 and 1;
    // the loop does not compare them.
    int speed;
    char parity;
    int data;
    double stop;
    bool lf;
    // The host as it is stored, without the brackets of an IPv6 address: "TCP:[::1]:6300" gives
    // "::1".
    const char* host;
    int tcpPort;
  };
  // The default number of stop bits depends on the other fields: "COM1:110" gets 2, "COM1:75,,5"
  // gets 1.5 because of its 5 data bits, and "COM1:110,,,1" keeps the 1 it names. COMn maps to the
  // device numbered one lower, so COM2 is /dev/ttyS1. An empty option, as in ",,LF,", is skipped.
  const Case cases[] = {
      {"COM2:9600,N,8,1", K::Serial, "/dev/ttyS1", 2, 9600, 'N', 8, 1, false, "", 0},
      {"COM1:1200,E,7,1", K::Serial, "/dev/ttyS0", 1, 1200, 'E', 7, 1, false, "", 0},
      {"COM2:9600,N,8,1,LF", K::Serial, "/dev/ttyS1", 2, 9600, 'N', 8, 1, true, "", 0},
      {" com2 : 9600 , n , 8 , 1 , lf ", K::Serial, "/dev/ttyS1", 2, 9600, 'N', 8, 1, true, "", 0},
      // empty fields take the defaults
      {"COM1:", K::Serial, "/dev/ttyS0", 1, 300, 'E', 7, 1, false, "", 0},
      {"COM1", K::Serial, "/dev/ttyS0", 1, 300, 'E', 7, 1, false, "", 0},
      {"COM1:,,8", K::Serial, "/dev/ttyS0", 1, 300, 'E', 8, 1, false, "", 0},
      {"COM1:110", K::Serial, "/dev/ttyS0", 1, 110, 'E', 7, 2, false, "", 0},
      {"COM1:75,,5", K::Serial, "/dev/ttyS0", 1, 75, 'E', 5, 1.5, false, "", 0},
      {"COM1:110,,,1", K::Serial, "/dev/ttyS0", 1, 110, 'E', 7, 1, false, "", 0},
      {"COM1:4800,M,7,1.5", K::Serial, "/dev/ttyS0", 1, 4800, 'M', 7, 1.5, false, "", 0},
      {"COM1:4800,s,6,2", K::Serial, "/dev/ttyS0", 1, 4800, 'S', 6, 2, false, "", 0},
      // every option is accepted; only LF changes anything
      {"COM2:9600,N,8,1,RS,CS500,ds,CD0,OP 2000,RB4096,TB,ASC,BIN,PE,LF", K::Serial, "/dev/ttyS1", 2, 9600,
       'N', 8, 1, true, "", 0},
      {"COM2:9600,N,8,1,,LF,", K::Serial, "/dev/ttyS1", 2, 9600, 'N', 8, 1, true, "", 0},
      // a device path instead of COMn
      {"/dev/ttyUSB0:9600,N,8,1", K::Serial, "/dev/ttyUSB0", 0, 9600, 'N', 8, 1, false, "", 0},
      {"./tnc-pty:19200,N,8,1,LF", K::Serial, "./tnc-pty", 0, 19200, 'N', 8, 1, true, "", 0},
      {"/dev/pts/7", K::Serial, "/dev/pts/7", 0, 300, 'E', 7, 1, false, "", 0},
      // a TNC on the network
      {"TCP:localhost:8001", K::Tcp, "", 0, 300, 'E', 7, 1, false, "localhost", 8001},
      {"tcp:192.168.1.20:8100,LF", K::Tcp, "", 0, 300, 'E', 7, 1, true, "192.168.1.20", 8100},
      {"TCP:[::1]:6300", K::Tcp, "", 0, 300, 'E', 7, 1, false, "::1", 6300},
      // a software TNC's AGW port
      {"AGW:localhost:8000", K::Agw, "", 0, 300, 'E', 7, 1, false, "localhost", 8000},
      {" agw : 127.0.0.1 : 8001 : 2 ", K::Agw, "", 0, 300, 'E', 7, 1, false, "127.0.0.1", 8001},
      {"AGW:[::1]:8000:1", K::Agw, "", 0, 300, 'E', 7, 1, false, "::1", 8000},
  };
  for (const Case& c : cases) {
    PortAddress s;
    // Filled beforehand so that the check for an empty message proves that a successful parse
    // clears it.
    std::string message = "stale";
    // A refusal ends the whole test here, since the fields of a refused address say nothing about
    // the row.
    ASSERT_EQ(parsePortAddress(c.text, s, message), kOk) << c.text << ": " << message;
    EXPECT_EQ(message, "") << c.text;
    EXPECT_EQ(s.kind, c.kind) << c.text;
    EXPECT_EQ(s.device, c.device) << c.text;
    EXPECT_EQ(s.portNumber, c.portNumber) << c.text;
    EXPECT_EQ(s.lineFeed, c.lf) << c.text;
    EXPECT_EQ(s.host, c.host) << c.text;
    EXPECT_EQ(s.tcpPort, c.tcpPort) << c.text;
    // Only a serial line has these settings in its text.
    if (c.kind == K::Serial) {
      EXPECT_EQ(s.speed, c.speed) << c.text;
      EXPECT_EQ(s.parity, c.parity) << c.text;
      EXPECT_EQ(s.dataBits, c.data) << c.text;
      EXPECT_EQ(s.stopBits, c.stop) << c.text;
    }
  }
}

// Lines that must be refused. In general a form that cannot be read gives kErrBadFileName and a
// field that can be read but is out of range gives kErrInvalidArgument: "COM1:96OO", with letters,
// is the first and "COM1:9601" the second. A TCP, AGW, radio or KISS port that is no number counts
// as out of range instead.
TEST(PortAddress, BadFormsGiveAnErrorNumberAndSayWhy) {
  struct Case {
    const char* text;
    int err;
    const char* says;  // a part of the message
  };
  // Some rows mark a border between two errors. "PACLEN" without a value is a known option with a
  // bad value, while "MAX=3" is unknown, because an option name must be written in full. A colon
  // after the KISS speed with nothing behind it is an empty KISS port and is refused, though
  // leaving out the colon as well gives port 0.
  const Case cases[] = {
      {"", kErrBadFileName, "names no port"},
      {"XYZ", kErrBadFileName,
       "\"XYZ\" names no port: use COM1, COM2, a device path, TCP:host:port, AGW:host:port, KISS:device:speed or "
       "KISSTCP:host:port"},
      {"OM2:9600,N,8,1", kErrBadFileName, "names no port"},
      {"COM3:9600,N,8,1", kErrBadFileName, "COM1 and COM2 only"},
      {"COM0", kErrBadFileName, "COM1 and COM2 only"},
      {"COM1:96OO", kErrBadFileName, "not a number"},
      {"COM1:9601", kErrInvalidArgument, "9601 bits/s"},
      {"COM1:9600,X", kErrInvalidArgument, "parity \"X\""},
      {"COM1:9600,NN", kErrInvalidArgument, "parity"},
      {"COM1:9600,N,9", kErrInvalidArgument, "9 data bits"},
      {"COM1:9600,N,4", kErrInvalidArgument, "4 data bits"},
      {"COM1:9600,N,8,3", kErrInvalidArgument, "3 stop bits"},
      {"COM1:9600,N,8,1,XON", kErrBadFileName, "unknown option \"XON\""},
      {"COM1:9600,N,8,1,CSx", kErrBadFileName, "unknown option"},
      // An option shorter than the two letters of a name.
      {"COM1:9600,N,8,1,X", kErrBadFileName, "unknown option \"X\""},
      {"/dev/ttyUSB0:9600,N,8,1,L", kErrBadFileName, "unknown option \"L\""},
      {"TCP:", kErrBadFileName, "TCP:host:port"},
      {"TCP:localhost", kErrBadFileName, "TCP:host:port"},
      {"TCP::8001", kErrBadFileName, "TCP:host:port"},
      {"TCP:localhost:0", kErrInvalidArgument, "1 to 65535"},
      {"TCP:localhost:70000", kErrInvalidArgument, "1 to 65535"},
      {"TCP:localhost:port", kErrInvalidArgument, "1 to 65535"},
      {"TCP:[::1:80", kErrBadFileName, "without its"},
      {"TCP:localhost:8001,FOO", kErrBadFileName, "unknown option"},
      {"AGW:", kErrBadFileName, "AGW:host:port"},
      {"AGW:localhost", kErrBadFileName, "AGW:host:port"},
      {"AGW:localhost:", kErrBadFileName, "AGW:host:port"},
      {"AGW::8000", kErrBadFileName, "AGW:host:port"},
      {"AGW:localhost:agw", kErrInvalidArgument, "AGW port \"agw\": use a number from 1 to 65535"},
      {"AGW:localhost:80000", kErrInvalidArgument, "1 to 65535"},
      {"AGW:localhost:8000:0", kErrInvalidArgument, "radio port \"0\""},
      {"AGW:localhost:8000:x", kErrInvalidArgument, "radio port \"x\""},
      {"AGW:localhost:8000:", kErrInvalidArgument, "radio port \"\""},
      {"AGW:localhost:8000,LF", kErrInvalidArgument, "AGW port \"8000,LF\""},
      {"KISS:", kErrBadFileName, "KISS:device:speed"},
      {"KISS:/dev/ttyACM0", kErrBadFileName, "KISS:device:speed"},
      {"KISS::57600", kErrBadFileName, "KISS:device:speed"},
      {"KISS:/dev/ttyACM0:fast", kErrBadFileName, "speed \"fast\" that is not a number"},
      {"KISS:/dev/ttyACM0:57601", kErrInvalidArgument, "57601 bits/s"},
      {"KISS:/dev/ttyACM0:57600:16", kErrInvalidArgument, "KISS port \"16\": use a number from 0 to 15"},
      {"KISS:/dev/ttyACM0:57600:", kErrInvalidArgument, "KISS port \"\""},
      {"KISS:/dev/ttyACM0:57600,MAXFRAME=8", kErrInvalidArgument, "has MAXFRAME=8: MAXFRAME= takes 1 to 7 frames"},
      {"KISS:/dev/ttyACM0:57600,MAXFRAME=0", kErrInvalidArgument, "1 to 7"},
      {"KISS:/dev/ttyACM0:57600,PACLEN=257", kErrInvalidArgument, "PACLEN= takes 1 to 256 bytes"},
      {"KISS:/dev/ttyACM0:57600,PACLEN", kErrInvalidArgument, "PACLEN= takes"},
      {"KISS:/dev/ttyACM0:57600,FRACK=x", kErrInvalidArgument, "FRACK= takes 1 to 60 seconds"},
      {"KISS:/dev/ttyACM0:57600,TXDELAY=3000", kErrInvalidArgument, "TXDELAY= takes 0 to 2550 ms"},
      {"KISS:/dev/ttyACM0:57600,DUPLEX=2", kErrInvalidArgument, "DUPLEX= takes 0 to 1"},
      {"KISS:/dev/ttyACM0:57600,LF", kErrBadFileName, "unknown option \"LF\": use PACLEN=, MAXFRAME="},
      {"KISS:/dev/ttyACM0:57600,MAX=3", kErrBadFileName, "unknown option \"MAX=3\""},
      {"KISSTCP:", kErrBadFileName, "KISSTCP:host:port"},
      {"KISSTCP:localhost", kErrBadFileName, "KISSTCP:host:port"},
      {"KISSTCP::8001", kErrBadFileName, "KISSTCP:host:port"},
      {"KISSTCP:localhost:0", kErrInvalidArgument, "1 to 65535"},
      {"KISSTCP:localhost:8001:x", kErrInvalidArgument, "KISS port \"x\""},
      {"KISSTCP:localhost:8001,RETRY=0", kErrInvalidArgument, "RETRY= takes 1 to 99"},
  };
  for (const Case& c : cases) {
    PortAddress s;
    // A value that is neither the default nor in any row, so finding 300 afterwards shows that the
    // parser reset the address before it refused.
    s.speed = 1234;
    // Starts empty, so the piece of text looked for below can only come from this parse.
    std::string message;
    EXPECT_EQ(parsePortAddress(c.text, s, message), c.err) << c.text;
    EXPECT_NE(message.find(c.says), std::string::npos) << c.text << " -> " << message;
    EXPECT_EQ(s.speed, 300) << "a failed parse leaves the defaults: " << c.text;
    // Holds even where the device was readable and a later field failed, as in "COM1:9600,N,9".
    EXPECT_EQ(s.device, "") << c.text;
  }
}

// The host:port of the three network forms, read in one place: what each
// accepts and refuses, with the error number and the whole message.
TEST(PortAddress, HostAndPortOfTheNetworkForms) {
  using K = PortAddress::Kind;
  // What differs between the three forms: the text before the host and the words in their
  // messages.
  struct Form {
    std::string head;
    K kind;
    // Both are pasted into whole messages: usage brings its own colon, and portName its article,
    // as in "an AGW port".
    std::string usage, portName;
  };
  // The order matters: the checks at the end of this test pick the usage text by index, 0 for TCP,
  // 1 for AGW and 2 for KISSTCP.
  const Form forms[] = {
      {"TCP:", K::Tcp, ": write TCP:host:port, as in TCP:localhost:8001", "a TCP port"},
      {"AGW:", K::Agw, ": write AGW:host:port or AGW:host:port:n, as in AGW:localhost:8000", "an AGW port"},
      {"KISSTCP:", K::KissTcp, ": write KISSTCP:host:port, as in KISSTCP:localhost:8001", "a TCP port"},
  };
  // Compares the whole message, which quotes the line exactly as it was given, blanks and case
  // included. It uses an address of its own, so a refusal does not touch the one the accepted
  // lines share.
  auto expectRefused = [](const std::string& text, int err, const std::string& why) {
    // Every call fails at the same source lines, so the trace is what tells which text was being
    // read.
    SCOPED_TRACE(text);
    PortAddress a;
    std::string message;
    EXPECT_EQ(parsePortAddress(text, a, message), err);
    EXPECT_EQ(message, "port address \"" + text + "\" " + why);
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.head);
    // Accepted: a name, an address, IPv6 in brackets, blanks dropped, both
    // ends of the port range.
    struct Good {
      // The host is the expected result, with blanks and brackets removed.
      std::string hostPort, host;
      int port;
    };
    // Blanks go from inside the name too: " local host : 1 " gives "localhost" and port 1. The
    // ports 1 and 65535 are the two ends of the range, and the "%eth0" of an IPv6 address stays
    // part of the host.
    for (const Good& g : {Good{"localhost:8001", "localhost", 8001}, Good{" local host : 1 ", "localhost", 1},
                          Good{"10.0.0.1:65535", "10.0.0.1", 65535}, Good{"[::1]:6300", "::1", 6300},
                          Good{"[fe80::1%eth0]:80", "fe80::1%eth0", 80}}) {
      PortAddress a;
      std::string message;
      ASSERT_EQ(parsePortAddress(f.head + g.hostPort, a, message), kOk) << g.hostPort << ": " << message;
      EXPECT_EQ(a.kind, f.kind);
      EXPECT_EQ(a.host, g.host);
      EXPECT_EQ(a.tcpPort, g.port);
    }
    // No host, no ":" after it; a "[" never closed; a port out of range or
    // no number.
    for (const char* hostPort : {"", ":80", "[]:80", "[::1]", "[::1]80"})
      expectRefused(f.head + hostPort, kErrBadFileName, "names no host and port" + f.usage);
    // An open bracket gets a message of its own instead of the usage text. It differs from
    // "[::1]80" above, where the bracket is closed but no colon follows.
    expectRefused(f.head + "[::1:80", kErrBadFileName, "has a \"[\" without its \"]\"");
    // The large numbers guard against a port cut down to 16 bits: 65536 would become 0, but
    // 123456789 would become 52501 and look valid.
    for (const char* port : {"0", "65536", "123456789", "1234567890", "-1", "x"}) {
      expectRefused(f.head + "localhost:" + port, kErrInvalidArgument,
                    "has " + f.portName + " \"" + port + "\": use a number from 1 to 65535");
      // The same ports after a bracketed host, whose own colons must not be taken for the one
      // before the port.
      expectRefused(f.head + "[::1]:" + port, kErrInvalidArgument,
                    "has " + f.portName + " \"" + port + "\": use a number from 1 to 65535");
    }
  }
  // Where they differ. TCP reads the host and port from the whole line, its
  // port ends at a comma, and a ":" with nothing after it is an empty port;
  // AGW's port ends at a ":" and takes no options; KISSTCP reads them from
  // before the first comma, the port ending at a ":".
  const std::string range = ": use a number from 1 to 65535";
  // Shared by the accepted lines below, each of which must overwrite what the one before it left.
  PortAddress a;
  std::string message;
  // TCP looks for options only after the port, so a comma before it belongs to the host.
  ASSERT_EQ(parsePortAddress("TCP:local,host:80", a, message), kOk) << message;
  EXPECT_EQ(a.host, "local,host");
  // Of the two commas only the one after the port starts the options: the first stays in the host,
  // the second brings LF.
  ASSERT_EQ(parsePortAddress("TCP:[::1,x]:80,LF", a, message), kOk) << message;
  EXPECT_EQ(a.host, "::1,x");
  EXPECT_TRUE(a.lineFeed);
  // Without a colon after the host there is no port for options to follow, so the form itself is
  // refused.
  expectRefused("TCP:localhost,LF", kErrBadFileName, "names no host and port" + forms[0].usage);
  expectRefused("TCP:localhost:", kErrInvalidArgument, "has a TCP port \"\"" + range);
  expectRefused("TCP:localhost:,LF", kErrInvalidArgument, "has a TCP port \"\"" + range);
  // A TCP link has no radio or KISS port, so everything up to the comma or the end counts as the
  // port, here "8001:3".
  expectRefused("TCP:localhost:8001:3", kErrInvalidArgument, "has a TCP port \"8001:3\"" + range);
  expectRefused("TCP:localhost::2", kErrInvalidArgument, "has a TCP port \":2\"" + range);
  // The port ends at the second colon and is empty. That is reported, not the 2 standing where the
  // radio port would be.
  expectRefused("AGW:localhost::2", kErrInvalidArgument, "has an AGW port \"\"" + range);
  expectRefused("KISSTCP:localhost::2", kErrInvalidArgument, "has a TCP port \"\"" + range);
  expectRefused("AGW:localhost:", kErrBadFileName, "names no host and port" + forms[1].usage);
  // AGW takes no options, so the comma and LF remain part of the port text and make it no number.
  expectRefused("AGW:localhost:8000,LF", kErrInvalidArgument, "has an AGW port \"8000,LF\"" + range);
  expectRefused("KISSTCP:localhost:", kErrBadFileName, "names no host and port" + forms[2].usage);
  // The line is cut at the first comma, which leaves "localhost" with no colon and no port.
  expectRefused("KISSTCP:localhost,PACLEN=1", kErrBadFileName, "names no host and port" + forms[2].usage);
  // The cut at the comma falls inside the brackets and leaves "[::1". TCP accepts such a host
  // above because it does not cut first.
  expectRefused("KISSTCP:[::1,x]:80", kErrBadFileName, "has a \"[\" without its \"]\"");
  expectRefused("KISSTCP:[::1]:x,PACLEN=1", kErrInvalidArgument, "has a TCP port \"x\"" + range);
  // 15 is the highest KISS port, and it is read from between the second colon after the bracket
  // and the comma.
  ASSERT_EQ(parsePortAddress("KISSTCP:[::1]:1:15,PACLEN=128", a, message), kOk) << message;
  EXPECT_EQ(a.kissPort, 15);
  ASSERT_EQ(parsePortAddress("AGW:[::1]:65535:2", a, message), kOk) << message;
  EXPECT_EQ(a.radioPort, 2);
}

// One address goes through all the parses, from a serial KISS line with few fields to one with
// every option and then to KISSTCP, so values left over from an earlier line would show up in the
// later checks.
TEST(PortAddress, KissFormsAndTheirOptions) {
  using K = PortAddress::Kind;
  PortAddress s;
  std::string message;
  // The defaults, 8N1 at the speed, KISS port 0.
  ASSERT_EQ(parsePortAddress("KISS:/dev/ttyACM0:57600", s, message), kOk) << message;
  EXPECT_EQ(s.kind, K::Kiss);
  EXPECT_EQ(s.device, "/dev/ttyACM0");
  EXPECT_EQ(s.speed, 57600);
  // KISS frames carry full 8-bit bytes, so the E and 7 that a plain serial line defaults to must
  // be replaced.
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.stopBits, 1);
  EXPECT_EQ(s.kissPort, 0);
  EXPECT_EQ(portPlace(s), "/dev/ttyACM0");
  // An untouched set of options. Its values are checked against plain numbers first, so that
  // comparing the parsed address with it means something.
  const KissOptions d;
  EXPECT_EQ(d.paclen, 256);
  EXPECT_EQ(d.maxFrame, 4);
  EXPECT_EQ(d.frack, 3);
  EXPECT_EQ(d.retry, 10);
  EXPECT_EQ(d.check, 180);
  EXPECT_EQ(d.baud, 1200);
  EXPECT_EQ(d.txDelayMs, -1) << "a KISS parameter is sent only when given";
  EXPECT_EQ(s.kiss.paclen, d.paclen);
  // -1 rather than 0 marks a parameter as not given, because 0 is a delay that TXDELAY accepts.
  EXPECT_EQ(s.kiss.txDelayMs, -1);

  // Mixes cases, puts blanks around names, values and colons, and ends in a comma, none of which
  // may change the result. The values differ from the defaults, so an option that was ignored
  // would be noticed.
  ASSERT_EQ(parsePortAddress(" kiss : /dev/rfcomm0 : 115200 : 3 , paclen=128, MaxFrame = 7,FRACK=5,RETRY=15,RESPTIME=500,"
                             "CHECK=0,BAUD=9600,TXDELAY=300,PERSIST=63,SLOTTIME=100,TXTAIL=20,DUPLEX=1,",
                             s, message),
            kOk)
      << message;
  EXPECT_EQ(s.device, "/dev/rfcomm0");
  EXPECT_EQ(s.speed, 115200);
  EXPECT_EQ(s.kissPort, 3);
  EXPECT_EQ(s.kiss.paclen, 128);
  EXPECT_EQ(s.kiss.maxFrame, 7);
  EXPECT_EQ(s.kiss.frack, 5);
  EXPECT_EQ(s.kiss.retry, 15);
  EXPECT_EQ(s.kiss.respTimeMs, 500);
  // 0 turns the idle poll off, so it must arrive as 0 and not fall back to the default 180.
  EXPECT_EQ(s.kiss.check, 0);
  EXPECT_EQ(s.kiss.baud, 9600);
  // Kept in ms as written: 300, not the 30 units of 10 ms that go to the TNC.
  EXPECT_EQ(s.kiss.txDelayMs, 300);
  EXPECT_EQ(s.kiss.persist, 63);
  EXPECT_EQ(s.kiss.slotTimeMs, 100);
  EXPECT_EQ(s.kiss.txTailMs, 20);
  EXPECT_EQ(s.kiss.duplex, 1);

  ASSERT_EQ(parsePortAddress("KISSTCP:localhost:8001", s, message), kOk) << message;
  EXPECT_EQ(s.kind, K::KissTcp);
  EXPECT_EQ(s.host, "localhost");
  EXPECT_EQ(s.tcpPort, 8001);
  // Back to 0, though the line before had set KISS port 3.
  EXPECT_EQ(s.kissPort, 0);
  // The device path of the previous line must be gone, since a network link has none.
  EXPECT_EQ(s.device, "");
  EXPECT_EQ(portPlace(s), "localhost:8001");
  ASSERT_EQ(parsePortAddress("KISSTCP:[::1]:8001:1,MAXFRAME=2", s, message), kOk) << message;
  EXPECT_EQ(s.host, "::1");
  EXPECT_EQ(s.kissPort, 1);
  EXPECT_EQ(s.kiss.maxFrame, 2);

  // The station's call, as for AGW.
  EXPECT_EQ(completePortAddress(s, "iw2abc-1", message), kOk);
  // The call is stored in upper case whatever the case it was given in.
  EXPECT_EQ(s.myCall, "IW2ABC-1");
  // The address still holds the call from the step before, but that does not stand in for an empty
  // argument.
  EXPECT_EQ(completePortAddress(s, "", message), kErrInvalidArgument);
  EXPECT_NE(message.find("a KISS port needs the station's call"), std::string::npos) << message;
  EXPECT_EQ(completePortAddress(s, "IW2/AB", message), kErrInvalidArgument);
  // A call that is present but malformed gets a different message from a missing one, so the user
  // knows whether to add it or correct it.
  EXPECT_NE(message.find("no call that a KISS port can connect with"), std::string::npos) << message;
}

// Covers the optional radio port, which is 1 when left out, and the checks on the station's call.
TEST(PortAddress, AgwRadioPortAndTheCallItRegisters) {
  PortAddress s;
  std::string message;
  ASSERT_EQ(parsePortAddress("AGW:localhost:8000", s, message), kOk);
  EXPECT_EQ(s.radioPort, 1);
  ASSERT_EQ(parsePortAddress("AGW:localhost:8000:3", s, message), kOk);
  EXPECT_EQ(s.radioPort, 3);
  // The place for messages is host and TCP port only, without the radio port 3.
  EXPECT_EQ(portPlace(s), "localhost:8000");

  struct Case {
    const char* myCall;
    int err;
    const char* call;  // registered, or a part of the message
  };
  // Blanks are dropped before the call is judged, so a call of nothing but blanks counts as
  // missing, not as malformed. After the dash a number is required, and 16 is too high because an
  // AX.25 SSID goes from 0 to 15.
  const Case cases[] = {
      {"IW2ABC", kOk, "IW2ABC"},
      {"iw2abc", kOk, "IW2ABC"},
      {"I2KF-1", kOk, "I2KF-1"},
      {" I2KF ", kOk, "I2KF"},
      {"", kErrInvalidArgument, "put MYCALL=<call> on the \"H\" line"},
      {"      ", kErrInvalidArgument, "put MYCALL=<call>"},
      {"IW2/AB", kErrInvalidArgument, "\"IW2/AB\" of the \"H\" line is no call"},
      {"I2K-16", kErrInvalidArgument, "is no call"},
      {"I2K-", kErrInvalidArgument, "is no call"},
  };
  for (const Case& c : cases) {
    // Each row works on its own copy of the parsed address, so a call stored by one row cannot
    // help the next.
    PortAddress agw = s;
    EXPECT_EQ(completePortAddress(agw, c.myCall, message), c.err) << c.myCall;
    if (c.err == kOk) {
      EXPECT_EQ(agw.myCall, c.call);
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find(c.call), std::string::npos) << c.myCall << " -> " << message;
    }
  }
  // The other kinds need no call.
  PortAddress serial;
  ASSERT_EQ(parsePortAddress("COM1:9600,N,8,1", serial, message), kOk);
  // An empty call is accepted here because a serial line does not register one.
  EXPECT_EQ(completePortAddress(serial, "", message), kOk);
}

}  // namespace
}  // namespace kvt
