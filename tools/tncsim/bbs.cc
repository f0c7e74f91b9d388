#include "tools/tncsim/bbs.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/tncsim/text.h"

namespace tncsim {

namespace {

// Columns (from 1) of the "L" answer; the profile line is made from the same
// numbers, so the station's profile and the list cannot drift apart.
struct Layout {
  int type, size, to, from, atBbs, date, title;
};
constexpr Layout kFbb5Layout{7, 10, 16, 31, 24, 39, 49};
// No "@ BBS" column: the routing is glued to the addressee ("ALL@ITA").
constexpr Layout kPbbsLayout{7, 10, 16, 33, 0, 41, 47};

// FBB 7.0.11: number left-aligned in 1-6, type 8, size ending at 17, to 19,
// route 25 ("@", the BBS from 26: the profile takes it from there), from 33,
// date/time 40, subject 50.
constexpr Layout kFbbLayout{8, 13, 19, 33, 26, 40, 50};
constexpr const char* kFbbPromptText = "(H for help) >";
// fbb 7.0.11's pager, sent without a line end.
constexpr const char* kFbbPagerText = "ENTER = continue, A = Abort, N = Next, C = remove paging -->";

const Layout& layoutOf(BbsKind kind) {
  if (kind == BbsKind::Fbb) return kFbbLayout;
  return kind == BbsKind::Fbb5 ? kFbb5Layout : kPbbsLayout;
}

std::string fbbLine(const BbsMessage& m, long size) {
  char line[200];
  std::snprintf(line, sizeof line, "%-6d %-4s%6ld %-6.6s%-7.7s %-6.6s %s %s", m.number, (m.type + "N").c_str(), size,
                m.to.c_str(), m.at.empty() ? "" : ("@" + m.at).c_str(), m.from.c_str(), m.date.c_str(), m.title.c_str());
  return line;
}

void place(std::string& line, int column, std::string_view text) {
  const auto at = static_cast<size_t>(column - 1);
  if (line.size() < at) line.resize(at, ' ');
  line.replace(at, std::min(text.size(), line.size() - at), text);
}

std::string rightAligned(long value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}


std::string firstWord(std::string_view s) {
  const std::string t = trim(s);
  return t.substr(0, t.find_first_of(" \t"));
}

long sizeOf(const BbsMessage& m) {
  long n = 0;
  for (const auto& l : m.body) n += static_cast<long>(l.size()) + 2;
  return n;
}

std::string addressee(const BbsMessage& m) { return m.at.empty() ? m.to : m.to + "@" + m.at; }

// "0310/1230" (MMDD/HHMM) as FBB writes a date in a read: "10-Mar-24 12:30";
// the library keeps no year.
std::string fbbDate(const std::string& date) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (date.size() < 9 || date[4] != '/') return date;
  const int month = static_cast<int>(std::strtol(date.substr(0, 2).c_str(), nullptr, 10));
  if (month < 1 || month > 12) return date;
  return date.substr(2, 2) + "-" + kMonths[month - 1] + "-24 " + date.substr(5, 2) + ":" + date.substr(7, 2);
}

// "0310/1230" (MMDD/HHMM) as day/month for the short layout.
std::string dayMonth(const std::string& date) {
  if (date.size() < 4) return date;
  return date.substr(2, 2) + "/" + date.substr(0, 2);
}

}  // namespace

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
      for (; i < lines.size() && !lines[i].empty(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string::npos) continue;
        const std::string key = upper(trim(lines[i].substr(0, colon)));
        const std::string value = trim(lines[i].substr(colon + 1));
        if (key == "NUMBER") m.number = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
        else if (key == "TYPE") m.type = value.empty() ? "B" : value.substr(0, 1);
        else if (key == "TO") m.to = value;
        else if (key == "AT") m.at = value;
        else if (key == "FROM") m.from = value;
        else if (key == "DATE") m.date = value;
        else if (key == "SUBJECT") m.title = value;
      }
      if (i < lines.size()) m.body.assign(lines.begin() + static_cast<long>(i) + 1, lines.end());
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

std::string promptFor(BbsKind kind, const std::string& call) {
  if (kind == BbsKind::Fbb) return "(1) " + call + " BBS " + kFbbPromptText;
  return kind == BbsKind::Fbb5 ? call + " BBS>" : "de " + call + ">";
}

std::string optionLine(BbsKind kind) {
  return kind == BbsKind::Fbb
             ? "P" + profileName(kind) + "NUM=6 UPLOAD=FBB REFUSE=*** PAGER=\"C = remove paging -->\" PAGEKEY=C"
             : std::string();
}

std::string profileName(BbsKind kind) { return kind == BbsKind::Pbbs ? "PBBS    " : "FBB     "; }

std::string listHeading(BbsKind kind) {
  if (kind == BbsKind::Fbb) return "Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]";
  const Layout& c = layoutOf(kind);
  std::string line = "Msg#";
  place(line, c.type, "TS");
  place(line, c.size, " Size");
  if (kind == BbsKind::Fbb5) {
    place(line, c.to, "To");
    place(line, c.atBbs, "@ BBS");
  } else {
    place(line, c.to, "To@BBS");
  }
  place(line, c.from, "From");
  place(line, c.date, "Date");
  place(line, c.title, "Subject");
  return line;
}

std::string listLine(BbsKind kind, const BbsMessage& m) {
  if (kind == BbsKind::Fbb) return fbbLine(m, sizeOf(m));
  const Layout& c = layoutOf(kind);
  std::string line = rightAligned(m.number, 5);
  place(line, c.type, kind == BbsKind::Fbb5 ? m.type + "N" : m.type + " ");
  place(line, c.size, rightAligned(sizeOf(m), 5));
  if (kind == BbsKind::Fbb5) {
    place(line, c.to, m.to.substr(0, 6));
    if (!m.at.empty()) place(line, c.atBbs, "@" + m.at.substr(0, 5));
    place(line, c.date, m.date);
  } else {
    place(line, c.to, addressee(m).substr(0, 16));
    place(line, c.date, dayMonth(m.date));
  }
  place(line, c.from, m.from.substr(0, 6));
  place(line, c.title, m.title);
  return line;
}

std::string profileLine(BbsKind kind, const std::string& call) {
  const Layout& c = layoutOf(kind);
  char cols[32];
  std::snprintf(cols, sizeof cols, "%02d%02d%02d%02d%02d%02d%02d", c.type, c.size, c.to, c.from,
                c.atBbs, c.date, c.title);
  // FBB puts its channel number before the prompt: only the end is fixed.
  const std::string prompt = kind == BbsKind::Fbb ? std::string(kFbbPromptText) : promptFor(kind, call);
  char len[8];
  std::snprintf(len, sizeof len, "%02d", static_cast<int>(prompt.size() % 100));
  return "S" + profileName(kind) + cols + prompt + len;
}

Bbs::Bbs(const SimOptions& options, Library library, BbsHost& host)
    : options_(options), library_(std::move(library)), host_(host) {
  std::sort(library_.messages.begin(), library_.messages.end(),
            [](const BbsMessage& a, const BbsMessage& b) { return a.number > b.number; });
  if (options_.kind == BbsKind::Fbb) {
    // Numbered from --first-number upwards, oldest first.
    int n = options_.firstNumber + static_cast<int>(library_.messages.size()) - 1;
    for (auto& m : library_.messages) m.number = n--;
  }
}

void Bbs::prompt() {
  // FBB tells how many messages wait unread before every prompt, if any.
  if (options_.kind == BbsKind::Fbb) {
    const int unread = unreadCount();
    if (unread > 0) {
      say("");
      say("You have " + std::to_string(unread) + " new (unread) message(s).");
      say("");
    }
  }
  say(promptFor(options_.kind, options_.bbsCall));
}

// As fbb pages: after pageLines - 1 lines of one command's answer the pager
// text, and the rest waits for the answer.
void Bbs::say(const std::string& text) {
  if (pagerWaiting_) {
    held_.push_back(text);
    return;
  }
  if (options_.kind == BbsKind::Fbb && options_.pageLines > 0 && paging_ && pageCount_ >= options_.pageLines - 1) {
    held_.push_back(text);
    pagerWaiting_ = true;
    host_.bbsEvent("pager");
    host_.bbsText(kFbbPagerText);
    return;
  }
  ++pageCount_;
  host_.bbsLine(text);
}

// "C" removes paging for the connection, "A" and "N" drop the rest of the
// answer (the prompt still comes), anything else shows the next page.
void Bbs::pagerAnswer(const std::string& text) {
  const std::string answer = upper(trim(text));
  host_.bbsEvent("pager answered \"" + answer + "\"");
  pagerWaiting_ = false;
  pageCount_ = 0;
  std::vector<std::string> rest;
  rest.swap(held_);
  if (answer == "C") paging_ = false;
  if (answer == "A" || answer == "N") {
    prompt();
    return;
  }
  for (const std::string& l : rest) say(l);
}

int Bbs::unreadCount() const {
  int n = 0;
  for (const auto& m : library_.messages) n += read_.count(m.number) ? 0 : 1;
  return n;
}

// As FBB 7.0.11 greets a user: its identifier, the BBS, the numbers, and
// the messages not listed yet (which stay new for "L").
void Bbs::fbbGreeting() {
  const int last = library_.messages.empty() ? options_.firstNumber - 1 : library_.messages.front().number;
  const int listed = listed_.empty() ? options_.firstNumber - 1 : *listed_.rbegin();
  host_.bbsLine(options_.forward == SimOptions::Forward::Plain ? "[FBB-7.0.11-AFHMRX$]" : "[FBB-7.0.11-AB1FHMRX$]");
  host_.bbsLine(options_.bbsCall + " BBS, QTH JN45NL.");
  host_.bbsLine("Hello, you are now on channel 1.");
  host_.bbsLine("Here are " + std::to_string(library_.messages.size()) + " active messages, " + std::to_string(last) +
                " is last message and ");
  host_.bbsLine(std::to_string(listed) + " is the last you have listed.");
  host_.bbsLine("");
  std::vector<const BbsMessage*> fresh;
  for (const auto& m : library_.messages)
    if (!listed_.count(m.number)) fresh.push_back(&m);
  if (fresh.empty()) return;
  host_.bbsLine("");
  host_.bbsLine(listHeading(options_.kind));
  for (const BbsMessage* m : fresh) host_.bbsLine(listLine(options_.kind, *m));
  host_.bbsLine("");
}

// Bulletins that reached the BBS since the last connection, numbered on
// from the highest it holds, dated now.
void Bbs::addNewMessages() {
  static const char* const kSenders[] = {"IK2XYZ", "I2KFX", "IW2ABC", "IZ2QRS", "I1MNO"};
  static const char* const kTopics[] = {"ALL", "SAT", "DX", "METEO", "ARI"};
  int top = 0;
  for (const auto& m : library_.messages) top = std::max(top, m.number);
  top = std::max(top, options_.bulletinBase);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::snprintf(date, sizeof date, "%02d%02d/%02d%02d", (local.tm_mon + 1) % 100, local.tm_mday % 100,
                local.tm_hour % 100, local.tm_min % 100);
  for (int i = 0; i < options_.newPerCall; ++i) {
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
  std::sort(library_.messages.begin(), library_.messages.end(),
            [](const BbsMessage& a, const BbsMessage& b) { return a.number > b.number; });
}

void Bbs::connected(int64_t nowMs) {
  if (fwd_) fwd_->linkLost();
  fwd_.reset();
  if (options_.newPerCall > 0) addNewMessages();
  mode_ = Mode::Command;
  lastActivityMs_ = nowMs;
  paging_ = true;
  pagerWaiting_ = false;
  pageCount_ = 0;
  held_.clear();
  int fresh = 0;
  for (const auto& m : library_.messages) fresh += listed_.count(m.number) ? 0 : 1;
  if (options_.kind == BbsKind::Fbb) {
    connectedMs_ = nowMs;
    fbbGreeting();
    prompt();
    return;
  } else if (options_.kind == BbsKind::Fbb5) {
    host_.bbsLine(options_.forward == SimOptions::Forward::B1 ? "[FBB-7.00-AB1FHMR$]" : "[FBB-7.00-ABFHMR$]");
    host_.bbsLine("Benvenuto alla BBS " + options_.bbsCall + " di Milano.");
    host_.bbsLine("Ci sono " + std::to_string(fresh) + " messaggi nuovi.");
  } else {
    host_.bbsLine("[PBBS-2.1-H$]");
    host_.bbsLine(options_.bbsCall + " PBBS - Milano");
    host_.bbsLine("Comandi: B D H L R S U");
  }
  prompt();
}

void Bbs::line(const std::string& text, int64_t nowMs) {
  lastActivityMs_ = nowMs;
  nowMs_ = nowMs;
  switch (mode_) {
    case Mode::Dead:
      return;
    case Mode::Command:
      if (pagerWaiting_) {
        pagerAnswer(text);
        return;
      }
      pageCount_ = 0;
      if (startForwarding(text)) return;
      command(text);
      return;
    case Mode::Forward:
      return;
    case Mode::Subject:
      if (trim(text).empty()) {
        // As real BBSs do: no subject, no message.
        host_.bbsEvent("message cancelled (empty subject)");
        host_.bbsLine("Messaggio annullato.");
        mode_ = Mode::Command;
        prompt();
        return;
      }
      draft_.subject = text;
      host_.bbsLine(options_.kind == BbsKind::Fbb
                        ? "Enter the text for this message, end with Ctrl-Z or /EX on a blank line) : "
                        : "Testo del messaggio, termina con /EX:");
      mode_ = Mode::Text;
      return;
    case Mode::Text:
      if (upper(trim(text)) == "/EX" || text == "\x1a") {
        host_.storeMessage(draft_);
        mode_ = Mode::Command;
        if (options_.kind == BbsKind::Fbb) {
          long size = 0;
          for (const auto& l : draft_.text) size += static_cast<long>(l.size()) + 1;
          host_.bbsLine("Mid: " + std::to_string(++sent_) + "_" + options_.bbsCall + "  Size: " +
                        std::to_string(size) + " bytes");
        } else {
          host_.bbsLine("Messaggio registrato.");
        }
        prompt();
        return;
      }
      draft_.text.push_back(text);
      return;
    case Mode::Describe:
      host_.bbsEvent("upload description " + text);
      host_.bbsLine("Upload file " + uploadName_ + " (end with Ctrl-Z).");
      mode_ = Mode::Upload;
      return;
    case Mode::Upload:
      if (options_.kind == BbsKind::Fbb && text == "\x1a") {
        host_.storeFile(uploadName_, uploadLines_);
        mode_ = Mode::Command;
        prompt();
        return;
      }
      uploadLines_.push_back(text);
      return;
  }
}

void Bbs::command(const std::string& text) {
  const std::string word = upper(firstWord(text));
  const std::string rest = trim(trim(text).substr(std::min(trim(text).size(), word.size())));
  if (word.empty()) {
    prompt();
  } else if (word == "L") {
    list();
  } else if (word == "R") {
    read(rest);
  } else if (word == "S" || word == "SP" || word == "SB" || word == "ST") {
    const std::string to = upper(firstWord(rest));
    if (options_.kind == BbsKind::Fbb && to.size() > 6) {
      host_.bbsEvent("send refused: " + to);
      host_.bbsLine("*** Error : The field " + to + " is too long.");
      prompt();
      return;
    }
    const size_t at = rest.find('@');
    const std::string route = at == std::string::npos ? "" : upper(firstWord(rest.substr(at + 1)));
    if (options_.kind == BbsKind::Fbb && route.substr(0, route.find('.')).size() > 6) {
      host_.bbsEvent("send refused: @" + route);
      host_.bbsLine("*** Error : The address for " + route + " is incorrect.");
      prompt();
      return;
    }
    if (to.empty()) {
      host_.bbsLine("Manca il destinatario.");
      prompt();
      return;
    }
    draft_ = ReceivedMessage{};
    draft_.command = text;
    draft_.to = to;
    draft_.type = word.size() > 1 ? word[1] : 'P';
    host_.bbsEvent("send " + word + " " + to);
    host_.bbsLine(options_.kind == BbsKind::Fbb ? "Enter the title for this message to " + to + " : " : "Oggetto:");
    mode_ = Mode::Subject;
  } else if (word == "D") {
    download(rest);
  } else if (word == "U") {
    uploadName_ = firstWord(rest);
    if (uploadName_.empty()) {
      host_.bbsLine(options_.kind == BbsKind::Fbb ? "*** Error : The filename is missing." : "Manca il nome del file.");
      prompt();
      return;
    }
    uploadLines_.clear();
    host_.bbsEvent("upload " + uploadName_);
    if (options_.kind == BbsKind::Fbb) {
      host_.bbsText("Describe the file, max 40 characters :");
      mode_ = Mode::Describe;
      return;
    }
    host_.bbsLine("Invia il file " + uploadName_ + ", una pausa lo chiude.");
    mode_ = Mode::Upload;
  } else if (word == "B" || word == "BYE") {
    host_.bbsEvent("bye");
    if (options_.kind == BbsKind::Fbb) {
      char farewell[80];
      std::snprintf(farewell, sizeof farewell, "You have been connected %2llds - Computer time :  0s",
                    static_cast<long long>((nowMs_ - connectedMs_) / 1000));
      host_.bbsLine(farewell);
      host_.bbsLine("Bye, and welcome back.");
    } else {
      host_.bbsLine("73 de " + options_.bbsCall + ", arrivederci!");
    }
    host_.bbsCloses();
  } else if (word == "H" || word == "?") {
    host_.bbsLine("L lista, R n leggi, S[P|B] call scrivi, D file scarica, U file invia, B fine");
    prompt();
  } else {
    host_.bbsLine("Comando sconosciuto: " + word);
    prompt();
  }
}

void Bbs::list() {
  host_.bbsEvent("list");
  std::vector<const BbsMessage*> shown;
  for (const auto& m : library_.messages)
    if (options_.listAll || (!options_.listedBefore && !listed_.count(m.number))) shown.push_back(&m);
  if (options_.kind == BbsKind::Fbb && shown.empty()) {
    say("There are no such messages (message choice: *).");
  } else if (options_.kind == BbsKind::Fbb) {
    say("");
    say(listHeading(options_.kind));
    for (const BbsMessage* m : shown) {
      say(listLine(options_.kind, *m));
      listed_.insert(m->number);
    }
  } else if (shown.empty()) {
    say("Nessun messaggio nuovo.");
  } else {
    say(listHeading(options_.kind));
    for (const BbsMessage* m : shown) {
      say(listLine(options_.kind, *m));
      listed_.insert(m->number);
    }
  }
  prompt();
}

void Bbs::read(const std::string& arg) {
  const int n = static_cast<int>(std::strtol(arg.c_str(), nullptr, 10));
  const auto it = std::find_if(library_.messages.begin(), library_.messages.end(),
                               [&](const BbsMessage& m) { return m.number == n; });
  ++reads_;
  if (it == library_.messages.end()) {
    host_.bbsEvent("read " + std::to_string(n) + " unknown");
    say(options_.kind == BbsKind::Fbb ? "*** Error : Message #" + arg + " does not exist."
                                                 : "Messaggio " + std::to_string(n) + " inesistente.");
    prompt();
    return;
  }
  const BbsMessage& m = *it;
  const bool lose = options_.loseLinkAtRead == reads_;
  host_.bbsEvent("read " + std::to_string(n));
  if (options_.kind == BbsKind::Fbb) {
    const int times = ++timesRead_[m.number];
    read_.insert(m.number);
    say("From        : " + m.from);
    say("To          : " + addressee(m));
    say("Type/Status : " + m.type + "N");
    say("Date/Time   : " + fbbDate(m.date));
    say("BID (MID)   : " + std::to_string(m.number) + "_" + options_.bbsCall);
    say("Message #   : " + std::to_string(m.number));
    say("Subject     : " + m.title);
    say("");
    char count[80];
    std::snprintf(count, sizeof count, "(This message has been read %-3d times so far in this BBS).", times);
    say(count);
    say("");
  } else if (options_.kind == BbsKind::Fbb5) {
    say("From    : " + m.from);
    say("To      : " + addressee(m));
    say("Date    : " + m.date);
    say("Msg #   : " + std::to_string(m.number));
    say("Subject : " + m.title);
    say("");
  } else {
    say("Msg# " + std::to_string(m.number) + "  Da: " + m.from + "  A: " + addressee(m) +
                  "  Data: " + dayMonth(m.date));
    say("Oggetto: " + m.title);
  }
  const size_t upTo = lose ? m.body.size() / 2 : m.body.size();
  for (size_t i = 0; i < upTo; ++i) say(m.body[i]);
  if (!lose && options_.kind == BbsKind::Fbb) {
    say("");
    say("         --- End of message#: " + std::to_string(m.number) + " from " + m.from + " to " + m.to + " ---");
    say("");
  }
  if (lose) {
    host_.bbsEvent(options_.lossMode == LossMode::Silent ? "link lost (silent)" : "link lost (closed)");
    mode_ = Mode::Dead;
    if (options_.lossMode == LossMode::Close) host_.bbsCloses();
    return;
  }
  prompt();
}

void Bbs::download(const std::string& arg) {
  const std::string name = firstWord(arg);
  const auto it = std::find_if(library_.files.begin(), library_.files.end(),
                               [&](const BbsFile& f) { return upper(f.name) == upper(name); });
  if (options_.kind == BbsKind::Fbb) {
    host_.bbsEvent(it == library_.files.end() ? "download " + name + " not found" : "download " + name);
    if (it != library_.files.end()) {
      for (const auto& l : it->lines) say(l);
    }
    say("\x1a");
    if (it == library_.files.end()) say("*** Error : Filename " + name + " does not exist.");
  } else if (it == library_.files.end()) {
    host_.bbsEvent("download " + name + " not found");
    say("File non trovato: " + name);
  } else {
    host_.bbsEvent("download " + name);
    for (const auto& l : it->lines) say(l);
  }
  prompt();
}

void Bbs::finishUpload() {
  host_.storeFile(uploadName_, uploadLines_);
  host_.bbsLine("File " + uploadName_ + " ricevuto, " + std::to_string(uploadLines_.size()) + " righe.");
  mode_ = Mode::Command;
  prompt();
}

int64_t Bbs::deadline() const {
  // The gap counts only once our own answer has gone out.
  if (mode_ != Mode::Upload || host_.outputPending()) return -1;
  if (options_.kind == BbsKind::Fbb) return -1;  // its uploads end at the Ctrl-Z line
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
  if (sid.size() < 5 || sid.front() != '[' || sid.back() != ']') return false;
  const size_t dash = sid.rfind('-');
  if (dash == std::string::npos) return false;
  const std::string features = sid.substr(dash + 1);
  if (features.find('F') == std::string::npos) return false;
  const bool b1 = options_.forward == SimOptions::Forward::B1 && features.find("B1") != std::string::npos;
  // The faults asked for happen once a run, in its first session.
  if (!fwdFaultsArmed_) {
    fwdFaultsArmed_ = true;
    fwdFaults_.damageItem = options_.forwardDamage;
    fwdFaults_.cutAfterBytes = options_.forwardCutAfter;
  }
  host_.bbsEvent(std::string("forwarding with ") + sid + (b1 ? " (B1)" : " (plain)"));
  mode_ = Mode::Forward;
  fwd_ = std::make_unique<FbbForward>(
      b1, forwardItems(), fwdMemory_, fwdFaults_,
      FbbForward::Out{[this](std::string_view b) { host_.bbsBytes(b); },
                      [this](std::string_view e) { host_.bbsEvent(e); },
                      [this] {
                        mode_ = Mode::Dead;
                        host_.bbsCloses();
                      }});
  return true;
}

void Bbs::bytes(std::string_view b, int64_t nowMs) {
  lastActivityMs_ = nowMs;
  nowMs_ = nowMs;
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
    it.bid = (std::to_string(m.number) + "_" + options_.bbsCall).substr(0, 12);
    it.type = m.type.empty() ? 'B' : m.type[0];
    it.from = m.from;
    it.to = m.to;
    it.at = m.at.empty() ? options_.bbsCall : m.at;
    it.title = m.title;
    it.text = "R:" + m.date + " @:" + options_.bbsCall + " $:" + it.bid + "\r\n\r\n";
    for (const std::string& l : m.body) it.text += l + "\r\n";
    out.push_back(it);
  }
  return out;
}

}  // namespace tncsim
