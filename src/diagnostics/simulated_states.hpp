#pragma once
// The simulated states at which the Euler errors are measured: the states
// (z(t), k(t)) of each completed path after its ta discarded periods,
// t = ta+1 .. T, every stride-th one counted across the paths, so that at
// most a fixed number are kept from any run however long. Sized once: adding
// a path allocates nothing.
#include <span>
#include <vector>

#include "diagnostics/euler_errors.hpp"
#include "model/model_state.hpp"
#include "simulation/path_observer.hpp"

namespace torvale::diagnostics {

class SimulatedStates final : public simulation::PathObserver {
 public:
  // Room for ms.nofs paths of ms.ntot periods; max_points < 1 keeps every state.
  SimulatedStates(const model::ModelState& ms, long long max_points);

  // A completed path: z of ms.ntot periods and k of at least as many.
  void add_path(const double* z, const double* k);
  // The same for SIMULATE's completed paths.
  void completed(const simulation::SimPaths& paths) override {
    add_path(paths.zsim.data(), paths.ksim.data());
  }

  std::span<const State> states() const { return {states_.data(), states_.size()}; }
  long long stride() const { return stride_; }
  long long offered() const { return offered_; }  // states after the burn-in of all paths added

 private:
  int first_ = 0;  // index of the first state kept in a path (ta)
  int last_ = 0;   // one past the last (ntot)
  long long stride_ = 1;
  long long offered_ = 0;
  std::size_t limit_ = 0;  // states of nofs paths at the stride
  std::vector<State> states_;
};

}  // namespace torvale::diagnostics
