#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/screen.h"

// Last, and without its function-like macros (clear, move, refresh, ...),
// which would collide with our own names.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace kvt {

std::u32string displayRow(const Screen& screen, int row) {
  std::u32string out;
  out.reserve(Screen::kCols);
  for (int c = 1; c <= Screen::kCols; ++c) out.push_back(cp437ToUnicode(screen.cell(row, c).ch));
  return out;
}

namespace {

constexpr const char* kTooSmall = "Terminale troppo piccolo: servono 80x25";

// The glyphs need a UTF-8 locale; without one (LANG unset, "C") use C.UTF-8.
void useUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::optional<Key> keyFromCurses(int rc, wint_t ch) {
  if (rc == KEY_CODE_YES) {
    switch (ch) {
      case KEY_UP: return keys::kUp;
      case KEY_DOWN: return keys::kDown;
      case KEY_PPAGE: return keys::kPageUp;
      case KEY_NPAGE: return keys::kPageDown;
      case KEY_HOME: return keys::kHome;
      case KEY_END: return keys::kEnd;
      case KEY_IC: return keys::kInsert;
      case KEY_DC: return keys::kDelete;
      case KEY_BACKSPACE: return keys::kBackspace;
      case KEY_ENTER: return keys::kEnter;
      default: return std::nullopt;  // function keys, mouse: not the station's
    }
  }
  switch (ch) {
    case 0: return std::nullopt;
    case 27: return keys::kEscape;
    case 10:
    case 13: return keys::kEnter;
    case 8:
    case 127: return keys::kBackspace;
    default: break;
  }
  if (ch < 0x80) return Key{static_cast<int>(ch), false};
  return Key{unicodeToCp437(static_cast<char32_t>(ch)), false};
}

}  // namespace

struct Terminal::Impl {
  SCREEN* term = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  int inFd = -1;
  int outFd = -1;
  bool ended = false;
  // What the terminal shows, to redraw only what changed.
  std::array<std::array<Cell, Screen::kCols>, Screen::kRows> shown{};
  bool shownValid = false;
  int shownRow = 0;
  int shownCol = 0;
  bool tooSmall = false;
  attr_t attrs[3] = {A_NORMAL, A_BOLD, A_REVERSE};
  short pairs[3] = {0, 0, 0};

  Impl(int inputFd, int outputFd, const char* termName) {
    useUtf8Locale();
    inFd = ::fcntl(inputFd, F_DUPFD_CLOEXEC, 0);
    outFd = ::fcntl(outputFd, F_DUPFD_CLOEXEC, 0);
    if (inFd < 0 || outFd < 0) return;
    in = ::fdopen(inFd, "r");
    out = ::fdopen(outFd, "w");
    if (in == nullptr || out == nullptr) return;
    // The size comes from the terminal itself, not from stale LINES/COLUMNS.
    ::use_env(FALSE);
    term = ::newterm(termName, out, in);
    if (term == nullptr) return;
    ::set_term(term);
    ::raw();  // Ctrl-C and Ctrl-Z do not stop an unattended station
    ::noecho();
    ::nonl();
    ::keypad(stdscr, TRUE);
    ::nodelay(stdscr, TRUE);
    ::set_escdelay(25);
    // Cursor keys in both the normal and the application form, for
    // terminals that ignore the keypad switch or a terminfo that lacks one.
    static constexpr struct {
      const char* seq;
      int key;
    } kExtraKeys[] = {
        {"\033[A", KEY_UP},    {"\033[B", KEY_DOWN},  {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},
        {"\033[H", KEY_HOME},  {"\033[F", KEY_END},   {"\033OH", KEY_HOME},  {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},  {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END},
        {"\033[2~", KEY_IC},   {"\033[3~", KEY_DC},   {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
    };
    for (const auto& k : kExtraKeys) ::define_key(k.seq, k.key);
    ::curs_set(1);
    if (::has_colors()) {
      ::start_color();
      // Light grey 7 and white 15 on black 0; black on light grey.
      const bool sixteen = COLORS >= 16;
      ::init_pair(1, COLOR_WHITE, COLOR_BLACK);
      ::init_pair(2, sixteen ? COLOR_WHITE + 8 : COLOR_WHITE, COLOR_BLACK);
      ::init_pair(3, COLOR_BLACK, COLOR_WHITE);
      pairs[0] = 1;
      pairs[1] = 2;
      pairs[2] = 3;
      attrs[0] = A_NORMAL;
      attrs[1] = sixteen ? A_NORMAL : A_BOLD;
      attrs[2] = A_NORMAL;
    }
  }

  ~Impl() {
    if (term != nullptr) {
      ::set_term(term);
      ::endwin();
      ::delscreen(term);
    }
    if (in != nullptr) {
      std::fclose(in);
    } else if (inFd >= 0) {
      ::close(inFd);
    }
    if (out != nullptr) {
      std::fclose(out);
    } else if (outFd >= 0) {
      ::close(outFd);
    }
  }

  // Follows a size change even when no SIGWINCH reached us.
  void followSize() {
    winsize ws{};
    if (::ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
      ::resize_term(ws.ws_row, ws.ws_col);
      shownValid = false;
    }
  }

  void putCell(int row, int col, const Cell& cell) {
    const size_t a = static_cast<size_t>(cell.attr);
    const wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), L'\0'};
    cchar_t cc;
    ::setcchar(&cc, text, attrs[a], pairs[a], nullptr);
    // The bottom-right cell reports ERR (the cursor cannot move past it) but
    // is drawn all the same.
    ::mvwadd_wch(stdscr, row - 1, col - 1, &cc);
    shown[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] = cell;
  }

  void draw(const Screen& screen) {
    ::set_term(term);
    followSize();
    if (LINES < Screen::kRows || COLS < Screen::kCols) {
      if (!tooSmall) {
        ::werase(stdscr);
        ::mvwaddnstr(stdscr, 0, 0, kTooSmall, COLS);
        ::wrefresh(stdscr);
        tooSmall = true;
      }
      shownValid = false;
      return;
    }
    bool changed = false;
    if (tooSmall || !shownValid) {
      ::werase(stdscr);
      ::clearok(stdscr, TRUE);  // the whole terminal, whatever was on it
      tooSmall = false;
      changed = true;
    }
    for (int r = 1; r <= Screen::kRows; ++r) {
      for (int c = 1; c <= Screen::kCols; ++c) {
        const Cell& cell = screen.cell(r, c);
        if (shownValid && shown[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] == cell) continue;
        putCell(r, c, cell);
        changed = true;
      }
    }
    shownValid = true;
    if (!changed && screen.row() == shownRow && screen.col() == shownCol) return;
    ::wmove(stdscr, screen.row() - 1, screen.col() - 1);
    shownRow = screen.row();
    shownCol = screen.col();
    ::wrefresh(stdscr);
  }

  // True once the input has nothing more to give (end of file, hang-up), so
  // that a dead input makes the keyboard dead instead of waking every wait.
  bool inputEnded() const {
    pollfd p{inFd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return true;
    int waiting = 0;
    if (::ioctl(inFd, FIONREAD, &waiting) == 0) {
      // Readable (or hung up) with nothing to read: end of input.
      return waiting == 0;
    }
    // An input that cannot count its bytes (/dev/null): look at one.
    unsigned char c = 0;
    const ssize_t n = ::read(inFd, &c, 1);
    if (n == 1) {
      ::ungetch(c);
      return false;
    }
    return n == 0 || (errno != EAGAIN && errno != EINTR);
  }

  // The Escape key comes alone: ncurses has already waited for a follow-up
  // byte. A key the terminal description does not know (Ctrl or Alt with
  // another key; under TERM=screen even Ctrl-Up) comes as an Escape with the
  // rest of its sequence right behind it. Such a key is no station key and
  // must not end the station: its bytes are dropped. True when it was one.
  bool skipUnknownSequence() {
    wint_t c = 0;
    const int rc = ::wget_wch(stdscr, &c);
    if (rc == ERR) return false;
    if (rc == KEY_CODE_YES) {
      if (c == KEY_RESIZE) {
        shownValid = false;
        return false;
      }
      return true;  // Alt with a known key
    }
    if (c == 27) return false;  // Escape pressed twice: one Escape
    if (c == '[') {
      // Parameter and intermediate bytes up to the final byte.
      for (int i = 0; i < 32; ++i) {
        if (::wget_wch(stdscr, &c) != OK || (c >= 0x40 && c <= 0x7E)) break;
      }
    } else if (c == 'O') {
      ::wget_wch(stdscr, &c);
    }
    return true;
  }

  std::optional<Key> poll() {
    ::set_term(term);
    for (;;) {
      wint_t ch = 0;
      const int rc = ::wget_wch(stdscr, &ch);
      if (rc == ERR) {
        if (inputEnded()) ended = true;
        return std::nullopt;
      }
      if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
        shownValid = false;
        continue;
      }
      if (rc == OK && ch == 27 && skipUnknownSequence()) continue;
      if (auto k = keyFromCurses(rc, ch)) return k;
    }
  }
};

Terminal::Terminal() : Terminal(STDIN_FILENO, STDOUT_FILENO, nullptr) {}

Terminal::Terminal(int inputFd, int outputFd, const char* termName)
    : impl_(std::make_unique<Impl>(inputFd, outputFd, termName)) {}

Terminal::~Terminal() = default;

bool Terminal::usable() const { return impl_->term != nullptr; }

void Terminal::draw(const Screen& screen) {
  if (usable()) impl_->draw(screen);
}

std::optional<Key> Terminal::poll() {
  if (!usable() || impl_->ended) return std::nullopt;
  return impl_->poll();
}

int Terminal::pollFd() const { return usable() ? impl_->inFd : -1; }

bool Terminal::alive() const { return usable() && !impl_->ended; }

}  // namespace kvt
