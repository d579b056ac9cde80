#include "diagnostics/normal_rule.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

// LAPACK, Fortran calling convention: everything by reference, the hidden
// length of the character argument at the end.
extern "C" {
void dstev_(const char* jobz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
            int* info, std::size_t jobz_len);
}

namespace torvale::diagnostics {

NormalRule gauss_hermite_normal(int n) {
  if (n < 1) throw std::invalid_argument("gauss_hermite_normal: at least one node");
  const auto un = static_cast<std::size_t>(n);
  std::vector<double> d(un, 0.0);
  std::vector<double> e(un, 0.0);  // n - 1 used; dstev reads one more as work only for n = 1
  for (int i = 1; i < n; ++i) e[static_cast<std::size_t>(i - 1)] = std::sqrt(static_cast<double>(i));
  std::vector<double> z(un * un, 0.0);
  std::vector<double> work(un > 1 ? 2 * un - 2 : 1, 0.0);
  int info = 0;
  const char jobz = 'V';
  dstev_(&jobz, &n, d.data(), e.data(), z.data(), &n, work.data(), &info, 1);
  if (info != 0) throw std::runtime_error("gauss_hermite_normal: dstev failed, info " + std::to_string(info));

  NormalRule rule;
  rule.node = d;  // dstev returns the eigenvalues in ascending order
  rule.weight.resize(un);
  for (std::size_t i = 0; i < un; ++i) {
    const double v = z[i * un];  // first component of eigenvector i
    rule.weight[i] = v * v;
  }
  // The rule is symmetric; the eigensolver leaves rounding-level asymmetry,
  // which would give odd moments of order 1e-16 instead of zero. Averaging
  // the mirrored pairs makes them exact.
  for (std::size_t i = 0, j = un - 1; i < j; ++i, --j) {
    const double x = 0.5 * (rule.node[j] - rule.node[i]);
    const double w = 0.5 * (rule.weight[i] + rule.weight[j]);
    rule.node[i] = -x;
    rule.node[j] = x;
    rule.weight[i] = w;
    rule.weight[j] = w;
  }
  if (n % 2 == 1) rule.node[un / 2] = 0.0;
  return rule;
}

}  // namespace torvale::diagnostics
