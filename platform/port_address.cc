/*
 * Turns the text of a port line into a PortAddress, or into an error number and a message for the
 * user. parsePortAddress trims the text, picks the form by what stands before the first colon, and
 * passes the rest to the Parser method for that form, which takes its fields in order and stops at
 * the first bad one. After a failure the address is back at its defaults. completePortAddress is a
 * later step that adds the station's call to the kinds needing one, and wireBytes and portPlace
 * serve the code that uses the port.
 */
#include "platform/port_address.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/errors.h"

namespace kvt {
namespace {

// Speeds a POSIX serial port can be set to.
constexpr std::array<int, 22> kSpeeds = {50,   75,   110,   134,   150,   200,   300,    600,
                                         1200, 1800, 2400,  4800,  9600,  19200, 38400,  57600,
                                         115200, 230400, 460800, 500000, 576000, 921600};

// Touches ASCII letters only, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Drops blanks inside the text too, so "9600, N, 8" reads like "9600,N,8". Views made from the
// result point into this new string, which has to outlive them.
std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t') out.push_back(c);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The end also loses CR and LF, so a line may be passed with its line end still on. The result
  // is a view into s.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The fields point into s.
std::vector<std::string_view> splitCommas(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    // There is at least one field, empty for empty text, so callers may use the first without a
    // check. "a,,b" gives three fields with an empty one in the middle, and a comma at the end
    // adds an empty last field.
    out.emplace_back(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

bool allDigits(std::string_view s) {
  // The limit of 9 digits keeps toInt from overflowing, since 999999999 fits a 32-bit int. Empty
  // text is no number, and a sign is refused.
  return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Relies on allDigits having passed for s: it checks neither the characters nor the length.
int toInt(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Holds what the error messages need. message is the caller's string, and text is the whole
// trimmed address, so that an error deep inside a field can quote the line it came from.
struct Parser {
  std::string_view text;
  std::string& message;

  // Gives err back, so a caller can set the message and leave in one return statement.
  int fail(int err, const std::string& why) {
    message = "port address \"" + std::string(text) + "\" " + why;
    return err;
  }

  // The options after the line settings: RS, CS, DS, CD, OP with optional
  // milliseconds, RB, TB with optional bytes, LF, ASC, BIN, PE.
  int options(const std::vector<std::string_view>& fields, size_t from, PortAddress& out) {
    for (size_t i = from; i < fields.size(); ++i) {
      const std::string opt = upper(fields[i]);
      // Empty fields are skipped, so a doubled comma or one at the end does no harm.
      if (opt.empty()) continue;
      if (opt == "LF") {
        out.lineFeed = true;
        continue;
      }
      // These are accepted so that an existing line still parses, but nothing is stored for them;
      // the same goes for the options with a number below.
      if (opt == "ASC" || opt == "BIN" || opt == "PE") continue;
      const std::string head = opt.substr(0, 2);
      // A one-letter option has no count (and must not be cut past its end).
      const std::string_view count = std::string_view(opt).substr(std::min<size_t>(2, opt.size()));
      const bool takesNumber = head == "RS" || head == "CS" || head == "DS" || head == "CD" || head == "OP" || head == "RB" ||
                               head == "TB";
      // "CS" and "CS5000" pass, "CSX" does not. A bare "R" has the head "R", matches no option and
      // is refused.
      if (takesNumber && (count.empty() || allDigits(count))) continue;
      return fail(kErrBadFileName, "has an unknown option \"" + std::string(fields[i]) +
                                       "\": use RS, CS, DS, CD, OP, RB, TB (each with an optional number), LF, "
                                       "ASC, BIN or PE");
    }
    return kOk;
  }

  int lineSettings(std::string_view params, PortAddress& out) {
    // The views in f point into joined, so both have to stay alive until options() returns.
    const std::string joined = withoutBlanks(params);
    const std::vector<std::string_view> f = splitCommas(joined);
    // A field that is missing reads like one left empty, and either keeps the default already in
    // out: "COM1:9600" and "COM1:9600,,," give the same settings.
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string_view(); };

    if (const std::string_view s = field(0); !s.empty()) {
      // Text that is no number and a number that is no settable speed give different errors, so
      // this check comes before the list is searched.
      if (!allDigits(s)) return fail(kErrBadFileName, "has a speed \"" + std::string(s) + "\" that is not a number");
      const int speed = toInt(s);
      if (std::find(kSpeeds.begin(), kSpeeds.end(), speed) == kSpeeds.end())
        return fail(kErrInvalidArgument,
                    "asks for " + std::string(s) + " bits/s, which a serial port cannot be set to (use 300, 1200, 9600, ...)");
      out.speed = speed;
    }
    if (const std::string p = upper(field(1)); !p.empty()) {
      // The length is tested first: the letter alone is looked up, and a word such as "NONE" is
      // refused.
      if (p.size() != 1 || std::string_view("NOEMS").find(p[0]) == std::string_view::npos)
        return fail(kErrInvalidArgument, "has a parity \"" + std::string(field(1)) + "\": use N, O, E, M or S");
      out.parity = p[0];
    }
    if (const std::string_view d = field(2); !d.empty()) {
      if (d.size() != 1 || d[0] < '5' || d[0] > '8')
        return fail(kErrInvalidArgument, "has " + std::string(d) + " data bits: use 5, 6, 7 or 8");
      out.dataBits = d[0] - '0';
    }
    if (const std::string_view s = field(3); !s.empty()) {
      // Compared as text, so "1.0" and "2.0" are refused.
      if (s == "1") {
        out.stopBits = 1;
      } else if (s == "1.5") {
        out.stopBits = 1.5;
      } else if (s == "2") {
        out.stopBits = 2;
      } else {
        return fail(kErrInvalidArgument, "has " + std::string(s) + " stop bits: use 1, 1.5 or 2");
      }
    } else {
      // The default depends on speed and data bits, so it is chosen after both are known: 110
      // bits/s with 7 data bits gets 2 stop bits, 75 with 5 data bits gets 1.5, and 9600 gets 1.
      out.stopBits = out.speed <= 110 ? (out.dataBits == 5 ? 1.5 : 2) : 1;
    }
    // Fields 0 to 3 were the line settings, so the options start at 4.
    return options(f, 4, out);
  }

  // How one network form writes its host:port.
  struct HostPortForm {
    const char* usage;     // appended to "names no host and port"
    const char* portName;  // "a TCP port", "an AGW port"
    char portEnd;          // what ends the port's digits
    bool portAfterColon;   // a ":" with nothing after it names no port (else an empty one)
  };

  // host:port at the front of v, the host an IPv6 address in brackets, the
  // port 1-65535 up to form.portEnd; v keeps what follows the port.
  int hostPort(std::string_view& v, const HostPortForm& form, std::string& host, int& port) {
    if (!v.empty() && v.front() == '[') {
      const size_t close = v.find(']');
      if (close == std::string_view::npos) return fail(kErrBadFileName, "has a \"[\" without its \"]\"");
      // The brackets keep the address's own colons from being taken for the one before the port:
      // "[::1]:8001" gives the host "::1" and leaves ":8001".
      host = v.substr(1, close - 1);
      v.remove_prefix(close + 1);
    } else {
      const size_t colon = v.find(':');
      host = v.substr(0, colon);
      // Without a colon the whole text became the host; v is emptied so that the check below
      // reports the missing port.
      v.remove_prefix(colon == std::string_view::npos ? v.size() : colon);
    }
    // The size is tested before front(), which must not be called on an empty view. For "host:"
    // the minimum of 2 says that no port is named, while the minimum of 1 lets it through to the
    // number check, which quotes an empty port.
    if (host.empty() || v.size() < (form.portAfterColon ? 2u : 1u) || v.front() != ':')
      return fail(kErrBadFileName, std::string("names no host and port") + form.usage);
    v.remove_prefix(1);
    const size_t end = v.find(form.portEnd);
    const std::string digits(v.substr(0, end));
    if (!allDigits(digits) || toInt(digits) < 1 || toInt(digits) > 65535)
      return fail(kErrInvalidArgument,
                  std::string("has ") + form.portName + " \"" + digits + "\": use a number from 1 to 65535");
    port = toInt(digits);
    // What is left is empty or begins with portEnd, and the callers count on that when they read
    // on.
    v.remove_prefix(end == std::string_view::npos ? v.size() : end);
    return kOk;
  }

  // TCP:host:port[,options]; the host is read from the whole line.
  int tcp(std::string_view rest, PortAddress& out) {
    static constexpr HostPortForm kForm{": write TCP:host:port, as in TCP:localhost:8001", "a TCP port", ',', false};
    const std::string r = withoutBlanks(rest);
    std::string_view v(r);
    std::string host;
    int port = 0;
    if (const int err = hostPort(v, kForm, host, port)) return err;
    out.kind = PortAddress::Kind::Tcp;
    out.host = host;
    out.tcpPort = port;
    // v is empty or starts with the comma after the port. For ",LF" the split gives an empty field
    // 0 and "LF" as field 1, hence the start at 1.
    return options(splitCommas(v), 1, out);
  }

  // AGW:host:port[:n]; no serial options.
  int agw(std::string_view rest, PortAddress& out) {
    static constexpr HostPortForm kForm{": write AGW:host:port or AGW:host:port:n, as in AGW:localhost:8000",
                                        "an AGW port", ':', true};
    const std::string r = withoutBlanks(rest);
    std::string_view v(r);
    std::string host;
    int port = 0;
    if (const int err = hostPort(v, kForm, host, port)) return err;
    // Port 1 stands when the line gives none. With "localhost:8000:3" v is ":3" here and the port
    // becomes 3; a colon with nothing after it is refused.
    out.radioPort = 1;
    if (!v.empty()) {
      // A comma is not split off in this form, so options after either number make it fail the
      // digit test.
      const std::string radio(v.substr(1));
      if (!allDigits(radio) || toInt(radio) < 1 || toInt(radio) > 255)
        return fail(kErrInvalidArgument, "has a radio port \"" + radio + "\": use a number from 1 (the first) to 255");
      out.radioPort = toInt(radio);
    }
    out.kind = PortAddress::Kind::Agw;
    out.host = host;
    out.tcpPort = port;
    return kOk;
  }

  // ":n" after the speed or TCP port: the KISS port, 0-15.
  int kissPortNumber(std::string_view v, PortAddress& out) {
    out.kissPort = 0;
    // Nothing after the speed or TCP port means KISS port 0. Otherwise v starts with the colon,
    // and a colon alone is an error because allDigits refuses empty text.
    if (v.empty()) return kOk;
    const std::string n(v.substr(1));
    if (v.front() != ':' || !allDigits(n) || toInt(n) > 15)
      return fail(kErrInvalidArgument, "has a KISS port \"" + std::string(v.substr(1)) + "\": use a number from 0 to 15");
    out.kissPort = toInt(n);
    return kOk;
  }

  // NAME=value options of a KISS port.
  int kissOptions(const std::vector<std::string_view>& fields, size_t from, PortAddress& out) {
    struct Option {
      const char* name;
      // A pointer to the member that takes the value, so one loop can check and store the whole
      // table.
      int KissOptions::*field;
      // Both ends are allowed values.
      int low, high;
      const char* unit;
    };
    static constexpr Option kOptions[] = {
        {"PACLEN", &KissOptions::paclen, 1, 256, "bytes"},
        {"MAXFRAME", &KissOptions::maxFrame, 1, 7, "frames"},
        {"FRACK", &KissOptions::frack, 1, 60, "seconds"},
        {"RETRY", &KissOptions::retry, 1, 99, "tries"},
        {"RESPTIME", &KissOptions::respTimeMs, 0, 10000, "ms"},
        {"CHECK", &KissOptions::check, 0, 3600, "seconds"},
        {"BAUD", &KissOptions::baud, 50, 1000000, "bits/s"},
        {"TXDELAY", &KissOptions::txDelayMs, 0, 2550, "ms"},
        {"PERSIST", &KissOptions::persist, 0, 255, ""},
        {"SLOTTIME", &KissOptions::slotTimeMs, 0, 2550, "ms"},
        {"TXTAIL", &KissOptions::txTailMs, 0, 2550, "ms"},
        {"DUPLEX", &KissOptions::duplex, 0, 1, ""},
    };
    for (size_t i = from; i < fields.size(); ++i) {
      const std::string opt = upper(fields[i]);
      if (opt.empty()) continue;
      const size_t eq = opt.find('=');
      // Without "=" eq is npos and the whole option is the name. "PACLEN" alone is then a known
      // name with an empty value, and the answer is the allowed range instead of an unknown
      // option.
      const std::string name = opt.substr(0, eq);
      const Option* known = nullptr;
      for (const Option& o : kOptions) {
        if (name == o.name) known = &o;
      }
      if (known == nullptr)
        return fail(kErrBadFileName, "has an unknown option \"" + std::string(fields[i]) +
                                         "\": use PACLEN=, MAXFRAME=, FRACK=, RETRY=, RESPTIME=, CHECK=, BAUD=, "
                                         "TXDELAY=, PERSIST=, SLOTTIME=, TXTAIL= or DUPLEX=");
      const std::string value = eq == std::string::npos ? "" : opt.substr(eq + 1);
      const std::string range = std::to_string(known->low) + " to " + std::to_string(known->high) +
                                (*known->unit != 0 ? std::string(" ") + known->unit : "");
      // The digit test comes first, as toInt needs it; it also refuses "-1". PACLEN=256 passes and
      // PACLEN=257 does not.
      if (!allDigits(value) || toInt(value) < known->low || toInt(value) > known->high)
        return fail(kErrInvalidArgument, "has " + std::string(fields[i]) + ": " + known->name + "= takes " + range);
      // An option given twice keeps the later value.
      out.kiss.*(known->field) = toInt(value);
    }
    return kOk;
  }

  // KISS:device:speed[:n][,options]: 8 data bits, no parity, 1 stop bit.
  int kiss(std::string_view rest, PortAddress& out) {
    const std::string usage = ": write KISS:device:speed, as in KISS:/dev/ttyACM0:57600";
    const std::string r = withoutBlanks(rest);
    const std::vector<std::string_view> f = splitCommas(r);
    // From "/dev/ttyACM0:57600:2,PACLEN=128" this is the part before the comma. The device is cut
    // off at the first colon, the speed at the next, and ":2" is left for kissPortNumber.
    std::string_view v = f[0];
    const size_t colon = v.find(':');
    // A colon in front means an empty device name, which is refused just like a missing colon.
    if (colon == 0 || colon == std::string_view::npos) return fail(kErrBadFileName, "names no device and speed" + usage);
    const std::string device(v.substr(0, colon));
    v.remove_prefix(colon + 1);
    const size_t next = v.find(':');
    const std::string speed(v.substr(0, next));
    if (!allDigits(speed)) return fail(kErrBadFileName, "has a speed \"" + speed + "\" that is not a number" + usage);
    if (std::find(kSpeeds.begin(), kSpeeds.end(), toInt(speed)) == kSpeeds.end())
      return fail(kErrInvalidArgument,
                  "asks for " + speed + " bits/s, which a serial port cannot be set to (use 9600, 57600, 115200, ...)");
    v.remove_prefix(next == std::string_view::npos ? v.size() : next);
    if (const int err = kissPortNumber(v, out)) return err;
    out.kind = PortAddress::Kind::Kiss;
    out.device = device;
    out.speed = toInt(speed);
    // The line settings are fixed in this form, so the fields after the first are KISS options and
    // not parity or data bits.
    out.parity = 'N';
    out.dataBits = 8;
    out.stopBits = 1;
    return kissOptions(f, 1, out);
  }

  // KISSTCP:host:port[:n][,options].
  int kissTcp(std::string_view rest, PortAddress& out) {
    static constexpr HostPortForm kForm{": write KISSTCP:host:port, as in KISSTCP:localhost:8001", "a TCP port", ':',
                                        true};
    const std::string r = withoutBlanks(rest);
    // The commas are split before the host is read, so within the first field the port can end at
    // a colon or at the end of the text.
    const std::vector<std::string_view> f = splitCommas(r);
    std::string_view v = f[0];
    std::string host;
    int port = 0;
    if (const int err = hostPort(v, kForm, host, port)) return err;
    if (const int err = kissPortNumber(v, out)) return err;
    out.kind = PortAddress::Kind::KissTcp;
    out.host = host;
    out.tcpPort = port;
    return kissOptions(f, 1, out);
  }
};

}  // namespace

int parsePortAddress(std::string_view text, PortAddress& out, std::string& message) {
  // Starts from the defaults, because the form parsers store only what the line names and a reused
  // address would keep old values.
  out = PortAddress{};
  message.clear();
  const std::string_view address = trim(text);
  Parser p{address, message};
  if (address.empty()) {
    message = "the \"C\" line names no port: use COM1, COM2, a device path or TCP:host:port";
    return kErrBadFileName;
  }
  const size_t colon = address.find(':');
  // Only the first colon separates the form from its parameters; the later ones belong to the
  // form's own method.
  const std::string_view head = trim(address.substr(0, colon));
  const std::string_view params = colon == std::string_view::npos ? std::string_view() : address.substr(colon + 1);
  // Blanks and case are ignored for the form names, so "com 1" is COM1. A device path is taken
  // from head instead, with its case and inner blanks kept.
  const std::string headUpper = upper(withoutBlanks(head));

  int err = kOk;
  if (headUpper == "TCP") {
    err = p.tcp(params, out);
  } else if (headUpper == "AGW") {
    err = p.agw(params, out);
  } else if (headUpper == "KISS") {
    err = p.kiss(params, out);
  } else if (headUpper == "KISSTCP") {
    // "COM" followed by something other than digits does not match here and falls through to the
    // path test and then to the general error.
    err = p.kissTcp(params, out);
  } else if (headUpper.size() > 3 && headUpper.compare(0, 3, "COM") == 0 && allDigits(headUpper.substr(3))) {
    const int n = toInt(headUpper.substr(3));
    if (n != 1 && n != 2) {
      // Returns directly, as nothing has been stored in out yet and it still holds the defaults.
      return p.fail(kErrBadFileName, "names " + std::string(head) + ": the station can use COM1 and COM2 only "
                                     "(or give a device path such as /dev/ttyUSB0)");
    }
    out.portNumber = n;
    out.device = n == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
    err = p.lineSettings(params, out);
  } else if (head.find('/') != std::string_view::npos) {
    out.device = std::string(head);
    err = p.lineSettings(params, out);
  } else {
    return p.fail(kErrBadFileName,
                  "names no port: use COM1, COM2, a device path, TCP:host:port, AGW:host:port, KISS:device:speed or "
                  "KISSTCP:host:port");
  }
  // A form may fail halfway: "COM1:1200,X" has already stored the port number, device and speed
  // when the parity is refused. The reset keeps such a partial address from the caller.
  if (err != kOk) {
    const std::string why = message;
    out = PortAddress{};
    message = why;
  }
  return err;
}

std::string wireBytes(std::string_view text, bool lineFeed) {
  std::string out;
  // The 4 extra bytes leave room for a few added line feeds; text with more of them makes the
  // string grow.
  out.reserve(text.size() + 4);
  for (char c : text) {
    out.push_back(c);
    // With lineFeed set, "73\r" goes out as "73\r\n"; without it the bytes are passed on
    // unchanged.
    if (c == '\r' && lineFeed) out.push_back('\n');
  }
  return out;
}

// Works on an address already parsed, since the kind decides whether a call is needed. Other kinds
// return kOk with myCall untouched, and a refused call leaves the address as it was.
int completePortAddress(PortAddress& address, std::string_view myCall, std::string& message) {
  message.clear();
  if (address.kind != PortAddress::Kind::Agw && !isKiss(address)) return kOk;
  const std::string kind = address.kind == PortAddress::Kind::Agw ? "an AGW" : "a KISS";
  const std::string call = upper(withoutBlanks(myCall));
  // An AX.25 call: up to 6 letters and digits, an optional -SSID of 0-15.
  const size_t dash = call.find('-');
  const std::string base = call.substr(0, dash);
  // A call without a dash gets "0" here for the check alone, so one test covers both forms.
  // "N0CALL-" has an empty SSID and is refused, as are "N0CALL-16" and a second dash.
  const std::string ssid = dash == std::string::npos ? "0" : call.substr(dash + 1);
  const bool baseOk = !base.empty() && base.size() <= 6 && std::all_of(base.begin(), base.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  if (call.empty() || !baseOk || !allDigits(ssid) || toInt(ssid) > 15) {
    message = call.empty() ? kind + " port needs the station's call: put MYCALL=<call> on the \"H\" line"
                           : "MYCALL \"" + std::string(myCall) + "\" of the \"H\" line is no call that " + kind +
                                 " port can " + (isKiss(address) ? "connect with" : "register");
    return kErrInvalidArgument;
  }
  // Stored in capitals without blanks and with the SSID as written: "n0call-7" becomes "N0CALL-7",
  // while "n0call" gets no "-0" added.
  address.myCall = call;
  return kOk;
}

std::string portPlace(const PortAddress& address) {
  // Kinds on a serial line are named by their device, the others by host and TCP port, as in
  // "localhost:8001".
  return address.kind == PortAddress::Kind::Serial || address.kind == PortAddress::Kind::Kiss ? address.device : address.host + ":" + std::to_string(address.tcpPort);
}

}  // namespace kvt
