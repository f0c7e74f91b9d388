// kvt: builds the real platform parts, wires them into one station and runs
// it in the current directory. No arguments, no environment.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/station.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/serial_link.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "platform/tone.h"
#include "platform/waiter.h"
#include "tnc/station_link.h"

namespace {

// Runs the station; the terminal is restored when this returns, by any
// path, so the message can then be printed where the operator sees it.
int runStation(std::string& message) {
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

  kvt::Station station{kvt::Platform{clock, *link, screen, keyboard, files, *printer, *tone, waiter}};
  if (kvt::startUp(station)) kvt::mainLoop(station);
  terminal.draw(screen);
  message = station.stopMessage;
  if (!message.empty()) return 1;
  // Errors went to row 24 only: the exit status says that KVT.ERR lacks them.
  if (station.loop.errorLogBroken) {
    message = "kvt: KVT.ERR could not be written; the errors of this run were shown on the screen only.";
    return 2;
  }
  return 0;
}

}  // namespace

int main() {
  std::string message;
  int status = 1;
  try {
    status = runStation(message);
  } catch (const std::exception& e) {
    message = std::string("kvt: ") + e.what();
    status = 1;
  } catch (...) {
    message = "kvt: unexpected failure";
    status = 1;
  }
  if (!message.empty()) std::printf("%s\n", message.c_str());
  return status;
}
