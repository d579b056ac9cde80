/*
 * Carries coefficients between bases by matching polynomial degrees, not places in the vector.
 */
#include "start/coefficient_map.hpp"

#include <stdexcept>
#include <string>

namespace torvale::start {

std::vector<double> map_coefficients(const Basis& from, std::span<const double> a, const Basis& to) {
  if (static_cast<int>(a.size()) != from.count())
    throw std::invalid_argument("map_coefficients: " + std::to_string(a.size()) + " coefficients for a " +
                                from.text() + " basis of " + std::to_string(from.count()));
  std::vector<double> b(static_cast<std::size_t>(to.count()), 0.0);
  // From a 2x2 tensor to complete degree 1, the term p = q = 1 is not visited and so drops out.
  to.for_each_term([&](int dst, int p, int q) {
    const int src = from.position(p, q);
    // A source position of -1 leaves the zero set above.
    if (src >= 0) b[static_cast<std::size_t>(dst)] = a[static_cast<std::size_t>(src)];
  });
  return b;
}

}  // namespace torvale::start
