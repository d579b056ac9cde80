#pragma once
// The commands of torvale-sweep: run (lay out the sweep, hand its tasks to an
// engine, collect), collect, and task (what an engine runs).
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace torvale::sweep {

struct RunOptions {
  std::filesystem::path base;
  std::filesystem::path sweep_file;
  std::filesystem::path out;
  std::optional<unsigned> jobs = {};  // locally: tasks at once (all cores); Slurm: array tasks at once (all)
  bool slurm = false;
  std::vector<std::string> sbatch_args =
      {};                      // --partition=..., --time=..., --mem=..., further --sbatch options
  unsigned cpus_per_task = 1;  // Slurm
  std::optional<std::string> chain = {};
  bool retry_failed = false;
  bool force = false;
  std::size_t max_points = 1000;
  std::vector<std::string> torvale_args = {};
  std::filesystem::path torvale = {};  // empty: torvale beside this program
  std::optional<long long> seed = {};  // the sweep's seed; none: the one in OUT, or one from the clock
  std::string start = "global";        // torvale's --start for points that start afresh: global or perturbation
};

// Exit status: 0 when every point is done, 2 when some failed or did not
// run. Throws SweepError for a bad sweep (nothing is created then), a folder
// that holds the sweep run with another base or other options (without
// --force, which runs every point again), or an engine that fails to start.
int run_sweep(const RunOptions& options, std::ostream& log);

// Writes OUT/sweep.csv and OUT/sweep.html. Exit status 0 when every point is
// done, 2 otherwise. Throws SweepError.
int collect_sweep(const std::filesystem::path& out, std::ostream& log);

struct TaskRequest {
  std::filesystem::path out;
  std::optional<std::size_t> task = {};
  std::optional<std::size_t> slot = {};  // a Slurm array task: its line of OUT/slurm/tasks.txt
  unsigned threads = 1;
  bool retry_failed = false;
};

// Exit status 0 when the task's points are all done, 1 otherwise.
int run_task_command(const TaskRequest& request, std::ostream& log);

}  // namespace torvale::sweep
