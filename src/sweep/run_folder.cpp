/*
 * Fills a point's folder from the base folder and runs torvale for the points of one task.
 * prepare_folder has to come before run_task, which creates a missing folder but writes no
 * Parameters.txt. Progress is kept in the folders: run_task asks point_status before and after
 * each run, so a repeated call skips finished points and goes on from there.
 */
#include "sweep/run_folder.hpp"

#include <fstream>
#include <iterator>
#include <ostream>

#include "sweep/parameters.hpp"
#include "sweep/point_status.hpp"
#include "sweep/process.hpp"
#include "sweep/safety.hpp"
#include "sweep/sweep_error.hpp"

namespace torvale::sweep {
namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF line ends, which set_parameters looks for.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SweepError(file.string() + ": cannot read");
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

void prepare_folder(const Plan& plan, const fs::path& out, const Point& point) {
  const fs::path folder = make_folder(out, point.folder);
  std::vector<std::pair<std::string, std::string>> values;
  for (std::size_t a = 0; a < plan.sweep.axes.size(); ++a) {
    values.emplace_back(plan.sweep.axes[a].key, plan.sweep.axes[a].values[point.value[a]].text);
  }
  write_file(folder / "Parameters.txt", set_parameters(read_text(plan.base / "Parameters.txt"), values));
  for (const char* name : kSettingsFiles) {
    // A settings file the base lacks is skipped, whereas a missing Parameters.txt throws.
    if (fs::exists(plan.base / name)) write_file(folder / name, read_text(plan.base / name));
  }
}

std::vector<std::string> torvale_argv(const Plan& plan, const std::string& start, unsigned threads) {
  std::vector<std::string> argv = {plan.torvale.string(), "--batch", "--start", start, "--json",
                                   "result.json"};
  bool own_threads = false;
  // Both spellings count, "--threads" with a separate number and "--threads=4", so the option is
  // not given twice.
  for (const std::string& a : plan.torvale_args)
    own_threads = own_threads || a == "--threads" || a.starts_with("--threads=");
  if (plan.torvale_threads && !own_threads && threads > 0) {
    argv.push_back("--threads");
    argv.push_back(std::to_string(threads));
  }
  argv.insert(argv.end(), plan.torvale_args.begin(), plan.torvale_args.end());
  return argv;
}

bool run_task(const Plan& plan, const fs::path& out, std::size_t task, const TaskOptions& options,
              std::ostream& log) {
  if (task >= plan.tasks.size())
    throw SweepError("task " + std::to_string(task) + ": the sweep has no such task");
  bool all_done = true;
  // Carries a chain's starting point across failed points, so the next one starts from the last
  // good result.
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
    // A point finished in an earlier call still serves as the start of the next one.
    if (s.state == PointState::done) {
      last_done = &p;
      continue;
    }
    // point_status sets exit whenever it reports failed, so *s.exit holds a value here.
    if (s.state == PointState::failed && !options.retry_failed) {
      log << name << ": failed before (exit " << *s.exit << "), not retried\n" << std::flush;
      all_done = false;
      continue;
    }
    // Otherwise a run cut off now would still show the old failure instead of pending.
    fs::remove(folder / "result.json");
    fs::remove(folder / "exit.txt");
    std::string start = "perturbation";
    // torvale runs inside the point's own folder, so the path climbs out first: with runs/06 done
    // last, start is ../06/result.json.
    if (plan.chain && last_done)
      start = "../" + fs::path(last_done->folder).filename().string() + "/result.json";
    const int code = run({torvale_argv(plan, start, options.threads), folder, "stdout.txt", "stderr.txt"});
    // Written only after torvale has ended, so its absence tells point_status that the run was cut
    // off.
    write_file(folder / "exit.txt", std::to_string(code) + "\n");
    // The folder decides, not the code alone: exit 0 without a valid result.json counts as failed.
    s = point_status(folder);
    log << name << ": exit " << code;
    if (start != "perturbation") log << ", started from " << last_done->folder;
    if (s.state == PointState::done) {
      last_done = &p;
    } else {
      all_done = false;
      if (!s.result) log << ", no valid result.json";
      // torvale's own one-line reason, where it gave one.
      std::ifstream err(folder / "stderr.txt");
      std::string why;
      if (std::getline(err, why) && !why.empty()) log << ": " << why;
    }
    log << "\n" << std::flush;
  }
  return all_done;
}

}  // namespace torvale::sweep
