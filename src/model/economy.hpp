#pragma once
// The growth model with irreversible investment in one place: output,
// consumption from the policy psi, next capital under the constraint that
// gross investment is not negative, the binding test, the constraint's
// multiplier, marginal utility, the gross return on capital, the term g
// inside the Euler equation's expectation and the DM error.
//
// Each equation is written once, as a template over the arithmetic V: a
// double, or a vector of lanes whose operators act lane by lane (the fast
// kernel's paths side by side), so that every caller forms a quantity by the
// same sequence of operations and the same inputs give the same bits in any
// of them. Where an arithmetic regroups an equation for speed (in logarithms,
// or with u'(c) = psi where the constraint is slack), the regrouped form is
// written here too, beside the one it stands for. The Euler residual, the
// simulation, the DM statistic, the Euler errors and the fast kernel all take
// their quantities from here.
//
// Economy holds the calibration's constants and gives the plain scalar forms
// with the C library's pow and exp.
#include <cmath>

#include "model/model_state.hpp"
#include "toolbox/libm.hpp"

namespace torvale::model {

// --- The equations over any arithmetic V.

// y = e^z k^alpha, from e^z and k^alpha.
template <class V>
inline V output(const V& ez, const V& k_alpha) {
  return ez * k_alpha;
}
// ln y = z + alpha ln k.
template <class V>
inline V log_output(const V& z, const V& alpha, const V& lnk) {
  return z + alpha * lnk;
}
// y = (k' - (1 - delta) k) + c: output from a path's own capital and
// consumption (what was invested and what was consumed).
template <class V>
inline V output_from_path(const V& k_next, const V& kept, const V& c) {
  return (k_next - kept) + c;
}

// (1 - delta) k, the capital that stays without any investment.
template <class V>
inline V kept_capital(const V& keep, const V& k) {
  return keep * k;
}
// k' = y + (1 - delta) k - c before the constraint.
template <class V>
inline V unconstrained_capital(const V& y, const V& kept, const V& c) {
  return y + kept - c;
}
// The constraint binds where that k' falls below the capital kept (gross
// investment negative); equality does not bind. A NaN never binds.
template <class V>
inline auto binds(const V& kept, const V& unconstrained) {
  return kept > unconstrained;
}
// One of two values by the outcome of a test; a lane type brings its own.
inline double select(bool where, double x, double y) { return where ? x : y; }
// k' under the constraint: held at the capital kept where it binds.
template <class V>
inline V constrained_capital(const V& kept, const V& unconstrained) {
  return select(binds(kept, unconstrained), kept, unconstrained);
}
// The same test from next period's side: consumption psi^(-1/eta) above
// output y means psi below u'(y). Either side may be in levels or both in
// logarithms (ln psi against -eta ln y).
template <class V>
inline auto binds_by_marginal_utility(const V& psi, const V& u_y) {
  return psi < u_y;
}

// ln c = -(1/eta) ln psi: c = psi^(-1/eta), consumption where the constraint
// is slack (psi stands for marginal utility net of the multiplier).
template <class V>
inline V log_consumption(const V& c_exponent, const V& log_psi) {
  return c_exponent * log_psi;
}
// ln u'(c) = -eta ln c.
template <class V>
inline V log_marginal_utility(const V& minus_eta, const V& log_c) {
  return minus_eta * log_c;
}

// The multiplier where the constraint binds and all output y is consumed:
// u'(y) - psi. Never negative in exact arithmetic, since binding means psi's
// consumption exceeds y.
template <class V>
inline V multiplier(const V& u_y, const V& psi) {
  return u_y - psi;
}

// alpha e^z k^(alpha-1), from e^z and k^(alpha-1); and alpha y / k from output.
template <class V>
inline V marginal_product(const V& alpha, const V& ez, const V& k_alpha1) {
  return alpha * ez * k_alpha1;
}
template <class V>
inline V marginal_product_from_output(const V& alpha, const V& y, const V& k) {
  return alpha * (y / k);
}
// R = 1 - delta + the marginal product of capital.
template <class V>
inline V gross_return(const V& keep, const V& mpk) {
  return keep + mpk;
}

// g = u'(c') R' - (1 - delta) mu', the term inside next period's expectation.
template <class V>
inline V expectation_term(const V& u, const V& R, const V& keep, const V& mu) {
  return u * R - keep * mu;
}
// g where the constraint is slack, with u'(c') = psi' and mu' = 0.
template <class V>
inline V slack_expectation_term(const V& psi, const V& R) {
  return psi * R;
}
// g where it binds, u'(y') R' - (1 - delta)(u'(y') - psi') regrouped as
// u'(y') mpk' + (1 - delta) psi', from the marginal product mpk'.
template <class V>
inline V binding_expectation_term(const V& u_y, const V& mpk, const V& keep, const V& psi) {
  return u_y * mpk + keep * psi;
}

// The error of the Euler equation at t that the DM regression tests:
// beta u'(c_(t+1)) R_(t+1) - (1 - delta) beta mu_(t+1) - u'(c_t) + mu_t.
template <class V>
inline V dm_error(const V& beta, const V& keep, const V& u_next, const V& R_next, const V& mu_next,
                  const V& u, const V& mu) {
  return beta * u_next * R_next - keep * beta * mu_next - u + mu;
}

// --- The calibration's constants and the scalar forms.

// Capital carried into the next period, and whether the constraint holds it there.
struct NextCapital {
  double k;
  bool binds;
};

struct Economy {
  explicit Economy(const ModelState& ms)
      : alpha(ms.alpha),
        eta(ms.eta),
        keep(1.0 - ms.delta),
        alpha1(ms.alpha - 1.0),
        c_exponent(-1.0 / ms.eta) {}

  double alpha;       // capital exponent of production
  double eta;         // curvature of utility
  double keep;        // 1 - delta, the share of capital left after depreciation
  double alpha1;      // alpha - 1, the exponent of the marginal product
  double c_exponent;  // -1/eta: consumption psi^(-1/eta)

  // y = e^z k^alpha, from e^z and k^alpha when the caller has them.
  static double output(double ez, double k_alpha) { return model::output(ez, k_alpha); }
  double output_at(double z, double k) const {
    return output(toolbox::libm::exp(z), toolbox::libm::pow(k, alpha));
  }

  // c = psi^(-1/eta): consumption when the constraint is slack.
  double consumption(double psi) const { return toolbox::libm::pow(psi, c_exponent); }

  double marginal_utility(double c) const { return toolbox::libm::pow(c, -eta); }

  // (1 - delta) k.
  double kept(double k) const { return kept_capital(keep, k); }

  // k' = y + (1 - delta) k - c with kept = (1 - delta) k; held at kept when it
  // would fall below (gross investment negative). Equality does not bind.
  static NextCapital next_capital(double y, double kept, double c) {
    const double k = unconstrained_capital(y, kept, c);
    if (model::binds(kept, k)) return {kept, true};
    return {k, false};
  }

  // u'(y) - psi where the constraint binds; the second form takes u'(y) from the caller.
  double multiplier(double y, double psi) const { return multiplier_from(marginal_utility(y), psi); }
  static double multiplier_from(double u_y, double psi) { return model::multiplier(u_y, psi); }

  // 1 - delta + alpha e^z k^(alpha-1), from e^z and k^(alpha-1).
  double gross_return(double ez, double k_alpha1) const {
    return model::gross_return(keep, marginal_product(alpha, ez, k_alpha1));
  }
};

}  // namespace torvale::model
