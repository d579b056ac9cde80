/*
 * Evaluates the solved policy one state at a time. Each multiple fixes z, a walk along k gets its
 * figures from the Euler-error evaluator and output from the economy, and index j means the same
 * state in each vector of a slice.
 */
#include "report/slices.hpp"

#include <cmath>
#include <utility>

#include "diagnostics/euler_errors.hpp"
#include "model/economy.hpp"

namespace torvale::htmlreport {

// Needs |rho| < 1. With rho = 0.95 and sigma = 0.01 it gives 0.01 / sqrt(0.0975), about 0.0320.
double unconditional_sd(const model::ModelState& ms) { return ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho); }

std::vector<Slice> policy_slices(const model::ModelState& ms, const double* coef,
                                 const std::vector<double>& multiples, int points) {
  diagnostics::EulerErrorEvaluator ev(ms, coef);
  const model::Economy econ(ms);
  const double sd = unconditional_sd(ms);
  std::vector<Slice> out;
  for (double m : multiples) {
    Slice s;
    s.multiple = m;
    s.z = m * sd;
    for (int j = 0; j < points; ++j) {
      const double k = diagnostics::grid_point(ms.kmin, ms.kmax, j, points);
      const diagnostics::EulerError e = ev.at(s.z, k);
      s.k.push_back(k);
      s.consumption.push_back(e.consumption);
      s.output.push_back(econ.output_at(s.z, k));
      s.next_capital.push_back(e.next_capital);
      s.error.push_back(e.error);
      s.binding.push_back(e.binding ? 1 : 0);
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace torvale::htmlreport
