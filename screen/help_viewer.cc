#include "screen/help_viewer.h"

#include <memory>
#include <string>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/waiter.h"

namespace kvt {

namespace {

constexpr const char* kPrompt = "RETURN breve aiuto,lettera per aiuto (I,L,E,M,+,-,F(reccie)) ";

// The lines of KVT.HLP whose first character is topic, from the top of a
// cleared screen. The line that reaches the end of the file is never shown:
// the file ends with a closing line of its own.
void showTopic(Screen& screen, Keyboard& keyboard, Waiter& waiter, Files& files, Journal& journal, char topic) {
  screen.clear();
  std::unique_ptr<TextReader> help;
  const int err = files.openText("KVT.HLP", help);
  if (err != 0) {
    journal.error(err, place::kOpenHelp, {}, "KVT.HLP");
    screen.printLine("** Manca file kvt.hlp ");
    waitForKey(keyboard, waiter);
    return;
  }
  if (help->atEnd()) {
    // Not even one line to read.
    journal.error(kErrInputPastEnd, place::kReadHelp, {}, "KVT.HLP");
    return;
  }
  for (;;) {
    const std::string line = help->nextLine();
    if (help->atEnd()) break;
    if (!line.empty() && line[0] == topic) screen.printLine(std::string_view(line).substr(1, 79));
  }
}

}  // namespace

void showHelp(Screen& screen, Keyboard& keyboard, Waiter& waiter, Files& files, Journal& journal) {
  screen.clear();
  for (;;) {
    screen.setAttr(Attr::Normal);
    screen.print(kPrompt);
    const Key key = waitForKey(keyboard, waiter);
    if (key == keys::kEscape) {
      screen.clear();
      return;
    }
    char topic = 0;
    if (key == keys::kEnter) {
      topic = ' ';
    } else if (!key.extended && (key.code == '+' || key.code == '-')) {
      topic = static_cast<char>(key.code);
    } else if (!key.extended) {
      const std::string up = upperCase(std::string(1, static_cast<char>(key.code)));
      if (std::string_view("MIFEL").find(up[0]) != std::string_view::npos) topic = up[0];
    }
    // A key that names no topic only brings the prompt back, right after
    // the one already written.
    if (topic == 0) continue;
    showTopic(screen, keyboard, waiter, files, journal, topic);
  }
}

}  // namespace kvt
