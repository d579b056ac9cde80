#include <cmath>

#include "model/economy.hpp"
#include "model/policy.hpp"
#include "simulation/path_arithmetic.hpp"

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
  const double y = econ.output_at(z[t], k[t]);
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

void PolicyPath::follow_pair(int T, const Lane& a, const Lane& b, int reached[2]) const {
  const auto step_alone = [this](int t, const Lane& l) { return step(t, l); };
  for (int t = 0; t < T; ++t) {
    double psia = 0.0, psib = 0.0;
    model::GETPSI_pair(*ms_, par_, a.z[t], a.k[t], b.z[t], b.k[t], psia, psib);
    const bool ga = finish(t, a, psia);
    const bool gb = finish(t, b, psib);
    if (ga && gb) continue;
    // One or both fail here; the other goes on alone from the next period.
    const Lane& on = ga ? a : b;
    const Lane rest{on.z + t + 1, on.k + t + 1, on.c + t + 1, on.mu + t + 1, on.spare + t + 1};
    const int alone = ga || gb ? t + 1 + follow_by_steps(T - t - 1, rest, step_alone) : t;
    reached[0] = ga ? alone : t;
    reached[1] = gb ? alone : t;
    return;
  }
  reached[0] = reached[1] = T;
}

}  // namespace torvale::simulation
