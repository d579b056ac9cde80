// The expectation over the innovation where the z domain is narrow against
// the innovation's sd: the mass of the density beyond the nodes is not lost.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/eval_state.hpp"
#include "model/residual.hpp"
#include "support/calibration.hpp"

namespace torvale::model {
namespace {

// With every coefficient zero, psi = beta everywhere, so consumption is the
// same constant now and next period, and where output exceeds it at every
// node the constraint never binds: E[g] = c^-eta (1 - delta + alpha
// k'^(alpha - 1) E[e^z']), with E[e^z'] = exp(rho z + sigma^2 / 2).
double exact_expectation(const ModelState& ms, double z, double k) {
  const double c = std::pow(ms.beta, -1.0 / ms.eta);
  const double kp = std::exp(z) * std::pow(k, ms.alpha) + (1.0 - ms.delta) * k - c;
  const double ez = std::exp(ms.rho * z + 0.5 * ms.sigma * ms.sigma);
  return ms.beta * std::pow(c, -ms.eta) * (1.0 - ms.delta + ms.alpha * std::pow(kp, ms.alpha - 1.0) * ez);
}

TEST(InnovationMass, LowPersistenceExpectationKeepsTheWholeDensity) {
  testing::Calibration c;
  c.rho = 0.5;  // +-3 sd(z) is +-3.46 sd of the innovation: 5.4e-4 of its mass lies beyond
  c.sigma = 0.02;
  const ModelState ms = testing::tensor_model(4, 4, c);
  EvalState es(ms);
  es.psicoef.assign(static_cast<std::size_t>(ms.ncoef), 0.0);
  const InnovationNodes& q = es.innovation_nodes(ms);
  EXPECT_TRUE(q.renormalised);
  EXPECT_NEAR(1.0 - q.mass, 5.4e-4, 0.2e-4);
  // What remains is the shape of the tails beyond, not their mass: some
  // 5e-8, where the sum over the nodes alone would miss by 5.4e-4.
  for (const double z : {ms.zmin, 0.0, ms.zmax}) {
    const double k = ms.kstar;
    EXPECT_NEAR(PHI2(ms, es, z, k) / exact_expectation(ms, z, k), 1.0, 1e-7) << z;
  }
}

// Where the domain is wide, as in every shipped example, the expectations
// are the plain sums they always were.
TEST(InnovationMass, WideDomainsKeepThePlainSums) {
  const ModelState ms = testing::tensor_model(4, 4, {});
  EvalState es(ms);
  const InnovationNodes& q = es.innovation_nodes(ms);
  EXPECT_FALSE(q.renormalised);
  testing::Calibration annual;
  annual.rho = 0.9;
  annual.sigma = 0.02;  // the collocation-search example: 6e-12 beyond
  const ModelState ms2 = testing::tensor_model(4, 4, annual);
  EvalState es2(ms2);
  EXPECT_FALSE(es2.innovation_nodes(ms2).renormalised);
  EXPECT_NEAR(1.0 - es2.innovation_nodes(ms2).mass, 6e-12, 1e-12);
}

}  // namespace
}  // namespace torvale::model
