/*
 * Carries out the run, collect and task commands. run_sweep validates its input, claims the output
 * folder, stores the plan in sweep.json, prepares the unfinished points and starts an engine, then
 * reads the outcome back from the point folders. The other two commands rebuild the plan from
 * sweep.json, so that file must exist before they run. Progress is judged from the point folders,
 * which is why repeating the same command continues an interrupted sweep.
 */
#include "sweep/sweep_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>

#include "sweep/collect.hpp"
#include "sweep/engines.hpp"
#include "sweep/plan.hpp"
#include "sweep/point_status.hpp"
#include "sweep/process.hpp"
#include "sweep/run_folder.hpp"
#include "sweep/safety.hpp"
#include "sweep/sweep_error.hpp"
#include "sweep/sweep_file.hpp"

namespace torvale::sweep {
namespace fs = std::filesystem;

namespace {

// Resolves links and ".." as far as the path exists, so paths can be compared as text and one not
// yet created is accepted.
fs::path absolute_clean(const fs::path& p) { return fs::weakly_canonical(fs::absolute(p)); }

// torvale beside this program (the build folder, or the installed bin).
fs::path find_torvale(const fs::path& given) {
  const fs::path exe = given.empty() ? self_executable().parent_path() / "torvale" : absolute_clean(given);
  if (::access(exe.c_str(), X_OK) != 0) {
    throw SweepError(exe.string() + ": torvale not found (it is installed beside torvale-sweep)");
  }
  return exe;
}

// torvale has --threads when its help says so.
bool has_threads_option(const fs::path& torvale) {
  // Runs the program once, so find_torvale must already have accepted the path.
  return output_of({torvale.string(), "--help"}).find("--threads") != std::string::npos;
}

void check_value(const std::string& text, const std::string& what) {
  // The unsigned type matters: with a signed char, the bytes of UTF-8 letters would be negative
  // and count as control characters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) throw SweepError(what + " holds a control character");
  }
}

}  // namespace

int run_sweep(const RunOptions& o, std::ostream& log) {
  // Everything is checked before anything is created.
  const fs::path base = absolute_clean(o.base);
  if (!fs::is_regular_file(base / "Parameters.txt")) {
    throw SweepError(o.base.string() + ": not a base folder (no Parameters.txt)");
  }
  const SweepSpec sweep = read_sweep_file(o.sweep_file, {o.max_points, o.force});
  check_torvale_args(o.torvale_args);
  if (o.slurm) check_sbatch_args(o.sbatch_args);
  if (o.jobs && *o.jobs == 0) throw SweepError("--jobs 0: at least one task must run at a time");
  if (o.cpus_per_task == 0) throw SweepError("--cpus-per-task 0: a task needs a core");
  // The fields set below take part in the comparison with a stored sweep.json, so the plan has to
  // be filled in before same_sweep is called.
  Plan plan = make_plan(sweep, o.chain);
  plan.base = base;
  plan.torvale = find_torvale(o.torvale);
  plan.torvale_threads = has_threads_option(plan.torvale);
  plan.torvale_args = o.torvale_args;
  check_value(o.out.string(), "the output folder");

  const fs::path out = absolute_clean(o.out);
  // The added slash limits the match to whole folder names: with out /data/run, a base /data/run/b
  // is refused but /data/run2 is not.
  if (out == base || base.string().starts_with(out.string() + "/")) {
    throw SweepError(o.out.string() + ": the output folder may not hold the base folder");
  }
  std::error_code ec;
  if (fs::exists(out / "sweep.json")) {
    // An existing folder is reused only for the same sweep; otherwise results of different
    // settings would mix in one table.
    if (!read_plan(out / "sweep.json").same_sweep(plan)) {
      throw SweepError(o.out.string() +
                       ": holds another sweep (other points, base or torvale options); use a new folder");
    }
  } else if (fs::exists(out) && (!fs::is_directory(out) || !fs::is_empty(out, ec))) {
    // An empty folder is accepted. One that cannot be listed is refused as well, since is_empty
    // then returns false.
    throw SweepError(o.out.string() + ": exists and is not a sweep folder");
  }

  // Only OUT itself is made: its parent must be there already.
  if (!fs::is_directory(out.parent_path())) {
    throw SweepError(o.out.string() + ": the folder above it does not exist");
  }
  // A folder that is already there is not an error for create_directory, so resuming passes
  // through here too.
  fs::create_directory(out, ec);
  if (ec) throw SweepError(o.out.string() + ": cannot create the folder: " + ec.message());
  // Held while the sweep runs, so two sweeps cannot share a folder.
  const FileLock lock(out / "sweep.lock");
  if (!lock.held()) throw SweepError(o.out.string() + ": another torvale-sweep is running in this folder");
  write_file(out / "sweep.json", plan_to_json(plan));
  make_folder(out, "runs");

  // The tasks with something left to do, and their points' folders.
  std::vector<std::size_t> tasks;
  // A task is handed over whole when at least one of its points needs work, but folders are
  // prepared only for those points. Finished points are left alone, and failed ones too unless
  // retry_failed is set.
  for (std::size_t t = 0; t < plan.tasks.size(); ++t) {
    bool needed = false;
    for (std::size_t i : plan.tasks[t]) {
      const PointState s = point_status(out / plan.points[i].folder).state;
      if (s == PointState::pending || (s == PointState::failed && o.retry_failed)) {
        prepare_folder(plan, out, plan.points[i]);
        needed = true;
      }
    }
    if (needed) tasks.push_back(t);
  }

  const std::size_t n = plan.points.size();
  log << "torvale-sweep: " << n << " points in " << plan.tasks.size() << (plan.chain ? " chains" : " tasks")
      << ", " << tasks.size() << " to run" << (o.slurm ? " on Slurm" : "") << "\n"
      << std::flush;
  // With nothing left to run, the engine is skipped but the results are still collected again
  // below.
  if (!tasks.empty()) {
    EngineExit e;
    if (o.slurm) {
      // The 0 stands for no limit given; it cannot come from the user, because --jobs 0 was
      // refused above.
      SlurmOptions s{o.sbatch_args, o.cpus_per_task, o.jobs.value_or(0), o.retry_failed};
      e = run_slurm(out, tasks, s);
      if (e.status != 0 && !e.signal) log << "torvale-sweep: sbatch ended with status " << e.status << "\n";
    } else {
      const unsigned cores = available_cores();
      const unsigned jobs = o.jobs.value_or(cores);
      // Each point its share of the cores: never all of them per point.
      const auto running = static_cast<unsigned>(std::min<std::size_t>(jobs, tasks.size()));
      // For example, 16 cores and 3 tasks give 5 threads each, while 4 cores with 8 jobs and 8
      // tasks give 4 / 8 = 0, raised to 1. There is at least one task here and an explicit job
      // count is nonzero, so neither makes the divisor zero.
      const unsigned threads = std::max(1u, cores / running);
      if (plan.torvale_threads) log << "torvale-sweep: " << threads << " threads per point\n" << std::flush;
      e = run_local(out, tasks, {jobs, threads, o.retry_failed});
      if (e.status != 0 && !e.signal)
        log << "torvale-sweep: GNU parallel ended with status " << e.status << "\n";
    }
    if (e.signal) {
      log << "torvale-sweep: stopped by a signal; the points finished so far are kept and the same command "
             "goes on with the rest"
          << (o.slurm ? " (the job array may still run on the cluster: see squeue, stop it with scancel)"
                      : "")
          << "\n";
      // The shell convention for a signal, e.g. 130 for SIGINT (2). This returns before collect,
      // so sweep.csv and sweep.html are not refreshed.
      return 128 + e.signal;
    }
  }

  std::size_t done = 0, failed = 0;
  for (const Point& p : plan.points) {
    // States are read again from the folders because an engine's nonzero status is merely logged;
    // the exit status depends on the points themselves.
    const PointState s = point_status(out / p.folder).state;
    done += s == PointState::done;
    failed += s == PointState::failed;
  }
  collect(plan, out);
  log << "torvale-sweep: " << done << " done, " << failed << " failed, " << n - done - failed << " not run; "
      << (out / "sweep.csv").string() << ", " << (out / "sweep.html").string() << "\n";
  if (failed) log << "torvale-sweep: --retry-failed runs the failed points again\n";
  return done == n ? 0 : 2;
}

// Needs only the output folder, not the sweep file, and starts no points, so it can follow a run
// that was interrupted.
void collect_sweep(const fs::path& o, std::ostream& log) {
  const fs::path out = absolute_clean(o);
  const Plan plan = read_plan(out / "sweep.json");
  collect(plan, out);
  log << (out / "sweep.csv").string() << "\n" << (out / "sweep.html").string() << "\n";
}

int run_task_command(const TaskRequest& r, std::ostream& log) {
  const fs::path out = absolute_clean(r.out);
  const Plan plan = read_plan(out / "sweep.json");
  // A slot takes precedence and is translated to a task number first; with neither slot nor task
  // given, task 0 runs.
  const std::size_t task = r.slot ? slurm_task(out, *r.slot) : r.task.value_or(0);
  return run_task(plan, out, task, {r.retry_failed, r.threads}, log) ? 0 : 1;
}

}  // namespace torvale::sweep
