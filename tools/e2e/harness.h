// Harness of the end-to-end tests: the real kvt in a detached 80x25 tmux
// session, against tncsim on a pseudo-terminal, in a temporary working
// directory (the station's working directory may be another one, e.g. a
// small tmpfs mounted for the test). Every wait has a deadline; the destructor ends every process
// started (the tmux server by its own socket, kvt by waiting for it to go,
// the simulator by its pid). A watchman outside the test's process tree does
// the same when the test process dies without its destructors (a crash, or
// ctest killing it at its time limit), so no run leaves processes behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "store/message_index.h"

namespace e2e {

// Runs argv, returns its standard output (bounded: the tools used answer at once).
std::string runCapture(const std::vector<std::string>& argv, int* status = nullptr);

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Lines of a text file without their CR LF or LF.
std::vector<std::string> readLines(const std::string& path);

// A TCP port on 127.0.0.1 that nothing listens on at the moment.
int freeTcpPort();

// Polls cond every 50 ms until it holds or seconds pass.
bool waitFor(const std::function<bool()>& cond, double seconds);

// KVT.MES decoded with the store's own decoder; [0] is record 1.
std::vector<kvt::IndexRecord> readIndex(const std::string& path);
bool contains(const std::string& hay, const std::string& needle);
std::string trimRight(std::string s);

struct SimProcess {
  pid_t pid = -1;
  ~SimProcess() { stop(); }
  void stop();
  bool running();
};

class Rig {
 public:
  Rig();
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // The harness's own directory: the simulator's logs and received
  // directory, tmux's configuration, the fake clock's file.
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // The station's working directory (KVT.* files, the link to the
  // simulator); dir() unless set or mounted.
  const std::string& stationDir() const { return stationDir_; }
  std::string stationPath(const std::string& name) const { return stationDir_ + "/" + name; }
  // The programs run (the build's own unless set), before startSim and
  // startKvt: an installed kvt and kvt-tncsim, say.
  void useBinaries(const std::string& kvt, const std::string& tncsim) {
    kvtBinary_ = kvt;
    tncsimBinary_ = tncsim;
  }
  // Before startSim and startKvt.
  void setStationDir(const std::string& directory) { stationDir_ = directory; }
  // Mounts a tmpfs of the given size ("256k") on dir()/station and makes it
  // the station's working directory. Returns 0 or mount's errno (EPERM when
  // not permitted). The destructor, or the watchman when the test dies
  // without it, ends kvt and then unmounts.
  int mountStationTmpfs(const std::string& size);
  // Ends kvt (it works in the mount) and unmounts; idempotent.
  void unmountStation();
  // Writes a station text file (in stationDir()) with CR LF line ends.
  void writeLines(const std::string& name, const std::vector<std::string>& lines) const;
  void writeBytes(const std::string& name, const std::string& bytes) const;

  // KVT.CNF with this port address on its "C" line (without the "C"), both
  // BBS profiles, TNC kind K, MYCALL IW2E2E.
  void writePortConfig(const std::string& address);
  // KVT.CNF naming ./tnc, both BBS profiles, TNC kind K; options go after
  // the port address (e.g. ",LF").
  void writeConfig(const std::string& portOptions = "");
  // KVT.CNF naming ./tnc with the "S" and "P" lines of tncsim's FBB 7.0.11
  // kind (--kind fbb) and the PBBS profile.
  void writeFbbConfig();
  // The same with the port on a software TNC's AGW port at 127.0.0.1:port.
  void writeAgwConfig(int port);
  // The same with the port on a KISS TNC at 127.0.0.1:port; options are
  // the "C" line's KISS options (",PACLEN=128,...").
  void writeKissConfig(int port, const std::string& options = "");
  // The same with the port a KISS TNC on the pseudo-terminal ./tnc
  // (tncsim --kiss-pty through startSim).
  void writeKissPtyConfig(const std::string& options = "");
  // KVT.DAT with one entry (node may be empty), window 00-24.
  void writeSchedule(const std::string& call, const std::string& node, const std::string& mmss,
                     const std::string& software);
  void writeHelp();

  // Starts tncsim with the given extra options (its link in the station's
  // directory, its logs and received directory in dir()); waits for its link.
  bool startSim(const std::vector<std::string>& options);
  // Starts tncsim as an AGW server on 127.0.0.1:port; waits until it listens.
  bool startAgwSim(int port, const std::vector<std::string>& options);
  // Starts tncsim as a KISS TNC on 127.0.0.1:port; waits until it listens.
  bool startKissSim(int port, const std::vector<std::string>& options);
  void stopSim() { sim_.stop(); }
  bool simRunning() { return sim_.running(); }
  std::string simLog() const { return readFile(path("tncsim.log")); }
  std::string received() const { return readFile(path("rx.bin")); }
  bool waitSimLog(const std::string& text, double seconds) const;

  // Starts kvt in the tmux session; fakeTime "" = the real clock, otherwise
  // a libfaketime start time such as "@2024-03-10 10:29:50". The time is
  // kept in a file that libfaketime reads at every clock call, so
  // moveClock can set the clock of the running station.
  bool startKvt(const std::string& fakeTime = "");
  // Runs a shell command line in the tmux session instead (in dir()), as a
  // person would type it into an 80x25 terminal.
  bool startInTerminal(const std::string& commandLine);
  // Sets the running station's clock, e.g. "@2024-03-10 10:38:10": a jump
  // instead of a clock that runs fast, which libfaketime makes skip seconds
  // (and the trigger must see its exact second).
  void moveClock(const std::string& fakeTime) const;
  pid_t kvtPid();
  bool kvtEnded();
  bool waitKvtEnded(double seconds);

  std::string screen();
  bool waitScreen(const std::string& text, double seconds);
  // Keys by tmux name ("Escape", "Enter", "Up") or literal text.
  void keys(const std::string& tmuxKeyName);
  void type(const std::string& literal);
  void typeLine(const std::string& literal) {
    type(literal);
    keys("Enter");
  }

  std::string screenDump() { return "---- screen ----\n" + screen() + "---- tncsim.log ----\n" + simLog(); }

 private:
  std::vector<std::string> tmux(const std::vector<std::string>& args) const;
  bool spawnSim(const std::vector<std::string>& args);
  bool startTcpSim(const std::string& mode, int port, const std::vector<std::string>& options);
  void startWatchman();
  void tellWatchman(const std::string& line);
  // Ends the tmux server and waits until kvt has gone.
  void endTmux();
  void writeOwnFile(const std::string& name, const std::string& bytes) const;
  std::string dir_;
  std::string stationDir_;
  std::string kvtBinary_ = KVT_BINARY;
  std::string tncsimBinary_ = TNCSIM_BINARY;
  std::string mountPoint_;
  std::string socket_;
  SimProcess sim_;
  bool tmuxStarted_ = false;
  int watchmanFd_ = -1;
};

}  // namespace e2e
