/*
 * Drives a station program in a private tmux server and a simulator as a child process, steering
 * both through files, key presses and polling. A Rig owns a temporary directory: its config
 * writers fill the station's directory, a start method spawns the simulator, then startKvt opens
 * the pane that screen, keys and type reach through short tmux commands. Paths are built from the
 * station directory at each call, so choose or mount it before writing files or starting programs.
 * Rig also sends a forked watchman text lines naming the simulator and the mount, and both tear
 * down through endTmuxServer and unmount.
 */
#include "tools/e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// The pointers borrow the strings of args, so args must outlive the result and stay unchanged. The
// closing null is how the spawn calls find the end of the list.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> v;
  v.reserve(args.size() + 1);
  for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// status receives the raw wait status, so 0 means a normal exit with code 0, and -1 means the
// program could not be spawned.
std::string runCapture(const std::vector<std::string>& argv, int* status) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The copy on descriptor 1 loses the close-on-exec flag, while both original pipe ends keep it
  // and vanish at exec. The child thus holds the pipe only as its standard output.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto args = argvOf(argv);
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  std::string out;
  // The read loop ends at end of data, which can come only because our own copy of the write end
  // is already closed.
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    // Reaped after the pipe is drained: waiting first would deadlock with a child blocked on a
    // full pipe.
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (status) *status = st;
  } else if (status) {
    *status = -1;
  }
  ::close(fds[0]);
  return out;
}

// A file that cannot be opened reads as "", so pollers may call this before the file exists.
// Binary mode keeps CR LF as stored.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::stringstream ss(readFile(path));
  for (std::string l; std::getline(ss, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// The zeroed sin_port asks the kernel to pick a free port, and getsockname reads back which one.
// The socket is closed before returning so that the simulator can bind the port itself. Returns -1
// on failure.
int freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

// The condition is tested before the deadline, so it runs at least once even with seconds 0, and
// once more after the last sleep. A slow condition can overrun the deadline, as it is not
// interrupted.
bool waitFor(const std::function<bool()>& cond, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

// True once pid names no process, or only one waiting to be reaped.
bool processGone(pid_t pid) {
  // Unset pids count as gone, which keeps -1 away from kill, where it would address every process
  // we may signal.
  if (pid <= 0) return true;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The program name stands in parentheses and may itself contain spaces or ')', so the last ')'
  // is the anchor: in "42 (a) b) S 1" the state is the S two places after it. A missing stat file
  // leaves an empty string and counts as gone.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  return stat[close + 2] == 'Z';
}

// Waits for pid to end by itself, then forces it.
void awaitEnd(pid_t pid, double seconds) {
  if (waitFor([&] { return processGone(pid); }, seconds)) return;
  ::kill(pid, SIGKILL);
  // SIGKILL takes effect asynchronously, so wait again, but not forever.
  waitFor([&] { return processGone(pid); }, 5);
}

// -L gives the test a tmux server of its own, apart from the user's. tmux reads the -f file only
// when the server starts; later commands carry it without effect.
std::vector<std::string> tmuxArgs(const std::string& socket, const std::string& conf,
                                  const std::vector<std::string>& args) {
  std::vector<std::string> v{TMUX_PROGRAM, "-L", socket, "-f", conf};
  v.insert(v.end(), args.begin(), args.end());
  return v;
}

// Ends the tmux server of socket. The pane's hang-up ends kvt in order (as
// SIGHUP does); a kvt that does not go within the grace time is killed, so
// nothing outlives the test.
void endTmuxServer(const std::string& socket, const std::string& conf) {
  // Ask for the pid before kill-server, as afterwards no server is left to answer.
  const std::string pane = runCapture(tmuxArgs(socket, conf, {"display-message", "-p", "-t", "0", "#{pane_dead} #{pane_pid}"}));
  // "0 1234" is a live pane: strtol starts after the "0 " and yields 1234. A dead pane ("1 ...")
  // or no answer gives -1, so a pid that may have been reused is not waited for or killed.
  const pid_t kvt = pane.size() > 2 && pane[0] == '0' ? static_cast<pid_t>(std::strtol(pane.c_str() + 2, nullptr, 10)) : -1;
  runCapture(tmuxArgs(socket, conf, {"kill-server"}));
  if (kvt > 0) awaitEnd(kvt, 10);
}

// Unmounts a station's tmpfs; one still busy is detached, so no mount
// outlives the test either way.
void unmount(const std::string& mountPoint) {
  // EINVAL (not a mount point) and ENOENT mean there is nothing to unmount. The watchman can meet
  // both, because it is told of a mount before it is made.
  if (::umount2(mountPoint.c_str(), 0) != 0 && errno != EINVAL && errno != ENOENT)
    ::umount2(mountPoint.c_str(), MNT_DETACH);
}

// The watchman: waits until the test process ends or says "done". Ending
// without "done" means the test died before its destructors ran: then the
// station, the simulator (only if its command line still names the
// directory, so a reused pid is never hit), a tmpfs mounted for the
// station and the directory go.
[[noreturn]] void watch(int fd, const std::string& socket, const std::string& conf, const std::string& dir) {
  // Nothing of the test's stays open here: its output pipes must close
  // when it ends, or ctest would wait for us.
  const int null = ::open("/dev/null", O_RDWR);
  // Descriptors 0 to 2 stay occupied by /dev/null, so no later open can land on them.
  for (int i = 0; i < 3; ++i) ::dup2(null, i);
  // Closes all but fd: with fd 5, first 3 to 4, then 6 upwards. This includes the inherited copy
  // of the test's own socket end; were it kept, the watchman would hold the connection open itself
  // and not see the test die.
  if (fd > 3) ::close_range(3, static_cast<unsigned>(fd - 1), 0);
  ::close_range(static_cast<unsigned>(fd + 1), ~0U, 0);
  pid_t sim = -1;
  std::string mountPoint;
  // The socket is a byte stream, so one read may bring half a line or several. Text collects here
  // and is consumed up to each newline.
  std::string got;
  for (;;) {
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = got.find('\n')) != std::string::npos; got.erase(0, nl + 1)) {
      const std::string line = got.substr(0, nl);
      // _exit, not exit: this is a forked copy of the test, and must not run its exit handlers or
      // flush its buffered output a second time.
      if (line == "done") ::_exit(0);
      // A later line replaces the earlier one, so a restarted simulator is the one remembered.
      if (line.rfind("sim ", 0) == 0) sim = static_cast<pid_t>(std::strtol(line.c_str() + 4, nullptr, 10));
      if (line.rfind("mount ", 0) == 0) mountPoint = line.substr(6);
    }
  }
  // kvt goes first because it works inside the mount, which would otherwise be busy.
  endTmuxServer(socket, conf);
  // /proc separates arguments with NUL bytes, which std::string keeps, so the search covers the
  // whole command line. The directory appears there through the log paths given to the simulator.
  if (!processGone(sim) && readFile("/proc/" + std::to_string(sim) + "/cmdline").find(dir) != std::string::npos) {
    ::kill(sim, SIGTERM);
    awaitEnd(sim, 3);
  }
  if (!mountPoint.empty()) unmount(mountPoint);
  std::error_code ec;
  if (!::getenv("KVT_E2E_KEEP")) std::filesystem::remove_all(dir, ec);
  ::_exit(0);
}

}  // namespace

// Does nothing once pid is -1, so an explicit stop followed by the destructor is harmless. The
// simulator is our child, so waitpid both detects its end and reaps it.
void SimProcess::stop() {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int st = 0;
  if (!waitFor([&] { return ::waitpid(pid, &st, WNOHANG) == pid; }, 3)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
  }
  pid = -1;
}

// Reaps a simulator that has exited and clears pid, so a later stop() cannot signal a reused pid.
bool SimProcess::running() {
  if (pid <= 0) return false;
  int st = 0;
  if (::waitpid(pid, &st, WNOHANG) == pid) {
    pid = -1;
    return false;
  }
  return true;
}

Rig::Rig() {
  // mkdtemp replaces the X's in place, so pattern then holds the real name. If it fails, dir_
  // stays empty, no watchman starts and the destructor deletes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "kvt-e2e-XXXXXX").string();
  dir_ = ::mkdtemp(pattern.data()) ? pattern : "";
  stationDir_ = dir_;
  // The pid and the unique directory name keep tests running in parallel, and several rigs in one
  // process, on separate tmux servers.
  socket_ = "kvt-e2e-" + std::to_string(::getpid()) + "-" +
            std::filesystem::path(dir_).filename().string();
  // No status line (the pane keeps all 25 rows); a pane whose program ended
  // stays, so its last screen can still be read.
  writeOwnFile("tmux.conf", "set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n");
  // Must come last: the fork copies socket_ and dir_ as they are at this moment.
  if (!dir_.empty()) startWatchman();
}

Rig::~Rig() {
  // Programs end before the mount goes, and the mount before the directory is deleted. "done" is
  // sent last, so a crash during this cleanup still leaves the watchman to finish it.
  if (tmuxStarted_) endTmux();
  sim_.stop();
  unmountStation();
  std::error_code ec;
  if (!dir_.empty() && !::getenv("KVT_E2E_KEEP")) std::filesystem::remove_all(dir_, ec);
  tellWatchman("done");
  if (watchmanFd_ >= 0) ::close(watchmanFd_);
}

// Forked twice into a session of its own, so it is no descendant of the
// test when ctest kills the test's process tree. The test holds one end of
// a socket pair; the watchman sees end of data when the test is gone.
void Rig::startWatchman() {
  int ends[2];
  // Close-on-exec matters here: a spawned program that inherited the test's end would keep it open
  // after the test died, and the watchman would go on waiting.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const std::string conf = path("tmux.conf");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    // The middle process leaves at once, orphaning the watchman and letting the waitpid below
    // return without delay.
    if (::fork() != 0) ::_exit(0);
    watch(ends[1], socket_, conf, dir_);
  }
  ::close(ends[1]);
  // Without a watchman the test still runs; watchmanFd_ stays -1 and tellWatchman does nothing.
  if (child < 0) {
    ::close(ends[0]);
    return;
  }
  int st = 0;
  ::waitpid(child, &st, 0);
  watchmanFd_ = ends[0];
}

void Rig::tellWatchman(const std::string& line) {
  if (watchmanFd_ < 0) return;
  // The newline ends the message for the watchman's parser. MSG_NOSIGNAL turns a vanished watchman
  // into an ignored error instead of a SIGPIPE that would kill the test.
  const std::string text = line + "\n";
  (void)!::send(watchmanFd_, text.data(), text.size(), MSG_NOSIGNAL);
}

void Rig::endTmux() {
  endTmuxServer(socket_, path("tmux.conf"));
  tmuxStarted_ = false;
}

std::vector<std::string> Rig::tmux(const std::vector<std::string>& args) const {
  return tmuxArgs(socket_, path("tmux.conf"), args);
}

int Rig::mountStationTmpfs(const std::string& size) {
  const std::string point = path("station");
  std::error_code ec;
  // A directory that already exists is no error here.
  std::filesystem::create_directory(point, ec);
  if (ec) return ec.value();
  // The watchman hears of it first: a test that dies right after the mount
  // still leaves none behind.
  tellWatchman("mount " + point);
  if (::mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size + ",mode=0700").c_str()) != 0)
    return errno;
  // Set only after success: when mounting is refused, the station stays in its former directory
  // and unmountStation has nothing to do.
  mountPoint_ = point;
  stationDir_ = point;
  return 0;
}

void Rig::unmountStation() {
  if (mountPoint_.empty()) return;
  // A kvt still working in the mount would keep it busy.
  if (tmuxStarted_) endTmux();
  unmount(mountPoint_);
  mountPoint_.clear();
}

// Writes to the harness's directory, whereas writeBytes writes to the station's. In both, the
// temporary stream closes at the end of the statement, so the file is complete on return.
void Rig::writeOwnFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

void Rig::writeBytes(const std::string& name, const std::string& bytes) const {
  std::ofstream(stationPath(name), std::ios::binary) << bytes;
}

void Rig::writeLines(const std::string& name, const std::vector<std::string>& lines) const {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  writeBytes(name, bytes);
}

// Keeps only the first line of each profile. The profiles come from the built simulator, even
// after useBinaries chose another one to run.
void Rig::writePortConfig(const std::string& address) {
  const std::string fbb = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb5"});
  const std::string pbbs = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "pbbs"});
  writeLines("KVT.CNF", {"C" + address, "H TNC=K BEEP=N MYCALL=IW2E2E", fbb.substr(0, fbb.find('\n')),
                         pbbs.substr(0, pbbs.find('\n')), "* fine"});
}

void Rig::writeConfig(const std::string& portOptions) { writePortConfig("./tnc:9600,N,8,1" + portOptions); }

void Rig::writeFbbConfig() {
  std::vector<std::string> lines{"C./tnc:9600,N,8,1", "H TNC=K BEEP=N MYCALL=IW2E2E"};
  std::stringstream fbb(runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb"}));
  // Takes all lines of this profile, unlike writePortConfig, which takes one.
  for (std::string l; std::getline(fbb, l);) lines.push_back(l);
  const std::string pbbs = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "pbbs"});
  lines.push_back(pbbs.substr(0, pbbs.find('\n')));
  lines.push_back("* fine");
  writeLines("KVT.CNF", lines);
}

void Rig::writeAgwConfig(int port) { writePortConfig("AGW:127.0.0.1:" + std::to_string(port)); }

void Rig::writeKissConfig(int port, const std::string& options) {
  writePortConfig("KISSTCP:127.0.0.1:" + std::to_string(port) + options);
}

void Rig::writeKissPtyConfig(const std::string& options) { writePortConfig("KISS:./tnc:9600" + options); }

void Rig::writeSchedule(const std::string& call, const std::string& node, const std::string& mmss,
                        const std::string& software) {
  // resize cuts as well as pads, so the columns hold for long names: call at 0, node at 8 (eight
  // blanks when empty), mmss at 16. mmss is not padded; with four characters, software starts at
  // 20 and "0024" at 28.
  auto pad = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  writeLines("KVT.DAT", {pad(call, 8) + pad(node, 8) + mmss + pad(software, 8) + "0024", "* fine"});
}

void Rig::writeHelp() {
  writeLines("KVT.HLP", {" Aiuto breve: H aiuto, L lista, M messaggio, ESC fine",
                         "L Lista del giorno: RETURN legge, Ins stampa, Canc cancella",
                         "M Messaggio nuovo per la BBS scelta", "X riga che non si vede mai",
                         " seconda riga dell'aiuto breve", "* fine"});
}

bool Rig::startSim(const std::vector<std::string>& options) {
  std::vector<std::string> args{tncsimBinary_,      "--link",     stationPath("tnc"),   "--log",
                                path("tncsim.log"), "--rx-log",   path("rx.bin"), "--received",
                                path("received"),   "--max-seconds", "600"};
  args.insert(args.end(), options.begin(), options.end());
  // The wait also stops when the simulator exits, sparing the full ten seconds; the final
  // running() tells the two outcomes apart.
  return spawnSim(args) &&
         waitFor([&] { return fileExists(stationPath("tnc")) || !sim_.running(); }, 10) && sim_.running();
}

bool Rig::startAgwSim(int port, const std::vector<std::string>& options) {
  return startTcpSim("--agw", port, options);
}

bool Rig::startKissSim(int port, const std::vector<std::string>& options) {
  return startTcpSim("--kiss", port, options);
}

bool Rig::startTcpSim(const std::string& mode, int port, const std::vector<std::string>& options) {
  std::vector<std::string> args{tncsimBinary_,      mode,         std::to_string(port), "--log",
                                path("tncsim.log"), "--rx-log",   path("rx.bin"),       "--received",
                                path("received"),   "--max-seconds", "600"};
  args.insert(args.end(), options.begin(), options.end());
  const std::string listening = "tcp 127.0.0.1:" + std::to_string(port);
  // The search starts at the log's length before the launch, so a listening line from an earlier
  // simulator on the same port is not taken for this one's.
  const size_t before = simLog().size();
  return spawnSim(args) &&
         waitFor([&] { return simLog().find(listening, before) != std::string::npos || !sim_.running(); }, 10) &&
         sim_.running();
}

bool Rig::spawnSim(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, path("tncsim.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto argv = argvOf(args);
  // Overwrites sim_.pid, so stop a running simulator before starting the next. posix_spawn does
  // not search PATH; the program must be given as a path.
  const int rc = ::posix_spawn(&sim_.pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    // pid is unspecified after a failed spawn; resetting it keeps stop() from signalling a
    // stranger.
    sim_.pid = -1;
    return false;
  }
  tellWatchman("sim " + std::to_string(sim_.pid));
  return true;
}

// Searches the whole log, so text written before the call matches at once.
bool Rig::waitSimLog(const std::string& text, double seconds) const {
  return waitFor([&] { return simLog().find(text) != std::string::npos; }, seconds);
}

bool Rig::startKvt(const std::string& fakeTime) {
  std::string env = "TERM=screen";
  if (!fakeTime.empty()) {
    // The clock file must exist before kvt starts, since the preloaded library reads it.
    moveClock(fakeTime);
    // Set through env, the preload reaches kvt but neither tmux nor the shell. An AddressSanitizer
    // build would refuse to start behind another preloaded library without the ASAN_OPTIONS entry.
    env += " FAKETIME_TIMESTAMP_FILE=" + shellQuoted(path("faketime.rc")) + " FAKETIME_NO_CACHE=1 LD_PRELOAD=" +
           shellQuoted(FAKETIME_LIBRARY) + " ASAN_OPTIONS=verify_asan_link_order=0";
  }
  // exec replaces the shell by env, and env by kvt, all under one pid; so pane_pid is kvt's own,
  // which kvtPid and endTmuxServer rely on.
  const std::string command = "cd " + shellQuoted(stationDir_) + " && exec env " + env + " " + shellQuoted(kvtBinary_);
  // A station started again gets a fresh server, so "-t 0" names its pane.
  if (tmuxStarted_) endTmux();
  int status = 0;
  runCapture(tmux({"new-session", "-d", "-x", "80", "-y", "25", command}), &status);
  // Set even when tmux reports failure, so a server that did come up is still ended. Status 0
  // means the session was created, not that kvt is still running.
  tmuxStarted_ = true;
  return status == 0;
}

bool Rig::startInTerminal(const std::string& commandLine) {
  // commandLine stays unquoted so that shell syntax works in it. There is no exec, so the pane's
  // pid may be the shell's.
  const std::string command = "cd " + shellQuoted(dir_) + " && TERM=screen " + commandLine;
  if (tmuxStarted_) endTmux();
  int status = 0;
  runCapture(tmux({"new-session", "-d", "-x", "80", "-y", "25", command}), &status);
  tmuxStarted_ = true;
  return status == 0;
}

void Rig::moveClock(const std::string& fakeTime) const {
  // Written beside and renamed, so the station never reads half a line.
  writeOwnFile("faketime.new", fakeTime + "\n");
  // Both names lie in dir_, hence on one file system, where rename replaces the target atomically.
  std::rename(path("faketime.new").c_str(), path("faketime.rc").c_str());
}

pid_t Rig::kvtPid() {
  const std::string out = runCapture(tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"}));
  return static_cast<pid_t>(std::strtol(out.c_str(), nullptr, 10));
}

bool Rig::kvtEnded() {
  const std::string out = runCapture(tmux({"display-message", "-p", "-t", "0", "#{pane_dead}"}));
  // No answer means that the server or pane is gone, which counts as ended. Normally
  // remain-on-exit keeps the pane and it reports 1.
  return out.empty() || out[0] == '1';
}

bool Rig::waitKvtEnded(double seconds) {
  return waitFor([&] { return kvtEnded(); }, seconds);
}

std::string Rig::screen() { return runCapture(tmux({"capture-pane", "-p", "-t", "0"})); }

bool Rig::waitScreen(const std::string& text, double seconds) {
  return waitFor([&] { return screen().find(text) != std::string::npos; }, seconds);
}

// Without -l tmux looks the word up as a key, so "Enter" presses Return; type passes -l, and
// "Enter" would come out as five letters.
void Rig::keys(const std::string& tmuxKeyName) { runCapture(tmux({"send-keys", "-t", "0", tmuxKeyName})); }

void Rig::type(const std::string& literal) { runCapture(tmux({"send-keys", "-t", "0", "-l", literal})); }

std::vector<kvt::IndexRecord> readIndex(const std::string& path) {
  const std::string bytes = readFile(path);
  std::vector<kvt::IndexRecord> records;
  // Whole 128-byte records only: 300 bytes give two records and the last 44 are ignored. A missing
  // file gives an empty list, so tests can poll while the file grows.
  for (size_t at = 0; at + 128 <= bytes.size(); at += 128) {
    kvt::RecordFile::Record r{};
    std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 128, r.begin());
    records.push_back(kvt::decodeRecord(r));
  }
  return records;  // records[0] is record 1
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// For "ab  " the last non-blank is at 1, so erasing starts at 2. With only blanks, or nothing,
// npos + 1 wraps to 0 and the result is empty. Only spaces are cut, not CR.
std::string trimRight(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

}  // namespace e2e
