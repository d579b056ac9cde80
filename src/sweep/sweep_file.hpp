#pragma once
// The sweep file: one swept setting of Parameters.txt per line, with its
// values separated by commas, e.g.
//   sigma=0.01,0.02,0.04
//   eta=1, 2, 5
// Blank lines and lines starting with # are skipped; # also starts a comment
// after the values. The points are the product of the lists, the first line's
// key varying slowest.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvale::sweep {

struct Value {
  std::string text;  // as written in the sweep file, and so in Parameters.txt
  double number = 0.0;
};

struct Axis {
  std::string key;
  std::vector<Value> values;
};

struct SweepSpec {
  std::vector<Axis> axes;
  std::size_t points() const;
  const Axis* axis(std::string_view key) const;
};

struct SweepFileOptions {
  std::size_t max_points = 1000;  // a larger product needs force
  bool force = false;
};

// Throws SweepError with one line naming the file, the line and the fault:
// an unknown or logical key, a key listed twice, an empty list, a value that
// is not a number (not an integer for an integer setting) or is listed twice,
// no key at all, or more than max_points points without force.
SweepSpec parse_sweep(std::string_view text, const std::string& file_name,
                      const SweepFileOptions& options = {});
SweepSpec read_sweep_file(const std::filesystem::path& file, const SweepFileOptions& options = {});

}  // namespace torvale::sweep
