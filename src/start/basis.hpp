#pragma once
// A Chebyshev basis as data, and the map of a coefficient vector from one
// basis to another. Both layouts hold terms T_p(z~) T_q(k~): the tensor basis
// p < degree1, q < degree2 at p*degree2 + q (z-major); the complete basis
// p + q <= degree, ln k power outer and z power inner.
#include <span>
#include <string>
#include <vector>

#include "model/model_state.hpp"

namespace torvale::start {

struct Basis {
  bool complete = false;  // complete basis of total degree `degree`; otherwise tensor
  int degree1 = 2;        // tensor: polynomials in z
  int degree2 = 2;        // tensor: polynomials in ln k
  int degree = 1;         // complete: highest total degree

  static Basis tensor(int d1, int d2) { return {false, d1, d2, 0}; }
  static Basis complete_of(int d) { return {true, 0, 0, d}; }

  int count() const;  // number of coefficients
  // Position of T_p(z~) T_q(k~) in the layout, or -1 when the basis lacks the term.
  int position(int p, int q) const;
  // "8x8 tensor" or "complete degree 5".
  std::string text() const;
  bool operator==(const Basis&) const = default;
};

// The basis the settings of ms choose.
Basis basis_of(const model::ModelState& ms);

// Sets the basis of ms (complete, degree or degree1/degree2) and derives its sizes.
void set_basis(model::ModelState& ms, const Basis& b);

// The coefficients of `from` in basis `to`: every term both bases hold is
// carried over unchanged, the terms only `to` has are zero, those only `from`
// has are dropped. a must hold from.count() numbers.
std::vector<double> map_coefficients(const Basis& from, std::span<const double> a, const Basis& to);

}  // namespace torvale::start
