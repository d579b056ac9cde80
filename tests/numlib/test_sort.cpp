// Index of extremes and the stable indexed sort.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "numlib/sort.hpp"

namespace torvale::numlib {
namespace {

const double kNaN = std::nan("");
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected positions count from 1 along the strided view, not along the array, so a hit at x[4]
// with stride 2 is position 3. Zero is the result for an empty scan, whether n is zero or
// negative.
TEST(Extremes, FirstIndexAmongTiesAndStride) {
  struct Case {
    const char* name;
    std::vector<double> x;
    int n, incx;
    int imin, imax;
  };
  // The "stride 3 ties" row reads x[0], x[3] and x[6], that is 1, 4, 1: the minimum is the first
  // of the two ones and the maximum is at 2. A scan that meets nothing but NaNs still answers 1,
  // which keeps it apart from the 0 of an empty scan.
  const std::vector<Case> cases = {
      {"single", {4.0}, 1, 1, 1, 1},
      {"ties take the first", {3.0, 1.0, 5.0, 1.0, 5.0}, 5, 1, 2, 3},
      {"all equal", {2.0, 2.0, 2.0}, 3, 1, 1, 1},
      // stride 2 sees 9, 7, 8: the 0 and 10 in between are skipped
      {"stride", {9.0, 0.0, 7.0, 10.0, 8.0}, 3, 2, 2, 1},
      {"stride 3 ties", {1.0, -5.0, 9.0, 4.0, 9.0, 9.0, 1.0}, 3, 3, 1, 2},
      {"n limits the scan", {5.0, 4.0, 3.0, 1.0}, 3, 1, 3, 1},
      {"n zero", {1.0}, 0, 1, 0, 0},
      {"n negative", {1.0}, -2, 1, 0, 0},
      {"NaNs passed over", {kNaN, 2.0, kNaN, 1.0, 3.0}, 5, 1, 4, 5},
      {"only NaNs", {kNaN, kNaN}, 2, 1, 1, 1},
      {"infinities", {1.0, -kInf, kInf}, 3, 1, 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IXMIN(c.n, c.x.data(), c.incx), c.imin) << c.name;
    EXPECT_EQ(IXMAX(c.n, c.x.data(), c.incx), c.imax) << c.name;
  }
}

// The sort leaves x as it is and writes a permutation of positions counted from 1: index[0] names
// the element that comes first in the requested order.
TEST(Dsortqx, StableInEitherOrder) {
  struct Case {
    const char* name;
    char order;
    std::vector<double> x;
    int incx;
    std::vector<int> index;
  };
  const std::vector<Case> cases = {
      {"ascending", 'A', {3.0, 1.0, 2.0}, 1, {2, 3, 1}},
      {"descending", 'D', {3.0, 1.0, 2.0}, 1, {1, 3, 2}},
      // Ties keep their order in both directions: descending is not ascending reversed.
      {"ascending ties", 'A', {2.0, 1.0, 2.0, 1.0, 0.0}, 1, {5, 2, 4, 1, 3}},
      {"descending ties", 'D', {2.0, 1.0, 2.0, 1.0, 0.0}, 1, {1, 3, 2, 4, 5}},
      {"all equal", 'D', {7.0, 7.0, 7.0, 7.0}, 1, {1, 2, 3, 4}},
      {"lower case order", 'a', {1.0, 0.0}, 1, {2, 1}},
      // stride 2 sorts 4, 3, 5, 3 (element positions 1..4 of the strided view)
      {"stride", 'A', {4.0, -1.0, 3.0, -1.0, 5.0, -1.0, 3.0}, 2, {2, 4, 1, 3}},
      {"NaNs last ascending", 'A', {kNaN, 2.0, 1.0, kNaN}, 1, {3, 2, 1, 4}},
      {"NaNs last descending", 'D', {kNaN, 2.0, 1.0, kNaN}, 1, {2, 3, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The length comes from the expected permutation because x can be longer: the stride row
    // stores 7 values but sorts 4.
    const int n = static_cast<int>(c.index.size());
    const std::vector<double> x = c.x;
    std::vector<int> index(n, 0);
    DSORTQX(c.order, n, x.data(), c.incx, index.data());
    EXPECT_EQ(index, c.index);
    for (std::size_t i = 0; i < x.size(); ++i) {
      // A NaN compares unequal to itself, so EXPECT_EQ would fail even on untouched data.
      if (std::isnan(c.x[i]))
        EXPECT_TRUE(std::isnan(x[i]));
      else
        EXPECT_EQ(x[i], c.x[i]);
    }
  }
}

TEST(Dsortqx, LargeSampleWithManyTiesIsOrderedAndStable) {
  // Values 0..9 repeated: within each value the indices must rise.
  const int n = 1000;
  std::vector<double> x(n);
  // 7919 ends in 9, so the values run 0, 9, 8, 7 and so on, and each digit occurs 100 times. The
  // largest product, 999 * 7919, is about 7.9 million and fits an int.
  for (int i = 0; i < n; ++i) x[i] = (i * 7919) % 10;
  std::vector<int> index(n);
  for (char order : {'A', 'D'}) {
    DSORTQX(order, n, x.data(), 1, index.data());
    for (int i = 1; i < n; ++i) {
      const double prev = x[index[i - 1] - 1], cur = x[index[i] - 1];
      // Checking neighbours is enough: in a sorted result equal values stand side by side, so
      // rising positions between neighbours mean rising positions through the whole run of ties.
      if (prev == cur) {
        ASSERT_LT(index[i - 1], index[i]) << order << " at " << i;
      } else {
        ASSERT_TRUE(order == 'A' ? prev < cur : prev > cur) << order << " at " << i;
      }
    }
  }
}

TEST(IndexRoutines, RejectBadStrideOrOrder) {
  const double x[2] = {1.0, 2.0};
  int index[2];
  EXPECT_THROW(IXMIN(2, x, 0), std::invalid_argument);
  EXPECT_THROW(IXMAX(2, x, -1), std::invalid_argument);
  EXPECT_THROW(DSORTQX('A', 2, x, 0, index), std::invalid_argument);
  EXPECT_THROW(DSORTQX('X', 2, x, 1, index), std::invalid_argument);
}

}  // namespace
}  // namespace torvale::numlib
