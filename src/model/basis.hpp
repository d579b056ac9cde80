#pragma once
// A Chebyshev basis as data: its layout, its sizes, the order of its terms
// and the mapping of the domain onto [-1, 1]. Both layouts hold terms
// T_p(z~) T_q(k~): the tensor basis p < degree1, q < degree2 at p*degree2 + q
// (z-major); the complete basis p + q <= degree, ln k power outer and z power
// inner. Every loop over a basis' terms goes through for_each_term (or, in
// vector code, through runs()), so that the layout is written here alone.
#include <string>

#include "model/model_state.hpp"
#include "toolbox/chebyshev.hpp"

namespace torvale::model {

// A stretch of terms that share one power and count the other up from 0:
// the coefficients first .. first + length - 1. On the complete basis the ln k
// power is shared and the z power counts (z inner); on the tensor basis the
// z power is shared and the ln k power counts.
struct TermRun {
  int first = 0;
  int length = 0;
  int shared = 0;        // the power all terms of the run have
  bool z_inner = false;  // the z power is the one that counts
  int z_power(int e) const { return z_inner ? e : shared; }
  int k_power(int e) const { return z_inner ? shared : e; }
};

struct Basis {
  bool complete = false;  // complete basis of total degree `degree`; otherwise tensor
  int degree1 = 2;        // tensor: polynomials in z
  int degree2 = 2;        // tensor: polynomials in ln k
  int degree = 1;         // complete: highest total degree

  static Basis tensor(int d1, int d2) { return {false, d1, d2, 0}; }
  static Basis complete_of(int d) { return {true, 0, 0, d}; }

  int count() const;  // number of coefficients
  // Polynomials per variable: T_0 .. T_(n-1) of z~ and of k~ enter the basis.
  int z_polynomials() const { return complete ? degree + 1 : degree1; }
  int k_polynomials() const { return complete ? degree + 1 : degree2; }
  // Position of T_p(z~) T_q(k~) in the layout, or -1 when the basis lacks the term.
  int position(int p, int q) const;

  // The layout as runs of terms, in order: run r shares power r.
  int runs() const { return complete ? degree + 1 : degree1; }
  TermRun run(int r) const {
    if (complete) return {r * (degree + 1) - r * (r - 1) / 2, degree + 1 - r, r, true};
    return {r * degree2, degree2, r, false};
  }
  // f(l, p, q) for every term T_p(z~) T_q(k~), l its position, in layout
  // order: run by run, each layout's runs spelled out so that the powers are
  // plain counters.
  template <class F>
  void for_each_term(F&& f) const {
    int l = 0;
    if (complete) {
      for (int q = 0; q <= degree; ++q)
        for (int p = 0; p <= degree - q; ++p) f(l++, p, q);
    } else {
      for (int p = 0; p < degree1; ++p)
        for (int q = 0; q < degree2; ++q) f(l++, p, q);
    }
  }

  // "8x8 tensor" or "complete degree 5".
  std::string text() const;
  bool operator==(const Basis&) const = default;
};

// The basis the settings of ms choose.
Basis basis_of(const ModelState& ms);

// Sets the basis of ms (complete, degree or degree1/degree2) and derives its sizes.
void set_basis(ModelState& ms, const Basis& b);

// The domain onto [-1, 1]: z~ from z on [zmin, zmax], k~ from ln k on [ln kmin, ln kmax].
inline double z_tilde(const ModelState& ms, double z) {
  return toolbox::cheb::map(z, ms.chebbox[0], ms.chebbox[2]);
}
inline double k_tilde(const ModelState& ms, double lnk) {
  return toolbox::cheb::map(lnk, ms.chebbox[1], ms.chebbox[3]);
}

}  // namespace torvale::model
