#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "model/eval_state.hpp"
#include "model/policy.hpp"
#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "solvers/mnr.hpp"
#include "start/perturbation.hpp"
#include "support/calibration.hpp"

namespace torvale::start {
namespace {

using testing::closed_form_policy;
using testing::closed_form_psi;
using testing::log_full_depreciation;

// Log utility and full depreciation: c = (1 - alpha beta) e^z k^alpha is
// log-linear, so its first-order perturbation is the policy itself.
TEST(Perturbation, IsTheExactPolicyOfTheClosedFormModel) {
  const testing::Calibration cal = log_full_depreciation(false, 0.9);
  const model::ModelState ms = testing::tensor_model(2, 2, cal);
  const LogLinearPolicy pol = log_linearise(ms);
  EXPECT_NEAR(pol.a_z, 1.0, 1e-14);
  EXPECT_NEAR(pol.a_k, cal.alpha, 1e-14);
  EXPECT_NEAR(pol.b_k, cal.alpha, 1e-14);  // ln k' = ln(alpha beta) + z + alpha ln k
  EXPECT_NEAR(pol.cstar, (1.0 - cal.alpha * cal.beta) * std::pow(pol.kstar, cal.alpha), 1e-15);
}

// Only the constant and the two degree-1 terms are set, at their places in
// either layout, and they equal the closed form's coefficients to rounding.
TEST(Perturbation, ProjectsOntoTheConstantAndTheDegreeOneTermsOfEitherLayout) {
  const testing::Calibration cal = log_full_depreciation(false, 0.9);
  struct Case {
    model::ModelState ms;
    int pz, pk;  // positions of T1(z~) and T1(k~)
  };
  const Case cases[] = {
      {testing::tensor_model(2, 2, cal), 2, 1},
      {testing::tensor_model(6, 4, cal), 4, 1},
      {testing::complete_model(1, cal), 1, 2},
      {testing::complete_model(4, cal), 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms.complete ? "complete " + std::to_string(c.ms.degree)
                               : std::to_string(c.ms.degree1) + "x" + std::to_string(c.ms.degree2));
    const std::vector<double> a = perturbation_start(c.ms);
    ASSERT_EQ(static_cast<int>(a.size()), c.ms.ncoef);
    const testing::LinearPolicy want = closed_form_policy(c.ms);
    EXPECT_NEAR(a[0], want.constant, 1e-13 * std::fabs(want.constant));
    EXPECT_NEAR(a[static_cast<std::size_t>(c.pz)], want.zslope, 1e-14);
    EXPECT_NEAR(a[static_cast<std::size_t>(c.pk)], want.kslope, 1e-14);
    for (int i = 0; i < c.ms.ncoef; ++i) {
      if (i == 0 || i == c.pz || i == c.pk) continue;
      EXPECT_EQ(a[static_cast<std::size_t>(i)], 0.0) << "coefficient " << i;
    }
    for (const double z : {c.ms.zmin, 0.0, 0.5 * c.ms.zmax})
      for (const double k : {c.ms.kmin, c.ms.kstar, c.ms.kmax}) {
        bool flag = true;
        const double psi = model::GETPSI(c.ms, a.data(), z, k, flag);
        EXPECT_NEAR(psi / closed_form_psi(c.ms, z, k), 1.0, 1e-13);
      }
  }
}

// Away from the closed form the slopes are those of the linearised system:
// the quarterly calibration's capital is persistent (b_k just below 1) and
// consumption rises with both states.
TEST(Perturbation, FindsTheStableRootOfTheQuarterlyModel) {
  const model::ModelState ms = testing::quarterly_model(6, 6);
  const LogLinearPolicy pol = log_linearise(ms);
  EXPECT_GT(pol.b_k, 0.9);
  EXPECT_LT(pol.b_k, 1.0);
  EXPECT_GT(pol.a_k, 0.0);
  EXPECT_GT(pol.a_z, 0.0);
  EXPECT_DOUBLE_EQ(pol.kstar, ms.kstar);
  EXPECT_DOUBLE_EQ(pol.consumption(0.0, ms.kstar), testing::steady_state_consumption(ms));
}

// The first-order perturbation is the derivative of the true policy at the
// steady state as sigma goes to zero: the slopes of a collocation solution at
// a tiny sigma match a_z and a_k.
TEST(Perturbation, MatchesTheSlopesOfTheSolvedPolicyAtTheSteadyState) {
  testing::Calibration cal;
  cal.sigma = 1e-3;
  const model::ModelState ms = testing::tensor_model(4, 4, cal);
  model::EvalState es(ms);
  const std::vector<double> x0 = perturbation_start(ms);
  std::vector<double> x(x0.size());
  numlib::ErrorState err;
  solvers::NoObserver quiet;
  const solvers::NewtonSummary sum =
      solvers::FIXVMN(ms.ncoef, x0.data(), model::collocation_system(ms, es), x.data(), quiet);
  ASSERT_EQ(sum.code(), 0);
  const auto lnc = [&](double z, double k) {
    bool flag = false;
    return -std::log(model::GETPSI(ms, x.data(), z, k, flag)) / ms.eta;
  };
  const LogLinearPolicy pol = log_linearise(ms);
  const double h = 1e-3;
  EXPECT_NEAR((lnc(0.0, ms.kstar * std::exp(h)) - lnc(0.0, ms.kstar * std::exp(-h))) / (2 * h), pol.a_k,
              1e-5);
  EXPECT_NEAR((lnc(h * ms.zmax, ms.kstar) - lnc(-h * ms.zmax, ms.kstar)) / (2 * h * ms.zmax), pol.a_z, 1e-5);
}

TEST(Perturbation, RejectsParametersWithoutASteadyState) {
  const double bad[][3] = {{1.2, 0.99, 0.025}, {0.36, 1.0, 0.025}, {0.36, 0.99, 0.0}, {0.36, 0.99, NAN}};
  for (const auto& b : bad) {
    model::ModelState ms = testing::quarterly_model(2, 2);
    ms.alpha = b[0];
    ms.beta = b[1];
    ms.delta = b[2];
    EXPECT_THROW(log_linearise(ms), std::invalid_argument);
  }
}

}  // namespace
}  // namespace torvale::start
