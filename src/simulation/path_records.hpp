#pragma once
// What a caller may ask SIMULATE to keep of each path beyond the summary:
// the DM statistic of every path and the evaluation windows of the first few.
// Owned by the caller and sized before the simulation; SIMULATE writes each
// path's entries at the path's index only, so paths run apart fill it just
// as paths run in order do.
#include <cstddef>
#include <limits>
#include <vector>

#include "model/model_state.hpp"

namespace torvale::simulation {

struct PathRecords {
  PathRecords() = default;
  // Room for ms.nofs paths and the windows (nobs periods) of the first
  // `windows` of them.
  PathRecords(const model::ModelState& ms, int windows) {
    const std::size_t paths = ms.nofs > 0 ? static_cast<std::size_t>(ms.nofs) : 0;
    kept = windows < ms.nofs ? windows : ms.nofs;
    if (kept < 0) kept = 0;
    length = ms.nobs > 0 ? ms.nobs : 0;
    dm.assign(paths, std::numeric_limits<double>::quiet_NaN());
    valid.assign(paths, 0);
    const std::size_t cells = static_cast<std::size_t>(kept) * static_cast<std::size_t>(length);
    consumption.assign(cells, std::numeric_limits<double>::quiet_NaN());
    capital.assign(cells, std::numeric_limits<double>::quiet_NaN());
  }

  // Per path: whether it was completed (valid), and its DM statistic (NaN
  // when abandoned or when its DM matrix is singular).
  std::vector<unsigned char> valid;
  std::vector<double> dm;

  // Paths 0 .. kept-1 of a completed path: consumption c(t) and capital at
  // the start of period t over the evaluation window, `length` periods each,
  // path p's at p * length. NaN for a path that was abandoned.
  int kept = 0;
  int length = 0;
  std::vector<double> consumption;
  std::vector<double> capital;
};

}  // namespace torvale::simulation
