#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/chebyshev_lanes.hpp"
#include "model/chebyshev_sums.hpp"
#include "toolbox/chebyshev.hpp"

namespace torvale::model {
namespace {

using toolbox::cheb::fill;
using toolbox::cheb::kTableCap;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Undoes a pinned instruction set however the test ends.
struct Unpin {
  ~Unpin() { pin_points_target(0); }
};

// Points spread over [-1.2, 1.2] (extrapolation included), one NaN among them.
struct Points {
  int count, m;
  long stride;
  std::vector<double> x, t1;
};
Points points(int count, int m) {
  Points p{count, m, padded_points(count), {}, {}};
  p.t1.assign(static_cast<std::size_t>(m * p.stride), 7.0);  // padding holds anything
  for (int n = 0; n < count; ++n) {
    const double x = n == 5 ? std::nan("") : 1.2 * std::cos(0.7 * n + 0.3);
    p.x.push_back(x);
    double t[kTableCap];
    fill(x, m, t);
    for (int i = 0; i < m; ++i) p.t1[static_cast<std::size_t>(i * p.stride + n)] = t[i];
  }
  return p;
}

// Every point of every count up to three blocks, on every instruction set the
// processor runs, is the scalar kernel's double: the lanes never mix and the
// width never shows.
TEST(ChebyshevLanes, EachPointIsTheScalarSumOnEveryInstructionSet) {
  Unpin unpin;
  const std::vector<long long> targets = points_targets();
  ASSERT_FALSE(targets.empty());
  std::vector<double> a(64);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::sin(1.3 * static_cast<double>(i) + 0.2) * 0.1;
  double t2[kTableCap];
  fill(-0.43, 8, t2);
  for (const long long target : targets) {
    pin_points_target(target);
    SCOPED_TRACE(points_target());
    for (int count = 1; count <= 3 * kPointBlock * 5 / 4 + 3; ++count) {
      const struct { int d1, d2, degree; } bases[] = {{8, 8, 7}, {3, 5, 2}};
      for (const auto& b : bases) {
        const Points tensor_pts = points(count, b.d1);
        std::vector<double> p(static_cast<std::size_t>(padded_points(count)));
        const Basis tensor = Basis::tensor(b.d1, b.d2), complete = Basis::complete_of(b.degree);
        basis_sum_points(tensor, a.data(), tensor_pts.t1.data(), tensor_pts.stride, t2, count, p.data());
        for (int n = 0; n < count; ++n) {
          const double expected =
              basis_sum_t2(tensor, a.data(), tensor_pts.x[static_cast<std::size_t>(n)], t2);
          ASSERT_EQ(bits(p[static_cast<std::size_t>(n)]), bits(expected))
              << "tensor, count " << count << ", point " << n;
        }
        const Points complete_pts = points(count, b.degree + 1);
        basis_sum_points(complete, a.data(), complete_pts.t1.data(), complete_pts.stride, t2, count,
                         p.data());
        for (int n = 0; n < count; ++n) {
          const double expected =
              basis_sum_t2(complete, a.data(), complete_pts.x[static_cast<std::size_t>(n)], t2);
          ASSERT_EQ(bits(p[static_cast<std::size_t>(n)]), bits(expected))
              << "complete, count " << count << ", point " << n;
        }
      }
    }
  }
}

// Points that differ in both variables (paths side by side): each the very
// double of the scalar sum with its own tables, on every instruction set, a
// NaN in one point's tables leaving the others alone.
TEST(ChebyshevLanes, PointsWithTablesOfTheirOwnAreEachTheScalarSum) {
  Unpin unpin;
  std::vector<double> a(64);
  for (std::size_t i = 0; i < a.size(); ++i)
    a[i] = std::sin(1.7 * static_cast<double>(i) + 0.2) / (1.0 + static_cast<double>(i));
  for (const long long target : points_targets()) {
    pin_points_target(target);
    SCOPED_TRACE(points_target());
    for (int count = 1; count <= 2 * kPointBlock + 3; ++count) {
      const struct { int d1, d2, degree; } bases[] = {{8, 8, 7}, {3, 5, 2}};
      for (const auto& b : bases) {
        const Points first = points(count, std::max(b.d1, b.degree + 1));
        Points second = points(count, std::max(b.d2, b.degree + 1));
        // The second variable's points in another order, so that no two lanes share both.
        for (int n = 0; n < count; ++n) second.x[static_cast<std::size_t>(n)] *= -0.9;
        for (int n = 0; n < count; ++n) {
          double t[kTableCap];
          fill(second.x[static_cast<std::size_t>(n)], std::max(b.d2, b.degree + 1), t);
          for (int i = 0; i < std::max(b.d2, b.degree + 1); ++i)
            second.t1[static_cast<std::size_t>(i * second.stride + n)] = t[i];
        }
        std::vector<double> p(static_cast<std::size_t>(padded_points(count)));
        const Basis tensor = Basis::tensor(b.d1, b.d2), complete = Basis::complete_of(b.degree);
        basis_sum_own_points(tensor, a.data(), first.t1.data(), second.t1.data(), first.stride, count,
                             p.data());
        for (int n = 0; n < count; ++n) {
          double t2[kTableCap];
          fill(second.x[static_cast<std::size_t>(n)], b.d2, t2);
          ASSERT_EQ(bits(p[static_cast<std::size_t>(n)]),
                    bits(basis_sum_t2(tensor, a.data(), first.x[static_cast<std::size_t>(n)], t2)))
              << "tensor, count " << count << ", point " << n;
        }
        basis_sum_own_points(complete, a.data(), first.t1.data(), second.t1.data(), first.stride, count,
                             p.data());
        for (int n = 0; n < count; ++n) {
          double t2[kTableCap];
          fill(second.x[static_cast<std::size_t>(n)], b.degree + 1, t2);
          ASSERT_EQ(bits(p[static_cast<std::size_t>(n)]),
                    bits(basis_sum_t2(complete, a.data(), first.x[static_cast<std::size_t>(n)], t2)))
              << "complete, count " << count << ", point " << n;
        }
      }
    }
  }
}

// Pinning chooses the instruction set and 0 gives the processor's choice back.
TEST(ChebyshevLanes, PinChoosesTheInstructionSet) {
  Unpin unpin;
  const std::string chosen = points_target();
  const std::vector<long long> targets = points_targets();
  pin_points_target(targets.back());  // the plainest one
  const std::string plain = points_target();
  pin_points_target(0);
  EXPECT_EQ(points_target(), chosen);
  if (targets.size() > 1) {
    EXPECT_NE(plain, chosen);
  }
}

}  // namespace
}  // namespace torvale::model
