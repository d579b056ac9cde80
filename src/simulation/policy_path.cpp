/*
 * Carries capital and consumption forward along given shocks: the policy value at z[t] and k[t]
 * yields c[t], mu[t] and k[t + 1], which the next period reads. Periods therefore run in order,
 * and k[0] must be set beforehand. A single path and a group share the same period update; the
 * group gets its policy values in one call per period.
 */
#include <cmath>

#include "model/economy.hpp"
#include "model/policy.hpp"
#include "simulation/path_arithmetic.hpp"
#include "toolbox/libm.hpp"

namespace torvale::simulation {

inline bool PolicyPath::step(int t, const Lane& path) const {
  bool errflag = false;
  return finish(t, path, model::GETPSI(*ms_, par_, path.z[t], path.k[t], errflag));
}

inline bool PolicyPath::finish(int t, const Lane& path, double psi) const {
  const model::ModelState& ms = *ms_;
  const model::Economy econ(ms);
  const double* z = path.z;
  double* k = path.k;
  double* c = path.c;
  // Tested before any write, so a path that stops here keeps its first t periods and k[t].
  if (std::isnan(psi)) return false;
  c[t] = econ.consumption(psi);
  // e^z once: the DM errors' return takes it from spare.
  const double ez = toolbox::libm::exp(z[t]);
  if (path.spare != nullptr) path.spare[t] = ez;
  const double y = model::Economy::output(ez, toolbox::libm::pow(k[t], econ.alpha));
  const model::NextCapital next = model::Economy::next_capital(y, econ.kept(k[t]), c[t]);
  k[t + 1] = next.k;
  if (next.binds) {
    // Gross investment would be negative: consume all output, invest nothing.
    c[t] = y;
    path.mu[t] = econ.multiplier(y, psi);
  } else {
    path.mu[t] = 0.0;
  }
  return true;
}

int PolicyPath::follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const {
  return follow_by_steps(T, {z, k, c, mu, spare}, [this](int t, const Lane& l) { return step(t, l); });
}

void PolicyPath::follow_side_by_side(int T, int n, const Lane* lanes, int* reached) const {
  // The local arrays hold kLanes entries, so other group sizes take the PathArithmetic version.
  if (n < 2 || n > kLanes) {
    PathArithmetic::follow_side_by_side(T, n, lanes, reached);
    return;
  }
  // The lanes whose policy holds so far; one that fails leaves the group.
  int on[kLanes];
  int m = n;
  for (int i = 0; i < n; ++i) on[i] = i;
  for (int t = 0; t < T && m > 0; ++t) {
    double z[kLanes], k[kLanes], psi[kLanes];
    for (int j = 0; j < m; ++j) {
      z[j] = lanes[on[j]].z[t];
      k[j] = lanes[on[j]].k[t];
    }
    model::GETPSI_states(*ms_, par_, m, z, k, psi);
    int kept = 0;
    for (int j = 0; j < m; ++j) {
      // Compacts in place, as kept never passes j: if lane 1 of {0, 1, 2} fails at t = 4,
      // reached[1] is 4 and {0, 2} go on.
      if (finish(t, lanes[on[j]], psi[j]))
        on[kept++] = on[j];
      else
        reached[on[j]] = t;
    }
    m = kept;
  }
  for (int j = 0; j < m; ++j) reached[on[j]] = T;
}

}  // namespace torvale::simulation
