#pragma once
// A solution stored by --json, read back as the start of another run
// (--start FILE): its basis, its coefficients and the scaled box they were
// found on.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/basis.hpp"

namespace torvale::results {

struct StoredSolution {
  model::Basis basis;
  std::vector<double> coefficients;             // basis.count() of them, the layout of ParIni.txt
  double scaled_box[4] = {0.0, 0.0, 0.0, 0.0};  // see start::scaled_box
  double sigma = 0.0;                           // of the run that stored it
  double kdomain[2] = {0.0, 0.0};               // its k domain, multiples of its steady state
};

// The most bytes a stored solution may hold: a run's result, 900
// coefficients at most, is some 40 kB.
inline constexpr std::int64_t kMaxStoredBytes = std::int64_t{64} << 20;

// Reads `path`. A file that cannot be read, is larger than kMaxStoredBytes, a
// device, not a Torvale result (a key given twice in an object included), or
// whose basis, coefficients or domain do not make a solution throws
// InputError with one line naming the file and what is wrong. A pipe is read
// up to the bound.
StoredSolution read_stored_solution(const std::string& path);

// The same from the file's text; `name` names it in the messages.
StoredSolution parse_stored_solution(std::string_view text, const std::string& name);

}  // namespace torvale::results
