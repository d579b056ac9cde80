#pragma once
// The polynomial of the policy: the sum over a basis' terms of
// a[l] T_p(z~) T_q(k~), in the layout's order, each product formed as
// a * T_p * T_q and added to the running sum. The tables of each variable's
// T come from the caller or are filled here (the same doubles either way);
// a variable with more polynomials than a stack table holds is walked.
#include "model/basis.hpp"
#include "toolbox/chebyshev.hpp"

namespace torvale::model {

// t1 holds T_0.. of z~ (b.z_polynomials() entries), t2 those of k~.
inline double basis_sum(const Basis& b, const double* a, const double* t1, const double* t2) {
  double s = 0.0;
  b.for_each_term([&](int l, int p, int q) { s = s + a[l] * t1[p] * t2[q]; });
  return s;
}

// The same with T of z~ formed here, run by run: on the complete basis, whose
// runs count the power of z, tabulated (needs b.z_polynomials() <= kTableCap);
// on the tensor basis, whose runs share it, walked along the runs.
inline double basis_sum_t2(const Basis& b, const double* a, double zt, const double* t2) {
  double s = 0.0;
  if (b.complete) {
    double t1[toolbox::cheb::kTableCap];
    toolbox::cheb::fill(zt, b.z_polynomials(), t1);
    for (int r = 0; r < b.runs(); ++r) {
      const TermRun u = b.run(r);
      const double* c = a + u.first;
      const double tk = t2[u.shared];
      for (int e = 0; e < u.length; ++e) s = s + c[e] * t1[e] * tk;
    }
  } else {
    toolbox::cheb::Walker wz(zt);
    for (int r = 0; r < b.runs(); ++r) {
      const TermRun u = b.run(r);
      const double* c = a + u.first;
      const double tz = wz.step();
      for (int e = 0; e < u.length; ++e) s = s + c[e] * tz * t2[e];
    }
  }
  return s;
}

// The policy at one ln k as a series in z~: b[p] = sum over the ln k
// polynomials q of a(p, q) t2[q], each in q's order (b.z_polynomials()
// entries of b).
inline void collapse_k(const Basis& b, const double* a, const double* t2, double* out) {
  for (int p = 0; p < b.z_polynomials(); ++p) out[p] = 0.0;
  b.for_each_term([&](int l, int p, int q) { out[p] = out[p] + a[l] * t2[q]; });
}

inline double basis_sum(const Basis& b, const double* a, double zt, double kt) {
  namespace cheb = toolbox::cheb;
  if (b.k_polynomials() <= cheb::kTableCap && (!b.complete || b.z_polynomials() <= cheb::kTableCap)) {
    double t2[cheb::kTableCap];
    cheb::fill(kt, b.k_polynomials(), t2);
    return basis_sum_t2(b, a, zt, t2);
  }
  // Run by run: the shared power's T walked along the runs, the counting
  // one walked afresh in each.
  double s = 0.0;
  const bool z_inner = b.complete;
  cheb::Walker shared(z_inner ? kt : zt);
  for (int r = 0; r < b.runs(); ++r) {
    const TermRun u = b.run(r);
    const double ts = shared.step();
    cheb::Walker inner(z_inner ? zt : kt);
    for (int e = 0; e < u.length; ++e) {
      const double ti = inner.step();
      const double tz = z_inner ? ti : ts, tk = z_inner ? ts : ti;
      s = s + a[u.first + e] * tz * tk;
    }
  }
  return s;
}

}  // namespace torvale::model
