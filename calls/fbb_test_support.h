// For the tests: an FBB behind the fake TNC, answering as the real one does
// (measured against FBB 7.0.11): left-aligned six-column list numbers, "R"
// headers and end line, Ctrl-Z ends and refusals of "D", the upload dialogue
// whose description question has no line end, "*** Error" refusals of send
// commands, a plain "L" that lists only what is newer than the last one, and
// (with pageLines) its pager: after pageLines - 1 lines of one command's
// answer the pager text without a line end; the answer "C" removes paging for
// the connection, any other line shows the next page.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "calls/call.h"
#include "core/config.h"
#include "app/station.h"
#include "platform/fake_link.h"
#include "app/test_call_station.h"

namespace kvt::fbb_test {

inline constexpr const char* kPrompt = "(1) IW2BBS BBS (H for help) >";

// The "S" and "P" lines of KVT.CNF for this FBB, as the README gives them.
inline constexpr const char* kProfileLine = "SFBB     08131933264050(H for help) >14";
inline constexpr const char* kOptionLine =
    "PFBB     NUM=6 UPLOAD=FBB REFUSE=*** PAGER=\"C = remove paging -->\" PAGEKEY=C";
inline constexpr const char* kPagerText = "ENTER = continue, A = Abort, N = Next, C = remove paging -->";

inline SoftwareProfile fbbProfile(bool withOptions = true) {
  SoftwareProfile p;
  p.name = "FBB     ";
  p.typeColumn = 8;
  p.sizeColumn = 13;
  p.toColumn = 19;
  p.fromColumn = 33;
  p.atBbsColumn = 26;  // past FBB's own "@"
  p.titleColumn = 50;
  p.promptText = "(H for help) >";
  if (withOptions) {
    p.numberWidth = 6;
    p.fbbUpload = true;
    p.refuseText = "***";
    p.pagerText = "C = remove paging -->";
    p.pageKey = "C";
  }
  return p;
}

struct FbbMessage {
  int number = 0;
  std::string title;
  std::vector<std::string> text;
  std::string to = "IW2ABC";
  std::string route;  // without FBB's "@"; empty = none
};

struct FbbSent {
  std::string command, subject;
  std::vector<std::string> text;
};

class Fbb {
 public:
  explicit Fbb(FakeLink& link) : link_(link) {
    link_.onWrite = [this](std::string_view bytes) { take(bytes); };
  }
  ~Fbb() { link_.onWrite = nullptr; }

  void add(int number, const std::string& title, std::vector<std::string> text) {
    messages.push_back({number, title, std::move(text), "IW2ABC", ""});
  }
  // The connect as the station sees it without the TNC's own dialogue.
  void greet() {
    mode_ = Mode::Command;
    say("[FBB-7.0.11-AB1FHMRX$]");
    say("Hello, welcome to IW2BBS.");
    prompt();
  }
  void runUntilQuiet(Station& station) {
    for (int guard = 0; guard < 10000 && link_.hasIncoming(); ++guard) testing::onSerialData(station);
  }
  // The list line of one message, columns as FBB writes them.
  static std::string listLineOf(const FbbMessage& m) {
    char line[160];
    const std::string route = m.route.empty() ? "" : "@" + m.route;
    std::snprintf(line, sizeof line, "%-6d %-4s%6d %-6s%-7s %-6s 1223/1840 %s", m.number, "PNL", 43, m.to.c_str(),
                  route.c_str(), "IW2XYZ", m.title.c_str());
    return line;
  }

  std::vector<FbbMessage> messages;  // listed newest (last added) first
  std::map<std::string, std::vector<std::string>> files;
  std::vector<std::pair<std::string, std::vector<std::string>>> uploads;  // name, lines
  std::vector<std::string> descriptions;
  std::vector<FbbSent> sent;
  std::vector<std::string> commands;  // lines taken as commands
  int emptyAnswerFor = 0;  // a message whose read gets nothing before the prompt
  std::map<int, int> reads;           // how often each number was asked for
  int listedUpTo = 0;                 // the user's last listing
  // The link dies (nothing more is answered) on the first command that
  // starts with this text; the next call clears it.
  std::string dieOn;
  bool dead = false;
  // Lines of a text that the link carries before it dies on "R ".
  bool dieInsideText = false;
  // A list line whose number overflows six columns, sent with the list.
  bool overflowingLine = false;
  // Answers to "MON OFF" and the connect command, for whole runs.
  bool playTnc = false;
  int calls = 0;  // calls begun after the first
  // With dieOn "L": the link dies after the heading and the first message
  // line, and the BBS's last-listing mark has not moved.
  bool dieInList = false;
  // Lines of a page, the pager's own included; 0 = no paging.
  int pageLines = 0;
  int pagerShown = 0;  // how often the pager waited for an answer

  void reconnect() {
    paging_ = true;
    dead = false;
    dieOn.clear();
    mode_ = playTnc ? Mode::Tnc : Mode::Command;
  }

 private:
  enum class Mode { Tnc, Command, Subject, Text, Description, UploadData, Gone };

  void say(const std::string& text) {
    if (dead) return;
    if (waiting_) {
      held_.push_back(text);
      return;
    }
    if (pageLines > 0 && paging_ && pageCount_ >= pageLines - 1) {
      held_.push_back(text);
      waiting_ = true;
      ++pagerShown;
      link_.feed(kPagerText);
      return;
    }
    ++pageCount_;
    link_.feed(text + "\r");
  }
  // The answer to the pager: the held lines go on, a page at a time.
  void pagerAnswer(const std::string& line) {
    if (line == "C") paging_ = false;
    waiting_ = false;
    pageCount_ = 0;
    std::vector<std::string> rest;
    rest.swap(held_);
    for (const std::string& l : rest) say(l);
  }
  void prompt() { say(kPrompt); }

  void take(std::string_view bytes) {
    for (char c : bytes) {
      if (c != '\r') {
        partial_.push_back(c);
        continue;
      }
      const std::string line = partial_;
      partial_.clear();
      onLine(line);
    }
  }

  void onLine(const std::string& line) {
    if (!line.empty() && line[0] == '\x03') {
      mode_ = Mode::Gone;
      return;
    }
    if (playTnc && (mode_ == Mode::Gone || dead) && line == "MON OFF") {
      reconnect();  // the TNC is in command mode: a new call begins
      ++calls;
    }
    if (dead) return;
    if (waiting_) {
      pagerAnswer(line);
      return;
    }
    pageCount_ = 0;
    switch (mode_) {
      case Mode::Tnc:
        if (line == "MON OFF") say("MONITOR was ON");
        if (line.rfind("C ", 0) == 0) {
          say("*** CONNECTED to " + line.substr(2));
          greet();
        }
        return;
      case Mode::Gone:
        return;
      case Mode::Subject:
        sent.back().subject = line;
        mode_ = Mode::Text;
        say("Enter message text, end with Ctrl-Z or /EX :");
        return;
      case Mode::Text:
        if (line == "/EX" || line == "\x1a") {
          mode_ = Mode::Command;
          say("Msg #" + std::to_string(900 + sent.size()) + " stored.");
          prompt();
        } else {
          sent.back().text.push_back(line);
        }
        return;
      case Mode::Description:
        descriptions.push_back(line);
        mode_ = Mode::UploadData;
        say("Upload file " + uploads.back().first + " (end with Ctrl-Z).");
        return;
      case Mode::UploadData:
        if (line == "\x1a") {
          mode_ = Mode::Command;
          prompt();
        } else {
          uploads.back().second.push_back(line);
        }
        return;
      case Mode::Command:
        break;
    }
    commands.push_back(line);
    if (!dieOn.empty() && line.rfind(dieOn, 0) == 0) {
      if (dieInsideText && line.rfind("R ", 0) == 0) say("From        : IW2XYZ");
      if (dieInList && line == "L" && !messages.empty()) {
        say("Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]");
        say(listLineOf(messages.back()));
      }
      dead = true;
      return;
    }
    command(line);
  }

  void command(const std::string& line) {
    if (line.size() >= 3 && line[0] == 'S' && line[2] == ' ') {
      std::string to = line.substr(3);
      to.erase(to.find_last_not_of(' ') + 1);
      if (to.find(' ') == std::string::npos && to.size() > 6) {
        say("*** Error : The field " + to + " is too long.");
        prompt();
        return;
      }
      sent.push_back({line, "", {}});
      mode_ = Mode::Subject;
      say("Enter title of message :");
    } else if (line.rfind("U ", 0) == 0) {
      uploads.push_back({line.substr(2), {}});
      mode_ = Mode::Description;
      link_.feed("Describe the file, max 40 characters :");  // no line end
    } else if (line.rfind("D ", 0) == 0) {
      const std::string name = line.substr(2);
      auto it = files.find(name);
      if (it == files.end()) {
        say("\x1a");
        say("*** Error : Filename " + name + " does not exist.");
      } else {
        for (const std::string& l : it->second) say(l);
        say("\x1a");
      }
      prompt();
    } else if (line == "L") {
      say("Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]");
      if (overflowingLine) say("1234567 PNL     43 IW2ABC        IW2XYZ 1223/1840 Too long a number");
      int newest = listedUpTo, count = 0;
      for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->number <= listedUpTo) continue;
        say(listLineOf(*it));
        newest = std::max(newest, it->number);
        ++count;
      }
      listedUpTo = newest;
      say("You have " + std::to_string(count) + " new (unread) message(s).");
      say("");
      prompt();
    } else if (line.rfind("R ", 0) == 0) {
      const std::string number = line.substr(2);
      ++reads[static_cast<int>(std::strtol(number.c_str(), nullptr, 10))];
      const FbbMessage* m = nullptr;
      for (const FbbMessage& x : messages) {
        if (std::to_string(x.number) == number) m = &x;
      }
      if (m == nullptr) {
        say("*** Error : Message #" + number + " does not exist.");
      } else if (m->number == emptyAnswerFor) {
        // A BBS that answers a read with no line at all.
      } else {
        say("From        : IW2XYZ");
        say("To          : IW2ABC");
        say("Message #   : " + number);
        say("Subject     : " + m->title);
        say("");
        for (const std::string& l : m->text) say(l);
        say("         --- End of message#: " + number + " from IW2XYZ to IW2ABC ---");
      }
      prompt();
    } else if (line == "B") {
      mode_ = Mode::Gone;
      say("73 de IW2BBS");
      say("*** DISCONNECTED");
    } else if (line.rfind("K ", 0) == 0) {
      say("Message " + line.substr(2) + " killed.");
      prompt();
    } else {
      say("*** Error : Unknown command " + line);
      prompt();
    }
  }

  FakeLink& link_;
  std::string partial_;
  Mode mode_ = Mode::Command;
  bool paging_ = true;
  bool waiting_ = false;
  int pageCount_ = 0;
  std::vector<std::string> held_;
};

}  // namespace kvt::fbb_test
