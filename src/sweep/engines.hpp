#pragma once
// The engines that run a sweep's tasks, each task as `torvale-sweep task OUT
// N`: GNU parallel on this machine, or a Slurm job array. Both run the same
// tasks in the same run folders; neither decides anything about a point.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "sweep/process.hpp"

namespace torvale::sweep {

struct LocalOptions {
  unsigned jobs = 1;     // tasks at once
  unsigned threads = 1;  // torvale threads per point
  bool retry_failed = false;
  int lock_fd = -1;  // the sweep's lock, held by everything the engine starts
};

// The environment variable that tells a local task the process id of the
// `run` that started it: a task that finds it gone runs nothing.
inline constexpr const char* kRunPid = "TORVALE_SWEEP_RUN";

// GNU parallel with --jobs, its --progress on standard error when that is a
// terminal, and its joblog appended to OUT/joblog.txt; the task numbers go
// through OUT/tasks.txt and its own files stay in OUT/.parallel. Returns how
// parallel ended (a signal that stops the sweep is passed on to it; should
// this process be killed outright, parallel and its tasks die too). Throws
// SweepError when it cannot start.
EngineExit run_local(const std::filesystem::path& out, const std::vector<std::size_t>& tasks,
                     const LocalOptions& options);

struct SlurmOptions {
  std::vector<std::string> sbatch_args;  // checked by check_sbatch_args
  unsigned cpus_per_task = 1;            // each task's cores, and torvale's threads
  unsigned limit = 0;                    // array tasks at once; 0: all
  bool retry_failed = false;
};

// One array task per sweep task (sbatch --array=0-(n-1)%limit --wait), run
// in OUT with its output in OUT/slurm/task-<i>.out; array task i runs the
// task on line i of OUT/slurm/tasks.txt. Returns how sbatch ended (a signal
// that stops the sweep is passed on to it). Throws SweepError when sbatch
// cannot start.
EngineExit run_slurm(const std::filesystem::path& out, const std::vector<std::size_t>& tasks,
                     const SlurmOptions& options);

// The task that array task `slot` runs (line slot of OUT/slurm/tasks.txt).
std::size_t slurm_task(const std::filesystem::path& out, std::size_t slot);

}  // namespace torvale::sweep
