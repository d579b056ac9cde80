#pragma once
// The lanes the fast kernel follows paths in: M of the processor's own
// vectors N (GNU vector types, two doubles in SSE2 registers, four in AVX2
// ones), whose operations act on each lane alone, so that each lane gets the
// very double the same operations give a double (the economy's templates run
// on them as on doubles). Everything is inline and compiled into each width's
// caller: the vectors never pass through a call.
#include <cstring>
#include <type_traits>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define TORVALE_LANES_INLINE __attribute__((always_inline)) inline

namespace torvale::fast::lanes {

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));

template <class N, int M>
struct Pack {
  N v[M];
};

// The lane-by-lane outcome of a comparison: all bits set where it holds.
template <class N, int M>
struct Mask {
  decltype(N{} > N{}) v[M];
};

template <class V>
inline constexpr int kWidth = 0;
template <class N, int M>
inline constexpr int kWidth<Pack<N, M>> = M* static_cast<int>(sizeof(N) / sizeof(double));

// Arithmetic gives a Pack, a comparison a Mask, lane by lane.
#define TORVALE_PACK_OP(op, Result)                                                         \
  template <class N, int M>                                                                 \
  TORVALE_LANES_INLINE Result<N, M> operator op(const Pack<N, M>& x, const Pack<N, M>& y) { \
    Result<N, M> r;                                                                         \
    for (int m = 0; m < M; ++m) r.v[m] = x.v[m] op y.v[m];                                  \
    return r;                                                                               \
  }
TORVALE_PACK_OP(+, Pack)
TORVALE_PACK_OP(-, Pack)
TORVALE_PACK_OP(*, Pack)
TORVALE_PACK_OP(/, Pack)
TORVALE_PACK_OP(>, Mask)
TORVALE_PACK_OP(<, Mask)
#undef TORVALE_PACK_OP
template <class N, int M>
TORVALE_LANES_INLINE Pack<N, M>& operator+=(Pack<N, M>& x, const Pack<N, M>& y) {
  for (int m = 0; m < M; ++m) x.v[m] += y.v[m];
  return x;
}

// Lane by lane: x where the mask holds, y elsewhere.
template <class N, int M>
TORVALE_LANES_INLINE Pack<N, M> select(const Mask<N, M>& where, const Pack<N, M>& x, const Pack<N, M>& y) {
  Pack<N, M> r;
  for (int m = 0; m < M; ++m) {
    using I = std::remove_cvref_t<decltype(where.v[m])>;
    r.v[m] = (N)(((I)x.v[m] & where.v[m]) | ((I)y.v[m] & ~where.v[m]));
  }
  return r;
}

// Lane by lane: x where x <= cap, zero elsewhere (not a number included).
template <class N, int M>
TORVALE_LANES_INLINE Pack<N, M> at_most_or_zero(const Pack<N, M>& x, const Pack<N, M>& cap) {
  Pack<N, M> r;
  for (int m = 0; m < M; ++m) {
    const auto keep = x.v[m] <= cap.v[m];
    r.v[m] = (N)((decltype(keep))x.v[m] & keep);
  }
  return r;
}

// Each native vector by itself, so that the compiler keeps them in registers.
template <class V>
struct PackOf;
template <class N, int M>
struct PackOf<Pack<N, M>> {
  using Native = N;
  static constexpr int kM = M;
  static constexpr int kW = static_cast<int>(sizeof(N) / sizeof(double));
};

template <class V>
TORVALE_LANES_INLINE V load(const double* x) {
  using P = PackOf<V>;
  V v;
  for (int m = 0; m < P::kM; ++m) std::memcpy(&v.v[m], x + m * P::kW, sizeof v.v[m]);
  return v;
}
template <class V>
TORVALE_LANES_INLINE void store(double* x, const V& v) {
  using P = PackOf<V>;
  for (int m = 0; m < P::kM; ++m) std::memcpy(x + m * P::kW, &v.v[m], sizeof v.v[m]);
}
// x in every lane (x - 0 is x, minus zero included).
template <class V>
TORVALE_LANES_INLINE V splat(double x) {
  using P = PackOf<V>;
  V v;
  for (int m = 0; m < P::kM; ++m) v.v[m] = x - typename P::Native{};
  return v;
}

}  // namespace torvale::fast::lanes

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
