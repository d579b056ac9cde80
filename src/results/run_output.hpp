#pragma once
// Outputs written from a finished run's records beside the log, such as the
// HTML report: TORVALE hands them the model state and the outcome records
// once the log is closed. An output that cannot be written throws
// InputError, which ends the run with status 1.
#include <algorithm>
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "results/run_outcome.hpp"

namespace torvale::results {

struct FinishedRun {
  const model::ModelState& ms;
  const RunOutcome& outcome;
  std::string date;     // the log's first line
  int exit_status = 0;  // what the run ends with
};

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // The paths whose evaluation windows the simulation keeps for this output
  // (with the DM statistic of every path); 0 keeps no path records.
  virtual int path_windows() const { return 0; }
  // Told when the run has read its settings, long before write(): an output
  // may start what it needs then, so that its start overlaps the run.
  virtual void run_starts(const model::ModelState& /*ms*/) {}
  virtual void write(const FinishedRun& run) = 0;
};

// Several outputs of one run, written in the order they were added.
class RunOutputs final : public RunOutput {
 public:
  void add(RunOutput& output) { outputs_.push_back(&output); }
  bool empty() const { return outputs_.empty(); }
  int path_windows() const override {
    int n = 0;
    for (const RunOutput* o : outputs_) n = std::max(n, o->path_windows());
    return n;
  }
  void run_starts(const model::ModelState& ms) override {
    for (RunOutput* o : outputs_) o->run_starts(ms);
  }
  void write(const FinishedRun& run) override {
    for (RunOutput* o : outputs_) o->write(run);
  }

 private:
  std::vector<RunOutput*> outputs_;
};

}  // namespace torvale::results
