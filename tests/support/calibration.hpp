#pragma once
// The quarterly calibration the tests and benchmarks share, and ModelState
// builders on it.
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/model_state.hpp"
#include "toolbox/markov.hpp"

namespace torvale::testing {

// The model's parameters, and the Markov chain used when mca.
struct Calibration {
  double alpha = 0.36, beta = 0.99, eta = 2.0, delta = 0.025, rho = 0.95, sigma = 0.0072;
  double size = 3.0;
  int nz = 9;
  bool mca = false;
};

// Copies alpha, beta, eta, delta, rho, sigma and size; nz and mca are left alone.
inline void set_parameters(model::ModelState& ms, const Calibration& c) {
  ms.alpha = c.alpha;
  ms.beta = c.beta;
  ms.eta = c.eta;
  ms.delta = c.delta;
  ms.rho = c.rho;
  ms.sigma = c.sigma;
  ms.size = c.size;
}

// Sets the whole calibration on a state whose basis is chosen, derives the
// sizes and the domain and, when mca, fills zgrid and ptrans with Tauchen's chain.
inline model::ModelState finish(model::ModelState ms, const Calibration& c) {
  set_parameters(ms, c);
  ms.nz = c.nz;
  ms.mca = c.mca;
  ms.derive_sizes();
  ms.derive_domain();
  ms.derive_chain();
  return ms;
}

inline model::ModelState complete_model(int degree, const Calibration& c = {}) {
  model::ModelState ms;
  ms.complete = true;
  ms.degree = degree;
  return finish(ms, c);
}

inline model::ModelState tensor_model(int degree1, int degree2, const Calibration& c = {}) {
  model::ModelState ms;
  ms.complete = false;
  ms.degree1 = degree1;
  ms.degree2 = degree2;
  return finish(ms, c);
}

// The quarterly calibration on a degree1 x degree2 tensor basis, with the
// 9-state chain when mca and Gauss-Chebyshev quadrature otherwise.
inline model::ModelState quarterly_model(int degree1, int degree2, bool mca = false) {
  Calibration c;
  c.mca = mca;
  return tensor_model(degree1, degree2, c);
}

// The simulation settings: nofs paths, each with an evaluation window of nobs
// periods after ta discarded ones, and lags of the instruments.
struct Window {
  int nofs, nobs, ta, lags;
};

// Sets the simulation window and derives the path length again.
inline void set_window(model::ModelState& ms, const Window& w) {
  ms.nofs = w.nofs;
  ms.nobs = w.nobs;
  ms.ta = w.ta;
  ms.lags = w.lags;
  ms.derive_sizes();
}

// Consumption at the steady state, c* = k*^alpha - delta k*.
inline double steady_state_consumption(const model::ModelState& ms) {
  return std::pow(ms.kstar, ms.alpha) - ms.delta * ms.kstar;
}

// P at the steady state: psi = beta exp(P) equal to u'(c*) = c*^-eta.
inline double steady_state_log_psi(const model::ModelState& ms) {
  return std::log(std::pow(steady_state_consumption(ms), -ms.eta) / ms.beta);
}

// Log utility and full depreciation: c = (1 - alpha beta) e^z k^alpha, so
// psi = 1/c = beta exp(P) with P = -ln(1 - alpha beta) - ln beta - z - alpha ln k,
// linear in z and ln k. Returns P's coefficients on T0, T1(z~) and T1(k~).
struct LinearPolicy {
  double constant, zslope, kslope;
};
inline LinearPolicy closed_form_policy(const model::ModelState& ms) {
  const double* b = ms.chebbox;
  // z = zc + zh z~ and ln k = kc + kh k~ on the Chebyshev box.
  const double zc = 0.5 * (b[0] + b[2]), zh = 0.5 * (b[2] - b[0]);
  const double kc = 0.5 * (b[1] + b[3]), kh = 0.5 * (b[3] - b[1]);
  const double c0 = -std::log(1.0 - ms.alpha * ms.beta) - std::log(ms.beta);
  return {c0 - zc - ms.alpha * kc, -zh, -ms.alpha * kh};
}
// The closed-form policy in the coefficient layout of the model's basis
// (complete degree 1 or tensor 2 x 2).
inline std::vector<double> closed_form_coefficients(const model::ModelState& ms) {
  const LinearPolicy p = closed_form_policy(ms);
  if (ms.complete) return {p.constant, p.zslope, p.kslope};  // T0T0, T1(z)T0, T0T1(k)
  return {p.constant, p.kslope, p.zslope, 0.0};              // T0T0, T0T1(k), T1(z)T0, T1T1
}
// The same closed-form policy psi = 1/((1 - alpha beta) e^z k^alpha).
inline double closed_form_psi(const model::ModelState& ms, double z, double k) {
  return 1.0 / ((1.0 - ms.alpha * ms.beta) * std::exp(z) * std::pow(k, ms.alpha));
}

inline Calibration log_full_depreciation(bool mca, double rho = 0.95) {
  Calibration c;
  c.eta = 1.0;
  c.delta = 1.0;
  c.rho = rho;
  c.mca = mca;
  return c;
}

// The annual closed-form calibration users try first: log utility and full
// depreciation with alpha .36, beta .96, rho .9, sigma .02, quadrature.
inline Calibration log_full_depreciation_annual() {
  Calibration c = log_full_depreciation(false, 0.9);
  c.beta = 0.96;
  c.sigma = 0.02;
  return c;
}

}  // namespace torvale::testing
