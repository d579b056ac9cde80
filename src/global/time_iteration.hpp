#pragma once
// Time iteration on the Euler equation with the constraint by
// complementarity: from Psi on the nodes (z_i, k'_m), each state (z_r, k_m)
// chooses as choice.hpp says, which gives next period's marginal value of
// capital there, and its expectation over z' (the shock operator's weights)
// times beta is the new Psi. Iterated to a fixed point, with Anderson
// acceleration. Rows of z are spread over the team's threads, each into its
// own slots; the sums over z' run in node order: the same bits on any
// number of threads.
#include <string>
#include <vector>

#include "global/capital_grid.hpp"
#include "global/shock_operator.hpp"
#include "model/economy.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::global {

// The deepest Anderson acceleration time iteration takes.
inline constexpr int kDeepestAcceleration = 50;

struct TimeIterationOptions {
  double tolerance = 1e-10;  // largest change of ln Psi between iterations (c to about 1e-10 / eta)
  int max_iterations = 4000;
  int acceleration = 6;  // Anderson's depth; 0 for plain time iteration
  // Empty when the options can be used, else the line that says which is
  // out of its range ("acceleration: 51 is above 50, ...").
  std::string validate() const;
};

enum class Termination {
  converged,       // the change fell below the tolerance
  no_convergence,  // the iterations ran out first
  not_finite,      // an iterate was not finite
  stopped,         // the observer asked to stop
};

struct TimeIterationSummary {
  Termination termination = Termination::no_convergence;
  int iterations = 0;
  double change = 0.0;  // the last change of ln Psi
  std::string message() const;
};

// Sees every iteration; returning false stops the iteration.
class TimeIterationObserver {
 public:
  virtual ~TimeIterationObserver() = default;
  virtual bool iteration(int count, double change) = 0;
};

// The fixed point: lnpsi holds ln Psi on shock.size() x grid.n nodes (z
// major) and is the start on entry. Options must be valid.
TimeIterationSummary time_iteration(const model::Economy& econ, double beta, const ShockOperator& shock,
                                    const CapitalGrid& grid, std::vector<double>& lnpsi,
                                    const TimeIterationOptions& options, const toolbox::Team& team,
                                    TimeIterationObserver* observer = nullptr);

}  // namespace torvale::global
