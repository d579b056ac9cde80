#pragma once
// Time texts of the reports and the run clock.
#include <chrono>
#include <ctime>
#include <string>

namespace torvale::toolbox {

// Readable duration, blank-filled to 256 characters, e.g. " 1 minute   0.00 seconds".
// Worked out in single precision, as the log has always shown it.
std::string ELAPSEDTIME(float seconds);

// Local date and time "dd.mm.yyyy  hh:mm:ss" without leading zeros, blank-filled to 50.
std::string MYDATE();
std::string MYDATE(const std::tm& local);

// Seconds since local midnight with milliseconds, in single precision.
float seconds_since_midnight();

// Measures the run time. A monotonic clock, so a run across midnight or
// longer than a day is measured correctly.
class RunClock {
 public:
  void start() { t0_ = std::chrono::steady_clock::now(); }
  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  }

 private:
  std::chrono::steady_clock::time_point t0_ = std::chrono::steady_clock::now();
};

}  // namespace torvale::toolbox
