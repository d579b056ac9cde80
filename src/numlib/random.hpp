#pragma once
// The run's one random stream. Every random number of a run comes from one
// RandomStream object, passed to whoever draws, so a fixed seed fixes the run.
#include <cstdint>

namespace torvale::numlib {

// The standard normal deviate DRNNOR makes of the uniform u: its quantile.
double normal_quantile(double u);

class RandomStream {
 public:
  // Unseeded: seeds itself from the time of day at its first draw.
  RandomStream() = default;
  explicit RandomStream(std::int32_t seed) { RNSET(seed); }

  // Fixes the state; a seed of 1 or less, or 2^31-1 (which would lock the
  // generator at 0), becomes 123457, as the time-of-day seed does.
  void RNSET(std::int32_t seed);
  std::int32_t RNGET() const noexcept { return state_; }

  // 1: minimal standard generator, x <- 16807 x mod (2^31-1), no shuffle (the default).
  // 4: x <- 397204094 x mod (2^31-1), with a shuffle table.
  // Any other option throws std::invalid_argument.
  void RNOPT(int iopt);
  int option() const noexcept { return option_; }

  // Seeds the stream from the time of day when no seed was set yet (as the
  // first draw would); nothing otherwise.
  void ensure_seeded();

  // Option 1 only (the shuffle of option 4 must be walked draw by draw;
  // std::logic_error otherwise): the stream n >= 0 draws on, as n draws
  // would leave it, in O(log n) steps (x <- 16807^n x mod (2^31-1)). skip
  // moves this stream; ahead returns a copy n draws ahead of this seeded
  // stream and leaves it where it is, so that stretches of the stream can be
  // drawn apart (on other threads) and give the very numbers drawn in order.
  void skip(long long n);
  RandomStream ahead(long long n) const;

  void DRNUN(int nr, double* r);       // uniform on (0,1)
  void RNUND(int nr, int k, int* ir);  // integers on 1..k: floor(k u) + 1; k >= 1
  void DRNNOR(int nr, double* r);      // standard normal, one uniform per deviate

 private:
  double next_uniform();
  std::int32_t step();  // one step of the selected congruential generator

  static constexpr int kShuffle = 128;
  std::int32_t state_ = 0;
  bool seeded_ = false;
  int option_ = 1;
  bool table_ready_ = false;
  std::int32_t table_[kShuffle] = {};
  std::int32_t last_ = 0;
};

}  // namespace torvale::numlib
