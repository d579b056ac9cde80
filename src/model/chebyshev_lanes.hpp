#pragma once
// The policy's polynomial (basis_sum) at many points, several points per
// vector register. Each point is one lane with its own running sum, its
// terms added in the basis' order, each product formed as a * T_p * T_q:
// every point gets the very double basis_sum gives, whatever the vector width. The instruction
// set (AVX2, SSSE3 or scalar SSE2 code) is chosen at run time.
#include <vector>

#include "model/basis.hpp"

namespace torvale::model {

// Tables and results hold room for the point count rounded up to this many.
inline constexpr int kPointBlock = 8;
inline constexpr long padded_points(int count) {
  return (static_cast<long>(count) + kPointBlock - 1) / kPointBlock * kPointBlock;
}

// p[n], n < count: basis_sum of b's terms with a, where T_i of point n's z~
// is t1[i*stride + n] (i < b.z_polynomials()) and t2 holds T_0.. of the k~
// all points share. stride >= padded_points(count); p has padded_points(count) room.
void basis_sum_points(const Basis& b, const double* a, const double* t1, long stride, const double* t2,
                      int count, double* p);

// The same sums at points that differ in both variables (paths side by
// side): T_j of point n's k~ at t2[j*stride + n].
void basis_sum_own_points(const Basis& b, const double* a, const double* t1, const double* t2, long stride,
                          int count, double* p);

// The instruction set the sums run on ("AVX2", "SSSE3" or "SCALAR").
const char* points_target();

// For tests: the instruction sets compiled in that this processor runs, and
// a pin to one of them (0 lets the processor choose again). The pin holds
// for the whole process.
std::vector<long long> points_targets();
void pin_points_target(long long target);

}  // namespace torvale::model
