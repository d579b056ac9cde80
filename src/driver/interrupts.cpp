#include "driver/interrupts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <system_error>

#include "toolbox/runlog.hpp"

namespace torvale::driver {

namespace {

bool ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

Interrupts::Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM})
    if (!ignored(s)) sigaddset(&set, s);
  if (::pipe2(wake_, O_CLOEXEC) != 0) return;
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (signal_fd_ < 0) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the signals keep their usual effect
    return;
  }
  try {
    watcher_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to take them (a tight address-space limit): the signals keep
    // their usual effect, and the run goes on to say what it lacks.
    ::close(signal_fd_);
    signal_fd_ = -1;
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

Interrupts::~Interrupts() {
  if (watcher_.joinable()) {
    const char stop = 0;
    if (::write(wake_[1], &stop, 1) == 1)
      watcher_.join();
    else
      watcher_.detach();
  }
  for (const int fd : {signal_fd_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
}

void Interrupts::watch(display::Console* console) {
  const std::lock_guard<std::mutex> lock(mutex_);
  console_ = console;
}

void Interrupts::run() {
  pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    signalfd_siginfo info;
    if (::read(signal_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    stop_the_run(static_cast<int>(info.ssi_signo));
  }
}

void Interrupts::commit(const std::function<void()>& write, int status) {
  const std::lock_guard<std::timed_mutex> lock(commit_);
  write();
  committed_ = status;
}

void Interrupts::stop_the_run(int signal) {
  // Held from here on, so that no result is written after this.
  std::optional<int> result;
  if (commit_.try_lock_for(std::chrono::seconds(3))) result = committed_;
  mutex_.lock();  // the console stays alive from here to the end
  const bool logged = toolbox::RunLog::hold_writes();
  if (console_ != nullptr) console_->abandon();
  // The run's end is written already (the window's closing prompt, the last
  // lines): the program ends as the result says.
  if (result) ::_exit(*result);
  const char* line = logged ? kInterruptedLine : kInterruptedEarlyLine;
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
  ::_exit(128 + signal);
}

}  // namespace torvale::driver
