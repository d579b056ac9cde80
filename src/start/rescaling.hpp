#pragma once
// A Chebyshev series carried onto another domain: the same polynomial in
// (z, ln k), re-expanded in the Chebyshev polynomials of the new box. Each
// variable's affine change x~ = a + b y maps T_m(x~) onto T_0(y) .. T_m(y), so
// the degree in each variable, and with it both layouts, stays as it is.
#include <span>
#include <vector>

#include "model/model_state.hpp"
#include "start/coefficient_map.hpp"

namespace torvale::start {

// Chebyshev boxes in the layout of ModelState::chebbox: {z lower, ln k lower,
// z upper, ln k upper}. a holds basis.count() coefficients on box `from`; the
// result holds those of the same function on box `to`. Both boxes must have
// positive widths.
std::vector<double> rescale_coefficients(const Basis& basis, std::span<const double> a, const double from[4],
                                         const double to[4]);

// The Chebyshev box in the model's own scales: z in unconditional standard
// deviations, [-size, size], and ln(k/k*), [ln kdomain_lo, ln kdomain_hi].
// Models that differ only in their parameters share it, and a policy carried
// between them as it is keeps its shape relative to the ergodic scales.
void scaled_box(double size, double kdomain_lo, double kdomain_hi, double box[4]);
void scaled_box(const model::ModelState& ms, double box[4]);

}  // namespace torvale::start
