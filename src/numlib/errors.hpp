#pragma once
// Error state of the numerical library: severities, print and stop actions,
// and the code of the last error. Solvers switch printing and stopping off
// around their linear algebra and read ERRCODE instead.
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvale::numlib {

enum class Severity : int { note = 1, alert = 2, warning = 3, fatal = 4, terminal = 5 };

// Thrown when an error is raised whose stop action is on (by default the
// fatal and terminal severities). main() reports it and ends the run.
class FatalError : public std::runtime_error {
 public:
  FatalError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Error codes the library raises.
inline constexpr int kErrIllConditioned = 1;  // warning
inline constexpr int kErrSingular = 2;        // fatal

class ErrorState {
 public:
  // Default actions: 1 and 2 neither print nor stop, 3 prints, 4 and 5 print and stop.
  ErrorState();

  // severity 0 selects all severities. print/stop: 0 off, 1 on, 2 the default of that severity.
  // Other values throw std::invalid_argument and change nothing.
  void ERSET(int severity, int print, int stop);

  // Code of the last error of the most recent operation, 0 when none.
  int ERRCODE() const noexcept { return code_; }

  // Every library operation calls this on entry.
  void begin_operation() noexcept { code_ = 0; }

  // Records an error its caller handles itself: the code, without message or stop.
  void note(int code) noexcept { code_ = code; }

  // Records the error, prints "*** <SEVERITY> ERROR <code> from <routine>.  <message>"
  // when the print action is on, and throws FatalError when the stop action is on.
  void raise(Severity severity, int code, std::string_view routine, std::string_view message);

  // Where printed messages go (standard error unless a test redirects them).
  void set_stream(std::ostream* os) noexcept { out_ = os; }
  std::ostream* stream() const noexcept { return out_; }

 private:
  bool print_[6];
  bool stop_[6];
  int code_ = 0;
  std::ostream* out_;
};

}  // namespace torvale::numlib
