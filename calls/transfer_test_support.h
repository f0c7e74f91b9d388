// For the transfer tests: a BBS behind the fake TNC that answers the send,
// upload, download and list commands as a real one does, one line at a time,
// and the station of app/faulty_station.h to call it.
#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calls/call.h"
#include "app/station.h"
#include "app/test_station.h"
#include "platform/fake_link.h"
#include "platform/faulty_files.h"
#include "platform/waiter.h"
#include "app/faulty_station.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "app/test_call_station.h"

namespace kvt::transfer_test {

struct ReceivedMessage {
  std::string command;
  std::string subject;
  std::vector<std::string> text;
  bool cancelled = false;
};

// One line the BBS received, with the station's pauses so far.
struct WireLine {
  std::string text;
  double pausedBefore;
};

class ScriptedBbs {
 public:
  ScriptedBbs(FakeLink& link, FakeWaiter& waiter) : link_(link), waiter_(waiter) {
    link_.onWrite = [this](std::string_view bytes) { take(bytes); };
  }
  ~ScriptedBbs() { link_.onWrite = nullptr; }

  void prompt() { link_.feed(std::string(kPromptLine) + "\r"); }
  // A new call reaches the BBS again.
  void reconnect() { mode_ = Mode::Command; }
  // The TNC in its command state answers first: "MON OFF", then the connect.
  void startAtTnc() { mode_ = Mode::Tnc; }

  // Runs the receive handler until the station and the BBS are both quiet.
  void run(Station& station) {
    for (int guard = 0; guard < 1000; ++guard) {
      // A notification hands back after its slice of work (the pauses
      // count); the main loop gives it the next one at once.
      for (int slice = 0; slice < 1000 && link_.hasIncoming(); ++slice) testing::onSerialData(station);
      if (!quiet()) return;
    }
  }

  std::map<std::string, std::vector<std::string>> files;    // for "D"
  std::vector<ReceivedMessage> messages;
  std::vector<std::pair<std::string, std::vector<std::string>>> uploads;
  std::vector<std::string> commands;  // lines taken as commands
  std::vector<WireLine> lines;        // every line received
  std::function<void(const std::string&)> onCommand;
  // The link goes down after the BBS sent this line of a file: nothing
  // more comes (the TNC's own notice is the line itself).
  std::string lostAfter;

 private:
  enum class Mode { Tnc, Command, Subject, Text, Upload, Gone };

  void take(std::string_view bytes) {
    for (char c : bytes) {
      if (c != '\r') {
        partial_.push_back(c);
        continue;
      }
      const std::string line = partial_;
      partial_.clear();
      lines.push_back({line, waiter_.totalPaused});
      onLine(line);
    }
  }

  void say(const std::string& text) { link_.feed(text + "\r"); }

  // A BBS ends an upload when the sender goes quiet, then prompts again.
  bool quiet() {
    if (mode_ != Mode::Upload) return false;
    mode_ = Mode::Command;
    say("File " + uploads.back().first + " stored.");
    prompt();
    return true;
  }

  void onLine(const std::string& line) {
    if (!line.empty() && line[0] == '\x03') {
      mode_ = Mode::Gone;  // the station dropped the link (ETX, then "D")
      return;
    }
    switch (mode_) {
      case Mode::Subject:
        if (line.empty()) {
          // What a real BBS does with an empty answer to its title question.
          messages.back().cancelled = true;
          mode_ = Mode::Command;
          say("Message has no title, cancelled.");
          prompt();
        } else {
          messages.back().subject = line;
          mode_ = Mode::Text;
          say("Enter text of message, end with /EX:");
        }
        return;
      case Mode::Text:
        if (line == "/EX") {
          mode_ = Mode::Command;
          say("Message stored.");
          prompt();
        } else {
          messages.back().text.push_back(line);
        }
        return;
      case Mode::Upload:
        uploads.back().second.push_back(line);
        return;
      case Mode::Tnc:
        if (line == "MON OFF") say("MONITOR was ON");
        if (line.rfind("C ", 0) == 0) {
          mode_ = Mode::Command;
          say("*** CONNECTED to " + line.substr(2));
          prompt();
        }
        return;
      case Mode::Gone:
        return;  // the link is closed: the TNC's own commands follow
      case Mode::Command:
        break;
    }
    commands.push_back(line);
    if (onCommand) onCommand(line);
    if (line.size() >= 3 && line[0] == 'S' && line[2] == ' ') {
      messages.push_back({line, "", {}, false});
      mode_ = Mode::Subject;
      say("Enter title of message:");
    } else if (line.rfind("U ", 0) == 0) {
      uploads.push_back({line.substr(2), {}});
      mode_ = Mode::Upload;
      say("Send " + line.substr(2) + " now:");
    } else if (line.rfind("D ", 0) == 0) {
      auto it = files.find(line.substr(2));
      if (it == files.end()) {
        say("File not found.");
      } else {
        for (const std::string& l : it->second) {
          say(l);
          if (!lostAfter.empty() && l == lostAfter) {
            mode_ = Mode::Gone;
            return;
          }
        }
      }
      prompt();
    } else if (line == "L") {
      prompt();  // no messages listed
    } else if (line == "B") {
      mode_ = Mode::Gone;
      say("73 de IW2BSR");
      say("*** DISCONNECTED");
    } else {
      say("Unknown command: " + line);
      prompt();
    }
  }

  FakeLink& link_;
  FakeWaiter& waiter_;
  std::string partial_;
  Mode mode_ = Mode::Command;
};

}  // namespace kvt::transfer_test
