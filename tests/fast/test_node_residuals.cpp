// The least-squares objective as node residuals: their squares add up to
// the integral, and their Jacobian is the derivative of the residuals.
#include "fast/node_residuals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fast/residual.hpp"
#include "model/eval_pool.hpp"
#include "model/pool_systems.hpp"
#include "solved_policies.hpp"
#include "support/calibration.hpp"
#include "support/temp_dir.hpp"

namespace torvale::fast {
namespace {

namespace tt = torvale::testing;

// The shapes the test relies on come from here: 10 by 12 quadrature nodes give 120 residuals, and
// the 8 by 8 basis gives 64 coefficients, so changing either means changing the literal 120 and 64
// below.
model::ModelState lsq_model(bool binding, const std::string& trace) {
  tt::Calibration c;
  if (binding)
    c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.04;
  else
    c.alpha = 0.36, c.beta = 0.99, c.eta = 1.0, c.delta = 0.025, c.rho = 0.95, c.sigma = 0.01;
  model::ModelState ms = tt::tensor_model(8, 8, c);
  ms.lsq = true;
  ms.znodes = 10;
  ms.knodes = 12;
  ms.trace_file = trace;
  return ms;
}

TEST(NodeResiduals, SquaresAddUpToTheIntegralAndTheJacobianIsTheirDerivative) {
  tt::TempDir dir;
  for (const bool binding : {false, true}) {
    const model::ModelState ms = lsq_model(binding, dir.file("Test.txt"));
    const std::vector<double> x = binding ? bench::kBinding8x8 : bench::kSmooth8x8;
    const toolbox::Team team(3, toolbox::Team::Load::ignored);
    model::EvalPool pool(ms, team);
    const solvers::LeastSquaresProblem p = node_residuals(ms, pool, model::residual);
    ASSERT_EQ(p.m, 120);
    ASSERT_EQ(p.n, 64);
    std::vector<double> f(120);
    ASSERT_EQ(p.residuals(x.data(), f.data()), model::EvalStatus::ok);
    double squares = 0.0;
    for (double r : f) squares += r * r;
    const double integral = model::least_squares_objective(ms, pool)(ms.ncoef, x.data()).value;
    // The bound on the next line is relative, so it only means something for an integral above
    // zero.
    ASSERT_GT(integral, 0.0);
    EXPECT_NEAR(squares, integral, 1e-13 * integral) << binding;

    // Stored column by column: the derivative of residual q by coefficient l is at l * 120 + q.
    std::vector<double> J(120 * 64), J1(J.size());
    ASSERT_EQ(p.jacobian(x.data(), J.data()), model::EvalStatus::ok);
    // The differences use the fast kernel and the Jacobian the model's, so the comparison also
    // fails if the two kernels drift apart.
    const solvers::LeastSquaresProblem fast = node_residuals(ms, pool, fast::residual);
    std::vector<double> xp = x, fp(120), fm(120);
    constexpr double h =
        1e-7;  // short: a node near the kink of the constraint changes branch within longer steps
    // The tolerance scales with the largest entry, not each entry's own size: rounding of about
    // 1e-16 in a residual becomes about 5e-10 once divided by 2h, which an entry near zero could
    // not meet relatively.
    double largest = 0.0;
    for (double v : J) largest = std::fmax(largest, std::fabs(v));
    for (std::size_t l = 0; l < 64; ++l) {
      xp[l] = x[l] + h;
      fast.residuals(xp.data(), fp.data());
      xp[l] = x[l] - h;
      fast.residuals(xp.data(), fm.data());
      // Copied back from x instead of subtracting the step, so no rounding carries over into the
      // next column.
      xp[l] = x[l];
      for (std::size_t q = 0; q < 120; ++q)
        ASSERT_NEAR(J[l * 120 + q], (fp[q] - fm[q]) / (2.0 * h), 1e-6 * largest)
            << binding << " " << q << " " << l;
    }
    // One thread must give the same bits as the three above; memcmp tells even 0.0 from -0.0.
    const toolbox::Team one(1);
    model::EvalPool serial(ms, one);
    node_residuals(ms, serial, model::residual).jacobian(x.data(), J1.data());
    EXPECT_EQ(std::memcmp(J.data(), J1.data(), J.size() * sizeof(double)), 0);
  }
}

}  // namespace
}  // namespace torvale::fast
