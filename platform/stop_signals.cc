/*
 * Merges stop signals and the wrapped keyboard into one key source. The constructor blocks the
 * signals and puts both descriptors in one epoll set; poll() then looks for a signal before it
 * asks the keyboard, and once one has come stopped_ stays set.
 */
#include "platform/stop_signals.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kvt {

StopSignals::StopSignals(Keyboard& keys) : keys_(keys) {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGHUP);
  sigaddset(&mask, SIGINT);
  // Blocking comes before the signalfd is made: an unblocked signal would take its default action
  // and end the process.
  sigprocmask(SIG_BLOCK, &mask, &oldMask_);
  signalFd_ = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ >= 0) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    if (signalFd_ >= 0) ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, signalFd_, &ev);
    watchedKeyFd_ = keys_.pollFd();
    if (watchedKeyFd_ >= 0) ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, watchedKeyFd_, &ev);
  }
}

StopSignals::~StopSignals() {
  if (epollFd_ >= 0) ::close(epollFd_);
  if (signalFd_ >= 0) ::close(signalFd_);
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
}

bool StopSignals::signalArrived() {
  if (signalFd_ < 0) return false;
  signalfd_siginfo info{};
  // With no signal waiting, the non-blocking read fails at once and this gives false.
  return ::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

std::optional<Key> StopSignals::poll() {
  if (!stopped_ && signalArrived()) stopped_ = true;
  if (stopped_) return keys::kEscape;
  // A keyboard whose input has ended must not keep the descriptor readable
  // (a hung-up terminal reads as ready for ever), or the waits would spin.
  if (!keys_.alive() && watchedKeyFd_ >= 0 && epollFd_ >= 0) {
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, watchedKeyFd_, nullptr);
    // Marks the descriptor as removed, so later polls skip the epoll call.
    watchedKeyFd_ = -1;
  }
  return keys_.poll();
}

}  // namespace kvt
