/*
 * Sizes a basis, locates its terms and carries it to and from the model's settings.
 */
#include "model/basis.hpp"

namespace torvale::model {

int Basis::count() const { return complete ? (degree + 1) * (degree + 2) / 2 : degree1 * degree2; }

int Basis::position(int p, int q) const {
  if (p < 0 || q < 0) return -1;
  if (!complete) return p < degree1 && q < degree2 ? p * degree2 + q : -1;
  if (p + q > degree) return -1;
  // At degree 2, p = 1 and q = 1, run 1 starts at 3, giving position 4.
  return run(q).first + p;
}

std::string Basis::text() const {
  return complete ? "complete degree " + std::to_string(degree)
                  : std::to_string(degree1) + "x" + std::to_string(degree2) + " tensor";
}

Basis basis_of(const ModelState& ms) {
  return ms.complete ? Basis::complete_of(ms.degree) : Basis::tensor(ms.degree1, ms.degree2);
}

void set_basis(ModelState& ms, const Basis& b) {
  // The other layout's degrees in ms keep their old values.
  ms.complete = b.complete;
  if (b.complete) {
    ms.degree = b.degree;
  } else {
    ms.degree1 = b.degree1;
    ms.degree2 = b.degree2;
  }
  ms.derive_sizes();
}

}  // namespace torvale::model
