#pragma once
// Progress of the solvers and the search on the console's active window
// (lines at fixed rows and columns) and in the run log.
#include <string_view>

#include "display/console.hpp"
#include "display/progress_sink.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::display {

class ConsoleProgress final : public ProgressSink {
 public:
  // log may be null: log lines are then dropped.
  ConsoleProgress(Console& console, toolbox::RunLog* log) : console_(console), log_(log) {}

  void clear() override;
  void at(int row, int col, std::string_view line) override;
  void log(std::string_view line) override;

 private:
  Console& console_;
  toolbox::RunLog* log_;
};

}  // namespace torvale::display
