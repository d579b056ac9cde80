#pragma once
// A point's run folder and the torvale run in it.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "sweep/plan.hpp"

namespace torvale::sweep {

// The settings files copied from the base folder beside Parameters.txt.
inline constexpr const char* kSettingsFiles[] = {"ParIni.txt", "QNP.txt", "GSP1.txt"};

// The sweep's copy of the base's settings files, in OUT: what every point
// runs with, and what a later run of the sweep compares the base with.
inline constexpr const char* kBaseCopy = "base";

// OUT/<folder> with the point's Parameters.txt (the base file with the
// point's values) and copies of the base's other settings files, from the
// copy in OUT/base. Throws SweepError.
void prepare_folder(const Plan& plan, const std::filesystem::path& out, const Point& point);

// torvale's arguments for a point: --batch, --start (perturbation or the
// neighbour's result), --json result.json, --threads where torvale has it and
// the options passed through do not set it, --seed the point's seed unless
// they set one, then those options.
std::vector<std::string> torvale_argv(const Plan& plan, const Point& point, const std::string& start,
                                      unsigned threads);

struct TaskOptions {
  bool retry_failed = false;  // run failed points again
  unsigned threads = 1;       // torvale's --threads, where it has the option
};

// Runs the points of plan.tasks[task] in their order, each in its folder
// with its output in stdout.txt and stderr.txt and its exit status in
// exit.txt; done points are skipped and failed ones too unless retried. In a
// chain each point starts from the last done point before it. One line per
// point on `log`. True when every point of the task is done.
bool run_task(const Plan& plan, const std::filesystem::path& out, std::size_t task,
              const TaskOptions& options, std::ostream& log);

}  // namespace torvale::sweep
