#pragma once
// A double's bits, and equality to the bit (a NaN equals itself, -0 differs
// from +0): what a table built from some doubles compares to know whether it
// still serves.
#include <bit>
#include <cstdint>

namespace torvale::toolbox {

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
inline bool same(double a, double b) { return bits(a) == bits(b); }

}  // namespace torvale::toolbox
