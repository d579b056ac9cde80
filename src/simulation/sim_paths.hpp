#pragma once
// The simulated path of the economy: the shared arrays that SIMULATE writes
// and DMSTAT reads. Index 0 is period 1.
#include <cstddef>
#include <vector>

#include "model/model_state.hpp"

namespace torvale::simulation {

struct SimPaths {
  SimPaths() = default;
  explicit SimPaths(const model::ModelState& ms) { fit(ms.ntot); }

  // Sizes the arrays for paths of length T (ksim one longer); keeps the
  // storage when the sizes already match.
  void fit(int T) {
    const std::size_t n = T > 0 ? static_cast<std::size_t>(T) : 0;
    zsim.resize(n);
    ksim.resize(n + (T >= 0 ? 1 : 0));
    csim.resize(n);
    musim.resize(n);
  }

  std::vector<double> zsim;   // shock z(t), T
  std::vector<double> ksim;   // capital at the start of period t, T + 1
  std::vector<double> csim;   // consumption c(t), T
  std::vector<double> musim;  // multiplier of the investment constraint, T; 0 where it is slack
};

}  // namespace torvale::simulation
