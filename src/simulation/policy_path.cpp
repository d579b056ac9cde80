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
  if (n != 2) {
    PathArithmetic::follow_side_by_side(T, n, lanes, reached);
    return;
  }
  follow_pair_by(
      T, lanes[0], lanes[1], reached,
      [this](int t, const Lane& la, const Lane& lb, bool& ga, bool& gb) {
        double psia = 0.0, psib = 0.0;
        model::GETPSI_pair(*ms_, par_, la.z[t], la.k[t], lb.z[t], lb.k[t], psia, psib);
        ga = finish(t, la, psia);
        gb = finish(t, lb, psib);
      },
      [this](int t, const Lane& l) { return step(t, l); });
}

}  // namespace torvale::simulation
