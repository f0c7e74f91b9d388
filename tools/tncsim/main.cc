// tncsim: a simulated TNC with a BBS behind it, for the demo and the
// end-to-end tests. One poll() loop; it sleeps until a byte, a signal or the
// next timer of the TNC, and never spins.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/tncsim/agw_server.h"
#include "tools/tncsim/kiss_server.h"
#include "tools/tncsim/tnc.h"

namespace {

using tncsim::SimOptions;

// Deadlines and log stamps count on this clock, which does not jump when the system time is set.
// Fractions of a millisecond are cut off.
int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Owns one descriptor and closes it on destruction; -1 means it holds none. It can be moved but
// not copied, so no descriptor is closed twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  // The other side gives up its descriptor before ours is closed, so moving an Fd onto itself
  // keeps it open.
  Fd& operator=(Fd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // The caller takes over the duty to close the result.
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  // Closes the old descriptor before storing the new one, so it must not be given the number it
  // already holds.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// With an empty path, or a file that cannot be opened, the log stays without a descriptor and
// write() does nothing; the simulator runs on all the same.
class EventLog {
 public:
  EventLog(const std::string& path, int64_t startMs) : startMs_(startMs) {
    if (!path.empty()) fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  }
  void write(std::string_view text) {
    if (!fd_.ok()) return;
    char stamp[32];
    // Seconds since the start with three decimals, so an event 1234 ms in is stamped 1.234.
    std::snprintf(stamp, sizeof stamp, "%9.3f ", static_cast<double>(monotonicMs() - startMs_) / 1000.0);
    std::string line = stamp;
    line.append(text);
    line += '\n';
    (void)!::write(fd_.get(), line.data(), line.size());
  }

 private:
  Fd fd_;
  int64_t startMs_;
};

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The line to the station: a pseudo-terminal, or a TCP connection.
class Line {
 public:
  // Both references are kept, so the options and the log must outlive the line.
  Line(const SimOptions& o, EventLog& log) : o_(o), log_(log) {}
  ~Line() {
    if (!o_.ptyLink.empty() && !slavePath_.empty()) {
      char target[512];
      // The link is removed only if it still points to our terminal, so one that another run has
      // since put in its place stays. readlink() does not end the text with a null byte, hence the
      // length from n.
      const ssize_t n = ::readlink(o_.ptyLink.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == slavePath_) ::unlink(o_.ptyLink.c_str());
    }
  }

  bool open(std::string& message) { return o_.tcpPort >= 0 ? openTcp(message) : openPty(message); }

  // The descriptor that carries the station's bytes, -1 while none.
  int dataFd() const { return o_.tcpPort >= 0 ? client_.get() : master_.get(); }
  // Hidden while a client is connected, so one station is served at a time and run() does not poll
  // for others until it has left.
  int listenFd() const { return client_.ok() ? -1 : listen_.get(); }
  bool present() const { return present_; }

  // The station spoke: on a pty, our own hold on the slave side goes, so
  // that its closing shows as a hang-up.
  void markPresent() {
    if (present_) return;
    present_ = true;
    holdSlave_.reset();
    log_.write("station on the line");
  }

  // The station left. Returns false when the program should end.
  bool stationGone() {
    log_.write("station left the line");
    present_ = false;
    // Closing the client also makes listenFd() give the listening socket again, so the next
    // station can connect.
    if (o_.tcpPort >= 0) client_.reset();
    if (!o_.keepServing) return false;
    // The hold dropped in markPresent() is taken again, or the master would report a hang-up until
    // the next station opens the slave. If the open fails, needsRecheck() turns true.
    if (o_.tcpPort < 0) holdSlave_.reset(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    return true;
  }

  // While a pty has nobody on its slave side and we could not hold it, its
  // hang-up cannot be waited for: look again now and then.
  bool needsRecheck() const { return o_.tcpPort < 0 && !present_ && !holdSlave_.ok(); }

  void acceptClient() {
    // Non-blocking because run() reads until there is nothing left; a blocking socket would stop
    // the whole loop, timers included.
    const int c = ::accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c >= 0) {
      client_.reset(c);
      log_.write("station connected over TCP");
    }
  }

 private:
  bool openPty(std::string& message) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The slave can be opened only after it has been granted and unlocked, so this comes before
    // the hold below.
    if (!master_.ok() || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
      message = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    setNonBlocking(master_.get());
    char name[256];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) {
      message = "ptsname failed";
      return false;
    }
    slavePath_ = name;
    // Holding the slave keeps the master from reporting a hang-up before the
    // station opens it; raw mode so nothing is echoed back to us meanwhile.
    holdSlave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    if (holdSlave_.ok() && ::tcgetattr(holdSlave_.get(), &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(holdSlave_.get(), TCSANOW, &t);
    }
    if (!o_.ptyLink.empty()) {
      struct stat st{};
      // lstat looks at the link itself, so one left behind by an ended run is found even if its
      // terminal no longer exists. Anything but a symbolic link is left alone and ends the start.
      if (::lstat(o_.ptyLink.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
          message = o_.ptyLink + " exists and is not a symbolic link";
          return false;
        }
        ::unlink(o_.ptyLink.c_str());
      }
      if (::symlink(name, o_.ptyLink.c_str()) != 0) {
        message = "cannot make the link " + o_.ptyLink + ": " + std::strerror(errno);
        return false;
      }
    }
    std::printf("%s\n", name);
    // Output to a pipe is buffered, so without the flush a script waiting for the name would not
    // get it while the program runs.
    std::fflush(stdout);
    log_.write("pty " + slavePath_);
    return true;
  }

  bool openTcp(std::string& message) {
    listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int one = 1;
    ::setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(o_.tcpPort));
    // Listens on the loopback address only, so just programs on this machine can connect.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!listen_.ok() || ::bind(listen_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_.get(), 1) != 0) {
      message = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
      return false;
    }
    // Reads back the port really bound: with port 0 the system picks a free one, and the line
    // printed below is how the caller learns it.
    socklen_t len = sizeof a;
    ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    std::printf("127.0.0.1:%d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    log_.write("tcp 127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    return true;
  }

  const SimOptions& o_;
  EventLog& log_;
  // The first two serve the pseudo-terminal and the last two TCP; the pair not in use stays empty.
  Fd master_, holdSlave_, listen_, client_;
  std::string slavePath_;
  // On TCP true from the connection on, on a pty as a rule from the first byte, since opening the
  // slave shows nothing while we hold it too.
  bool present_ = false;
};

// Paces output to a number of characters a second (0: no limit).
class Pacer {
 public:
  explicit Pacer(int cps) : cps_(cps) {}
  // Credit grows with the time since the last call and is capped at 50 ms worth, at least one
  // character, so a quiet spell does not end in a burst. At 120 characters a second the cap is 6,
  // and 25 ms add 3. The result is rounded down and may be 0.
  size_t allowance(int64_t now) {
    if (cps_ <= 0) return 1 << 16;
    tokens_ = std::min(tokens_ + static_cast<double>(now - last_) * cps_ / 1000.0,
                       std::max(1.0, cps_ / 20.0));
    last_ = now;
    return static_cast<size_t>(tokens_);
  }
  // Takes the number really sent, which may be less than was allowed; the rest stays as credit.
  void spend(size_t n) { tokens_ -= static_cast<double>(n); }
  int64_t nextAt(int64_t now) const {
    if (cps_ <= 0 || tokens_ >= 1) return now;
    // Rounded up, so the loop does not wake just before a whole character is due. With half a
    // character of credit at 10 a second this is 50 ms ahead.
    return now + static_cast<int64_t>(std::ceil((1 - tokens_) * 1000.0 / cps_));
  }

 private:
  int cps_;
  // One character of credit at the start lets the first output leave at once.
  double tokens_ = 1;
  int64_t last_ = monotonicMs();
};

// Returns 2 when the setup fails, 1 when poll() fails, and 0 at the time limit, on a signal or
// when the station leaves and serving is not to go on.
int run(const SimOptions& o) {
  const int64_t start = monotonicMs();
  EventLog log(o.eventLog, start);

  tncsim::Library library = tncsim::builtInLibrary();
  std::string message;
  if (!o.servedDir.empty() && !tncsim::loadLibrary(o.servedDir, library, message)) {
    std::fprintf(stderr, "tncsim: %s\n", message.c_str());
    return 2;
  }

  // Blocked signals arrive through the descriptor and end the loop in the normal way, so the
  // destructors run and the pty link is removed. They must be blocked before the loop starts, or
  // their default action would kill the process.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGPIPE);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  sigdelset(&signals, SIGPIPE);  // blocked only, so a closed socket gives EPIPE
  Fd sigFd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));

  Fd rxLog;
  if (!o.rxLog.empty()) rxLog.reset(::open(o.rxLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));

  Line line(o, log);
  if (!line.open(message)) {
    std::fprintf(stderr, "tncsim: %s\n", message.c_str());
    return 2;
  }

  tncsim::ReceivedStore store(o.receivedDir);
  std::unique_ptr<tncsim::SimDevice> device;
  // Refers to the log, which is declared before the device and so outlives it.
  auto events = [&](std::string_view e) { log.write(e); };
  if (o.kiss) {
    device = std::make_unique<tncsim::KissServer>(o, std::move(library), store, events);
  } else if (o.agw) {
    auto server = std::make_unique<tncsim::AgwServer>(o, std::move(library), store, events);
    // Gives wall-clock local time for display, unlike the monotonic time that drives the timers.
    server->clockText = [] {
      const time_t t = ::time(nullptr);
      tm local{};
      ::localtime_r(&t, &local);
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
      return std::string(text);
    };
    device = std::move(server);
  } else {
    device = std::make_unique<tncsim::Tnc>(o, std::move(library), store, events);
  }
  tncsim::SimDevice& tnc = *device;
  Pacer pacer(o.charsPerSecond);
  std::string pendingWrite;
  const int64_t endAt = o.maxSeconds > 0 ? start + static_cast<int64_t>(o.maxSeconds * 1000) : -1;

  for (;;) {
    int64_t now = monotonicMs();
    if (endAt >= 0 && now >= endAt) {
      log.write("time limit reached");
      break;
    }
    tnc.tick(now);
    // New output is taken only when the last piece is fully written, so at most one allowance
    // waits here and the rest stays with the device.
    if (pendingWrite.empty() && tnc.hasOutput() && line.dataFd() >= 0) {
      const size_t n = pacer.allowance(now);
      pendingWrite = tnc.takeOutput(n, now);
      pacer.spend(pendingWrite.size());
    }
    if (!pendingWrite.empty() && line.dataFd() >= 0) {
      const ssize_t n = ::write(line.dataFd(), pendingWrite.data(), pendingWrite.size());
      // A short write keeps the remainder and a failed one keeps everything; POLLOUT below brings
      // the loop back for it.
      if (n > 0) pendingWrite.erase(0, static_cast<size_t>(n));
    }
    tnc.setLinkBacklog(!pendingWrite.empty());

    int64_t deadline = tnc.nextDeadline();
    // Keeps the earliest time; a negative one means no deadline.
    auto consider = [&](int64_t t) {
      if (t >= 0 && (deadline < 0 || t < deadline)) deadline = t;
    };
    consider(endAt);
    if (pendingWrite.empty() && tnc.hasOutput() && line.dataFd() >= 0) consider(pacer.nextAt(now));
    if (line.needsRecheck()) consider(now + 250);

    std::vector<pollfd> fds;
    // The signal descriptor is always entry 0 and the data, if watched, entry 1; the listening
    // socket comes after them, so its place is noted in listenAt.
    fds.push_back({sigFd.get(), POLLIN, 0});
    // A pty with nobody on its slave reports a hang-up on every poll, so watching it then would
    // make the loop spin; the 250 ms deadline above takes its place.
    const bool watchData = line.dataFd() >= 0 && !line.needsRecheck();
    if (watchData)
      fds.push_back({line.dataFd(), static_cast<short>(POLLIN | (pendingWrite.empty() ? 0 : POLLOUT)), 0});
    const size_t listenAt = fds.size();
    if (line.listenFd() >= 0) fds.push_back({line.listenFd(), POLLIN, 0});

    // Read again because the work above took time. A deadline already past gives a timeout of 0,
    // and none at all gives -1, which waits without limit.
    now = monotonicMs();
    const int timeout = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - now));
    // An interrupted poll goes on with all revents still 0, so the checks below do nothing and the
    // loop starts over.
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      std::fprintf(stderr, "tncsim: poll: %s\n", std::strerror(errno));
      return 1;
    }
    now = monotonicMs();

    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      (void)!::read(sigFd.get(), &info, sizeof info);
      log.write("signal " + std::to_string(info.ssi_signo));
      break;
    }
    // A client accepted here is first read on the next pass, because the descriptor list was built
    // without it.
    if (line.listenFd() >= 0 && listenAt < fds.size() && (fds[listenAt].revents & POLLIN)) {
      line.acceptClient();
      line.markPresent();
      tnc.setStationPresent(true, now);
    }
    bool gone = false;
    if (watchData && fds[1].revents) {
      char buf[4096];
      // Reads until nothing is left, so bytes sent just before a hang-up reach the device before
      // it is told that the station has gone.
      for (;;) {
        const ssize_t n = ::read(line.dataFd(), buf, sizeof buf);
        if (n > 0) {
          if (!line.present()) {
            line.markPresent();
            tnc.setStationPresent(true, now);
          }
          if (rxLog.ok()) (void)!::write(rxLog.get(), buf, static_cast<size_t>(n));
          tnc.receive(std::string_view(buf, static_cast<size_t>(n)), now);
          continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) gone = true;  // EIO: slave closed
        break;
      }
      if ((fds[1].revents & (POLLHUP | POLLERR)) && line.present()) gone = true;
    } else if (line.needsRecheck()) {
      // Nobody held the slave: see whether a station opened it meanwhile.
      pollfd p{line.dataFd(), POLLIN, 0};
      // No hang-up now means that some program has the slave open, so the station counts as
      // present before its first byte.
      if (::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) {
        line.markPresent();
        tnc.setStationPresent(true, now);
      }
    }
    if (gone && line.present()) {
      tnc.setStationPresent(false, now);
      // What the old station did not take must not reach the next one.
      pendingWrite.clear();
      if (!line.stationGone()) break;
    }
  }
  log.write("end");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string message;
  bool help = false;
  // Installed as kvt-tncsim, built as tncsim: the usage names the one run.
  std::string program = argc > 0 ? argv[0] : "kvt-tncsim";
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
  program = program.substr(program.rfind('/') + 1);
  if (!tncsim::parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, message, help)) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), message.c_str(), tncsim::usageText(program).c_str());
    return 2;
  }
  if (help) {
    std::printf("%s", tncsim::usageText(program).c_str());
    return 0;
  }
  // Prints the lines and ends before run(), so no terminal or socket is opened.
  if (options.printProfile) {
    std::printf("%s\n", tncsim::profileLine(options.kind, options.bbsCall).c_str());
    // The qualified name is needed because the variable hides the function of the same name within
    // its own initializer.
    const std::string optionLine = tncsim::optionLine(options.kind);
    if (!optionLine.empty()) std::printf("%s\n", optionLine.c_str());
    return 0;
  }
  return run(options);
}
