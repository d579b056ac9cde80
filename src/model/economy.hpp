#pragma once
// The growth model with irreversible investment in one place: output,
// consumption from the policy psi, next capital under the constraint that
// gross investment is not negative, the constraint's multiplier, marginal
// utility and the gross return on capital. The Euler residual, the
// simulation and the DM statistic all take their quantities from here, each
// formed by one sequence of operations, so the three agree to the last bit.
#include <cmath>

#include "model/model_state.hpp"
#include "toolbox/libm.hpp"

namespace torvale::model {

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
  static double output(double ez, double k_alpha) { return ez * k_alpha; }
  double output_at(double z, double k) const {
    return output(toolbox::libm::exp(z), toolbox::libm::pow(k, alpha));
  }

  // c = psi^(-1/eta): psi stands for the marginal utility of consumption net
  // of the multiplier, so this is consumption when the constraint is slack.
  double consumption(double psi) const { return toolbox::libm::pow(psi, c_exponent); }

  double marginal_utility(double c) const { return toolbox::libm::pow(c, -eta); }

  // (1 - delta) k, the capital that stays without any investment.
  double kept(double k) const { return keep * k; }

  // k' = y + (1 - delta) k - c with kept = (1 - delta) k; held at kept when it
  // would fall below (gross investment negative). Equality does not bind.
  static NextCapital next_capital(double y, double kept, double c) {
    const double k = y + kept - c;
    if (kept > k) return {kept, true};
    return {k, false};
  }

  // The multiplier where the constraint binds and all output y is consumed:
  // u'(y) - psi. Never negative in exact arithmetic, since binding means psi's
  // consumption exceeds y. The second form takes u'(y) from the caller.
  double multiplier(double y, double psi) const { return multiplier_from(marginal_utility(y), psi); }
  static double multiplier_from(double u_y, double psi) { return u_y - psi; }

  // 1 - delta + alpha e^z k^(alpha-1), from e^z and k^(alpha-1).
  double gross_return(double ez, double k_alpha1) const { return keep + alpha * ez * k_alpha1; }
};

}  // namespace torvale::model
