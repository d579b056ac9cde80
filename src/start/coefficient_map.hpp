#pragma once
// The map of a coefficient vector from one basis to another.
#include <span>
#include <vector>

#include "model/basis.hpp"

namespace torvale::start {

using model::Basis;

// The coefficients of `from` in basis `to`: every term both bases hold is
// carried over unchanged, the terms only `to` has are zero, those only `from`
// has are dropped. a must hold from.count() numbers.
std::vector<double> map_coefficients(const Basis& from, std::span<const double> a, const Basis& to);

}  // namespace torvale::start
