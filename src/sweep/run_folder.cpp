#include "sweep/run_folder.hpp"

#include <optional>
#include <ostream>

#include "sweep/parameters.hpp"
#include "sweep/point_status.hpp"
#include "sweep/process.hpp"
#include "sweep/safety.hpp"
#include "sweep/sweep_error.hpp"
#include "toolbox/printable.hpp"

namespace torvale::sweep {
namespace fs = std::filesystem;

void prepare_folder(const Plan& plan, const fs::path& out, const Point& point) {
  const fs::path folder = make_folder(out, point.folder);
  std::vector<std::pair<std::string, std::string>> values;
  for (std::size_t a = 0; a < plan.sweep.axes.size(); ++a) {
    values.emplace_back(plan.sweep.axes[a].key, plan.sweep.axes[a].values[point.value[a]].text);
  }
  // From the sweep's copy of the base, the files it was started with.
  const fs::path base = out / kBaseCopy;
  write_file(
      folder / "Parameters.txt",
      set_parameters(read_bounded(base / "Parameters.txt", kMaxSettingsBytes, "a settings file"), values));
  for (const char* name : kSettingsFiles) {
    std::error_code ec;
    if (fs::exists(base / name, ec))
      write_file(folder / name, read_bounded(base / name, kMaxSettingsBytes, "a settings file"));
    else
      fs::remove(folder / name, ec);
  }
}

std::vector<std::string> torvale_argv(const Plan& plan, const Point& point, const std::string& start,
                                      unsigned threads) {
  std::vector<std::string> argv = {plan.torvale.string(), "--batch", "--start", start, "--json",
                                   "result.json"};
  const auto given = [&](const std::string& option) {
    for (const std::string& a : plan.torvale_args)
      if (a == option || a.starts_with(option + "=")) return true;
    return false;
  };
  if (plan.torvale_threads && !given("--threads") && threads > 0) {
    argv.push_back("--threads");
    argv.push_back(std::to_string(threads));
  }
  if (!given("--seed")) {
    argv.push_back("--seed");
    argv.push_back(std::to_string(point_seed(plan.seed, point.index)));
  }
  argv.insert(argv.end(), plan.torvale_args.begin(), plan.torvale_args.end());
  return argv;
}

bool run_task(const Plan& plan, const fs::path& out, std::size_t task, const TaskOptions& options,
              std::ostream& log) {
  if (task >= plan.tasks.size())
    throw SweepError("task " + std::to_string(task) + ": the sweep has no such task");
  bool all_done = true;
  const Point* last_done = nullptr;
  for (std::size_t i : plan.tasks[task]) {
    const Point& p = plan.points[i];
    const fs::path folder = make_folder(out, p.folder);
    const std::string name = p.folder + " " + plan.describe(p);
    // Held while the point runs: a task still running from an earlier sweep
    // (a job array left running when its sweep was stopped) and this one
    // never run the same point at once.
    const FileLock running(folder / "point.lock");
    if (!running.held()) {
      log << name << ": running in another task, not run here\n" << std::flush;
      all_done = false;
      if (plan.chain) break;  // the points after it would start from an older one
      continue;
    }
    PointStatus s = point_status(folder);
    if (s.state == PointState::done) {
      last_done = &p;
      continue;
    }
    if (s.state == PointState::failed && !options.retry_failed) {
      log << name << ": failed before (exit " << *s.exit << "), not retried\n" << std::flush;
      all_done = false;
      continue;
    }
    // exit.txt first: while it is missing the point counts as never ended.
    fs::remove(folder / "exit.txt");
    fs::remove(folder / "result.json");
    std::string start = plan.start;
    if (plan.chain && last_done)
      start = "../" + fs::path(last_done->folder).filename().string() + "/result.json";
    Command command{torvale_argv(plan, p, start, options.threads), folder, "stdout.txt", "stderr.txt"};
    // torvale holds the point's lock too: should this task die, the point
    // stays locked until torvale, told by its death signal, has stopped.
    command.keep_fd = running.fd();
    const int code = run(command);
    write_file(folder / "exit.txt", std::to_string(code) + "\n");
    s = point_status(folder);
    log << name << ": exit " << code;
    if (start != plan.start) log << ", started from " << last_done->folder;
    if (s.state == PointState::done) {
      last_done = &p;
    } else {
      all_done = false;
      if (!s.problem.empty()) log << ", " << s.problem;
      // torvale's own one-line reason, where it gave one.
      const std::optional<std::string> err = read_run_file(folder / "stderr.txt", kMaxResultBytes);
      const std::string why = err ? err->substr(0, err->find('\n')) : "";
      if (!why.empty()) log << ": " << toolbox::one_line(why.substr(0, 1000));
    }
    log << "\n" << std::flush;
  }
  return all_done;
}

}  // namespace torvale::sweep
