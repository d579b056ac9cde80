#pragma once
// SIGINT and SIGTERM end a run the way shells expect: the terminal given
// back, the run log left with whole lines, one line on standard error and
// exit status 128 + the signal number.
//
// The signals are blocked in every thread and taken by a thread of their own
// (signalfd), so what runs on an interrupt is ordinary code, not a signal
// handler: it may wait for a log line to be finished and for the drawing to
// let go of the terminal. A signal that the caller of torvale had ignored
// stays ignored.
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "display/console.hpp"

namespace torvale::driver {

inline constexpr const char* kInterruptedLine =
    "torvale: interrupted; LogFile.txt holds the lines written so far\n";
// The line of an interrupt that came before the log was created (while the
// settings or a --start file that is a pipe were read).
inline constexpr const char* kInterruptedEarlyLine = "torvale: interrupted before anything was written\n";

class Interrupts {
 public:
  // Construct first in main: threads started afterwards inherit the blocked signals.
  Interrupts();
  ~Interrupts();  // stops watching; the signals stay blocked
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // The console whose terminal an interrupt gives back (null: none). The
  // console must stay alive until it is replaced here.
  void watch(display::Console* console);

  // Runs write, the write of a file that states how the run ends (--json,
  // with `status`), so that an interrupt comes either before it is done and
  // the program ends with 128 + the signal, or after it and the program ends
  // at once with `status`, as the file says. An interrupt that write makes
  // wait (a pipe nobody reads) still ends the program after a few seconds.
  void commit(const std::function<void()>& write, int status);

 private:
  void run();
  [[noreturn]] void stop_the_run(int signal);

  std::mutex mutex_;  // guards console_; held for good once an interrupt comes
  display::Console* console_ = nullptr;
  std::timed_mutex commit_;       // held by commit() while it writes, and by an interrupt for good
  std::optional<int> committed_;  // the status the written file states; guarded by commit_
  int signal_fd_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that ends the watch
  std::thread watcher_;
};

}  // namespace torvale::driver
