/*
 * Runs the terminal against a pseudo-terminal and checks both directions of traffic. For the
 * display, a test fills a screen model, draws it on the slave side and searches the decoded text
 * that a reader thread gathers from the master side. For the keyboard, it writes raw bytes to the
 * master and compares the keys that come back from poll(). The end-of-input tests replace the
 * keyboard side with a pipe or /dev/null and keep the pseudo-terminal for output. The terminal
 * object must go before the pseudo-terminal it draws on, so it is declared after it.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <thread>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace kvt {
namespace {

// The lead byte gives the length and its payload bits, and each following byte adds six more: C3
// A8 gives 3, then (3 << 6) | 0x28 = 0xE8. The bytes are not validated. A character cut off at the
// end of the string yields a partial code point instead of a read past the end.
std::u32string fromUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + static_cast<size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

TEST(DisplayRow, EveryByteIsAPrintableSingleWidthGlyph) {
  // iswprint and wcwidth answer by the current LC_CTYPE, so the locale has to be set before the
  // glyphs are judged.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  Screen screen;
  for (int b = 0; b < 256; ++b) {
    // Each byte gets its own cell, 80 to a row: byte 255 lands in row 4, column 16, and is read
    // back below as index 15 of that row.
    screen.locate(1 + b / 80, 1 + b % 80);
    const char c = static_cast<char>(b);
    screen.print(std::string_view(&c, 1));
  }
  for (int b = 0; b < 256; ++b) {
    const char32_t g = displayRow(screen, 1 + b / 80)[static_cast<size_t>(b % 80)];
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b << " drawn as control " << static_cast<uint32_t>(g);
    EXPECT_TRUE(std::iswprint(static_cast<wint_t>(g))) << "byte " << b;
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(g)), 1) << "byte " << b << " would shift the row";
  }
  // The glyphs the screens are built from.
  const std::string frame = cp437FromUtf8("╔═╗║╚╝");
  EXPECT_EQ(frame, "\xC9\xCD\xBB\xBA\xC8\xBC");
  EXPECT_EQ(cp437ToUnicode(24), U'↑');
  EXPECT_EQ(cp437ToUnicode(25), U'↓');
  EXPECT_EQ(cp437ToUnicode(26), U'→');
  EXPECT_EQ(cp437ToUnicode(223), U'▀');
}

// A terminal on a pseudo-terminal; a thread collects what it writes.
struct PtyTerminal {
  int master = -1;
  int slave = -1;
  std::thread reader;
  std::mutex mu;
  // Shared with the reader thread; touched only with mu held.
  std::string output;

  // The size is set before any terminal object looks at it. The reader starts last, when master,
  // mu and output are ready for it; it keeps draining the master so that a large draw does not
  // block on a full buffer.
  PtyTerminal(int rows, int cols) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    resize(rows, cols);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    reader = std::thread([this] {
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return;  // EIO once every slave descriptor is closed
        std::lock_guard<std::mutex> lock(mu);
        output.append(buf, static_cast<size_t>(n));
      }
    });
  }
  // The order matters: the reader leaves its loop only when read fails, which needs every slave
  // descriptor closed, including the duplicates a Terminal holds. With one still open, join would
  // wait forever.
  ~PtyTerminal() {
    closeSlave();
    reader.join();
    ::close(master);
  }
  void closeSlave() {
    if (slave >= 0) ::close(slave);
    slave = -1;
  }
  // Set from the master side and with no signal involved; the next draw() notices it by asking for
  // the size itself.
  void resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master, TIOCSWINSZ, &ws);
  }
  // Waits (bounded) until the output holds text.
  std::u32string waitFor(const std::u32string& text) {
    // At most 300 rounds of 10 ms, about three seconds. On a timeout the caller gets whatever has
    // arrived, so its own expectation fails instead of the test hanging.
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu);
        // Decoded from the start each round, because one read may end in the middle of a
        // character.
        std::u32string now = fromUtf8(output);
        if (now.find(text) != std::u32string::npos) return now;
      }
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 10);  // give the reader thread a moment
    }
    std::lock_guard<std::mutex> lock(mu);
    return fromUtf8(output);
  }
  // Empties the buffer, so that later searches see only what is written afterwards.
  std::string take() {
    std::lock_guard<std::mutex> lock(mu);
    std::string s;
    s.swap(output);
    return s;
  }
};

TEST(Terminal, ControlBytesInTheModelReachTheTerminalOnlyAsGlyphs) {
  PtyTerminal pty(25, 80);
  Screen screen;
  screen.writeAt(3, 1, "A\x1b[31mX", Attr::Normal);
  screen.writeAt(4, 1, "B\rC\aD", Attr::Bright);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the 2
  // would become part of the escape.
  screen.writeAt(5, 1, "E\x9b" "2J", Attr::Reverse);
  screen.writeAt(6, 1, "\x1b]0;pwned\x07", Attr::Normal);
  {
    Terminal t(pty.slave, pty.slave, "xterm-256color");
    ASSERT_TRUE(t.usable());
    t.draw(screen);
    const std::u32string out = pty.waitFor(U"←]0;pwned•");
    EXPECT_NE(out.find(U"A←[31mX"), std::u32string::npos);
    EXPECT_NE(out.find(U"B♪C•D"), std::u32string::npos);
    EXPECT_NE(out.find(U"E¢2J"), std::u32string::npos);
    EXPECT_NE(out.find(U"←]0;pwned•"), std::u32string::npos);
    EXPECT_EQ(out.find(U'\a'), std::u32string::npos) << "a bell reached the terminal";
    EXPECT_EQ(out.find(U'\x9b'), std::u32string::npos) << "a C1 control reached the terminal";
    // ncurses sends escape sequences of its own, so a bare Escape in the output proves nothing.
    // What must not appear is an Escape directly followed by the model's text.
    EXPECT_EQ(out.find(U"\x1b[31mX"), std::u32string::npos);
    EXPECT_EQ(out.find(U"\x1b]0;pwned"), std::u32string::npos);
  }
}

TEST(Terminal, RedrawsOnlyWhatChanged) {
  PtyTerminal pty(25, 80);
  Screen screen;
  screen.writeAt(1, 1, "PRIMA RIGA", Attr::Normal);
  screen.writeAt(10, 1, "DECIMA", Attr::Normal);
  Terminal t(pty.slave, pty.slave, "xterm-256color");
  t.draw(screen);
  pty.waitFor(U"DECIMA");
  // Drops the first full draw; otherwise PRIMA would still be found below.
  pty.take();
  // Only the D changes, leaving ZECIMA in the model, so neither the rest of this row nor row 1 may
  // be sent again.
  screen.writeAt(10, 1, "Z", Attr::Normal);
  t.draw(screen);
  const std::u32string out = pty.waitFor(U"Z");
  EXPECT_NE(out.find(U'Z'), std::u32string::npos);
  EXPECT_EQ(out.find(U"PRIMA"), std::u32string::npos) << "an unchanged row was drawn again";
  EXPECT_EQ(out.find(U"ECIMA"), std::u32string::npos);
}

TEST(Terminal, TooSmallTerminalSaysSoThenRedrawsAfterResize) {
  PtyTerminal pty(20, 60);
  Screen screen;
  // Row 25, column 70 lies outside a 20x60 terminal, so this text can only appear after the
  // resize.
  screen.writeAt(25, 70, "ULTIMA", Attr::Normal);
  Terminal t(pty.slave, pty.slave, "vt100");
  t.draw(screen);
  const std::u32string before = pty.waitFor(U"Terminale troppo piccolo: servono 80x25");
  EXPECT_NE(before.find(U"Terminale troppo piccolo: servono 80x25"), std::u32string::npos);
  EXPECT_EQ(before.find(U"ULTIMA"), std::u32string::npos);
  pty.resize(25, 80);
  // The model is unchanged since the last call; the repaint comes from the new size alone.
  t.draw(screen);
  EXPECT_NE(pty.waitFor(U"ULTIMA").find(U"ULTIMA"), std::u32string::npos);
}

TEST(Terminal, KeysAreTheStationsCodes) {
  PtyTerminal pty(25, 80);
  Terminal t(pty.slave, pty.slave, "xterm-256color");
  ASSERT_TRUE(t.alive());
  // Nothing typed yet: poll() returns at once, without a key and without taking the quiet input
  // for an ended one.
  EXPECT_EQ(t.poll(), std::nullopt);
  // Up in normal and Down in application form, Page Down, Delete; Enter as CR and LF; DEL and
  // BS as Backspace; a UTF-8 letter as its code page 437 byte.
  const std::string typed = "a\x1b[A\x1bOB\x1b[6~\x1b[3~\r\n\x7f\x08\xc3\xa8";
  ASSERT_EQ(::write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const Key want[] = {keys::ch('a'), keys::kUp,    keys::kDown, keys::kPageDown,  keys::kDelete, keys::kEnter,
                      keys::kEnter,  keys::kBackspace, keys::kBackspace, Key{0x8A, false}};
  for (const Key& k : want) {
    std::optional<Key> got;
    // The wait on the descriptor is short and its result ignored: poll() is asked every round,
    // since ncurses may already hold bytes it has read.
    for (int i = 0; i < 300 && !got; ++i) {
      pollfd p{t.pollFd(), POLLIN, 0};
      ::poll(&p, 1, 10);
      got = t.poll();
    }
    ASSERT_TRUE(got.has_value()) << "no key for code " << k.code;
    EXPECT_EQ(got->code, k.code);
    EXPECT_EQ(got->extended, k.extended);
  }
}

TEST(Terminal, KeysTheTerminalTypeDoesNotKnowAreNotEscape) {
  for (const char* type : {"screen", "vt100", "xterm-256color"}) {
    SCOPED_TRACE(type);
    PtyTerminal pty(25, 80);
    Terminal t(pty.slave, pty.slave, type);
    // Gives up after about three seconds, so a key that never comes shows as nullopt.
    auto nextKey = [&]() -> std::optional<Key> {
      for (int i = 0; i < 300; ++i) {
        if (auto k = t.poll()) return k;
        pollfd p{t.pollFd(), POLLIN, 0};
        ::poll(&p, 1, 10);
      }
      return std::nullopt;
    };
    // Ctrl-Up, Ctrl-F5, Alt-x, Alt-Up, then a plain key.
    const std::string typed = "\x1b[1;5A\x1b[15;5~\x1bx\x1b\x1b[Aq";
    ASSERT_EQ(::write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // The first key to come out must be q: every sequence before it has to vanish whole. A
    // leftover byte such as the x of Alt-x, or an Escape, would be returned first.
    EXPECT_EQ(nextKey(), keys::ch('q'));
    // The Escape key alone is still Escape.
    ASSERT_EQ(::write(pty.master, "\x1b", 1), 1);
    // With no byte behind it, the Escape is delivered once ncurses has stopped waiting for the
    // rest of a sequence.
    EXPECT_EQ(nextKey(), keys::kEscape);
    EXPECT_EQ(t.poll(), std::nullopt);
  }
}

TEST(Terminal, EndedInputMakesTheKeyboardDead) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  PtyTerminal pty(25, 80);
  Terminal t(fds[0], pty.slave, "vt100");
  ASSERT_TRUE(t.usable());
  // An empty pipe whose write end is open is only quiet, not ended.
  EXPECT_EQ(t.poll(), std::nullopt);
  EXPECT_TRUE(t.alive());
  ::close(fds[1]);
  // This call is what notices the closed pipe; alive() merely reports what poll() found.
  EXPECT_EQ(t.poll(), std::nullopt);
  EXPECT_FALSE(t.alive());
  ::close(fds[0]);
}

TEST(Terminal, InputFromDevNullIsEndedToo) {
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  PtyTerminal pty(25, 80);
  Terminal t(null, pty.slave, "vt100");
  // One poll is enough here: /dev/null reads as end of file from the start.
  EXPECT_EQ(t.poll(), std::nullopt);
  EXPECT_FALSE(t.alive());
  ::close(null);
}

}  // namespace
}  // namespace kvt
