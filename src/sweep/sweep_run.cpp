#include "sweep/sweep_run.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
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
#include "toolbox/printable.hpp"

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

// The settings files of a base folder, as the sweep copies them to OUT/base.
constexpr const char* kBaseFiles[] = {"Parameters.txt", "ParIni.txt", "QNP.txt", "GSP1.txt"};

// A settings file of the base, as the sweep copies it.
struct BaseFile {
  std::string name;
  std::string text;
};

// Parameters.txt and those of the other settings files the base has.
std::vector<BaseFile> read_base(const fs::path& base) {
  std::vector<BaseFile> files;
  for (const char* name : kBaseFiles) {
    std::error_code ec;
    if (name == kBaseFiles[0] || fs::exists(base / name, ec))
      files.push_back({name, read_bounded(base / name, kMaxSettingsBytes, "a settings file")});
  }
  return files;
}

// Which settings file of the base is not what the sweep in OUT ran with, as
// "another base Parameters.txt"; empty when the base is the same.
std::string base_differs(const fs::path& out, const std::vector<BaseFile>& files) {
  const fs::path copy = out / kBaseCopy;
  for (const char* name : kBaseFiles) {
    const BaseFile* now = nullptr;
    for (const BaseFile& f : files)
      if (f.name == name) now = &f;
    const std::optional<std::string> then = read_run_file(copy / name, kMaxSettingsBytes);
    if ((now == nullptr) != !then || (now != nullptr && now->text != *then))
      return std::string("another base ") + name;
  }
  return "";
}

void write_base(const fs::path& out, const std::vector<BaseFile>& files) {
  const fs::path copy = make_folder(out, kBaseCopy);
  for (const char* name : kBaseFiles) {
    bool there = false;
    for (const BaseFile& f : files) {
      if (f.name != name) continue;
      write_file(copy / name, f.text);
      there = true;
    }
    std::error_code ec;
    if (!there) fs::remove(copy / name, ec);
  }
}

// Every point of the plan back to never run, for a sweep that runs them all
// again; a point that a task of an earlier run still runs is left to it and
// stops the sweep.
void forget_results(const Plan& plan, const fs::path& out) {
  for (const Point& p : plan.points) {
    const fs::path folder = out / p.folder;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    const FileLock running(folder / "point.lock");
    if (!running.held())
      throw SweepError(p.folder +
                       ": still runs in a task of an earlier run; stop it (scancel) and try again");
    fs::remove(folder / "exit.txt", ec);
    fs::remove(folder / "result.json", ec);
  }
}

struct Tally {
  std::size_t done = 0, failed = 0;
};

Tally tally(const Plan& plan, const fs::path& out) {
  Tally t;
  for (const Point& p : plan.points) {
    const PointState s = point_status(out / p.folder).state;
    t.done += s == PointState::done;
    t.failed += s == PointState::failed;
  }
  return t;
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
  if (o.seed && (*o.seed < 1 || *o.seed > 2147483646))
    throw SweepError("--seed " + std::to_string(*o.seed) + ": not a whole number from 1 to 2147483646");
  if (o.start != "global" && o.start != "perturbation")
    throw SweepError("--start " + toolbox::in_quotes(o.start) + ": global or perturbation");
  Plan plan = make_plan(sweep, o.chain);
  plan.start = o.start;
  plan.base = base;
  plan.torvale = find_torvale(o.torvale);
  plan.torvale_threads = has_threads_option(plan.torvale);
  plan.torvale_args = o.torvale_args;
  check_value(o.out.string(), "the output folder");
  const std::vector<BaseFile> files = read_base(base);

  const fs::path out = absolute_clean(o.out);
  if (out == base || base.string().starts_with(out.string() + "/")) {
    throw SweepError(o.out.string() + ": the output folder may not hold the base folder");
  }
  std::error_code ec;
  // A folder of this sweep goes on where it stopped, with what it started
  // with; one that ran with another base or other options runs every point
  // again with --force, and one of other points is never reused.
  bool rerun_all = false;
  if (fs::exists(out / "sweep.json")) {
    const Plan before = read_plan(out / "sweep.json");
    if (!before.same_points(plan)) {
      throw SweepError(o.out.string() + ": holds another sweep (other points or chain); use a new folder");
    }
    plan.seed = o.seed ? static_cast<std::int32_t>(*o.seed) : before.seed;
    std::vector<std::string> changed = before.differences(plan);
    const std::string base_change = base_differs(out, files);
    if (!base_change.empty()) changed.push_back(base_change);
    if (!changed.empty()) {
      std::string what;
      for (std::size_t k = 0; k < changed.size(); ++k)
        what += (k == 0 ? "" : k + 1 == changed.size() ? " and " : ", ") + changed[k];
      if (!o.force)
        throw SweepError(o.out.string() + ": holds this sweep run with " + what +
                         "; --force runs every point again, or use a new folder");
      rerun_all = true;
      log << "torvale-sweep: the folder's sweep ran with " << what << ": every point runs again\n"
          << std::flush;
    }
  } else if (fs::exists(out) && (!fs::is_directory(out) || !fs::is_empty(out, ec))) {
    throw SweepError(o.out.string() + ": exists and is not a sweep folder");
  } else {
    plan.seed = o.seed ? static_cast<std::int32_t>(*o.seed) : fresh_seed();
  }

  // Only OUT itself is made: its parent must be there already.
  if (!fs::is_directory(out.parent_path())) {
    throw SweepError(o.out.string() + ": the folder above it does not exist");
  }
  fs::create_directory(out, ec);
  if (ec) throw SweepError(o.out.string() + ": cannot create the folder: " + ec.message());
  // Held while the sweep runs, and by everything it starts, so two sweeps
  // cannot share a folder.
  const FileLock lock(out / "sweep.lock");
  if (lock.error() != 0)
    throw SweepError(o.out.string() + ": cannot write in the folder: " + std::strerror(lock.error()));
  if (!lock.held()) throw SweepError(o.out.string() + ": another torvale-sweep is running in this folder");
  make_folder(out, "runs");
  if (rerun_all) forget_results(plan, out);
  write_base(out, files);
  write_file(out / "sweep.json", plan_to_json(plan));

  // The tasks with something left to do, and their points' folders.
  std::vector<std::size_t> tasks;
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
  if (!tasks.empty()) {
    EngineExit e;
    if (o.slurm) {
      SlurmOptions s{o.sbatch_args, o.cpus_per_task, o.jobs.value_or(0), o.retry_failed};
      e = run_slurm(out, tasks, s);
      if (e.status != 0 && !e.signal) log << "torvale-sweep: sbatch ended with status " << e.status << "\n";
    } else {
      const unsigned cores = available_cores();
      // More tasks at once than there are tasks or cores only starts
      // processes that wait: torvale keeps a core busy.
      const unsigned jobs =
          static_cast<unsigned>(std::min<std::size_t>({o.jobs.value_or(cores), tasks.size(), cores}));
      if (o.jobs && *o.jobs > jobs)
        log << "torvale-sweep: --jobs " << *o.jobs << ": " << jobs << " at a time (the "
            << (jobs == tasks.size() && jobs < cores ? "tasks to run" : "cores") << ")\n";
      // Each point its share of the cores: never all of them per point.
      const unsigned threads = std::max(1u, cores / jobs);
      if (plan.torvale_threads) log << "torvale-sweep: " << threads << " threads per point\n" << std::flush;
      e = run_local(out, tasks, {jobs, threads, o.retry_failed, lock.fd()});
      if (e.status != 0 && !e.signal)
        log << "torvale-sweep: GNU parallel ended with status " << e.status << "\n";
    }
    if (e.signal) {
      log << "torvale-sweep: stopped by a signal; the points finished so far are kept and the same command "
             "goes on with the rest"
          << (o.slurm ? " (the job array may still run on the cluster: see squeue, stop it with scancel)"
                      : "")
          << "\n";
      return 128 + e.signal;
    }
  }

  const Tally t = tally(plan, out);
  collect(plan, out);
  log << "torvale-sweep: " << t.done << " done, " << t.failed << " failed, " << n - t.done - t.failed
      << " not run; " << toolbox::one_line((out / "sweep.csv").string()) << ", "
      << toolbox::one_line((out / "sweep.html").string()) << "\n";
  if (t.failed) log << "torvale-sweep: --retry-failed runs the failed points again\n";
  return t.done == n ? 0 : 2;
}

int collect_sweep(const fs::path& o, std::ostream& log) {
  const fs::path out = absolute_clean(o);
  const Plan plan = read_plan(out / "sweep.json");
  const Tally t = tally(plan, out);
  collect(plan, out);
  const std::size_t n = plan.points.size();
  log << toolbox::one_line((out / "sweep.csv").string()) << "\n"
      << toolbox::one_line((out / "sweep.html").string()) << "\n";
  if (t.done < n)
    log << "torvale-sweep: " << t.done << " done, " << t.failed << " failed, " << n - t.done - t.failed
        << " not run\n";
  return t.done == n ? 0 : 2;
}

int run_task_command(const TaskRequest& r, std::ostream& log) {
  // A task dies with the engine that started it; locally it also checks that
  // the sweep that started the engine is still there (it may have been killed
  // a moment before this task was started).
  die_with_parent();
  if (const char* run = std::getenv(kRunPid)) {
    const long pid = std::strtol(run, nullptr, 10);
    if (pid > 1 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      log << "torvale-sweep: the sweep that started this task is gone; nothing run\n";
      return 1;
    }
  }
  // GNU parallel hands its temporary folder on as given, relative to OUT;
  // torvale runs in a point's folder.
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0' && *tmp != '/')
    ::setenv("TMPDIR", fs::absolute(tmp).c_str(), 1);
  const fs::path out = absolute_clean(r.out);
  const Plan plan = read_plan(out / "sweep.json");
  const std::size_t task = r.slot ? slurm_task(out, *r.slot) : r.task.value_or(0);
  return run_task(plan, out, task, {r.retry_failed, r.threads}, log) ? 0 : 1;
}

}  // namespace torvale::sweep
