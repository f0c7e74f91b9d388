/*
 * Plays the mailbox at the far end of a connection: lines from the caller drive a state machine
 * whose answers go out through the host, worded and laid out by the record of the chosen BBS kind.
 * connected() has to come first, as it resets the session and sends greeting and prompt; line()
 * then acts by mode, and bytes() feeds a forwarding session. Command answers mostly pass through
 * say(), which holds lines back at a pager until line() brings the answer. The commands share one
 * message library, kept highest number first, and the sets of numbers listed and read. tick() ends
 * uploads that finish by silence.
 */
#include "tools/tncsim/bbs.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/tncsim/bbs_kinds.h"
#include "tools/tncsim/text.h"

namespace tncsim {

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Writes text over the line from a column counted from 1, padding with spaces when the line is
// still shorter and growing it when the text runs past the end. "12" with "AB" at column 5 becomes
// "12  AB". The column must be at least 1, since 0 would wrap round to a huge position.
void place(std::string& line, int column, std::string_view text) {
  const auto at = static_cast<size_t>(column - 1);
  if (line.size() < at) line.resize(at, ' ');
  line.replace(at, std::min(text.size(), line.size() - at), text);
}

std::string padLeft(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string padRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Without a blank in it the whole trimmed text is the word: find_first_of gives npos and substr
// takes everything. Empty input gives an empty word, which the callers test for.
std::string firstWord(std::string_view s) {
  const std::string t = trim(s);
  return t.substr(0, t.find_first_of(" \t"));
}

// Counts two characters for each line end, as for CR LF: lines of 3 and 4 characters make 5 + 6 =
// 11.
long sizeOf(const BbsMessage& m) {
  long n = 0;
  for (const auto& l : m.body) n += static_cast<long>(l.size()) + 2;
  return n;
}

std::string addressee(const BbsMessage& m) { return m.at.empty() ? m.to : m.to + "@" + m.at; }

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month of a library date (MMDD/HHMM), 0 when it has none.
int monthOf(const std::string& date) {
  // Text that is no number gives 0 from strtol and so falls under "no month", as do 13 and above.
  if (date.size() < 4) return 0;
  const int month = static_cast<int>(std::strtol(date.substr(0, 2).c_str(), nullptr, 10));
  return month >= 1 && month <= 12 ? month : 0;
}

// "0310/1230" as FBB writes a date in a read: "10-Mar-24 12:30"; the
// library keeps no year.
std::string fbbDate(const std::string& date) {
  const int month = monthOf(date);
  // The length is tested first, so date[4] exists when it is read, and month 0 is ruled out before
  // month - 1 becomes an index. A date of any other form is returned as it stands.
  if (date.size() < 9 || date[4] != '/' || month == 0) return date;
  return date.substr(2, 2) + "-" + kMonths[month - 1] + "-24 " + date.substr(5, 2) + ":" + date.substr(7, 2);
}

// "0310/1230" gives "10/03". The month is not checked here, unlike in the two forms below that
// need its name.
std::string dayMonth(const std::string& date) {
  if (date.size() < 4) return date;
  return date.substr(2, 2) + "/" + date.substr(0, 2);
}

std::string dayMon(const std::string& date) {
  const int month = monthOf(date);
  return month == 0 ? date : date.substr(2, 2) + "-" + kMonths[month - 1];
}

std::string monDay(const std::string& date) {
  const int month = monthOf(date);
  return month == 0 ? date : std::string(kMonths[month - 1]) + " " + date.substr(2, 2);
}

// "0310/1230" gives "1230"; a date too short to hold a time gives "0000".
std::string hourMinute(const std::string& date) { return date.size() >= 9 ? date.substr(5, 4) : "0000"; }

// Every template value of one message.
Values messageValues(const BbsMessage& m) {
  return {{"number", std::to_string(m.number)}, {"from", m.from},           {"to", m.to},
          {"addressee", addressee(m)},          {"type", m.type},           {"title", m.title},
          {"date", m.date},                     {"fbbdate", fbbDate(m.date)}, {"daymonth", dayMonth(m.date)},
          {"daymon", dayMon(m.date)},           {"monday", monDay(m.date)}, {"hhmm", hourMinute(m.date)}};
}

std::string fieldOf(ListField field, const BbsMessage& m, bool read) {
  switch (field) {
    case ListField::Number: return std::to_string(m.number);
    // Shows N even for a message already read; TypeRead below is the one that follows the read
    // flag.
    case ListField::TypeStatus: return m.type + "N";
    case ListField::TypeRead: return m.type + (read ? "Y" : "N");
    case ListField::TypeBlank: return m.type + " ";
    case ListField::Status: return read ? "Y" : "N";
    case ListField::Size: return std::to_string(sizeOf(m));
    case ListField::To: return m.to;
    case ListField::AtRoute: return m.at.empty() ? "" : "@" + m.at;
    case ListField::Addressee: return addressee(m);
    case ListField::From: return m.from;
    case ListField::Date: return m.date;
    case ListField::DayMonth: return dayMonth(m.date);
    case ListField::DayMon: return dayMon(m.date);
    case ListField::MonDay: return monDay(m.date);
    case ListField::Title: return m.title;
  }
  return {};
}

// Builds a list line by placing each field at its column, so blanks between columns come from
// place() and a later column overwrites an earlier one that runs into it. Width 0 means neither
// clipping nor padding. Number 987 in a right-aligned column of width 5 becomes "  987".
std::string listLineOf(const BbsKindRecord& k, const BbsMessage& m, bool read) {
  std::string line;
  for (const ListColumn& c : k.columns) {
    std::string value = fieldOf(c.field, m, read);
    const auto width = static_cast<size_t>(c.width);
    if (width > 0 && value.size() > width) value.resize(width);
    if (c.right) value = padLeft(value, width);
    place(line, c.column, value);
  }
  return line;
}

}  // namespace

// The library used when no directory is loaded has to cover awkward cases: an empty body line, a
// byte outside ASCII and a line far beyond eighty characters. The tests ask for 10231 by number
// and compare parts of its body, so changes to that message reach them.
Library builtInLibrary() {
  Library lib;
  lib.messages.push_back({987, "P", "IW2XYZ", "", "IW2ABC", "0308/0915", "Sked domenica 144.800",
                          {"Ciao Marco,", "confermo lo sked di domenica alle 10 su 144.800.",
                           "73 Franco"}});
  lib.messages.push_back({1024, "B", "ALL", "ITA", "IK2XYZ", "0309/1800",
                          "Riunione di sezione ARI Milano",
                          {"Venerdi' 15 alle 21 riunione di sezione.",
                           "All'ordine del giorno: contest di marzo, nuovo ponte.",
                           "",
                           "Perch\x8a non venite anche voi? Siete tutti invitati.",
                           "IK2XYZ, segretario"}});
  lib.messages.push_back({10231, "B", "SAT", "WW", "I2KFX", "0310/1230",
                          "Passaggi AO-7 e AO-27 della settimana e altre notizie",
                          {"Passaggi su Milano (ora locale):",
                           "AO-7   lun 10:12  mar 11:05  mer 09:58",
                           "AO-27  lun 18:40  mar 19:33",
                           // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one long line in two pieces
                           "Frequenze: downlink 145.975 FM, uplink 435.795 FM, riga lunga che supera "
                           "di molto gli ottanta caratteri per vedere che cosa succede",
                           "73 de I2KFX"}});
  lib.files.push_back({"LEGGIMI.TXT",
                       {"BBS IW2BSR - Milano", "Frequenza 144.850 MHz, 1200 baud.",
                        "Sysop: Franco, IW2BSR.", "Buon traffico a tutti!"}});
  lib.files.push_back({"FREQ.TXT",
                       {"144.800  APRS", "144.850  BBS e nodo IR2UFV", "430.875  nodo UHF"}});
  return lib;
}

bool loadLibrary(const std::string& dir, Library& out, std::string& message) {
  namespace fs = std::filesystem;
  std::error_code ec;
  out = Library{};
  if (!fs::is_directory(dir, ec)) {
    message = dir + ": not a directory";
    return false;
  }
  auto readLines = [](const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p, std::ios::binary);
    std::string l;
    while (std::getline(in, l)) {
      // Files are opened in binary, so a CR before the line feed is still there and is taken off
      // here; files with either line ending load alike.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  };
  // A folder that is not there is simply empty (is_directory reports its
  // absence through ec too, which is no error here).
  if (fs::is_directory(fs::path(dir) / "messages", ec)) {
    for (const auto& e : fs::directory_iterator(fs::path(dir) / "messages", ec)) {
      if (e.path().extension() != ".msg") continue;
      BbsMessage m;
      auto lines = readLines(e.path());
      size_t i = 0;
      // The header runs to the first empty line, and i stays on that line for the body below.
      // Header lines without a colon are skipped.
      for (; i < lines.size() && !lines[i].empty(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string::npos) continue;
        const std::string key = upper(trim(lines[i].substr(0, colon)));
        // Splits at the first colon alone, so a subject may contain more of them: "Subject: Re:
        // sked" gives "Re: sked".
        const std::string value = trim(lines[i].substr(colon + 1));
        if (key == "NUMBER") m.number = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
        else if (key == "TYPE") m.type = value.empty() ? "B" : value.substr(0, 1);
        else if (key == "TO") m.to = value;
        else if (key == "AT") m.at = value;
        else if (key == "FROM") m.from = value;
        else if (key == "DATE") m.date = value;
        else if (key == "SUBJECT") m.title = value;
      }
      // The + 1 steps over the empty line itself. A file without one is all header and leaves the
      // body empty.
      if (i < lines.size()) m.body.assign(lines.begin() + static_cast<long>(i) + 1, lines.end());
      // A Number: that is no number comes out of strtol as 0 and is refused here, and the whole
      // load fails with it.
      if (m.number <= 0 || m.number > 99999) {
        message = e.path().string() + ": needs a Number: between 1 and 99999";
        return false;
      }
      out.messages.push_back(std::move(m));
    }
  }
  ec.clear();
  if (fs::is_directory(fs::path(dir) / "files", ec)) {
    for (const auto& e : fs::directory_iterator(fs::path(dir) / "files", ec))
      if (e.is_regular_file()) out.files.push_back({e.path().filename().string(), readLines(e.path())});
  } else {
    ec.clear();
  }
  if (ec) {
    message = dir + ": " + ec.message();
    return false;
  }
  return true;
}

// Uses the last prompt line alone, the one the caller's input follows; a kind therefore needs at
// least one prompt line, as back() on an empty list is undefined.
std::string promptFor(BbsKind kind, const std::string& call) {
  return fill(kindRecord(kind).promptLines.back(), {{"call", call}});
}

std::string optionLine(BbsKind kind) {
  const BbsKindRecord& k = kindRecord(kind);
  return k.optionLine.empty() ? std::string() : "P" + k.profileName + k.optionLine;
}

std::string profileName(BbsKind kind) { return kindRecord(kind).profileName; }

std::string listHeading(BbsKind kind) { return kindRecord(kind).heading; }

std::string listLine(BbsKind kind, const BbsMessage& m) { return listLineOf(kindRecord(kind), m, false); }

// Builds "S", the profile name, seven columns of two digits, the prompt and the prompt's length in
// two digits. For "IW2BSR BBS>" the line ends in 11. %02d sets a minimum width, so a column of 100
// or more would shift everything after it.
std::string profileLine(BbsKind kind, const std::string& call) {
  const BbsKindRecord& k = kindRecord(kind);
  char cols[32];
  const int* c = k.profileColumns;
  std::snprintf(cols, sizeof cols, "%02d%02d%02d%02d%02d%02d%02d", c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
  // A BBS that puts its channel number before the prompt: only the end is fixed.
  const std::string prompt = k.profilePromptText.empty() ? promptFor(kind, call) : k.profilePromptText;
  char len[8];
  std::snprintf(len, sizeof len, "%02d", static_cast<int>(prompt.size() % 100));
  return "S" + k.profileName + cols + prompt + len;
}

Bbs::Bbs(const SimOptions& options, Library library, BbsHost& host)
    : options_(options), kind_(kindRecord(options.kind)), library_(std::move(library)), host_(host) {
  // Highest number first: lastNumber() takes the front element, and lists come out newest first
  // without sorting again.
  std::sort(library_.messages.begin(), library_.messages.end(),
            [](const BbsMessage& a, const BbsMessage& b) { return a.number > b.number; });
  // Tests the kind's own number, so a kind without one keeps the library's numbers even when the
  // option is set. With three messages and first number 1, n starts at 3 and the built-in 10231,
  // 1024 and 987 become 3, 2 and 1.
  if (kind_.firstNumber > 0) {
    // Numbered from the first number upwards, oldest first.
    int n = firstNumber() + static_cast<int>(library_.messages.size()) - 1;
    for (auto& m : library_.messages) m.number = n--;
  }
}

int Bbs::firstNumber() const { return options_.firstNumber > 0 ? options_.firstNumber : kind_.firstNumber; }

// 0 means no paging, which is also the answer for a kind without a pager text. A negative option
// leaves the choice to the kind, while an option of 0 turns paging off.
int Bbs::pageLines() const {
  if (kind_.pager.text.empty()) return 0;
  return options_.pageLines >= 0 ? options_.pageLines : kind_.pager.defaultLines;
}

// An empty library gives one less than the first number, so that the next message, at lastNumber()
// + 1, gets the first number itself.
int Bbs::lastNumber() const { return library_.messages.empty() ? firstNumber() - 1 : library_.messages.front().number; }

std::string Bbs::fillIn(const std::string& text, Values more) const {
  more.push_back({"call", options_.bbsCall});
  return fill(text, more);
}

void Bbs::prompt() {
  // Some BBSs tell how many messages wait unread before every prompt.
  const int unread = unreadCount();
  if (unread > 0) {
    for (const std::string& l : kind_.unreadNotice) say(fillIn(l, {{"unread", std::to_string(unread)}}));
  }
  // Sent through say(), so while the pager waits the prompt is held behind the rest of the answer
  // and comes after its last page.
  for (const std::string& l : kind_.promptLines) say(fillIn(l, {{"last", std::to_string(lastNumber())}}));
}

// As a BBS pages: after pageLines - 1 lines of one command's answer the
// pager text, and the rest waits for the answer.
void Bbs::say(const std::string& text) {
  // Everything that follows a held line has to queue behind it, or the answer would arrive out of
  // order.
  if (pagerWaiting_) {
    held_.push_back(text);
    return;
  }
  const int lines = pageLines();
  // With 20 lines to a page, 19 go out and the twentieth is held while the pager text takes its
  // place. The count starts again at each command and at each pager answer.
  if (lines > 0 && paging_ && pageCount_ >= lines - 1) {
    held_.push_back(text);
    pagerWaiting_ = true;
    host_.bbsEvent("pager");
    host_.bbsText(kind_.pager.text);
    return;
  }
  ++pageCount_;
  host_.bbsLine(text);
}

// The remove key stops paging for the connection, an abort key drops the
// rest of the answer (the prompt still comes), anything else shows the
// next page.
void Bbs::pagerAnswer(const std::string& text) {
  const std::string answer = upper(trim(text));
  host_.bbsEvent("pager answered \"" + answer + "\"");
  pagerWaiting_ = false;
  pageCount_ = 0;
  std::vector<std::string> rest;
  // The held lines are moved out before they are said again, because say() puts lines into held_
  // itself when the next page fills up.
  rest.swap(held_);
  // Clears paging_ and leaves pagingWanted_ alone, so the next connection pages again.
  if (!kind_.pager.removeKey.empty() && answer == kind_.pager.removeKey) paging_ = false;
  if (std::find(kind_.pager.abortKeys.begin(), kind_.pager.abortKeys.end(), answer) != kind_.pager.abortKeys.end()) {
    // The prompt held with the dropped lines is gone too, so a new one is made.
    prompt();
    return;
  }
  for (const std::string& l : rest) say(l);
}

// Gives 0 for a kind that has no notice to show, which keeps prompt() silent about it.
int Bbs::unreadCount() const {
  if (kind_.unreadNotice.empty()) return 0;
  int n = 0;
  for (const auto& m : library_.messages) n += read_.count(m.number) ? 0 : 1;
  return n;
}

int Bbs::freshCount() const {
  int fresh = 0;
  for (const auto& m : library_.messages) fresh += listed_.count(m.number) ? 0 : 1;
  return fresh;
}

// The greeting; a BBS that shows what is new at once lists the messages not
// listed yet (which stay new for "L").
void Bbs::greeting() {
  // The highest number listed so far, or one below the first number when nothing has been listed,
  // so that a greeting can say up to where the caller has seen the list.
  const int listed = listed_.empty() ? firstNumber() - 1 : *listed_.rbegin();
  const Values values = {{"active", std::to_string(library_.messages.size())},
                         {"last", std::to_string(lastNumber())},
                         {"listed", std::to_string(listed)},
                         {"fresh", std::to_string(freshCount())}};
  for (size_t i = 0; i < kind_.greeting.size(); ++i) {
    // The SID (the first line) says what forwarding the BBS offers.
    const std::string* l = &kind_.greeting[i];
    // Replaces the SID when the kind has one for the chosen forwarding; otherwise the first
    // greeting line stays as it is.
    if (i == 0 && options_.forward == SimOptions::Forward::Plain && !kind_.sidPlain.empty()) l = &kind_.sidPlain;
    if (i == 0 && options_.forward == SimOptions::Forward::B1 && !kind_.sidB1.empty()) l = &kind_.sidB1;
    // Sent directly to the host and not through say(), so the greeting neither counts towards a
    // page nor stops at the pager.
    host_.bbsLine(fillIn(*l, values));
  }
  if (!kind_.greetingListsFresh) return;
  std::vector<const BbsMessage*> fresh;
  for (const auto& m : library_.messages)
    if (!listed_.count(m.number)) fresh.push_back(&m);
  if (fresh.empty()) return;
  host_.bbsLine("");
  host_.bbsLine(kind_.heading);
  for (const BbsMessage* m : fresh) host_.bbsLine(listLineOf(kind_, *m, read_.count(m->number) > 0));
  host_.bbsLine("");
}

// Bulletins that reached the BBS since the last connection, numbered on
// from the highest it holds, dated now.
void Bbs::addNewMessages() {
  static const char* const kSenders[] = {"IK2XYZ", "I2KFX", "IW2ABC", "IZ2QRS", "I1MNO"};
  static const char* const kTopics[] = {"ALL", "SAT", "DX", "METEO", "ARI"};
  int top = 0;
  for (const auto& m : library_.messages) top = std::max(top, m.number);
  // New numbers start above both the library and the configured base. With 10231 as the highest, a
  // lower base and two messages per call, they are 10232 and 10233.
  top = std::max(top, options_.bulletinBase);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  // The remainders keep every part to two digits, so the text is nine characters long and in the
  // MMDD/HHMM form that the date functions above expect.
  std::snprintf(date, sizeof date, "%02d%02d/%02d%02d", (local.tm_mon + 1) % 100, local.tm_mday % 100,
                local.tm_hour % 100, local.tm_min % 100);
  for (int i = 0; i < options_.newPerCall; ++i) {
    // Counts on across connections, so senders and topics keep rotating and the test line differs
    // from one bulletin to the next.
    const int k = generated_++;
    const int number = top + 1 + i;
    BbsMessage m;
    m.number = number;
    m.to = kTopics[k % 5];
    m.at = "ITA";
    m.from = kSenders[k % 5];
    m.date = date;
    m.title = "Bollettino " + std::to_string(number) + " di " + m.from;
    m.body = {"Bollettino numero " + std::to_string(number) + " per " + m.to + ".",
              "Notizie della settimana dalla sezione, riga di prova " + std::to_string(k) + ".", "73 de " + m.from};
    library_.messages.push_back(std::move(m));
  }
  // The new messages were appended at the end, while lastNumber() looks at the front.
  sortLibrary();
}

void Bbs::sortLibrary() {
  std::sort(library_.messages.begin(), library_.messages.end(),
            [](const BbsMessage& a, const BbsMessage& b) { return a.number > b.number; });
}

// Starts a session from a known state, whatever mode the last one ended in. New messages are added
// before the greeting, so that its counts include them. What was read stays read, even when the
// list of the lost session is rolled back.
void Bbs::connected(int64_t nowMs) {
  // The old forwarding session hears of the loss before it is destroyed.
  if (fwd_) fwd_->linkLost();
  fwd_.reset();
  if (options_.newPerCall > 0) addNewMessages();
  // The session before was lost: what it listed counts as new again.
  if (options_.relistAfterLoss && !sessionEndedWithBye_) listed_ = listedAtConnect_;
  listedAtConnect_ = listed_;
  sessionEndedWithBye_ = false;
  mode_ = Mode::Command;
  lastActivityMs_ = nowMs;
  connectedMs_ = nowMs;
  paging_ = pagingWanted_;  // a user setting: it lasts
  pagerWaiting_ = false;
  pageCount_ = 0;
  held_.clear();
  greeting();
  prompt();
}

void Bbs::line(const std::string& text, int64_t nowMs) {
  lastActivityMs_ = nowMs;
  nowMs_ = nowMs;
  switch (mode_) {
    case Mode::Dead:
      return;
    case Mode::Command:
      // While the pager waits, a line is its answer and not a command, even when it reads like
      // one.
      if (pagerWaiting_) {
        pagerAnswer(text);
        return;
      }
      pageCount_ = 0;
      // Tried before the commands, since a partner's SID would otherwise be answered as an unknown
      // command.
      if (startForwarding(text)) return;
      command(text);
      return;
    case Mode::Forward:
      // A partner's data comes in through bytes(); lines are ignored in this mode.
      return;
    case Mode::Subject:
      if (trim(text).empty()) {
        // As real BBSs do: no subject, no message.
        host_.bbsEvent("message cancelled (empty subject)");
        host_.bbsLine(kind_.noSubject);
        mode_ = Mode::Command;
        prompt();
        return;
      }
      draft_.subject = text;
      host_.bbsLine(kind_.textQuestion);
      mode_ = Mode::Text;
      return;
    case Mode::Text:
      // "/ex" in either case and with blanks around it ends the text, as does a line holding
      // Ctrl-Z alone. The ending line does not become part of the message.
      if (upper(trim(text)) == "/EX" || text == "\x1a") {
        finishMessage();
        return;
      }
      draft_.text.push_back(text);
      return;
    case Mode::Describe:
      host_.bbsEvent("upload description " + text);
      host_.bbsLine(fillIn(kind_.uploadStart, {{"name", uploadName_}}));
      mode_ = Mode::Upload;
      return;
    case Mode::Upload:
      // A kind with the Fbb upload ends at a Ctrl-Z line and goes back to the prompt without a
      // further answer. For the Gap kind a Ctrl-Z is data like any other line, and tick() ends the
      // upload.
      if (kind_.uploads == UploadKind::Fbb && text == "\x1a") {
        host_.storeFile(uploadName_, uploadLines_);
        mode_ = Mode::Command;
        prompt();
        return;
      }
      uploadLines_.push_back(text);
      return;
  }
}

// The message sent is stored; a BBS that lists a user's own messages has it
// in its next "L" too.
void Bbs::finishMessage() {
  host_.storeMessage(draft_);
  mode_ = Mode::Command;
  long size = 0;
  // One character per line end here, where sizeOf() counts two: lines of 3 and 4 characters make
  // 9.
  for (const auto& l : draft_.text) size += static_cast<long>(l.size()) + 1;
  // One above the highest number in the library. The answer to the sender names it even when the
  // kind does not list sent messages.
  int number = lastNumber() + 1;
  for (const auto& m : library_.messages) number = std::max(number, m.number + 1);
  ++sent_;
  if (kind_.sentMessagesListed) {
    BbsMessage m;
    m.number = number;
    m.type = std::string(1, draft_.type);
    m.to = draft_.to;
    m.at = draft_.route;
    m.from = options_.userCall;
    m.date = "0101/0000";
    m.title = trim(draft_.subject);
    m.body = draft_.text;
    // Its sender has it: it is no unread message of theirs.
    read_.insert(number);
    library_.messages.push_back(std::move(m));
    sortLibrary();
  }
  host_.bbsLine(fillIn(kind_.sentAnswer,
                       {{"sent", std::to_string(sent_)}, {"number", std::to_string(number)}, {"size", std::to_string(size)}}));
  prompt();
}

void Bbs::send(const std::string& word, const std::string& text, const std::string& rest) {
  const std::string to = upper(firstWord(rest));
  // Lengths are checked before a missing addressee, which passes this test with length 0 and is
  // refused further down. A limit of 0 means none.
  if (kind_.maxTo > 0 && static_cast<int>(to.size()) > kind_.maxTo) {
    host_.bbsEvent("send refused: " + to);
    host_.bbsLine(fillIn(kind_.toTooLong, {{"to", to}}));
    prompt();
    return;
  }
  const size_t at = rest.find('@');
  const std::string route = at == std::string::npos ? "" : upper(firstWord(rest.substr(at + 1)));
  // Only the part before the first dot is measured: "IR2UFV.ILOM.ITA" counts 6. Without a dot,
  // find gives npos and the whole route counts.
  if (kind_.maxTo > 0 && static_cast<int>(route.substr(0, route.find('.')).size()) > kind_.maxTo) {
    host_.bbsEvent("send refused: @" + route);
    host_.bbsLine(fillIn(kind_.routeTooLong, {{"route", route}}));
    prompt();
    return;
  }
  if (to.empty()) {
    host_.bbsLine(kind_.noTo);
    prompt();
    return;
  }
  draft_ = ReceivedMessage{};
  draft_.command = text;
  draft_.to = to;
  draft_.route = route;
  // The second letter of the command is the type, so SB gives B; a bare S counts as P.
  draft_.type = word.size() > 1 ? word[1] : 'P';
  host_.bbsEvent("send " + word + " " + to + (route.empty() ? "" : " @ " + route));
  host_.bbsLine(fillIn(kind_.subjectQuestion, {{"to", to}}));
  mode_ = Mode::Subject;
}

void Bbs::upload(const std::string& rest) {
  uploadName_ = firstWord(rest);
  // Refused before the mode changes, so the caller's next line is still taken as a command.
  if (uploadName_.empty()) {
    host_.bbsLine(kind_.uploadNoName);
    prompt();
    return;
  }
  uploadLines_.clear();
  host_.bbsEvent("upload " + uploadName_);
  if (kind_.uploads == UploadKind::Fbb) {
    host_.bbsText(kind_.uploadDescribe);
    mode_ = Mode::Describe;
    return;
  }
  host_.bbsLine(fillIn(kind_.uploadStart, {{"name", uploadName_}}));
  mode_ = Mode::Upload;
}

void Bbs::command(const std::string& text) {
  const std::string word = upper(firstWord(text));
  // Cuts the command word off the trimmed line: "  r  10231" gives the word "R" and the rest
  // "10231". The rest keeps its case, as file names are stored the way they were typed.
  const std::string rest = trim(trim(text).substr(std::min(trim(text).size(), word.size())));
  if (word.empty()) {
    prompt();
  } else if (word == "L") {
    list();
  } else if (word == "R") {
    read(rest);
  } else if (word == "S" || word == "SP" || word == "SB" || word == "ST") {
    send(word, text, rest);
  } else if (word == "D" && kind_.downloads != FileService::None) {
    download(rest);
  } else if (word == "U" && kind_.uploads != UploadKind::None) {
    upload(rest);
  } else if (!kind_.pager.offCommand.empty() && word == kind_.pager.offCommand) {
    // Switches paging over, as fbb's OP does.
    pagingWanted_ = !pagingWanted_;
    paging_ = pagingWanted_;
    host_.bbsEvent(std::string("paging ") + (paging_ ? "on" : "off"));
    for (const std::string& l : paging_ ? kind_.pager.onAnswer : kind_.pager.offAnswer) say(l);
    prompt();
  } else if (word == "B" || word == "BYE") {
    host_.bbsEvent("bye");
    // Tells connected() that what this session listed stays listed; without a bye, relistAfterLoss
    // would take it back.
    sessionEndedWithBye_ = true;
    char seconds[24];
    // Whole seconds since the connect, at least two characters wide: 7500 ms gives " 7".
    std::snprintf(seconds, sizeof seconds, "%2lld", static_cast<long long>((nowMs_ - connectedMs_) / 1000));
    for (const std::string& l : kind_.farewell) host_.bbsLine(fillIn(l, {{"seconds2", seconds}}));
    host_.bbsCloses();
  } else if (word == "H" || word == "?") {
    host_.bbsLine(kind_.help);
    prompt();
  } else {
    // D and U end up here too when the kind offers no downloads or uploads.
    host_.bbsLine(fillIn(kind_.unknownCommand, {{"word", word}}));
    prompt();
  }
}

void Bbs::list() {
  host_.bbsEvent("list");
  std::vector<const BbsMessage*> shown;
  // listAll shows everything and wins over listedBefore, which shows nothing. Without either, the
  // list holds the messages no earlier L has shown. It is complete before the first number is
  // marked, so its count can go into the intro.
  for (const auto& m : library_.messages)
    if (options_.listAll || (!options_.listedBefore && !listed_.count(m.number))) shown.push_back(&m);
  for (const std::string& l : kind_.listIntro) {
    say(fillIn(l, {{"active", std::to_string(library_.messages.size())}, {"fresh", std::to_string(shown.size())}}));
  }
  if (shown.empty()) {
    if (!kind_.emptyList.empty()) say(kind_.emptyList);
  } else {
    if (kind_.blankBeforeHeading) say("");
    if (!kind_.heading.empty()) say(kind_.heading);
    for (const BbsMessage* m : shown) {
      say(listLineOf(kind_, *m, read_.count(m->number) > 0));
      // Marked as listed even when say() has put the line behind the pager, so lines dropped by an
      // abort key do not come back as new.
      listed_.insert(m->number);
    }
  }
  prompt();
}

void Bbs::read(const std::string& arg) {
  const int n = static_cast<int>(std::strtol(arg.c_str(), nullptr, 10));
  const auto it = std::find_if(library_.messages.begin(), library_.messages.end(),
                               [&](const BbsMessage& m) { return m.number == n; });
  // Counts every R command, also one for an unknown number, and loseLinkAtRead is compared with
  // this count.
  ++reads_;
  if (it == library_.messages.end()) {
    host_.bbsEvent("read " + std::to_string(n) + " unknown");
    say(fillIn(kind_.notFound, {{"arg", arg}, {"n", std::to_string(n)}}));
    prompt();
    return;
  }
  const BbsMessage& m = *it;
  const bool lose = options_.loseLinkAtRead == reads_;
  host_.bbsEvent("read " + std::to_string(n));
  const int times = ++timesRead_[m.number];
  // Marked before the text goes out, so a message whose reading is cut off by the link loss still
  // counts as read.
  read_.insert(m.number);
  Values values = messageValues(m);
  values.push_back({"times3", padRight(std::to_string(times), 3)});
  for (const std::string& l : kind_.readHead) say(fillIn(l, values));
  // Half the lines, rounded down: of five body lines two go out before the loss.
  const size_t upTo = lose ? m.body.size() / 2 : m.body.size();
  for (size_t i = 0; i < upTo; ++i) say(m.body[i]);
  if (lose) {
    // A TNC that goes, goes in the middle of a frame as often as not: its
    // last frame ended inside a line.
    if ((options_.lossMode == LossMode::MidLine || options_.lossMode == LossMode::TncGone) && upTo < m.body.size()) {
      const std::string& cut = m.body[upTo];
      // The first half of the next line, without a line end: 13 of 27 characters.
      host_.bbsText(cut.substr(0, cut.size() / 2));
    }
    host_.bbsEvent(options_.lossMode == LossMode::Silent    ? "link lost (silent)"
                   : options_.lossMode == LossMode::Close   ? "link lost (closed)"
                   : options_.lossMode == LossMode::TncGone ? "link lost (tnc gone)"
                                                            : "link lost (mid-line)");
    // Set before the host is told, so that a line still arriving finds a BBS that no longer
    // answers. A silent loss tells the host nothing beyond the event: the link stays up with
    // nobody behind it.
    mode_ = Mode::Dead;
    if (options_.lossMode == LossMode::Close || options_.lossMode == LossMode::MidLine) host_.bbsCloses();
    if (options_.lossMode == LossMode::TncGone) host_.bbsTncGoes();
    return;
  }
  for (const std::string& l : kind_.readTail) say(fillIn(l, values));
  prompt();
}

void Bbs::download(const std::string& arg) {
  const std::string name = firstWord(arg);
  // Names compare without regard to case, so "freq.txt" finds FREQ.TXT.
  const auto it = std::find_if(library_.files.begin(), library_.files.end(),
                               [&](const BbsFile& f) { return upper(f.name) == upper(name); });
  const bool found = it != library_.files.end();
  host_.bbsEvent(found ? "download " + name : "download " + name + " not found");
  if (found) {
    for (const auto& l : it->lines) say(l);
  }
  // This kind of service closes with a Ctrl-Z line whether or not the file was found, so a caller
  // waiting for the end mark gets one; the notice about a missing file follows it.
  if (kind_.downloads == FileService::CtrlZ) {
    say("\x1a");
    if (!found) say(fillIn(kind_.fileNotFound, {{"name", name}}));
  } else if (!found) {
    say(fillIn(kind_.fileNotFound, {{"name", name}}));
  }
  prompt();
}

// Reached from tick() alone, for uploads that end when the lines stop coming; the ones ended by
// Ctrl-Z are stored in line().
void Bbs::finishUpload() {
  host_.storeFile(uploadName_, uploadLines_);
  host_.bbsLine(fillIn(kind_.uploadDone, {{"name", uploadName_}, {"lines", std::to_string(uploadLines_.size())}}));
  mode_ = Mode::Command;
  prompt();
}

int64_t Bbs::deadline() const {
  // The gap counts only once our own answer has gone out; an upload that
  // ends at its Ctrl-Z line has none.
  if (mode_ != Mode::Upload || host_.outputPending() || kind_.uploads != UploadKind::Gap) return -1;
  // Each incoming line moves this on: with the last line at 12000 and a gap of 3000, the upload
  // ends at the first tick at or after 15000.
  return lastActivityMs_ + options_.uploadGapMs;
}

void Bbs::tick(int64_t nowMs) {
  const int64_t due = deadline();
  if (due >= 0 && nowMs >= due) finishUpload();
}

// A partner's SID ("[NAME-VERSION-FEATURES]" with F among the letters after
// the last "-") at a prompt starts the forwarding, when the BBS offers it.
bool Bbs::startForwarding(const std::string& sid) {
  if (options_.forward == SimOptions::Forward::Off) return false;
  // The length test comes first because front() and back() need a text that is not empty.
  if (sid.size() < 5 || sid.front() != '[' || sid.back() != ']') return false;
  const size_t dash = sid.rfind('-');
  if (dash == std::string::npos) return false;
  const std::string features = sid.substr(dash + 1);
  if (features.find('F') == std::string::npos) return false;
  // B1 needs both sides: the option here and "B1" among the partner's features. Otherwise the
  // session runs plain, even if the option asks for B1.
  const bool b1 = options_.forward == SimOptions::Forward::B1 && features.find("B1") != std::string::npos;
  // The faults asked for happen once a run, in its first session.
  if (!fwdFaultsArmed_) {
    fwdFaultsArmed_ = true;
    fwdFaults_.damageItem = options_.forwardDamage;
    fwdFaults_.cutAfterBytes = options_.forwardCutAfter;
  }
  host_.bbsEvent(std::string("forwarding with ") + sid + (b1 ? " (B1)" : " (plain)"));
  mode_ = Mode::Forward;
  // The callbacks hold this, so the Bbs must stay at its address while the forwarding session
  // exists.
  fwd_ = std::make_unique<FbbForward>(
      b1, forwardItems(), fwdMemory_, fwdFaults_,
      FbbForward::Out{[this](std::string_view b) { host_.bbsBytes(b); },
                      [this](std::string_view e) { host_.bbsEvent(e); },
                      [this] {
                        // The session is over, so further lines are ignored; fwd_ itself stays
                        // until the next connected() drops it.
                        mode_ = Mode::Dead;
                        host_.bbsCloses();
                      }});
  return true;
}

void Bbs::bytes(std::string_view b, int64_t nowMs) {
  lastActivityMs_ = nowMs;
  nowMs_ = nowMs;
  // The memory of received items outlasts a session, so the count before the input tells which
  // items are new; without it earlier ones would be stored again.
  const size_t before = fwdMemory_.received.size();
  if (fwd_) fwd_->input(b);
  for (size_t i = before; i < fwdMemory_.received.size(); ++i) {
    const FwdItem& it = fwdMemory_.received[i];
    ReceivedMessage m;
    m.command = std::string("S") + it.type + " " + it.to;
    m.to = it.to;
    m.type = it.type;
    m.subject = it.title;
    std::string line;
    for (const char c : it.text) {
      // Splits the text at line feeds and drops every CR. "a\r\nb" gives the lines "a" and "b",
      // the last one being added after the loop because no line feed closes it.
      if (c == '\r') continue;
      if (c == '\n') {
        m.text.push_back(line);
        line.clear();
        continue;
      }
      line += c;
    }
    if (!line.empty()) m.text.push_back(line);
    host_.storeMessage(m);
  }
}

// Every message of the library goes to the partner once: its BID is its
// number and the BBS's call, as fbb forms them.
std::vector<FwdItem> Bbs::forwardItems() const {
  std::vector<FwdItem> out;
  for (const BbsMessage& m : library_.messages) {
    FwdItem it;
    // The BID is cut at 12 characters, which "10231_IW2BSR" fills exactly; a longer call loses its
    // end.
    it.bid = (std::to_string(m.number) + "_" + options_.bbsCall).substr(0, 12);
    it.type = m.type.empty() ? 'B' : m.type[0];
    it.from = m.from;
    it.to = m.to;
    // A message without a route is sent with this BBS's own call in its place, so the field is not
    // left empty.
    it.at = m.at.empty() ? options_.bbsCall : m.at;
    it.title = m.title;
    // The text starts with a routing line and an empty line, before the body with CR LF after each
    // line.
    it.text = "R:" + m.date + " @:" + options_.bbsCall + " $:" + it.bid + "\r\n\r\n";
    for (const std::string& l : m.body) it.text += l + "\r\n";
    out.push_back(it);
  }
  return out;
}

}  // namespace tncsim
