#include "sweep/engines.hpp"

#include <unistd.h>

#include <csignal>

#include <fstream>

#include "sweep/safety.hpp"
#include "sweep/sweep_error.hpp"

namespace torvale::sweep {
namespace fs = std::filesystem;

namespace {

std::string lines_of(const std::vector<std::size_t>& tasks) {
  std::string s;
  for (std::size_t t : tasks) s += std::to_string(t) + "\n";
  return s;
}

}  // namespace

EngineExit run_local(const fs::path& out, const std::vector<std::size_t>& tasks, const LocalOptions& o) {
  write_file(out / "tasks.txt", lines_of(tasks));
  // GNU parallel keeps its own files (what it learns about the machine, its
  // buffers) in OUT too, not under the home folder or in /tmp.
  make_folder(out, ".parallel");
  make_folder(out, ".parallel/tmp");
  // GNU parallel puts its home and temporary folders into shell command lines
  // of its own unquoted, so it runs in OUT and every path it gets is one of
  // these fixed relative names: no part of OUT's name reaches a shell.
  const std::string joblog = fs::exists(out / "joblog.txt") ? "+joblog.txt" : "joblog.txt";
  // -q quotes every word of the command, so no word reaches a shell as code.
  std::vector<std::string> argv = {"parallel",
                                   "--will-cite",
                                   "-q",
                                   "--jobs",
                                   std::to_string(o.jobs),
                                   "--joblog",
                                   joblog,
                                   "--halt",
                                   "never",
                                   "--tmpdir",
                                   ".parallel/tmp",
                                   "--arg-file",
                                   "tasks.txt",
                                   self_executable().string(),
                                   "task",
                                   ".",
                                   "{}",
                                   "--threads",
                                   std::to_string(o.threads)};
  if (o.retry_failed) argv.push_back("--retry-failed");
  // Its progress is for someone watching: in a log file it is a stream of
  // rewritten lines (and, without a terminal at all, complaints about /dev/tty).
  if (::isatty(2)) argv.insert(argv.begin() + 1, "--progress");
  Command c{argv, out,  {},
            {},   true, {"PARALLEL_HOME=.parallel", std::string(kRunPid) + "=" + std::to_string(::getpid())}};
  // Held by GNU parallel and so by every task and torvale it starts.
  c.keep_fd = o.lock_fd;
  // SIGKILL, not SIGTERM, should this process die: GNU parallel ignores
  // SIGTERM while it starts up and would then start every task unwatched.
  // Its tasks die with it (die_with_parent), and their torvale with them.
  c.death_signal = SIGKILL;
  try {
    return run_engine(c);
  } catch (const SweepError&) {
    throw SweepError("GNU parallel not found: install Debian's parallel to run sweeps on this machine");
  }
}

EngineExit run_slurm(const fs::path& out, const std::vector<std::size_t>& tasks, const SlurmOptions& o) {
  const fs::path dir = make_folder(out, "slurm");
  write_file(dir / "tasks.txt", lines_of(tasks));
  // The batch script is fixed text: everything it runs comes as arguments.
  write_file(dir / "task.sh",
             "#!/bin/sh\n"
             "# One task of a torvale-sweep job array: \"$@\" is torvale-sweep task OUT [--retry-failed].\n"
             "exec \"$@\" --slot \"$SLURM_ARRAY_TASK_ID\" --threads \"${SLURM_CPUS_PER_TASK:-1}\"\n");
  const std::size_t n = tasks.size();
  const unsigned limit = o.limit == 0 || o.limit > n ? static_cast<unsigned>(n) : o.limit;
  std::vector<std::string> argv = {"sbatch",
                                   "--wait",
                                   "--array=0-" + std::to_string(n - 1) + "%" + std::to_string(limit),
                                   "--job-name=torvale-sweep",
                                   "--output=slurm/task-%a.out",
                                   "--cpus-per-task=" + std::to_string(o.cpus_per_task)};
  argv.insert(argv.end(), o.sbatch_args.begin(), o.sbatch_args.end());
  for (const std::string& a :
       {(dir / "task.sh").string(), self_executable().string(), std::string("task"), out.string()}) {
    argv.push_back(a);
  }
  if (o.retry_failed) argv.push_back("--retry-failed");
  try {
    // Submitted from OUT: the tasks run there and the output names are relative to it.
    return run_engine({argv, out, {}, {}, true});
  } catch (const SweepError&) {
    throw SweepError("sbatch not found: --slurm needs Slurm's sbatch on PATH");
  }
}

std::size_t slurm_task(const fs::path& out, std::size_t slot) {
  std::ifstream in(out / "slurm" / "tasks.txt");
  std::size_t task = 0;
  for (std::size_t i = 0; i <= slot; ++i) {
    if (!(in >> task))
      throw SweepError("array task " + std::to_string(slot) + ": not in " +
                       (out / "slurm" / "tasks.txt").string());
  }
  return task;
}

}  // namespace torvale::sweep
