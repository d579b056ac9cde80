#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "toolbox/chebyshev_kernel.hpp"
#include "toolbox/chebyshev_lanes.hpp"

namespace torvale::toolbox::cheb {
namespace {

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
        tensor_t2_points(a.data(), b.d1, b.d2, tensor_pts.t1.data(), tensor_pts.stride, t2, count, p.data());
        for (int n = 0; n < count; ++n) {
          const double expected =
              tensor_t2(a.data(), b.d1, b.d2, b.d2, 1, tensor_pts.x[static_cast<std::size_t>(n)], t2);
          ASSERT_EQ(bits(p[static_cast<std::size_t>(n)]), bits(expected))
              << "tensor, count " << count << ", point " << n;
        }
        const Points complete_pts = points(count, b.degree + 1);
        complete_t2_points(a.data(), b.degree, complete_pts.t1.data(), complete_pts.stride, t2, count,
                           p.data());
        for (int n = 0; n < count; ++n) {
          const double expected =
              complete_t2(a.data(), b.degree, complete_pts.x[static_cast<std::size_t>(n)], t2);
          ASSERT_EQ(bits(p[static_cast<std::size_t>(n)]), bits(expected))
              << "complete, count " << count << ", point " << n;
        }
      }
    }
  }
}

// Pinning chooses the instruction set and 0 gives the processor's choice back.
// Two paths' sums side by side: each the very double of the sum alone,
// a NaN in one lane leaving the other alone.
TEST(ChebyshevLanes, PairedSumsAreEachTheScalarSum) {
  const int d1 = 8, d2 = 8;
  std::vector<double> a(static_cast<std::size_t>(d1 * d2));
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::sin(1.7 * static_cast<double>(i) + 0.2) / (1.0 + static_cast<double>(i));
  const Points p = points(12, d2);
  for (int n = 0; n + 1 < p.count; ++n) {
    double t2a[kTableCap], t2b[kTableCap];
    fill(p.x[static_cast<std::size_t>(n + 1)], d2, t2a);
    fill(p.x[static_cast<std::size_t>(n)], d2, t2b);
    const double x1a = p.x[static_cast<std::size_t>(n)], x1b = -0.9 * p.x[static_cast<std::size_t>(n + 1)];
    double sa = 0.0, sb = 0.0;
    tensor_t2_pair(a.data(), d1, d2, d2, 1, x1a, t2a, x1b, t2b, sa, sb);
    EXPECT_EQ(bits(sa), bits(tensor_t2(a.data(), d1, d2, d2, 1, x1a, t2a))) << n;
    EXPECT_EQ(bits(sb), bits(tensor_t2(a.data(), d1, d2, d2, 1, x1b, t2b))) << n;
    // The complete basis of degree 7 reads the first 36 coefficients.
    complete_t2_pair(a.data(), 7, x1a, t2a, x1b, t2b, sa, sb);
    EXPECT_EQ(bits(sa), bits(complete_t2(a.data(), 7, x1a, t2a))) << n;
    EXPECT_EQ(bits(sb), bits(complete_t2(a.data(), 7, x1b, t2b))) << n;
  }
}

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
}  // namespace torvale::toolbox::cheb
