// The economy's equations as the fast kernel takes them: in its lanes, each
// lane the very double of the scalar template; the scalar templates the very
// doubles of the operations the model's code forms; and the regrouped forms
// against the forms they stand for.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fast/lanes.hpp"
#include "model/economy.hpp"
#include "support/calibration.hpp"

namespace torvale::fast {
namespace {

using lanes::Pack;
using lanes::V2;
using lanes::V4;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Inputs of every kind the kernels meet: slack and binding states, an exact
// tie, tiny and huge magnitudes, a NaN.
struct Inputs {
  std::vector<double> a, b, c, d;
};
Inputs inputs() {
  Inputs in;
  const double a[] = {1.25, 0.5, 2.0, 1e-300, 3.7, kNaN, 0.91, 1e12, 0.0, 7.5, 0.33, 1.0 / 3.0};
  const double b[] = {0.75, 0.5, 0.1, 2.0, 1e-12, 1.0, 0.9, 1e-3, 4.0, kNaN, 3.3, 2.0 / 3.0};
  const double c[] = {0.4, 1.0, 2.5, 0.5, 1.1, 0.2, kNaN, 8.0, 0.25, 0.6, 1e-5, 0.7};
  const double d[] = {0.96, 0.9, 0.7, 0.99, 0.5, 0.8, 0.95, 0.92, kNaN, 0.1, 0.97, 0.975};
  in.a.assign(std::begin(a), std::end(a));
  in.b.assign(std::begin(b), std::end(b));
  in.c.assign(std::begin(c), std::end(c));
  in.d.assign(std::begin(d), std::end(d));
  return in;
}

// f on every input in lanes of type P (the lanes filled from the tables,
// eight at a time), against f on doubles, bit for bit.
template <class P, class F>
void expect_lanes_match(const Inputs& in, const F& f, const char* what) {
  constexpr int W = lanes::kWidth<P>;
  const std::size_t n = in.a.size();
  for (std::size_t at = 0; at + W <= n; at += W) {
    const P a = lanes::load<P>(in.a.data() + at), b = lanes::load<P>(in.b.data() + at);
    const P c = lanes::load<P>(in.c.data() + at), d = lanes::load<P>(in.d.data() + at);
    double out[W];
    lanes::store(out, f(a, b, c, d));
    for (int l = 0; l < W; ++l) {
      const std::size_t i = at + static_cast<std::size_t>(l);
      EXPECT_EQ(bits(out[l]), bits(f(in.a[i], in.b[i], in.c[i], in.d[i]))) << what << ", input " << i;
    }
  }
}

// Each equation in the kernel's lanes, at both widths it runs on.
template <class P>
void all_equations_in(const Inputs& in) {
  const auto each = [&](const char* what, const auto& f) { expect_lanes_match<P>(in, f, what); };
  each("output", [](auto a, auto b, auto, auto) { return model::output(a, b); });
  each("log_output", [](auto a, auto b, auto c, auto) { return model::log_output(a, b, c); });
  each("output_from_path", [](auto a, auto b, auto c, auto) { return model::output_from_path(a, b, c); });
  each("kept_capital", [](auto a, auto b, auto, auto) { return model::kept_capital(a, b); });
  each("unconstrained_capital",
       [](auto a, auto b, auto c, auto) { return model::unconstrained_capital(a, b, c); });
  each("constrained_capital", [](auto a, auto b, auto, auto) { return model::constrained_capital(a, b); });
  each("log_consumption", [](auto a, auto b, auto, auto) { return model::log_consumption(a, b); });
  each("log_marginal_utility", [](auto a, auto b, auto, auto) { return model::log_marginal_utility(a, b); });
  each("multiplier", [](auto a, auto b, auto, auto) { return model::multiplier(a, b); });
  each("marginal_product", [](auto a, auto b, auto c, auto) { return model::marginal_product(a, b, c); });
  each("marginal_product_from_output",
       [](auto a, auto b, auto c, auto) { return model::marginal_product_from_output(a, b, c); });
  each("gross_return", [](auto a, auto b, auto, auto) { return model::gross_return(a, b); });
  each("expectation_term",
       [](auto a, auto b, auto c, auto d) { return model::expectation_term(a, b, c, d); });
  each("slack_expectation_term",
       [](auto a, auto b, auto, auto) { return model::slack_expectation_term(a, b); });
  each("binding_expectation_term",
       [](auto a, auto b, auto c, auto d) { return model::binding_expectation_term(a, b, c, d); });
  each("dm_error", [](auto a, auto b, auto c, auto d) { return model::dm_error(d, d, a, b, c, a, b); });
}

TEST(EconomyInLanes, EachEquationGivesTheScalarDoubleInEveryLane) {
  const Inputs in = inputs();
  all_equations_in<Pack<V2, 4>>(in);
  all_equations_in<Pack<V4, 2>>(in);
  all_equations_in<Pack<V2, 2>>(in);
  // The binding test: a lane's mask is the scalar test's outcome.
  using P = Pack<V2, 4>;
  for (std::size_t at = 0; at + 8 <= in.a.size(); at += 8) {
    const P kept = lanes::load<P>(in.a.data() + at), next = lanes::load<P>(in.b.data() + at);
    double ones[8], zeros[8];
    lanes::store(ones, lanes::select(model::binds(kept, next), lanes::splat<P>(1.0), lanes::splat<P>(0.0)));
    lanes::store(zeros, lanes::select(model::binds_by_marginal_utility(kept, next), lanes::splat<P>(1.0),
                                      lanes::splat<P>(0.0)));
    for (int l = 0; l < 8; ++l) {
      EXPECT_EQ(ones[l] == 1.0, model::binds(in.a[at + l], in.b[at + l])) << at + l;
      EXPECT_EQ(zeros[l] == 1.0, model::binds_by_marginal_utility(in.a[at + l], in.b[at + l])) << at + l;
    }
  }
}

// The scalar forms are the operations the model's code has always formed,
// in their order: the same doubles as the expressions written out.
TEST(EconomyInLanes, ScalarFormsAreTheModelsOwnOperations) {
  testing::Calibration cal;
  const model::Economy econ(testing::tensor_model(4, 4, cal));
  const double keep = 1.0 - cal.delta, alpha = cal.alpha, beta = cal.beta;
  const Inputs in = inputs();
  for (std::size_t i = 0; i < in.a.size(); ++i) {
    const double a = in.a[i], b = in.b[i], c = in.c[i], d = in.d[i];
    EXPECT_EQ(bits(econ.gross_return(a, b)), bits(keep + alpha * a * b)) << i;
    EXPECT_EQ(bits(model::expectation_term(a, b, keep, c)), bits(a * b - keep * c)) << i;
    EXPECT_EQ(bits(model::dm_error(beta, keep, a, b, c, d, a)), bits(beta * a * b - keep * beta * c - d + a))
        << i;
    EXPECT_EQ(bits(model::output_from_path(a, b, c)), bits((a - b) + c)) << i;
    EXPECT_EQ(bits(model::gross_return(keep, model::marginal_product_from_output(alpha, a, b))),
              bits(keep + alpha * (a / b)))
        << i;
    EXPECT_EQ(bits(econ.consumption(a)), bits(std::pow(a, -1.0 / cal.eta))) << i;
    const model::NextCapital next = model::Economy::next_capital(a, b, c);
    const double k = a + b - c;
    EXPECT_EQ(bits(next.k), bits(b > k ? b : k)) << i;
    EXPECT_EQ(bits(model::constrained_capital(b, k)), bits(next.k)) << i;
  }
}

// The regrouped forms stand for the model's own: the same doubles where the
// arithmetic is the same, a few ulps apart where it is regrouped, and the
// binding test the same in levels, in logarithms and by capital.
TEST(EconomyInLanes, RegroupedFormsAgreeWithTheFormsTheyStandFor) {
  testing::Calibration cal;
  cal.eta = 2.5;
  const model::Economy econ(testing::tensor_model(4, 4, cal));
  const double keep = econ.keep;
  // Through e^x and ln x a few ulps; the regrouped g cancels u'(y') R' against
  // (1 - delta) u'(y'), which may cost a few digits more.
  const auto near = [](double x, double y) { return std::fabs(x - y) <= 4e-15 * std::fabs(y); };
  const auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-13 * std::fabs(y); };
  const double psis[] = {0.3, 0.8, 1.0, 1.7, 2.4};
  const double outputs[] = {0.5, 0.9, 1.3, 2.2};
  const double mpks[] = {0.02, 0.04, 0.11};
  for (const double psi : psis) {
    const double c = econ.consumption(psi);
    // Consumption and marginal utility from logarithms.
    EXPECT_TRUE(near(std::exp(model::log_consumption(econ.c_exponent, std::log(psi))), c)) << psi;
    for (const double y : outputs) {
      const double u_y = econ.marginal_utility(y);
      EXPECT_TRUE(near(std::exp(model::log_marginal_utility(-econ.eta, std::log(y))), u_y)) << y;
      // Binding: consumption above output, psi below u'(y), in levels and logarithms.
      const double kept = 1.0;
      const bool by_capital = model::Economy::next_capital(y, kept, c).binds;
      EXPECT_EQ(model::binds_by_marginal_utility(psi, u_y), by_capital) << psi << " " << y;
      EXPECT_EQ(model::binds_by_marginal_utility(std::log(psi), -econ.eta * std::log(y)), by_capital)
          << psi << " " << y;
      for (const double mpk : mpks) {
        const double R = model::gross_return(keep, mpk);
        EXPECT_EQ(bits(model::slack_expectation_term(psi, R)),
                  bits(model::expectation_term(psi, R, keep, 0.0)));
        const double regrouped = model::binding_expectation_term(u_y, mpk, keep, psi);
        const double plain = model::expectation_term(u_y, R, keep, model::multiplier(u_y, psi));
        EXPECT_TRUE(close(regrouped, plain)) << regrouped << " " << plain;
      }
    }
  }
}

}  // namespace
}  // namespace torvale::fast
