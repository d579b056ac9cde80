/*
 * Overwrites each uniform with its normal quantile, independently of the others in the array.
 */
#include "simulation/path_arithmetic.hpp"

#include "numlib/random.hpp"

namespace torvale::simulation {

void PathArithmetic::normals(int n, double* u) const {
  for (int i = 0; i < n; ++i) u[i] = numlib::normal_quantile(u[i]);
}

}  // namespace torvale::simulation
