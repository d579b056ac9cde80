#pragma once
// Chebyshev polynomials of the first kind in one variable: the map of an
// interval onto [-1, 1], the three-term recurrence, a table of T_0.. and a
// walk through them. Each T_m is 2 x~ T_(m-1) - T_(m-2), formed in that
// order, so a tabulated value and one walked to are the same double.

namespace torvale::toolbox::cheb {

// Polynomials of one variable that stack tables hold; a basis with more
// (far above any practical one) is walked instead, so no evaluation allocates.
inline constexpr int kTableCap = 256;
static_assert(kTableCap >= 2, "fill() always writes T_0 and T_1");

// x in [lo, hi] onto [-1, 1], without clamping: (x - lo) * 2 / (hi - lo) - 1.
inline double map(double x, double lo, double hi) { return (x - lo) * 2.0 / (hi - lo) - 1.0; }

// One step of the three-term recurrence.
inline double next(double xt, double tm1, double tm2) { return 2.0 * xt * tm1 - tm2; }

// t[0..m-1] = T_0..T_(m-1) of xt; entries 0 and 1 are always written (m >= 2 room).
inline void fill(double xt, int m, double* t) {
  t[0] = 1.0;
  t[1] = xt;
  for (int k = 2; k < m; ++k) t[k] = next(xt, t[k - 1], t[k - 2]);
}

// Walks T_0, T_1, ... of one variable.
class Walker {
 public:
  explicit Walker(double xt) : xt_(xt) {}
  // T_m for m = 0, 1, 2, ... on successive calls.
  double step() {
    double t;
    if (m_ == 0) {
      t = 1.0;
    } else if (m_ == 1) {
      t = xt_;
    } else {
      t = next(xt_, t1_, t2_);
    }
    t2_ = t1_;
    t1_ = t;
    ++m_;
    return t;
  }

 private:
  double xt_;
  double t1_ = 0.0;  // T_(m-1)
  double t2_ = 0.0;  // T_(m-2)
  int m_ = 0;
};

}  // namespace torvale::toolbox::cheb
