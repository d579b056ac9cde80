#include "start/rescaling.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace torvale::start {

namespace {

// n x n matrix M (row j, column m at j*n + m) with T_m(a + b y) = sum_j M(j, m) T_j(y),
// from T_m = 2 (a + b y) T_(m-1) - T_(m-2) and y T_j = (T_(j+1) + T_|j-1|) / 2.
std::vector<double> affine_map(int n, double a, double b) {
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<double> M(un * un, 0.0);
  auto at = [&](int j, int m) -> double& {
    return M[static_cast<std::size_t>(j) * un + static_cast<std::size_t>(m)];
  };
  if (n >= 1) at(0, 0) = 1.0;
  if (n >= 2) {
    at(0, 1) = a;
    at(1, 1) = b;
  }
  for (int m = 2; m < n; ++m) {
    for (int j = 0; j < m; ++j) {
      const double c = at(j, m - 1);
      if (c == 0.0) continue;
      at(j, m) += 2.0 * a * c;
      // 2 b y T_j = b (T_(j+1) + T_|j-1|), and 2 b y T_0 = 2 b T_1.
      if (j == 0) {
        at(1, m) += 2.0 * b * c;
      } else {
        at(j + 1, m) += b * c;
        at(j - 1, m) += b * c;
      }
    }
    for (int j = 0; j <= m - 2; ++j) at(j, m) -= at(j, m - 2);
  }
  return M;
}

// x~ on box [lo0, hi0] as a + b y, y the mapped value on [lo1, hi1].
void affine(double lo0, double hi0, double lo1, double hi1, double& a, double& b) {
  if (!(hi0 > lo0) || !(hi1 > lo1)) throw std::invalid_argument("rescale_coefficients: a box without width");
  b = (hi1 - lo1) / (hi0 - lo0);
  a = ((lo1 + hi1) - (lo0 + hi0)) / (hi0 - lo0);
}

}  // namespace

std::vector<double> rescale_coefficients(const Basis& basis, std::span<const double> a, const double from[4],
                                         const double to[4]) {
  if (static_cast<int>(a.size()) != basis.count())
    throw std::invalid_argument("rescale_coefficients: wrong number of coefficients");
  const int nz = basis.z_polynomials();
  const int nk = basis.k_polynomials();
  double az, bz, ak, bk;
  affine(from[0], from[2], to[0], to[2], az, bz);
  affine(from[1], from[3], to[1], to[3], ak, bk);
  const std::vector<double> Mz = affine_map(nz, az, bz), Mk = affine_map(nk, ak, bk);
  const std::size_t unz = static_cast<std::size_t>(nz), unk = static_cast<std::size_t>(nk);

  std::vector<double> out(a.size(), 0.0);
  for (int q = 0; q < nk; ++q)
    for (int p = 0; p < nz; ++p) {
      const int src = basis.position(p, q);
      if (src < 0) continue;
      const double c = a[static_cast<std::size_t>(src)];
      if (c == 0.0) continue;
      // T_p(z~) T_q(k~) = sum over j <= p, l <= q of Mz(j, p) Mk(l, q) T_j T_l.
      for (int l = 0; l <= q; ++l)
        for (int j = 0; j <= p; ++j) {
          const int dst = basis.position(j, l);
          out[static_cast<std::size_t>(dst)] +=
              c * Mz[static_cast<std::size_t>(j) * unz + static_cast<std::size_t>(p)] *
              Mk[static_cast<std::size_t>(l) * unk + static_cast<std::size_t>(q)];
        }
    }
  return out;
}

void scaled_box(double size, double kdomain_lo, double kdomain_hi, double box[4]) {
  box[0] = -size;
  box[1] = std::log(kdomain_lo);
  box[2] = size;
  box[3] = std::log(kdomain_hi);
}

void scaled_box(const model::ModelState& ms, double box[4]) {
  scaled_box(ms.size, ms.kdomain_lo, ms.kdomain_hi, box);
}

}  // namespace torvale::start
