/*
 * Defines where each term of a two-variable basis sits in a coefficient vector, and moves
 * coefficients between such layouts. The mapping finds places only through position() and sizes
 * its result by count(), so those two must change together.
 */
#include "start/basis.hpp"

#include <stdexcept>

namespace torvale::start {

int Basis::count() const { return complete ? (degree + 1) * (degree + 2) / 2 : degree1 * degree2; }

int Basis::position(int p, int q) const {
  if (p < 0 || q < 0) return -1;
  if (!complete) return p < degree1 && q < degree2 ? p * degree2 + q : -1;
  // Example for degree 2: p = 1, q = 1 gives 1*3 - 0 + 1 = 4, and the last term, p = 0, q = 2,
  // gives 6 - 1 = 5.
  if (p + q > degree) return -1;
  // Terms before power q of ln k: sum over r < q of (degree + 1 - r).
  return q * (degree + 1) - q * (q - 1) / 2 + p;
}

std::string Basis::text() const {
  return complete ? "complete degree " + std::to_string(degree)
                  : std::to_string(degree1) + "x" + std::to_string(degree2) + " tensor";
}

// The factories zero the unused layout's fields, so bases compare equal whatever ms holds there.
Basis basis_of(const model::ModelState& ms) {
  return ms.complete ? Basis::complete_of(ms.degree) : Basis::tensor(ms.degree1, ms.degree2);
}

void set_basis(model::ModelState& ms, const Basis& b) {
  ms.complete = b.complete;
  if (b.complete) {
    ms.degree = b.degree;
  } else {
    ms.degree1 = b.degree1;
    ms.degree2 = b.degree2;
  }
  ms.derive_sizes();
}

std::vector<double> map_coefficients(const Basis& from, std::span<const double> a, const Basis& to) {
  if (static_cast<int>(a.size()) != from.count())
    throw std::invalid_argument("map_coefficients: " + std::to_string(a.size()) + " coefficients for a " +
                                from.text() + " basis of " + std::to_string(from.count()));
  std::vector<double> b(static_cast<std::size_t>(to.count()), 0.0);
  // These bounds span a full square; position() returns -1 for a complete basis' missing corner. A
  // 2x2 tensor {a0, a1, a2, a3} becomes {a0, a2, 0, a1, a3, 0} at complete degree 2.
  const int pmax = to.complete ? to.degree : to.degree1 - 1;
  const int qmax = to.complete ? to.degree : to.degree2 - 1;
  for (int q = 0; q <= qmax; ++q)
    for (int p = 0; p <= pmax; ++p) {
      const int dst = to.position(p, q);
      const int src = from.position(p, q);
      if (dst >= 0 && src >= 0) b[static_cast<std::size_t>(dst)] = a[static_cast<std::size_t>(src)];
    }
  return b;
}

}  // namespace torvale::start
