#pragma once
// The run's random streams. Every random number of a run comes from one
// stream object, passed to whoever draws, so a fixed seed fixes the run.
// Two generators: the minimal standard one (RandomStream), which can skip
// ahead and so be drawn in stretches on several threads, and a shuffled one
// (ShuffledStream) of another multiplier, which cannot. Which one a routine
// draws from is the type its caller passes.
#include <cstdint>

namespace torvale::numlib {

// The standard normal deviate DRNNOR makes of the uniform u: its quantile.
double normal_quantile(double u);

// What both generators draw from their uniforms: integers and normals.
template <class Stream>
class Draws {
 public:
  void RNUND(int nr, int k, int* ir);  // integers on 1..k: floor(k u) + 1; k >= 1
  void DRNNOR(int nr, double* r);      // standard normal, one uniform per deviate
};

// The minimal standard generator, x <- 16807 x mod (2^31-1) (RNOPT option 1).
class RandomStream : public Draws<RandomStream> {
 public:
  // Unseeded: seeds itself from the time of day at its first draw.
  RandomStream() = default;
  explicit RandomStream(std::int32_t seed) { RNSET(seed); }

  // Fixes the state; a seed of 1 or less, or 2^31-1 (which would lock the
  // generator at 0), becomes 123457, as the time-of-day seed does.
  void RNSET(std::int32_t seed);
  std::int32_t RNGET() const noexcept { return state_; }

  // Seeds the stream from the time of day when no seed was set yet (as the
  // first draw would); nothing otherwise.
  void ensure_seeded();

  // The stream n >= 0 draws on, as n draws would leave it, in O(log n) steps
  // (x <- 16807^n x mod (2^31-1)). skip moves this stream; ahead returns a
  // copy n draws ahead of this seeded stream and leaves it where it is, so
  // that stretches of the stream can be drawn apart (on other threads) and
  // give the very numbers drawn in order.
  void skip(long long n);
  RandomStream ahead(long long n) const;

  void DRNUN(int nr, double* r);  // uniform on (0,1)

 private:
  friend class Draws<RandomStream>;
  double next_uniform();
  std::int32_t state_ = 0;
  bool seeded_ = false;
};

// x <- 397204094 x mod (2^31-1) through a Bays-Durham shuffle (RNOPT option 4).
class ShuffledStream : public Draws<ShuffledStream> {
 public:
  explicit ShuffledStream(std::int32_t seed) { RNSET(seed); }
  // Goes on from where `from` stands: its state (seeded from the time of day
  // first when it has none) starts this generator. `from` is not moved.
  explicit ShuffledStream(RandomStream& from);

  // Fixes the state (the seeds as RandomStream takes them) and restarts the shuffle.
  void RNSET(std::int32_t seed);
  std::int32_t RNGET() const noexcept { return state_; }

  void DRNUN(int nr, double* r);  // uniform on (0,1)

 private:
  friend class Draws<ShuffledStream>;
  double next_uniform();
  std::int32_t step();

  static constexpr int kShuffle = 128;
  std::int32_t state_ = 0;
  bool table_ready_ = false;
  std::int32_t table_[kShuffle] = {};
  std::int32_t last_ = 0;
};

extern template class Draws<RandomStream>;
extern template class Draws<ShuffledStream>;

}  // namespace torvale::numlib
