#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/chebyshev_lanes.hpp"
#include "model/eval_state.hpp"
#include "model/policy.hpp"
#include "model/residual.hpp"
#include "support/calibration.hpp"
#include "toolbox/quadrature.hpp"

namespace torvale::model {
namespace {

using testing::Calibration;
using testing::closed_form_coefficients;
using testing::closed_form_psi;
using testing::complete_model;
using testing::log_full_depreciation;
using testing::tensor_model;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct State {
  double z, k;
};
std::vector<State> states(const ModelState& ms) {
  std::vector<State> s;
  for (double z : {ms.zmin, 0.5 * ms.zmin, 0.0, 0.3 * ms.zmax, ms.zmax})
    for (double k : {ms.kmin, 0.7 * ms.kstar, ms.kstar, 1.6 * ms.kstar, ms.kmax}) s.push_back({z, k});
  return s;
}

// Log utility and full depreciation: g(z') = alpha / ((1 - alpha beta) k') does
// not depend on z', so the Markov expectation (probabilities summing to one)
// reproduces psi to rounding at every state, in both bases.
TEST(Residual, VanishesForTheClosedFormSolutionWithTheMarkovChain) {
  const Calibration c = log_full_depreciation(true);
  for (const ModelState& ms : {complete_model(1, c), tensor_model(2, 2, c)}) {
    SCOPED_TRACE(ms.complete ? "complete" : "tensor");
    EvalState es(ms);
    es.psicoef = closed_form_coefficients(ms);
    for (const State& s : states(ms)) {
      const double psi = closed_form_psi(ms, s.z, s.k);
      bool flag = true;
      EXPECT_NEAR(GETPSI(ms, es.psicoef.data(), s.z, s.k, flag), psi, 1e-13 * psi);
      EXPECT_NEAR(RESID(ms, es, s.z, s.k), 0.0, 1e-13 * psi) << s.z << " " << s.k;
      EXPECT_FALSE(es.errflag);
      EXPECT_EQ(es.zcur, s.z);
      EXPECT_EQ(es.kcur, s.k);
    }
  }
}

// With quadrature the expectation covers the innovation over [zmin, zmax]:
// with rho = 0.95 that interval is +-9.6 innovation sd's, with rho = 0 only
// +-3, and the 0.27 % of the mass beyond it would act as a discount factor.
// The expectation is divided by the nodes' own mass of the density there,
// so the closed-form solution's residual vanishes to rounding in both (its
// integrand does not depend on z').
TEST(Residual, ClosedFormSolutionWithQuadratureVanishesWhereverTheInnovationReaches) {
  for (const double rho : {0.95, 0.0}) {
    SCOPED_TRACE(rho);
    const Calibration c = log_full_depreciation(false, rho);
    for (const ModelState& ms : {complete_model(1, c), tensor_model(2, 2, c)}) {
      EvalState es(ms);
      es.psicoef = closed_form_coefficients(ms);
      for (const State& s : states(ms)) {
        const double psi = closed_form_psi(ms, s.z, s.k);
        EXPECT_NEAR(RESID(ms, es, s.z, s.k) / psi, 0.0, 1e-13);
        EXPECT_FALSE(es.errflag);
      }
    }
  }
}

// The expectation over the node table is GC_INT1(PHIEPS, (zmin, zmax), 100)
// to the last bit, and PHIEPS calls land on the nodes largest first.
TEST(Residual, QuadratureExpectationIsGaussChebyshevOverTheInnovation) {
  const ModelState ms = tensor_model(3, 4);
  EvalState es(ms);
  for (std::size_t i = 0; i < es.psicoef.size(); ++i)
    es.psicoef[i] = 0.01 * static_cast<double>(i % 5) - 0.02;
  es.psicoef[0] = std::log(1.0 / ms.beta);
  const double ab[2] = {ms.zmin, ms.zmax};
  for (const State& s : states(ms)) {
    const double phi = PHI2(ms, es, s.z, s.k);
    int calls = 0;
    double last = std::numeric_limits<double>::infinity();
    bool decreasing = true;
    const double integral = toolbox::GC_INT1(
        [&](double eps) {
          ++calls;
          decreasing = decreasing && eps < last && eps < ms.zmax && eps > ms.zmin;
          last = eps;
          return PHIEPS(ms, es, eps);
        },
        ab, 100);
    EXPECT_EQ(phi, integral * ms.beta);
    EXPECT_EQ(calls, 100);
    EXPECT_TRUE(decreasing);
  }
}

// g(z') step by step from the model's equations, each product and sum in
// the order written there.
double reference_g(const ModelState& ms, const std::vector<double>& a, double z, double k, double zp) {
  bool flag = false;
  const double psi = GETPSI(ms, a.data(), z, k, flag);
  if (std::isnan(psi)) return psi;
  const double c = std::pow(psi, -1.0 / ms.eta);
  double kp = std::exp(z) * std::pow(k, ms.alpha) + (1.0 - ms.delta) * k - c;
  if ((1.0 - ms.delta) * k > kp) kp = (1.0 - ms.delta) * k;
  const double psip = GETPSI(ms, a.data(), zp, kp, flag);
  if (std::isnan(psip)) return psip;
  double cp = std::pow(psip, -1.0 / ms.eta);
  const double kpp = std::exp(zp) * std::pow(kp, ms.alpha) + (1.0 - ms.delta) * kp - cp;
  double mup = 0.0;
  if ((1.0 - ms.delta) * kp > kpp) {
    cp = std::exp(zp) * std::pow(kp, ms.alpha);
    mup = std::pow(cp, -ms.eta) - psip;
    if (mup < 0.0) return kNaN;
  }
  return std::pow(cp, -ms.eta) * (1.0 - ms.delta + ms.alpha * std::exp(zp) * std::pow(kp, ms.alpha - 1.0)) -
         (1.0 - ms.delta) * mup;
}

// The integrand is reproducible to the last bit: PHIZ, PHIEPS and the sums of
// both expectations equal the step-by-step evaluation, with and without
// binding constraints.
TEST(Residual, IntegrandFollowsTheEulerEquationBitForBit) {
  Calibration c;
  c.nz = 7;
  for (bool mca : {false, true}) {
    c.mca = mca;
    for (const ModelState& ms : {tensor_model(4, 3, c), complete_model(2, c)}) {
      EvalState es(ms);
      std::vector<std::vector<double>> policies;
      std::vector<double> a(es.psicoef.size());
      for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.05 * std::sin(2.0 * static_cast<double>(i) + 1.0);
      const double cstar = std::pow(ms.kstar, ms.alpha) - ms.delta * ms.kstar;
      a[0] = std::log(std::pow(cstar, -ms.eta) / ms.beta);
      policies.push_back(a);  // near the steady state
      a[0] = std::log(std::pow(40.0 * cstar, -ms.eta) / ms.beta);
      policies.push_back(a);  // consumption far above output: the constraints bind
      for (const std::vector<double>& pol : policies) {
        es.psicoef = pol;
        for (const State& s : states(ms)) {
          es.zcur = s.z;
          es.kcur = s.k;
          for (double x : {ms.zmin, -0.003, 0.0, 0.7 * ms.zmax}) {
            const double g = reference_g(ms, pol, s.z, s.k, x);
            ASSERT_FALSE(std::isnan(g));
            EXPECT_EQ(PHIZ(ms, es, x), g);
            // x as an innovation: the normal density times g(rho z + x).
            const double density = std::pow(2.0 * M_PI * (ms.sigma * ms.sigma), -0.5) *
                                   std::exp(-(x * x) * (0.5 / (ms.sigma * ms.sigma)));
            EXPECT_EQ(PHIEPS(ms, es, x), density * reference_g(ms, pol, s.z, s.k, ms.rho * s.z + x));
          }
          if (mca) {
            std::vector<double> p(static_cast<std::size_t>(ms.nz));
            ARMC1(ms, s.z, p.data());
            double sum = 0.0;
            for (int j = 0; j < ms.nz; ++j)
              sum = sum + reference_g(ms, pol, s.z, s.k, ms.zgrid[static_cast<std::size_t>(j)]) *
                              p[static_cast<std::size_t>(j)];
            EXPECT_EQ(PHI1(ms, es, s.z, s.k), sum * ms.beta);
          }
        }
      }
    }
  }
}

// RESID as the model's equations state it: the current policy, then the
// expectation node by node through PHIZ or PHIEPS, every integrand evaluating
// the current policy again.
double node_by_node_resid(const ModelState& ms, EvalState& es, double z, double k) {
  es.zcur = z;
  es.kcur = k;
  const double psi = GETPSI(ms, es.psicoef.data(), z, k, es.errflag);
  if (std::isnan(psi)) return psi;
  double phi = 0.0;
  if (ms.mca) {
    std::vector<double> p(static_cast<std::size_t>(ms.nz));
    ARMC1(ms, z, p.data());
    double s = 0.0;
    int j = 0;
    for (; j < ms.nz; ++j) {
      const double g = PHIZ(ms, es, ms.zgrid[static_cast<std::size_t>(j)]);
      if (std::isnan(g)) break;
      s = s + g * p[static_cast<std::size_t>(j)];
    }
    phi = j < ms.nz ? kNaN : s * ms.beta;
  } else {
    const double ab[2] = {ms.zmin, ms.zmax};
    const double integral = toolbox::GC_INT1([&](double eps) { return PHIEPS(ms, es, eps); }, ab, 100);
    phi = std::isnan(integral) ? integral : integral * ms.beta;
  }
  if (std::isnan(phi)) return kNaN;
  return psi - phi;
}

// The residual takes all nodes of an expectation at once (tables of the
// nodes, vector sums, the stages of g across the nodes) and still gives, on
// every instruction set, the double and the flag of the node-by-node
// evaluation: both bases, both expectations, chains whose size leaves every
// remainder of a vector block, policies that stay slack, that bind now and
// next period, and that fail at some nodes.
TEST(Residual, AllNodesAtOnceEqualTheNodeByNodeEvaluationBitForBit) {
  struct Unpin {
    ~Unpin() { model::pin_points_target(0); }
  } unpin;
  Calibration c;
  std::vector<ModelState> models;
  for (bool mca : {false, true}) {
    c.mca = mca;
    for (int nz : mca ? std::vector<int>{2, 9, 23} : std::vector<int>{9}) {
      c.nz = nz;
      models.push_back(tensor_model(8, 8, c));
      models.push_back(tensor_model(3, 5, c));
      models.push_back(complete_model(4, c));
    }
  }
  for (const long long target : model::points_targets()) {
    model::pin_points_target(target);
    SCOPED_TRACE(model::points_target());
    for (const ModelState& ms : models) {
      SCOPED_TRACE(::testing::Message() << (ms.complete ? "complete " : "tensor ") << ms.ncoef
                                        << (ms.mca ? " markov " : " quadrature ") << ms.nz);
      EvalState fast(ms), slow(ms);
      std::vector<double> a(static_cast<std::size_t>(ms.ncoef));
      for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.05 * std::sin(2.0 * static_cast<double>(i) + 1.0);
      const double cstar = testing::steady_state_consumption(ms);
      std::vector<std::vector<double>> policies;
      for (double scale : {1.0, 0.9, 3.0, 40.0}) {  // slack, then binding more and more often
        a[0] = std::log(std::pow(scale * cstar, -ms.eta) / ms.beta);
        policies.push_back(a);
      }
      a[ms.complete ? 1 : static_cast<std::size_t>(ms.degree2)] = 701.0;  // T1(z~): fails at the top
      policies.push_back(a);
      for (const std::vector<double>& pol : policies) {
        fast.psicoef = pol;
        slow.psicoef = pol;
        for (const State& s : states(ms)) {
          for (bool flag : {false, true}) {
            fast.errflag = flag;
            slow.errflag = flag;
            const double expected = node_by_node_resid(ms, slow, s.z, s.k);
            const double r = RESID(ms, fast, s.z, s.k);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(r), std::bit_cast<std::uint64_t>(expected))
                << r << " vs " << expected << " at " << s.z << ", " << s.k << ", a0 " << pol[0];
            ASSERT_EQ(fast.errflag, slow.errflag) << s.z << ", " << s.k << ", a0 " << pol[0];
          }
        }
      }
    }
  }
}

// A constant policy with consumption far above output: the constraint binds
// now (k' = (1 - delta) k) and next period (c' = y'), with a positive multiplier.
TEST(Residual, BindingConstraintsNowAndNextPeriod) {
  const ModelState ms = tensor_model(2, 2);
  EvalState es(ms);
  const double cbar = 100.0;
  const double psi = std::pow(cbar, -ms.eta);
  es.psicoef = {std::log(psi / ms.beta), 0.0, 0.0, 0.0};
  const double keep = 1.0 - ms.delta;
  for (const State& s : states(ms)) {
    es.zcur = s.z;
    es.kcur = s.k;
    for (double zp : {ms.zmin, 0.0, ms.zmax}) {
      const double kp = keep * s.k;
      const double yp = std::exp(zp) * std::pow(kp, ms.alpha);
      const double mu = std::pow(yp, -ms.eta) - psi;
      ASSERT_GT(mu, 0.0);
      const double g =
          std::pow(yp, -ms.eta) * (keep + ms.alpha * std::exp(zp) * std::pow(kp, ms.alpha - 1.0)) - keep * mu;
      EXPECT_NEAR(PHIZ(ms, es, zp), g, 1e-12 * std::abs(g));
      EXPECT_FALSE(es.errflag);
    }
  }
}

// The constraint binds next period exactly when c' > y', which makes the
// multiplier positive; only rounding can make it bind with c' < y'. Capital
// so large that output and consumption lie below the spacing of doubles
// around the undepreciated stock does that: (1 - delta) k' = 2^84, y' = 2^30.6,
// c' = 2^30.3, so y' + 2^84 rounds to 2^84 and 2^84 - c' rounds down.
TEST(Residual, NegativeMultiplierGivesNaNAndSetsTheFlag) {
  Calibration c;
  c.delta = 0.5;
  const ModelState ms = complete_model(1, c);
  EvalState es(ms);
  const double cbar = std::exp2(30.3);
  es.psicoef = {std::log(std::pow(cbar, -ms.eta) / ms.beta), 0.0, 0.0};
  es.zcur = 0.0;
  es.kcur = std::exp2(86.0);  // k' = 2^85, (1 - delta) k' = 2^84
  const double yp = std::pow(std::exp2(85.0), ms.alpha);
  ASSERT_LT(cbar, yp);
  ASSERT_LT(std::exp2(84.0) + yp - cbar, std::exp2(84.0));
  EXPECT_TRUE(std::isnan(PHIZ(ms, es, 0.0)));
  EXPECT_TRUE(es.errflag);
  EXPECT_TRUE(std::isnan(PHIEPS(ms, es, 0.0)));
  EXPECT_TRUE(es.errflag);
}

// A NaN coefficient makes every policy value NaN without a flag: the residual
// is NaN and the flag stays clear, on both expectation paths.
TEST(Residual, NaNCoefficientPropagatesWithoutTheFlag) {
  Calibration c;
  for (bool mca : {false, true}) {
    c.mca = mca;
    const ModelState ms = tensor_model(3, 3, c);
    EvalState es(ms);
    es.psicoef.assign(9, 0.0);
    es.psicoef[4] = kNaN;
    es.errflag = true;
    EXPECT_TRUE(std::isnan(RESID(ms, es, 0.0, ms.kstar))) << mca;
    EXPECT_FALSE(es.errflag) << mca;
    EXPECT_FALSE(residual(ms, es, 0.0, ms.kstar).failed) << mca;
  }
}

// P = -701 z~ overflows only at the lowest grid point, the first one visited;
// the other points succeed and would clear the flag. The flag still set after
// RESID shows that PHI1 stopped at the failure.
TEST(Residual, MarkovExpectationStopsAtTheFirstFailure) {
  Calibration c;
  c.mca = true;
  c.nz = 5;
  const ModelState ms = complete_model(1, c);
  EvalState es(ms);
  es.psicoef = {0.0, -701.0, 0.0};
  EXPECT_TRUE(std::isnan(RESID(ms, es, 0.0, ms.kstar)));
  EXPECT_TRUE(es.errflag);
  // The same policy is fine at the remaining grid points.
  es.zcur = 0.0;
  es.kcur = ms.kstar;
  for (int j = 1; j < ms.nz; ++j) {
    EXPECT_FALSE(std::isnan(PHIZ(ms, es, ms.zgrid[static_cast<std::size_t>(j)]))) << j;
    EXPECT_FALSE(es.errflag);
  }
}

// P = +-701 z~ fails only where z' is at the top or at the bottom of its
// range. The Markov expectation stops at the first failure, so its flag is
// set whichever end fails. The quadrature visits every node, largest first:
// a failure at the top is followed by nodes that succeed and clear the flag,
// a failure at the bottom is the last evaluation and leaves it set. The
// result is NaN in every case.
TEST(Residual, FlagAfterAnExpectationIsThatOfTheLastEvaluation) {
  struct Case {
    bool mca;
    double slope;
    bool flag;
  };
  const Case cases[] = {
      {true, 701.0, true}, {true, -701.0, true}, {false, 701.0, false}, {false, -701.0, true}};
  Calibration c;
  c.nz = 5;
  for (const Case& cs : cases) {
    SCOPED_TRACE(::testing::Message() << (cs.mca ? "markov " : "quadrature ") << cs.slope);
    c.mca = cs.mca;
    const ModelState ms = tensor_model(2, 2, c);
    EvalState es(ms);
    es.psicoef = {0.0, 0.0, cs.slope, 0.0};  // T1(z~) T0(k~)
    es.errflag = !cs.flag;
    EXPECT_TRUE(std::isnan(RESID(ms, es, 0.0, ms.kstar)));
    EXPECT_EQ(es.errflag, cs.flag);
    // The value form returns the same failure, whatever the state's flag was before.
    es.errflag = !cs.flag;
    const Residual r = residual(ms, es, 0.0, ms.kstar);
    EXPECT_TRUE(std::isnan(r.value));
    EXPECT_EQ(r.failed, cs.flag);
  }
}

// From a grid point the probabilities onto the grid are that row of the
// chain's matrix; from any z they sum to one.
TEST(Residual, Armc1ReproducesTheRowsOfTheChain) {
  Calibration c;
  c.mca = true;
  for (int nz : {2, 5, 9}) {
    c.nz = nz;
    const ModelState ms = complete_model(1, c);
    std::vector<double> p(static_cast<std::size_t>(nz));
    for (int i = 0; i < nz; ++i) {
      ARMC1(ms, ms.zgrid[static_cast<std::size_t>(i)], p.data());
      for (int j = 0; j < nz; ++j)
        EXPECT_NEAR(p[static_cast<std::size_t>(j)], ms.ptrans[static_cast<std::size_t>(j * nz + i)], 1e-14)
            << nz << ": " << i << "->" << j;
    }
    for (double z : {0.37 * ms.zmax, -1.5 * ms.zmax}) {
      ARMC1(ms, z, p.data());
      double sum = 0.0;
      for (double v : p) sum += v;
      EXPECT_NEAR(sum, 1.0, 1e-15);
    }
  }
}

// PHI1 is beta times the probability-weighted sum of PHIZ over the grid, to
// the last bit, with the sum accumulated from zero in grid order.
TEST(Residual, MarkovExpectationWeightsTheGridByArmc1) {
  Calibration c;
  c.mca = true;
  for (int nz : {2, 9}) {
    c.nz = nz;
    for (const ModelState& ms : {tensor_model(3, 4, c), complete_model(3, c)}) {
      EvalState es(ms);
      for (std::size_t i = 0; i < es.psicoef.size(); ++i)
        es.psicoef[i] = 0.02 * std::cos(static_cast<double>(i));
      es.psicoef[0] = 0.5;
      std::vector<double> p(static_cast<std::size_t>(nz));
      for (const State& s : states(ms)) {
        ARMC1(ms, s.z, p.data());
        if (nz == 2) {
          EXPECT_EQ(p[1], 1.0 - p[0]);
        }
        const double phi = PHI1(ms, es, s.z, s.k);
        double sum = 0.0;
        for (int j = 0; j < nz; ++j)
          sum = sum + PHIZ(ms, es, ms.zgrid[static_cast<std::size_t>(j)]) * p[static_cast<std::size_t>(j)];
        EXPECT_EQ(phi, sum * ms.beta);
      }
    }
  }
}

// Called on their own at a state where the current policy fails, both
// expectations give NaN with the flag that failure set, as every integrand
// call would.
TEST(Residual, ExpectationsAtAFailingStateKeepTheFlagOfTheFailure) {
  Calibration c;
  for (bool mca : {false, true}) {
    c.mca = mca;
    const ModelState ms = tensor_model(2, 2, c);
    EvalState es(ms);
    struct Case {
      double a0;
      bool flag;
    };
    for (const Case& cs : {Case{701.0, true}, Case{-800.0, true}, Case{kNaN, false}}) {
      es.psicoef = {cs.a0, 0.0, 0.0, 0.0};
      es.errflag = !cs.flag;
      const double phi = mca ? PHI1(ms, es, 0.0, ms.kstar) : PHI2(ms, es, 0.0, ms.kstar);
      EXPECT_TRUE(std::isnan(phi));
      EXPECT_EQ(es.errflag, cs.flag) << mca << " " << cs.a0;
      es.errflag = !cs.flag;
      EXPECT_TRUE(std::isnan(PHIZ(ms, es, 0.0)));
      EXPECT_EQ(es.errflag, cs.flag);
    }
  }
}

// Two evaluation states over one model do not see each other's coefficients,
// state or flag.
TEST(Residual, EvaluationStatesAreIndependent) {
  Calibration c;
  for (bool mca : {false, true}) {
    c.mca = mca;
    const ModelState ms = tensor_model(2, 2, c);
    const std::vector<double> a = {0.6, -0.3, 0.02, 0.01}, b = {0.5, -0.2, -0.03, 0.0};
    EvalState alone(ms), one(ms), two(ms);
    alone.psicoef = a;
    one.psicoef = a;
    two.psicoef = {701.0, 0.0, 0.0, 0.0};  // fails everywhere
    for (const State& s : states(ms)) {
      const double expected = RESID(ms, alone, s.z, s.k);
      EXPECT_TRUE(std::isnan(RESID(ms, two, 0.0, ms.kmax)));
      two.psicoef = b;
      const double r = RESID(ms, one, s.z, s.k);
      RESID(ms, two, -s.z, ms.kmin);
      EXPECT_EQ(r, expected);
      EXPECT_FALSE(one.errflag);
      EXPECT_EQ(one.zcur, s.z);
      two.psicoef[0] = 701.0;
    }
  }
}

}  // namespace
}  // namespace torvale::model
