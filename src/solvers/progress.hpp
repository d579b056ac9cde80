#pragma once
// Where the solvers and the search send their progress: the active text
// window (at fixed rows and columns) and the run log. The driver connects it
// to the console and LogFile.txt; tests record it.
#include <string_view>

namespace torvale::solvers {

class Progress {
 public:
  virtual ~Progress() = default;
  virtual void clear() = 0;                                      // clear the active window
  virtual void at(int row, int col, std::string_view line) = 0;  // cursor to (row, col), write a line
  virtual void log(std::string_view line) = 0;                   // one line of the run log
};

// Discards everything; for callers that want no progress.
class NoProgress final : public Progress {
 public:
  void clear() override {}
  void at(int, int, std::string_view) override {}
  void log(std::string_view) override {}
};

}  // namespace torvale::solvers
