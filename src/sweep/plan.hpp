#pragma once
// A sweep laid out: its points (one run folder each, OUT/runs/<index>), the
// tasks that run them (one point each, or one chain along a key), and how
// torvale is called. Stored as OUT/sweep.json, read back by the tasks, by
// collect and by a later run in the same folder.
#include <cstddef>
#include <cstdint>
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
  std::int32_t seed = 1;                        // the sweep's: each point's seed follows from it
  std::string start = "global";                 // torvale's --start of a point that starts afresh

  // "sigma=0.04 eta=2"
  std::string describe(const Point& p) const;
  // The same points: keys, values and chain.
  bool same_points(const Plan& other) const;
  // What else makes other another sweep: "other torvale options", "another seed";
  // empty when nothing does.
  std::vector<std::string> differences(const Plan& other) const;
  // The same points and nothing else different.
  bool same_sweep(const Plan& other) const { return same_points(other) && differences(other).empty(); }
};

// The seed of the point of this index in a sweep of this seed, from 1 to
// 2^31 - 2 as torvale takes them: the same on every machine and engine.
std::int32_t point_seed(std::int32_t sweep_seed, std::size_t index);

// A sweep seed for a sweep that was given none, from the clock.
std::int32_t fresh_seed();

// The product of the axes, first axis slowest; tasks of one point each, or
// with chain, one per combination of the other keys holding the chained key's
// values in the order of the sweep file. Throws SweepError for a chain key
// that is not swept.
Plan make_plan(const SweepSpec& sweep, const std::optional<std::string>& chain);

std::string plan_to_json(const Plan& plan);
// Throws SweepError naming the file when it is not a sweep plan.
Plan read_plan(const std::filesystem::path& file);

}  // namespace torvale::sweep
