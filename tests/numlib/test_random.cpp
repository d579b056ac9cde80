// The random stream against an independent computation of its generators,
// and the moments of seeded samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

#include "numlib/random.hpp"

namespace torvale::numlib {
namespace {

// Checks the random streams draw by draw against a second generator that shares no code with them.
// The reference lists the states that follow a seed; dividing a state by kM gives the uniform a
// stream must return, and the two are compared for exact equality. RNGET exposes a stream's state,
// which lets the tests pin how many generator steps a call uses up. Shuffling, skipping, reseeding
// and the integer and normal draws are tied either to that raw sequence or to a twin stream of the
// same seed, and sample moments must lie within four standard errors of theory.
constexpr std::uint64_t kM = 2147483647;  // 2^31 - 1
constexpr std::uint64_t kA1 = 16807;
constexpr std::uint64_t kA4 = 12121ull * 32768ull + 23166ull;  // 397204094

// Independent reference: 128-bit products, no shared code with the stream.
__extension__ typedef unsigned __int128 Wide;
// One generator step, and also the plain modular product that inverse_mod needs. As kM is prime,
// the result is zero only if a factor is a multiple of kM, so a nonzero state can never collapse
// to zero.
std::uint64_t lcg(std::uint64_t a, std::uint64_t x) {
  return static_cast<std::uint64_t>((static_cast<Wide>(a) * x) % kM);
}

// The seed itself is not in the result: out[0] is already one step on. For multiplier 16807 and
// seed 1 the list begins 16807, 282475249.
std::vector<std::uint64_t> raw_sequence(std::uint64_t a, std::uint64_t seed, int count) {
  std::vector<std::uint64_t> out;
  std::uint64_t x = seed;
  for (int i = 0; i < count; ++i) out.push_back(x = lcg(a, x));
  return out;
}

// Fermat's little theorem makes a^(m-1) equal 1, so a^(m-2) is the inverse of any a that is not a
// multiple of m. Square-and-multiply reads the exponent from its lowest bit and is done after 31
// rounds.
std::uint64_t inverse_mod(std::uint64_t a) {  // a^(m-2) mod m, m prime
  std::uint64_t result = 1, base = a, e = kM - 2;
  while (e > 0) {
    if (e & 1) result = lcg(base, result);
    base = lcg(base, base);
    e >>= 1;
  }
  return result;
}

struct Moments {
  double mean, variance;
};

// The variance divides by n - 1, so v needs at least two values; a single one would give 0/0.
Moments moments(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  const double mean = s / static_cast<double>(v.size());
  double q = 0.0;
  for (double x : v) q += (x - mean) * (x - mean);
  return {mean, q / static_cast<double>(v.size() - 1)};
}

TEST(ReferenceGenerator, PassesTheParkMillerCheck) {
  // This is the well-known check value for the multiplier 16807: ten thousand steps from state 1.
  // It anchors the reference itself, on which the other comparisons rest.
  EXPECT_EQ(raw_sequence(kA1, 1, 10000).back(), 1043618065u);
}

TEST(RandomStream, DefaultGeneratorIsTheMinimalStandardSequence) {
  RandomStream rs(12345);
  const int n = 10000;
  std::vector<double> u(n);
  rs.DRNUN(n, u.data());
  const auto ref = raw_sequence(kA1, 12345, n);
  // Exact equality is fair here: states below 2^31 are exact in a double, so one correctly rounded
  // division has a single possible result.
  for (int i = 0; i < n; ++i) ASSERT_EQ(u[i], static_cast<double>(ref[i]) / static_cast<double>(kM)) << i;
  EXPECT_EQ(static_cast<std::uint64_t>(rs.RNGET()), ref.back());
  // Drawn in stretches of every short length, the same sequence and state.
  RandomStream pieces(12345);
  int at = 0;
  // The lengths add up to 1161, well within the 10000 reference states. The second zero falls in
  // mid-sequence and must leave the state untouched.
  for (const int len : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 0, 1103}) {
    pieces.DRNUN(len, u.data());
    for (int i = 0; i < len; ++i, ++at) {
      ASSERT_EQ(u[i], static_cast<double>(ref[at]) / static_cast<double>(kM))
          << "stretch " << len << " at " << at;
    }
    // Before the first draw the state is still the seed, which ref does not hold, and at - 1 would
    // be out of range.
    if (at > 0) {
      EXPECT_EQ(static_cast<std::uint64_t>(pieces.RNGET()), ref[static_cast<std::size_t>(at - 1)]) << at;
    }
  }
}

// A stretch drawn from a stream skipped ahead is the stretch drawn in order,
// from any state (the extremes of the range included), and skipping moves
// the stream as the draws would.
TEST(RandomStream, SkippingAheadGivesTheNumbersDrawnInOrder) {
  for (std::int32_t seed : {2, 12345, 2147483646}) {
    RandomStream start(seed);
    for (long long n : {0LL, 1LL, 2LL, 1103LL, 1000003LL}) {
      SCOPED_TRACE(n);
      RandomStream in_order = start;
      // The extra element keeps the buffer non-empty when n is 0.
      std::vector<double> skipped_over(static_cast<std::size_t>(n) + 1), later(3), ahead(3);
      in_order.DRNUN(static_cast<int>(n), skipped_over.data());
      in_order.DRNUN(3, later.data());
      RandomStream jumped = start.ahead(n);
      jumped.DRNUN(3, ahead.data());
      EXPECT_EQ(ahead, later);
      EXPECT_EQ(jumped.RNGET(), in_order.RNGET());
      // Copying start only now also shows that ahead() left it unmoved; otherwise skipping n + 3
      // from here would end in a different state than in_order.
      RandomStream moved = start;
      moved.skip(n + 3);
      EXPECT_EQ(moved.RNGET(), in_order.RNGET());
    }
  }
  EXPECT_THROW(RandomStream(12345).skip(-1), std::invalid_argument);
  EXPECT_THROW(RandomStream().ahead(1), std::logic_error);  // not seeded yet
}

TEST(ShuffledStream, PermutesTheSequenceOfItsOwnMultiplier) {
  const int n = 5000, table = 128;
  ShuffledStream rs(987654);
  std::vector<double> u(n);
  rs.DRNUN(n, u.data());

  // The stream consumed the table fill, one priming step and one step per draw.
  const auto ref = raw_sequence(kA4, 987654, n + table + 1);
  EXPECT_EQ(static_cast<std::uint64_t>(rs.RNGET()), ref.back());

  // A set of the doubles, not of the integer states, lets each draw be looked up directly. It
  // covers all 5129 states consumed, since a draw may come from the table fill as well as from a
  // later step.
  const std::set<double> raw_values = [&] {
    std::set<double> s;
    for (auto x : ref) s.insert(static_cast<double>(x) / static_cast<double>(kM));
    return s;
  }();
  std::set<double> seen;
  int in_raw_position = 0;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(raw_values.count(u[i])) << "draw " << i << " is not a value of the generator";
    // A table slot handed out but not refilled would show up here as a repeat.
    ASSERT_TRUE(seen.insert(u[i]).second) << "draw " << i << " repeats an earlier value";
    if (u[i] == static_cast<double>(ref[i]) / static_cast<double>(kM)) ++in_raw_position;
  }
  // Some draws may land on their raw position by chance; up to 99 of the 5000 are tolerated.
  EXPECT_LT(in_raw_position, n / 50) << "the shuffle left the sequence mostly in order";

  // Deterministic for a seed, and reseeding restarts the shuffle.
  ShuffledStream twin(987654);
  std::vector<double> v(n);
  twin.DRNUN(n, v.data());
  EXPECT_EQ(u, v);
  twin.RNSET(987654);
  twin.DRNUN(n, v.data());
  EXPECT_EQ(u, v);
}

// Each generator goes on from where the other stands: the shuffled one from
// the minimal standard stream's state (which it leaves alone), and the other
// way from the state a shuffled stream reached.
TEST(ShuffledStream, StartsFromTheStateOfTheStreamItIsMadeFrom) {
  RandomStream from(4242);
  double skipped[7];
  from.DRNUN(7, skipped);
  const std::int32_t at = from.RNGET();
  ShuffledStream rs(from);
  EXPECT_EQ(from.RNGET(), at);
  // Seeding with the state read after seven draws must equal construction from the stream itself,
  // so nothing but the state passes over.
  ShuffledStream seeded(at);
  double u[10], v[10];
  rs.DRNUN(10, u);
  seeded.DRNUN(10, v);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(u[i], v[i]);
  RandomStream back(rs.RNGET());
  const std::uint64_t state = static_cast<std::uint64_t>(rs.RNGET());
  back.DRNUN(3, u);
  // The state came from a kA4 stream, yet the continuation multiplies by kA1: each class keeps its
  // own multiplier.
  const auto ref = raw_sequence(kA1, state, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(u[i], static_cast<double>(ref[i]) / static_cast<double>(kM));
}

TEST(RandomStream, SeedsThatWouldDegenerateBecomeTheFallbackSeed) {
  // Zero, and 2147483647 which is zero modulo kM, would make a multiplicative generator stay at
  // zero for good; 1 and negative seeds are replaced too. The second loop checks that both ends of
  // the accepted range, 2 and 2147483646, are kept.
  for (std::int32_t seed :
       {1, 0, -5, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
    RandomStream rs;
    rs.RNSET(seed);
    EXPECT_EQ(rs.RNGET(), 123457) << seed;
  }
  for (std::int32_t seed : {2, 123, 2147483646}) EXPECT_EQ(RandomStream(seed).RNGET(), seed);
}

TEST(RandomStream, UnseededStreamSeedsItselfAtFirstDraw) {
  RandomStream rs;
  double u[100];
  rs.DRNUN(100, u);
  // The seed is not known to the test, so only the range of the draws can be checked.
  for (double x : u) {
    EXPECT_GT(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
  EXPECT_GE(rs.RNGET(), 1);
}

TEST(RandomStream, ExtremeStatesStayInsideTheOpenIntervalAndRangeOfIntegers) {
  // Seeds whose next state is 1 and 2^31 - 2, the smallest and largest outputs.
  const std::uint64_t to_one = inverse_mod(kA1);
  // Negating a state negates its successor: a(m - x) is -ax, which is -1 or m - 1 when ax is 1.
  const std::uint64_t to_top = kM - to_one;
  ASSERT_EQ(lcg(kA1, to_one), 1u);
  ASSERT_EQ(lcg(kA1, to_top), kM - 1);

  double u;
  int k;
  RandomStream rs(static_cast<std::int32_t>(to_one));
  rs.DRNUN(1, &u);
  EXPECT_EQ(u, 1.0 / static_cast<double>(kM));
  rs.RNSET(static_cast<std::int32_t>(to_top));
  rs.DRNUN(1, &u);
  EXPECT_LT(u, 1.0);
  // For 1 << 30 the top uniform gives 2^30 - 0.5, whose floor plus one is exactly the range;
  // rounding up to range + 1 would be caught here.
  for (int range : {1, 10, 1 << 30}) {
    rs.RNSET(static_cast<std::int32_t>(to_one));
    rs.RNUND(1, range, &k);
    EXPECT_EQ(k, 1) << range;
    rs.RNSET(static_cast<std::int32_t>(to_top));
    rs.RNUND(1, range, &k);
    EXPECT_EQ(k, range) << range;
  }
}

TEST(RandomStream, UniformIntegersFollowFloorOfKUPlusOneAndCoverTheRangeEvenly) {
  const int n = 60000, range = 6;
  RandomStream rs(2024), twin(2024);
  std::vector<int> ir(n);
  std::vector<double> u(n);
  rs.RNUND(n, range, ir.data());
  twin.DRNUN(n, u.data());
  std::vector<int> count(range + 1, 0);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(ir[i], static_cast<int>(std::floor(range * u[i])) + 1) << i;
    ASSERT_GE(ir[i], 1);
    ASSERT_LE(ir[i], range);
    ++count[ir[i]];
  }
  // Binomial standard error of one count: with n = 60000 and p = 1/6 it is about 91, so each count
  // must lie within about 365 of 10000.
  const double p = 1.0 / range, se = std::sqrt(n * p * (1 - p));
  for (int v = 1; v <= range; ++v) EXPECT_NEAR(count[v], n * p, 4 * se) << "value " << v;

  int ones[5];
  rs.RNUND(5, 1, ones);
  for (int v : ones) EXPECT_EQ(v, 1);
  EXPECT_THROW(rs.RNUND(1, 0, ones), std::invalid_argument);
}

TEST(RandomStream, SeededSamplesHaveTheirDistributionsMoments) {
  const int n = 200000;
  const auto check = [n](auto rs, int option) {
    SCOPED_TRACE(option);
    std::vector<double> u(n), z(n);
    rs.DRNUN(n, u.data());
    rs.DRNNOR(n, z.data());
    const Moments mu = moments(u), mz = moments(z);
    EXPECT_NEAR(mu.mean, 0.5, 4 * std::sqrt(1.0 / 12.0 / n));
    // The variance of a uniform's squared deviation is 1/80 - 1/144 = 1/180; for a standard normal
    // it is 2, hence the bound on mz.variance.
    EXPECT_NEAR(mu.variance, 1.0 / 12.0, 4 * std::sqrt(1.0 / 180.0 / n));
    EXPECT_NEAR(mz.mean, 0.0, 4 * std::sqrt(1.0 / n));
    EXPECT_NEAR(mz.variance, 1.0, 4 * std::sqrt(2.0 / n));
    for (double x : z) ASSERT_TRUE(std::isfinite(x));
  };
  check(RandomStream(777), 1);
  check(ShuffledStream(777), 4);
}

TEST(RandomStream, EachNormalDeviateUsesExactlyOneUniform) {
  // The two streams must arrive in the same state; they are taken by value, so the draws here
  // touch only copies.
  const auto check = [](auto a, auto b, int option) {
    std::vector<double> z(1001), u(1001);
    a.DRNNOR(1000, z.data());
    b.DRNUN(1000, u.data());
    EXPECT_EQ(a.RNGET(), b.RNGET()) << option;
    // The streams stay in step afterwards, shuffle table included.
    a.DRNUN(1, &z[1000]);
    b.DRNUN(1, &u[1000]);
    EXPECT_EQ(z[1000], u[1000]) << option;
    // Inversion keeps the order of the uniforms.
    for (int i = 1; i < 1000; ++i) ASSERT_EQ(z[i] < z[i - 1], u[i] < u[i - 1]) << option << " at " << i;
  };
  check(RandomStream(31337), RandomStream(31337), 1);
  check(ShuffledStream(31337), ShuffledStream(31337), 4);
}

}  // namespace
}  // namespace torvale::numlib
