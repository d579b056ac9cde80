#pragma once
// Inline kernels of the Chebyshev evaluation, shared by CHEBEVAL2/CHEBEVAL3 and
// the policy routines so that both give the same sums in the same order.
//
// The polynomials of one variable are tabulated in a stack buffer, those of
// the other follow the recurrence as the outer loop advances. Either way each
// T_m is 2 x~ T_(m-1) - T_(m-2), formed in that order, so a tabulated value and
// one built on the fly are the same double. The *_t2 forms take the table of
// the second variable (ln k) from the caller, which lets a policy evaluated
// at many z and one k tabulate it once. Degrees beyond the buffer (far above
// any practical basis) build everything on the fly, so no evaluation ever
// allocates.

namespace torvale::toolbox::cheb {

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

// sum over i = 0..d1-1 (outer), j = 0..d2-1 (inner) of a[i*si + j*sj] * T_i(x1) * T_j(x2),
// each product formed as a * T1 * T2 and added to the running sum; t2 holds
// T_0..T_(d2-1) of x2.
inline double tensor_t2(const double* a, int d1, int d2, long si, long sj, double x1, const double* t2) {
  double s = 0.0;
  Walker w1(x1);
  for (int i = 0; i < d1; ++i) {
    const double t1 = w1.step();
    const double* row = a + i * si;
    for (int j = 0; j < d2; ++j) s = s + row[j * sj] * t1 * t2[j];
  }
  return s;
}

inline double tensor(const double* a, int d1, int d2, long si, long sj, double x1, double x2) {
  if (d2 <= kTableCap) {
    double t2[kTableCap];
    fill(x2, d2, t2);
    return tensor_t2(a, d1, d2, si, sj, x1, t2);
  }
  double s = 0.0;
  Walker w1(x1);
  for (int i = 0; i < d1; ++i) {
    const double t1 = w1.step();
    const double* row = a + i * si;
    Walker w2(x2);
    for (int j = 0; j < d2; ++j) s = s + row[j * sj] * t1 * w2.step();
  }
  return s;
}

// Complete basis of total degree d, ln k-major: q = 0..d (power of variable 2,
// outer), p = 0..d-q (power of variable 1, inner), a read in that order; t2
// holds T_0..T_d of x2. Needs d + 1 <= kTableCap.
inline double complete_t2(const double* a, int d, double x1, const double* t2) {
  double t1[kTableCap];
  fill(x1, d + 1, t1);
  double s = 0.0;
  int l = 0;
  for (int q = 0; q <= d; ++q) {
    for (int p = 0; p <= d - q; ++p) {
      s = s + a[l] * t1[p] * t2[q];
      ++l;
    }
  }
  return s;
}

inline double complete(const double* a, int d, double x1, double x2) {
  if (d + 1 <= kTableCap) {
    double t2[kTableCap];
    fill(x2, d + 1, t2);
    return complete_t2(a, d, x1, t2);
  }
  double s = 0.0;
  int l = 0;
  Walker w2(x2);
  for (int q = 0; q <= d; ++q) {
    const double t2 = w2.step();
    Walker w1(x1);
    for (int p = 0; p <= d - q; ++p) {
      s = s + a[l] * w1.step() * t2;
      ++l;
    }
  }
  return s;
}

}  // namespace torvale::toolbox::cheb
