#pragma once
// The memory a run needs at its peak, estimated from its sizes before any of
// it is allocated, so that a run too large for the machine stops before the
// log is opened instead of failing part way. A run holds some arrays from
// start to end (the simulated path, the evaluation states, the Markov chain)
// and, on top of them, what the stage at hand works in (the search's
// populations, the solver's matrices, the simulation's work arrays and the DM
// regression's); the stages follow one another, so the peak is what is held
// plus the largest stage.
//
// Each figure follows the allocation it stands for: when an array of a run
// changes size, its figure here changes with it (the tests compare the
// estimate with the heap a run really takes).
#include <optional>
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "solvers/search1.hpp"

namespace torvale::memory {

// One array or group of arrays and its size in bytes (a double: the sizes of
// settings beyond every limit must not overflow).
struct Part {
  std::string what;  // e.g. "the simulated path: nobs+ta+lags+1 = 1101 periods"
  double bytes = 0.0;
};

// The parts of one stage, alone on top of what the run holds.
struct Stage {
  std::string name;  // "search", "solve", "check", "simulation"
  std::vector<Part> parts;
  double bytes() const;
};

class MemoryNeed {
 public:
  // An array held from the start of the run to its end.
  void hold(std::string what, double bytes);
  // An array of a stage, freed when the stage ends.
  void add(const std::string& stage, std::string what, double bytes);

  const std::vector<Part>& held() const { return held_; }
  const std::vector<Stage>& stages() const { return stages_; }
  double held_bytes() const;
  // The largest stage (null when there is none).
  const Stage* largest_stage() const;
  // What is held plus the largest stage.
  double peak() const;
  // The largest single part of the peak.
  const Part* largest_part() const;

 private:
  std::vector<Part> held_;
  std::vector<Stage> stages_;
};

// What shapes a run beyond Parameters.txt.
struct RunShape {
  int threads = 1;       // threads of the run, each with its own evaluation state
  int side_by_side = 2;  // paths the simulation's arithmetic follows at once (the model's: 2)
  // GSP1.txt's settings when the start comes from the genetic search.
  std::optional<solvers::GaOptions> search;
  long long simulated_states = 10000;  // simulated states kept for the Euler errors
  // Paths whose evaluation windows an output (the report) keeps; > 0 also
  // keeps every path's DM statistic and a copy of the simulated states.
  int path_windows = 0;
};

// Room for what the program allocates besides the arrays of a run: the
// settings readers' lines, the item buffer of ParIni.txt (up to 1 MB), the
// file and stream buffers, the reports' texts.
inline constexpr double kSmallObjects = 8.0 * 1024 * 1024;

// The estimate of a run with the sizes of ms (validated) and the shape.
MemoryNeed run_memory_need(const model::ModelState& ms, const RunShape& shape = {});

// The arrays of one evaluation state (model::EvalState) over ms; every
// thread of a run has one.
double evaluation_state_bytes(const model::ModelState& ms);

// "1.5 GB", "320 MB", "12 kB": bytes in decimal units, three digits at most.
std::string bytes_text(double bytes);

}  // namespace torvale::memory
