#pragma once
// What the economy chooses at one state (z, k) given Psi(z, .), the
// discounted expectation of next period's marginal value of capital as a
// function of the capital carried into it: consumption c with
// u'(c) = Psi(z, k') where investment is free, or all output consumed and
// capital held at (1 - delta) k where even that leaves Psi(z, k') below
// u'(y) (the constraint binds, with multiplier u'(y) - Psi). Equations from
// the model's Economy; the root in k' is found in x = ln k'.
#include <cmath>

#include "model/economy.hpp"
#include "toolbox/libm.hpp"

namespace torvale::global {

struct Choice {
  double c = 0.0;    // consumption
  double kp = 0.0;   // capital carried into next period
  double psi = 0.0;  // u'(c) - mu = Psi(z, k'): the projection's psi at this state
  double mu = 0.0;   // multiplier of the investment constraint
  bool binds = false;
};

// What the choice at a state needs of it; on a grid, formed once.
struct StateTerms {
  double y = 0.0;         // output
  double kept = 0.0;      // (1 - delta) k
  double x_kept = 0.0;    // ln kept (0 when kept is 0)
  double x_wealth = 0.0;  // ln (y + kept)
};

inline StateTerms state_terms(const model::Economy& econ, double ez, double k) {
  StateTerms s;
  s.y = model::Economy::output(ez, toolbox::libm::pow(k, econ.alpha));
  s.kept = econ.kept(k);
  s.x_kept = s.kept > 0.0 ? std::log(s.kept) : 0.0;
  s.x_wealth = std::log(s.y + s.kept);
  return s;
}

// Row: value(x) = ln Psi(z, e^x) and slope(x) its derivative. x_guess is
// where the search for ln k' starts; it is left at the root.
template <class Row>
Choice choose(const model::Economy& econ, const Row& row, const StateTerms& st, double& x_guess) {
  namespace libm = toolbox::libm;
  Choice ch;
  const double y = st.y, kept = st.kept;
  const double wealth = y + kept;
  const auto bind = [&](double xk) {
    ch.binds = true;
    ch.kp = kept;
    ch.c = y;
    ch.psi = libm::exp(row.value(xk));
    ch.mu = econ.multiplier(y, ch.psi);
    x_guess = xk;
    return ch;
  };
  double xlo, xhi = st.x_wealth;
  if (kept > 0.0) {
    xlo = st.x_kept;
    // Consumption at k' = kept above output: the constraint binds.
    const double c_kept = econ.consumption(libm::exp(row.value(xlo)));
    if (model::Economy::next_capital(y, kept, c_kept).binds) return bind(xlo);
  } else {
    xlo = xhi - 80.0;  // delta = 1: k' > 0 always, and far above this
  }
  // e^x + c(x) = wealth with c(x) = exp(-ln Psi(x) / eta), increasing in x
  // where Psi falls with k'; Newton kept inside a bracket that bisects.
  double x = x_guess;
  if (!(x > xlo && x < xhi)) x = 0.5 * (xlo + xhi);
  const double inv_eta = 1.0 / econ.eta;
  for (int it = 0; it < 100; ++it) {
    const double cx = libm::exp(model::log_consumption(econ.c_exponent, row.value(x)));
    const double ex = libm::exp(x);
    const double f = ex + cx - wealth;
    if (f > 0.0)
      xhi = x;
    else
      xlo = x;
    if (std::fabs(f) <= 1e-15 * wealth) break;
    const double df = ex - row.slope(x) * inv_eta * cx;
    double xn = x - f / df;
    if (!(xn > xlo && xn < xhi)) xn = 0.5 * (xlo + xhi);
    if (std::fabs(xn - x) <= 1e-15 * (1.0 + std::fabs(x))) {
      x = xn;
      break;
    }
    x = xn;
  }
  ch.psi = libm::exp(row.value(x));
  ch.c = econ.consumption(ch.psi);
  const model::NextCapital next = model::Economy::next_capital(y, kept, ch.c);
  if (next.binds) return bind(kept > 0.0 ? st.x_kept : xlo);  // at the bound to rounding
  ch.kp = next.k;
  ch.mu = 0.0;
  x_guess = x;
  return ch;
}

// The integrand of the expectation at the state: u'(c) times the gross return
// on capital less the undepreciated multiplier, from the choice there.
// Where investment is free u'(c) is psi itself (c = psi^(-1/eta)), taken
// as it is rather than through two powers.
inline double marginal_value(const model::Economy& econ, const Choice& ch, double ez, double k_alpha1) {
  const double u = ch.binds ? econ.marginal_utility(ch.c) : ch.psi;
  return u * econ.gross_return(ez, k_alpha1) - econ.keep * ch.mu;
}

}  // namespace torvale::global
