#include "diagnostics/simulated_states.hpp"

#include <algorithm>

namespace torvale::diagnostics {

SimulatedStates::SimulatedStates(const model::ModelState& ms, long long max_points)
    : first_(std::max(ms.ta, 0)), last_(std::max(ms.ntot, 0)) {
  const long long per_path = std::max(last_ - first_, 0);
  const long long total = per_path * std::max<long long>(ms.nofs, 0);
  if (max_points > 0 && total > max_points) stride_ = (total + max_points - 1) / max_points;
  limit_ = static_cast<std::size_t>((total + stride_ - 1) / stride_);
  states_.reserve(limit_);
}

void SimulatedStates::add_path(const double* z, const double* k) {
  const long long n = last_ - first_;
  if (n <= 0) return;
  // The states whose count across the paths is a multiple of the stride,
  // found without a division per state: this runs on one thread, in path order.
  for (long long i = (stride_ - offered_ % stride_) % stride_; i < n; i += stride_) {
    // The room holds the states of nofs paths; more paths add nothing.
    if (states_.size() >= limit_) break;
    const std::size_t t = static_cast<std::size_t>(first_ + i);
    states_.push_back({z[t], k[t]});
  }
  offered_ += n;
}

}  // namespace torvale::diagnostics
