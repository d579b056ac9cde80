#include "numlib/random.hpp"

#include <boost/math/distributions/normal.hpp>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace torvale::numlib {

namespace {

constexpr std::int64_t kModulus = 2147483647;  // 2^31 - 1, a prime
constexpr std::int64_t kMinimalStandard = 16807;
// 12121 * 2^15 + 23166; a multiplier of full period with better lattice
// structure than 16807.
constexpr std::int64_t kShuffledMultiplier = 397204094;
constexpr std::int32_t kFallbackSeed = 123457;

std::int32_t valid_seed(std::int64_t seed) {
  // 0 and the modulus itself would lock the generator at 0.
  if (seed <= 1 || seed >= kModulus) return kFallbackSeed;
  return static_cast<std::int32_t>(seed);
}

}  // namespace

void RandomStream::RNSET(std::int32_t seed) {
  state_ = valid_seed(seed);
  seeded_ = true;
}

void ShuffledStream::RNSET(std::int32_t seed) {
  state_ = valid_seed(seed);
  table_ready_ = false;  // the shuffle restarts from the new seed
}

ShuffledStream::ShuffledStream(RandomStream& from) {
  from.ensure_seeded();
  state_ = from.RNGET();
}

void RandomStream::ensure_seeded() {
  if (seeded_) return;
  // Microseconds since midnight (UTC), so two runs draw different numbers.
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  const auto of_day = duration_cast<microseconds>(now % days(1)).count();
  RNSET(valid_seed(of_day % kModulus));
}

// x lies in 1 .. 2^31 - 2, so each uniform is strictly inside (0, 1).
double uniform_of(std::int32_t x) { return static_cast<double>(x) / static_cast<double>(kModulus); }

std::int32_t ShuffledStream::step() {
  // Products stay below 2^60, well inside 64 bits.
  state_ = static_cast<std::int32_t>(kShuffledMultiplier * state_ % kModulus);
  return state_;
}

// The raw sequence x(1), x(2), ...
double RandomStream::next_uniform() {
  ensure_seeded();
  state_ = static_cast<std::int32_t>(kMinimalStandard * state_ % kModulus);
  return uniform_of(state_);
}

// The sequence through a Bays–Durham shuffle: the table holds 128 values of
// the generator, filled by its first 128 steps from the seed, and a 129th
// step primes `last_`. Each draw takes the entry at position
// floor(128 * last_ / (2^31 - 1)), returns it, remembers it as `last_` and
// refills the entry with the next value of the generator.
double ShuffledStream::next_uniform() {
  if (!table_ready_) {
    for (int i = 0; i < kShuffle; ++i) table_[i] = step();
    last_ = step();
    table_ready_ = true;
  }
  const int j = static_cast<int>(static_cast<std::int64_t>(last_) * kShuffle / kModulus);
  const std::int32_t x = table_[j];
  last_ = x;
  table_[j] = step();
  return uniform_of(x);
}

namespace {

// a b mod (2^31-1) for a, b below 2^31: the high part of the product folded
// onto the low one (2^31 = 1 mod 2^31-1), the same value as a b % kModulus.
std::int64_t mulmod(std::int64_t a, std::int64_t b) {
  const std::uint64_t p = static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b);
  std::uint64_t r = (p & static_cast<std::uint64_t>(kModulus)) + (p >> 31);
  if (r >= static_cast<std::uint64_t>(kModulus)) r -= static_cast<std::uint64_t>(kModulus);
  return static_cast<std::int64_t>(r);
}

// 16807^n mod (2^31-1) by repeated squaring.
std::int64_t minimal_standard_power(long long n) {
  std::int64_t result = 1, base = kMinimalStandard;
  for (; n > 0; n >>= 1) {
    if (n & 1) result = mulmod(result, base);
    base = mulmod(base, base);
  }
  return result;
}

}  // namespace

void RandomStream::skip(long long n) {
  if (n < 0) throw std::invalid_argument("RandomStream::skip: the stream cannot go back");
  ensure_seeded();
  state_ = static_cast<std::int32_t>(mulmod(minimal_standard_power(n), state_));
}

RandomStream RandomStream::ahead(long long n) const {
  if (!seeded_) throw std::logic_error("RandomStream::ahead: the stream is not seeded");
  RandomStream copy = *this;
  copy.skip(n);
  return copy;
}

void ShuffledStream::DRNUN(int nr, double* r) {
  for (int i = 0; i < nr; ++i) r[i] = next_uniform();
}

void RandomStream::DRNUN(int nr, double* r) {
  // The unshuffled stream in a tight loop: the states of next_uniform, the
  // first four in turn and each later one as 16807^4 times the one four
  // before (mod 2^31 - 1, exactly the same integer), so that four chains of
  // multiplications overlap instead of one waiting for the last.
  if (nr > 0) ensure_seeded();
  constexpr int kChains = 4;
  static const std::int64_t a4 = minimal_standard_power(kChains);
  const double m = static_cast<double>(kModulus);
  std::int64_t x[kChains];
  std::int64_t last = state_;
  const int first = nr < kChains ? nr : kChains;
  for (int i = 0; i < first; ++i) {
    last = x[i] = mulmod(kMinimalStandard, last);
    r[i] = static_cast<double>(x[i]) / m;
  }
  int i = kChains;
  for (; i + kChains <= nr; i += kChains) {
    for (int c = 0; c < kChains; ++c) {
      x[c] = mulmod(a4, x[c]);
      r[i + c] = static_cast<double>(x[c]) / m;
    }
  }
  for (int c = 0; i < nr; ++i, ++c) {
    x[c] = mulmod(a4, x[c]);
    r[i] = static_cast<double>(x[c]) / m;
  }
  if (nr > kChains) last = x[(nr - 1) % kChains];
  state_ = static_cast<std::int32_t>(last);
}

template <class Stream>
void Draws<Stream>::RNUND(int nr, int k, int* ir) {
  if (nr > 0 && k < 1) throw std::invalid_argument("RNUND: the range 1..k needs k of at least 1");
  Stream& s = static_cast<Stream&>(*this);
  for (int i = 0; i < nr; ++i) {
    const int v = static_cast<int>(std::floor(k * s.next_uniform())) + 1;
    ir[i] = v > k ? k : v;  // k * u can round up to k itself
  }
}

double normal_quantile(double u) {
  // Evaluated in double, not promoted to long double: the simulation draws a
  // normal per period and the promotion would cost a third of its time.
  using InDouble = boost::math::policies::policy<boost::math::policies::promote_double<false>>;
  const boost::math::normal_distribution<double, InDouble> standard(0.0, 1.0);
  return boost::math::quantile(standard, u);
}

template <class Stream>
void Draws<Stream>::DRNNOR(int nr, double* r) {
  // Inversion: each deviate is the standard normal quantile of one uniform,
  // so every normal advances the stream by exactly one draw.
  Stream& s = static_cast<Stream&>(*this);
  for (int i = 0; i < nr; ++i) r[i] = normal_quantile(s.next_uniform());
}

template class Draws<RandomStream>;
template class Draws<ShuffledStream>;

}  // namespace torvale::numlib
