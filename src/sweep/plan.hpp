#pragma once
// A sweep laid out: its points (one run folder each, OUT/runs/<index>), the
// tasks that run them (one point each, or one chain along a key), and how
// torvale is called. Stored as OUT/sweep.json, read back by the tasks, by
// collect and by a later run in the same folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sweep/sweep_file.hpp"

namespace torvale::sweep {

struct Point {
  std::size_t index = 0;
  std::vector<std::size_t> value;  // per axis, the index of its value
  std::string folder;              // relative to OUT, e.g. "runs/07"
};

struct Plan {
  std::filesystem::path base;  // the base folder, absolute
  SweepSpec sweep;
  std::optional<std::string> chain;  // the chained key
  std::vector<Point> points;
  std::vector<std::vector<std::size_t>> tasks;  // point indices, in the order they run
  std::filesystem::path torvale;                // absolute
  bool torvale_threads = false;                 // torvale takes --threads
  std::vector<std::string> torvale_args;        // passed through

  // "sigma=0.04 eta=2"
  std::string describe(const Point& p) const;
  // The same sweep: points, chain, base and torvale options.
  bool same_sweep(const Plan& other) const;
};

// The product of the axes, first axis slowest; tasks of one point each, or
// with chain, one per combination of the other keys holding the chained key's
// values in the order of the sweep file. Throws SweepError for a chain key
// that is not swept.
Plan make_plan(const SweepSpec& sweep, const std::optional<std::string>& chain);

std::string plan_to_json(const Plan& plan);
// Throws SweepError naming the file when it is not a sweep plan.
Plan read_plan(const std::filesystem::path& file);

}  // namespace torvale::sweep
