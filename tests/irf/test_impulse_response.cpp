// Generalised impulse responses: the exact responses of the closed-form
// model, the same bits on any number of threads, and the options refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "irf/impulse_response.hpp"
#include "numlib/random.hpp"
#include "start/perturbation.hpp"
#include "support/calibration.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::irf {
namespace {

constexpr std::int32_t kSeed = 4711;

// eta 1 and delta 1: c = (1 - alpha beta) e^z k^alpha and
// k' = alpha beta e^z k^alpha, which the perturbation's policy is exactly.
testing::Calibration closed_form() {
  testing::Calibration c;
  c.alpha = 0.3;
  c.beta = 0.95;
  c.eta = 1.0;
  c.delta = 1.0;
  c.rho = 0.8;
  c.sigma = 0.02;
  return c;
}

TEST(ImpulseResponses, ClosedFormResponsesAreTheExactOnes) {
  const testing::Calibration cal = closed_form();
  const model::ModelState ms = testing::tensor_model(4, 4, cal);
  const std::vector<double> coef = start::perturbation_start(ms);
  IrfOptions opt;
  opt.shock = 1.5;
  opt.periods = 12;
  opt.paths = 200;
  opt.burn_in = 30;
  numlib::RandomStream rng(kSeed);
  const ImpulseResponses r = impulse_responses(ms, coef.data(), opt, rng, toolbox::Team(1));
  ASSERT_EQ(r.valid_paths, opt.paths);
  for (const double sign : {1.0, -1.0}) {
    const Response& side = sign > 0 ? r.positive : r.negative;
    // In percent: ln k' = ln(alpha beta) + z + alpha ln k, and ln c, ln y = z + alpha ln k + constants.
    double rz = 100.0 * sign * opt.shock * cal.sigma, rk = 0.0;
    for (int t = 0; t < opt.periods; ++t) {
      const std::size_t i = static_cast<std::size_t>(t);
      SCOPED_TRACE(::testing::Message() << "sign " << sign << ", period " << t);
      EXPECT_NEAR(side.capital[i], rk, 1e-9);
      EXPECT_NEAR(side.consumption[i], rz + cal.alpha * rk, 1e-9);
      EXPECT_NEAR(side.output[i], rz + cal.alpha * rk, 1e-9);
      EXPECT_EQ(side.binding_share[i], 0.0);  // nothing is kept: k' >= 0 never binds
      rk = rz + cal.alpha * rk;
      rz *= cal.rho;
    }
  }
}

TEST(ImpulseResponses, SameBitsOnAnyNumberOfThreadsAndTheStreamMovedAsDrawnInOrder) {
  // The binding-heavy calibration, on the perturbation's policy: paths bind
  // and some may fail, which must not change the sums either.
  testing::Calibration cal;
  cal.alpha = 0.3;
  cal.eta = 2.0;
  cal.delta = 0.02;
  cal.rho = 0.9;
  cal.sigma = 0.1;
  const model::ModelState ms = testing::tensor_model(4, 4, cal);
  const std::vector<double> coef = start::perturbation_start(ms);
  IrfOptions opt;
  opt.periods = 20;
  opt.paths = 333;  // blocks of paths that do not divide it evenly
  opt.burn_in = 50;
  const auto run = [&](int threads, numlib::RandomStream& rng) {
    return impulse_responses(ms, coef.data(), opt, rng, toolbox::Team(threads));
  };
  numlib::RandomStream serial_rng(kSeed);
  const ImpulseResponses serial = run(1, serial_rng);
  EXPECT_GT(serial.valid_paths, 0);
  double binding = 0.0;
  for (double s : serial.negative.binding_share) binding += s;
  EXPECT_GT(binding, 0.0) << "the calibration should bind on some paths";
  const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0) << "at " << i;
  };
  for (const int threads : {2, 5, 16}) {
    SCOPED_TRACE(threads);
    numlib::RandomStream rng(kSeed);
    const ImpulseResponses r = run(threads, rng);
    EXPECT_EQ(r.valid_paths, serial.valid_paths);
    EXPECT_EQ(r.seed, kSeed);
    EXPECT_EQ(rng.RNGET(), serial_rng.RNGET());
    for (const auto& [a, b] :
         {std::pair{&r.positive, &serial.positive}, std::pair{&r.negative, &serial.negative}}) {
      same(a->consumption, b->consumption);
      same(a->capital, b->capital);
      same(a->output, b->output);
      same(a->investment, b->investment);
      same(a->binding_share, b->binding_share);
    }
    same(r.base_binding_share, serial.base_binding_share);
  }
  // Drawing the paths' normals one after the other leaves the stream where the responses left it.
  numlib::RandomStream drawn(kSeed);
  std::vector<double> u(static_cast<std::size_t>(opt.paths) * (opt.burn_in + opt.periods));
  drawn.DRNUN(static_cast<int>(u.size()), u.data());
  EXPECT_EQ(drawn.RNGET(), serial_rng.RNGET());
}

TEST(ImpulseResponses, OptionsOutsideTheirRangesAreRefused) {
  struct Case {
    IrfOptions opt;
    const char* starts;
  };
  const Case cases[] = {
      {{0.0, 40, 1000, 100}, "shock: 0 "},
      {{NAN, 40, 1000, 100}, "shock: nan "},
      {{11.0, 40, 1000, 100}, "shock: 11 "},
      {{1.0, 0, 1000, 100}, "periods: 0 "},
      {{1.0, 40, 0, 100}, "paths: 0 "},
      {{1.0, 40, 1000, -1}, "burn_in: -1 "},
      {{1.0, 10000, 1000000, 100}, "paths, periods, burn_in: "},
  };
  const model::ModelState ms = testing::tensor_model(2, 2);
  const std::vector<double> coef(4, 0.0);
  for (const Case& c : cases) {
    EXPECT_EQ(check(c.opt).rfind(c.starts, 0), 0u) << check(c.opt);
    numlib::RandomStream rng(kSeed);
    EXPECT_THROW(impulse_responses(ms, coef.data(), c.opt, rng, toolbox::Team(1)), std::invalid_argument);
  }
  EXPECT_EQ(check(IrfOptions{}), "");
}

}  // namespace
}  // namespace torvale::irf
