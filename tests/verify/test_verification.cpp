#include "verify/verification.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "global/solve_global.hpp"
#include "start/global_start.hpp"
#include "support/calibration.hpp"

namespace torvale::verify {
namespace {

using testing::Calibration;

// The simulated states of a run, stood in for by a lattice of the central region.
std::vector<diagnostics::State> lattice(const model::ModelState& ms) {
  std::vector<diagnostics::State> s;
  for (const global::CentralState& c : global::central_states(ms, 9)) s.push_back({c.z, c.k});
  return s;
}

struct Judged {
  model::ModelState ms;
  global::GlobalResult global;
};

Judged judged(int d1, int d2, const Calibration& c) {
  Judged j{testing::tensor_model(d1, d2, c), {}};
  j.global = global::solve_global(j.ms, {}, toolbox::Team(2));
  EXPECT_TRUE(j.global.summary.solved());
  return j;
}

// The global solution fitted into a large basis agrees with it everywhere:
// the verification passes with room to spare.
TEST(Verification, GlobalSolutionInALargeBasisPasses) {
  const Judged j = judged(10, 10, {});
  const std::vector<double> a = start::global_start(j.ms, *j.global.solution);
  const Verification v = verify(j.ms, a.data(), *j.global.solution, lattice(j.ms), {}, toolbox::Team(2));
  EXPECT_TRUE(v.passed());
  EXPECT_LT(v.central.max, 1e-5);
  EXPECT_LT(v.simulated.max, 1e-5);
  EXPECT_EQ(v.central.states, 441);
  EXPECT_TRUE(v.reasons.empty());
}

// A 2x2 basis cannot follow the policy of the binding-heavy economy: the
// line says by how much and where.
TEST(Verification, TooSmallBasisIsRefusedWithItsLine) {
  Calibration c;
  c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.10;
  const Judged j = judged(2, 2, c);
  const std::vector<double> a = start::global_start(j.ms, *j.global.solution);
  const Verification v = verify(j.ms, a.data(), *j.global.solution, lattice(j.ms), {}, toolbox::Team(1));
  ASSERT_FALSE(v.passed());
  ASSERT_EQ(v.reasons.size(), 1u);
  EXPECT_EQ(v.reasons[0].failure, diagnostics::Failure::consumption_off_central);
  const std::string line = diagnostics::text(v.reasons[0]);
  EXPECT_EQ(line.rfind("consumption differs from the global solution by ", 0), 0u) << line;
  EXPECT_NE(line.find(" % at z = "), std::string::npos) << line;
  EXPECT_NE(line.find(" sd, k = "), std::string::npos) << line;
  EXPECT_EQ(diagnostics::check_line(v.reasons, diagnostics::Origin::coefficients),
            "check failed: " + line + "; try a larger basis or --kdomain auto");
  EXPECT_GT(v.central.max, 0.005);
}

// A policy whose constraint binds where the true one invests: consumption
// too high everywhere (psi 30 % too low) makes it bind across the low-z
// half. Its own Euler errors there would read zero; the comparison says
// where it binds and the global solution does not.
TEST(Verification, SolutionThatBindsWhereTheEconomyInvestsIsRefused) {
  Calibration c;
  c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.10;
  const Judged j = judged(8, 8, c);
  std::vector<double> a = start::global_start(j.ms, *j.global.solution);
  a[0] += std::log(0.7);
  const Verification v = verify(j.ms, a.data(), *j.global.solution, lattice(j.ms), {}, toolbox::Team(1));
  ASSERT_FALSE(v.passed());
  EXPECT_GT(v.central.binds_only, 0);
  EXPECT_EQ(v.central.binding_apart, v.central.binds_only);
  const std::string line = diagnostics::text(v.reasons[0]);
  EXPECT_NE(line.find(" states where the global solution invests"), std::string::npos) << line;
}

// For a chain, the chain's global solution judges the solver's work and the
// AR(1) model's the chain: three states cannot carry a shock this persistent.
TEST(Verification, ChainTooCoarseForTheShockIsRefusedWithItsLine) {
  Calibration c;
  c.rho = 0.99, c.sigma = 0.01, c.mca = true, c.nz = 3;
  const Judged j = judged(6, 6, c);
  model::ModelState ar1 = j.ms;
  ar1.mca = false;
  const global::GlobalResult g1 = global::solve_global(ar1, {}, toolbox::Team(2));
  ASSERT_TRUE(g1.summary.solved());
  const std::vector<double> a = start::global_start(j.ms, *j.global.solution);
  const Verification v =
      verify(j.ms, a.data(), *j.global.solution, lattice(j.ms), {}, toolbox::Team(1), &*g1.solution);
  ASSERT_TRUE(v.chain);
  ASSERT_FALSE(v.passed());
  const std::string line = diagnostics::text(v.reasons.back());
  EXPECT_EQ(line.rfind("the 3-state chain is too coarse for rho = 0.99: consumption differs from the "
                       "AR(1) model's by ",
                       0),
            0u)
      << line;
  EXPECT_NE(diagnostics::check_line(v.reasons, diagnostics::Origin::coefficients)
                .find("use more states (nz) or quadrature"),
            std::string::npos);
}

TEST(Verification, SameFiguresOnAnyNumberOfThreads) {
  const Judged j = judged(4, 4, {});
  const std::vector<double> a = start::global_start(j.ms, *j.global.solution);
  const Verification one = verify(j.ms, a.data(), *j.global.solution, lattice(j.ms), {}, toolbox::Team(1));
  const Verification three = verify(j.ms, a.data(), *j.global.solution, lattice(j.ms), {}, toolbox::Team(3, toolbox::Team::Load::ignored));
  EXPECT_EQ(one.central.max, three.central.max);
  EXPECT_EQ(one.central.mean, three.central.mean);
  EXPECT_EQ(one.simulated.z, three.simulated.z);
}

TEST(VerifyOptions, ValidateNamesWhatIsWrong) {
  EXPECT_EQ(VerifyOptions{}.validate(), "");
  EXPECT_NE((VerifyOptions{0.0, 21}).validate().find("tolerance"), std::string::npos);
  EXPECT_NE((VerifyOptions{0.01, 0}).validate().find("central region"), std::string::npos);
}

}  // namespace
}  // namespace torvale::verify
