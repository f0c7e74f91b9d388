// kvt: builds the real platform parts, wires them into one station and runs
// it in the current directory. Without arguments it is the station; the
// only arguments are --version and --help, which print and exit. Under a
// service manager ($NOTIFY_SOCKET) it reports ready and gives the watchdog
// its signs of life; otherwise no environment variable matters.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "app/service_watch.h"
#include "app/startup.h"
#include "app/station.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/http_server.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/serial_link.h"
#include "platform/service_notifier.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "platform/tone.h"
#include "platform/waiter.h"
#include "tnc/station_link.h"

namespace {

// Runs the station; the terminal is restored when this returns, by any
// path, so the message can then be printed where the operator sees it.
int runStation(std::string& message, std::string& hint) {
  kvt::SystemClock clock;
  kvt::Screen screen;
  kvt::Terminal terminal;
  if (!terminal.usable()) {
    message = "kvt: cannot use this terminal (check TERM); the station needs an 80x25 text terminal.";
    return 1;
  }
  kvt::StopSignals keyboard(terminal);  // SIGTERM/SIGHUP/SIGINT end like Escape
  std::unique_ptr<kvt::SerialLink> link = kvt::makeStationLink(clock);
  kvt::DiskFiles files(".");
  kvt::ignoreFileSizeSignal();
  std::unique_ptr<kvt::Printer> printer = kvt::makeSystemPrinter(files);
  std::unique_ptr<kvt::ToneOutput> tone = kvt::makeSystemTone();
  kvt::PollWaiter waiter(clock, keyboard, *link);
  waiter.beforeBlock = [&] { terminal.draw(screen); };
  std::unique_ptr<kvt::ServiceNotifier> notifier = kvt::makeSystemServiceNotifier();
  kvt::ServiceWatch watch(*notifier);
  if (notifier->watchdogSeconds() > 0) {
    // An operator taking his time over a key (a message being read) is not
    // a hung station.
    waiter.keyWaitSeconds = std::min(1.0, notifier->watchdogSeconds() / 4);
    waiter.duringKeyWait = [&] { notifier->alive(); };
  }

  kvt::Station station{kvt::Platform{clock, *link, screen, keyboard, files, *printer, *tone, waiter}};
  station.page.maker = kvt::openHttpServer;  // a "W" line's status page
  if (kvt::startUp(station)) kvt::mainLoop(station, watch);
  terminal.draw(screen);
  message = station.stopMessage;
  hint = station.stopHint;
  if (!message.empty()) return 1;
  // Errors went to row 24 only: the exit status says that KVT.ERR lacks them.
  if (station.journal.broken()) {
    message = "kvt: KVT.ERR could not be written; the errors of this run were shown on the screen only.";
    return 2;
  }
  return 0;
}

constexpr const char* kUsage =
    "Usage: kvt [--version | --help]\n"
    "\n"
    "Without arguments kvt is the station: it runs in the current directory,\n"
    "which holds its files (KVT.CNF, KVT.DAT, KVT.HLP, the message base and the\n"
    "logs KVT.LOG and KVT.ERR), on an 80x25 text terminal. Esc ends it.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n"
    "\n"
    "Exit status: 0 after Esc or a stop signal, 1 when the station stopped\n"
    "with a message (no KVT.CNF, a bad \"C\" line, no usable terminal), 2 for\n"
    "an unknown argument or when KVT.ERR could not be written (the errors were\n"
    "shown on the screen only). See kvt(1) and kvt.cnf(5).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("kvt %s\n", kvt::kStationVersion);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "kvt: unknown argument '%s'\n\n%s", argv[1], kUsage);
    return 2;
  }
  std::string message;
  std::string hint;
  int status = 1;
  try {
    status = runStation(message, hint);
  } catch (const std::exception& e) {
    message = std::string("kvt: ") + e.what();
    status = 1;
  } catch (...) {
    message = "kvt: unexpected failure";
    status = 1;
  }
  if (!message.empty()) std::printf("%s\n", message.c_str());
  std::fflush(stdout);
  if (!hint.empty()) std::fputs(hint.c_str(), stderr);
  return status;
}
