#pragma once
// The lines a run ends with on standard error, composed from its records
// once the log is closed: with --stats its figures (the solver's end, the
// Euler errors, the continuation's stages, the global solution and the
// verification), and always what it chose or could not do, why the
// continuation did not reach the settings' model, and the check's line.
#include <string>
#include <vector>

#include "driver/torvale.hpp"
#include "results/run_output.hpp"

namespace torvale::driver {

struct ClosingLines {
  std::vector<std::string> stats;   // only with --stats
  std::vector<std::string> always;  // whatever the options
};

// Without "torvale: ".
ClosingLines closing_lines(const results::FinishedRun& run, const RunStats& figures);

// The output that composes them when the run hands its records over, for the
// end of the program; figures is filled by the run by then.
class ClosingOutput final : public results::RunOutput {
 public:
  explicit ClosingOutput(const RunStats& figures) : figures_(figures) {}
  void write(const results::FinishedRun& run) override { lines_ = closing_lines(run, figures_); }
  const ClosingLines& lines() const { return lines_; }

 private:
  const RunStats& figures_;
  ClosingLines lines_;
};

}  // namespace torvale::driver
