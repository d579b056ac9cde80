#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/reference_forms.hpp"

namespace torvale::toolbox {
namespace {

constexpr double kBox[4] = {-2.0, 1.0, 6.0, 3.0};  // variable 1 on [-2, 6], variable 2 on [1, 3]

double map1(double x) { return (x - kBox[0]) * 2.0 / (kBox[2] - kBox[0]) - 1.0; }
double map2(double x) { return (x - kBox[1]) * 2.0 / (kBox[3] - kBox[1]) - 1.0; }

// Full tables by the recurrence, then the stated sums in the stated order.
std::vector<double> table(double xt, int m) {
  std::vector<double> t(static_cast<std::size_t>(std::max(m, 2)));
  t[0] = 1.0;
  t[1] = xt;
  for (int k = 2; k < m; ++k)
    t[static_cast<std::size_t>(k)] =
        2.0 * xt * t[static_cast<std::size_t>(k - 1)] - t[static_cast<std::size_t>(k - 2)];
  return t;
}

double reference_tensor(const std::vector<double>& A, int d1, int d2, const double x[2]) {
  const std::vector<double> t1 = table(map1(x[0]), d1), t2 = table(map2(x[1]), d2);
  double s = 0.0;
  for (int i = 0; i < d1; ++i)
    for (int j = 0; j < d2; ++j)
      s = s + A[static_cast<std::size_t>(j * d1 + i)] * t1[static_cast<std::size_t>(i)] *
                  t2[static_cast<std::size_t>(j)];
  return s;
}

double reference_complete(const std::vector<double>& a, int d, const double x[2]) {
  const std::vector<double> t1 = table(map1(x[0]), d + 1), t2 = table(map2(x[1]), d + 1);
  double s = 0.0;
  std::size_t l = 0;
  for (int q = 0; q <= d; ++q)
    for (int p = 0; p <= d - q; ++p)
      s = s + a[l++] * t1[static_cast<std::size_t>(p)] * t2[static_cast<std::size_t>(q)];
  return s;
}

std::vector<double> wiggly(std::size_t n) {
  std::vector<double> a(n);
  for (std::size_t i = 0; i < n; ++i)
    a[i] = std::sin(0.37 * static_cast<double>(i) + 0.1) / (1.0 + 0.01 * static_cast<double>(i));
  return a;
}

// A degree-1 complete basis with a = (0, 1, 0) or (0, 0, 1) returns the mapped
// variable: the box ends go to -1 and +1, points outside are not clamped.
TEST(Chebyshev, MapsEachVariableOntoMinusOnePlusOne) {
  const double pick1[3] = {0.0, 1.0, 0.0}, pick2[3] = {0.0, 0.0, 1.0};
  struct Case {
    double x1, x2, t1, t2;
  };
  const Case cases[] = {
      {-2.0, 1.0, -1.0, -1.0},
      {6.0, 3.0, 1.0, 1.0},
      {2.0, 2.0, 0.0, 0.0},
      {10.0, 0.0, 2.0, -2.0},
  };
  for (const Case& c : cases) {
    const double x[2] = {c.x1, c.x2};
    EXPECT_EQ(CHEBEVAL2(pick1, 1, x, kBox), c.t1);
    EXPECT_EQ(CHEBEVAL2(pick2, 1, x, kBox), c.t2);
  }
}

// T_m(x) = cos(m arccos x) on [-1, 1] and cosh(m arccosh x) beyond 1.
TEST(Chebyshev, RecurrenceGivesChebyshevPolynomialsOfTheFirstKind) {
  const int d[2] = {12, 2};
  for (double xt : {-0.93, -0.2, 0.0, 0.41, 1.0, 1.3}) {
    const double x[2] = {kBox[0] + (xt + 1.0) * (kBox[2] - kBox[0]) / 2.0, 2.0};
    for (int m = 0; m < d[0]; ++m) {
      std::vector<double> A(24, 0.0);
      A[static_cast<std::size_t>(m)] = 1.0;  // A(m+1, 1): T_m(x1) T_0(x2)
      const double expected = xt <= 1.0 ? std::cos(m * std::acos(xt)) : std::cosh(m * std::acosh(xt));
      EXPECT_NEAR(CHEBEVAL3(A.data(), d, x, kBox), expected, 1e-12 * std::max(1.0, std::abs(expected)))
          << xt << " " << m;
    }
  }
}

// CHEBEVAL3 takes a column-major matrix: A(i,j) at (j-1) d(1) + i.
// CHEBEVAL2 lists terms by the power of variable 2, then of variable 1.
TEST(Chebyshev, TermPositionsOfBothLayouts) {
  const double x[2] = {3.1, 1.7};
  const double u = map1(x[0]), v = map2(x[1]);
  const double T1[] = {1.0, u, 2.0 * u * u - 1.0}, T2[] = {1.0, v, 2.0 * v * v - 1.0};
  const int d[2] = {2, 3};
  for (int pos = 0; pos < 6; ++pos) {
    std::vector<double> a(6, 0.0);
    a[static_cast<std::size_t>(pos)] = 1.0;
    const int i = pos % 2, j = pos / 2;  // column-major 2x3
    EXPECT_NEAR(CHEBEVAL3(a.data(), d, x, kBox), T1[i] * T2[j], 1e-15) << pos;
    const int p[] = {0, 1, 2, 0, 1, 0}, q[] = {0, 0, 0, 1, 1, 2};
    EXPECT_NEAR(CHEBEVAL2(a.data(), 2, x, kBox), T1[p[pos]] * T2[q[pos]], 1e-15) << pos;
  }
}

// The sums are formed in the stated order, bit for bit, for small bases and
// for bases too large for the evaluation's stack table.
TEST(Chebyshev, SumsInTheStatedOrderBitForBit) {
  const double points[][2] = {{-1.5, 1.2}, {0.3, 2.9}, {5.9, 1.0}, {-2.0, 3.0}};
  const int tensors[][2] = {{2, 2}, {6, 6}, {9, 4}, {3, 300}, {300, 3}};
  for (const auto& d : tensors) {
    const std::vector<double> A = wiggly(static_cast<std::size_t>(d[0] * d[1]));
    for (const auto& x : points)
      EXPECT_EQ(CHEBEVAL3(A.data(), d, x, kBox), reference_tensor(A, d[0], d[1], x)) << d[0] << "x" << d[1];
  }
  for (int degree : {0, 1, 2, 7, 255, 270}) {
    const std::vector<double> a = wiggly(static_cast<std::size_t>((degree + 1) * (degree + 2) / 2));
    for (const auto& x : points)
      EXPECT_EQ(CHEBEVAL2(a.data(), degree, x, kBox), reference_complete(a, degree, x)) << degree;
  }
}

}  // namespace
}  // namespace torvale::toolbox
