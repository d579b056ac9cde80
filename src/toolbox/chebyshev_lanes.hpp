#pragma once
// Chebyshev sums at many points of the first variable that share one value of
// the second, several points per vector register. Each point is one lane
// with its own running sum, its terms added in the order of tensor_t2 and
// complete_t2, each product formed as a * T1 * T2: every point gets the very
// double the scalar kernels give, whatever the vector width. The instruction
// set (AVX2, SSSE3 or scalar SSE2 code) is chosen at run time.
#include <vector>

namespace torvale::toolbox::cheb {

// Tables and results hold room for the point count rounded up to this many.
inline constexpr int kPointBlock = 8;
inline constexpr long padded_points(int count) {
  return (static_cast<long>(count) + kPointBlock - 1) / kPointBlock * kPointBlock;
}

// p[n], n < count: the tensor sum of tensor_t2 with a(i,j) at i*d2 + j, where
// T_i of point n is t1[i*stride + n] (i < d1) and t2 holds T_0..T_(d2-1) of
// the second variable. stride >= padded_points(count); p has padded_points(count) room.
void tensor_t2_points(const double* a, int d1, int d2, const double* t1, long stride, const double* t2,
                      int count, double* p);

// The complete sum of complete_t2 of total degree d, t1 rows 0..d as above,
// t2 holding T_0..T_d.
void complete_t2_points(const double* a, int d, const double* t1, long stride, const double* t2, int count,
                        double* p);

// The same sums at points that differ in both variables (paths side by
// side): T_i of point n's first variable at t1[i*stride + n], T_j of its
// second at t2[j*stride + n]; rows as tensor_t2_points and complete_t2_points
// take them.
void tensor_own_points(const double* a, int d1, int d2, const double* t1, const double* t2, long stride,
                       int count, double* p);
void complete_own_points(const double* a, int d, const double* t1, const double* t2, long stride, int count,
                         double* p);

// The instruction set the sums run on ("AVX2", "SSSE3" or "SCALAR").
const char* points_target();

// For tests: the instruction sets compiled in that this processor runs, and
// a pin to one of them (0 lets the processor choose again). The pin holds
// for the whole process.
std::vector<long long> points_targets();
void pin_points_target(long long target);

}  // namespace torvale::toolbox::cheb
