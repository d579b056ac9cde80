#pragma once
// Where the progress of the solvers and the search goes: the active text
// window (lines at fixed rows and columns) and the run log.
#include <string_view>

namespace torvale::display {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void clear() = 0;                                      // clear the active window
  virtual void at(int row, int col, std::string_view line) = 0;  // cursor to (row, col), write a line
  virtual void log(std::string_view line) = 0;                   // one line of the run log
};

}  // namespace torvale::display
