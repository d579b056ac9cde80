#pragma once
// Small ModelState builders for the model tests.
#include <cmath>

#include "model/model_state.hpp"
#include "toolbox/markov.hpp"

namespace torvale::model::testing {

struct Calibration {
  double alpha = 0.36, beta = 0.99, eta = 2.0, delta = 0.025, rho = 0.95, sigma = 0.0072;
  double size = 3.0;
  int nz = 9;
  bool mca = false;
};

inline ModelState finish(ModelState ms, const Calibration& c) {
  ms.alpha = c.alpha;
  ms.beta = c.beta;
  ms.eta = c.eta;
  ms.delta = c.delta;
  ms.rho = c.rho;
  ms.sigma = c.sigma;
  ms.size = c.size;
  ms.nz = c.nz;
  ms.mca = c.mca;
  ms.derive_sizes();
  ms.derive_domain();
  if (ms.mca) {
    ms.zgrid.assign(static_cast<std::size_t>(ms.nz), 0.0);
    ms.ptrans.assign(static_cast<std::size_t>(ms.nz) * static_cast<std::size_t>(ms.nz), 0.0);
    toolbox::MARKOVAR(ms.size, ms.nz, ms.rho, ms.sigma, ms.zgrid.data(), ms.ptrans.data());
  }
  return ms;
}

inline ModelState complete_model(int degree, const Calibration& c = {}) {
  ModelState ms;
  ms.complete = true;
  ms.degree = degree;
  return finish(ms, c);
}

inline ModelState tensor_model(int degree1, int degree2, const Calibration& c = {}) {
  ModelState ms;
  ms.complete = false;
  ms.degree1 = degree1;
  ms.degree2 = degree2;
  return finish(ms, c);
}

// Log utility and full depreciation: c = (1 - alpha beta) e^z k^alpha, so
// psi = 1/c = beta exp(P) with P = -ln(1 - alpha beta) - ln beta - z - alpha ln k,
// linear in z and ln k. Returns P's coefficients on T0, T1(z~) and T1(k~).
struct LinearPolicy {
  double constant, zslope, kslope;
};
inline LinearPolicy closed_form_policy(const ModelState& ms) {
  const double* b = ms.chebbox;
  // z = zc + zh z~ and ln k = kc + kh k~ on the Chebyshev box.
  const double zc = 0.5 * (b[0] + b[2]), zh = 0.5 * (b[2] - b[0]);
  const double kc = 0.5 * (b[1] + b[3]), kh = 0.5 * (b[3] - b[1]);
  const double c0 = -std::log(1.0 - ms.alpha * ms.beta) - std::log(ms.beta);
  return {c0 - zc - ms.alpha * kc, -zh, -ms.alpha * kh};
}
// The same closed-form policy psi = 1/((1 - alpha beta) e^z k^alpha).
inline double closed_form_psi(const ModelState& ms, double z, double k) {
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

}  // namespace torvale::model::testing
