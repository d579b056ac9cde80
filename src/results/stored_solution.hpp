#pragma once
// A solution stored by --json, read back as the start of another run
// (--start FILE): its basis, its coefficients and the scaled box they were
// found on.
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
};

// Reads `path`. A file that cannot be read, is not a Torvale result, or whose
// basis, coefficients or domain do not make a solution throws InputError with
// one line naming the file and what is wrong.
StoredSolution read_stored_solution(const std::string& path);

// The same from the file's text; `name` names it in the messages.
StoredSolution parse_stored_solution(std::string_view text, const std::string& name);

}  // namespace torvale::results
