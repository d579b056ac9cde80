#include "start/global_start.hpp"

#include <cmath>
#include <cstddef>

#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "numlib/least_squares.hpp"
#include "numlib/linear.hpp"
#include "start/basis.hpp"

namespace torvale::start {

namespace {

double to_unit(double x, double lo, double hi) { return (x - lo) * 2.0 / (hi - lo) - 1.0; }

// T_0 .. T_{n-1} at x.
void chebyshev(double x, int n, double* t) {
  t[0] = 1.0;
  if (n > 1) t[1] = x;
  for (int m = 2; m < n; ++m) t[m] = 2.0 * x * t[m - 1] - t[m - 2];
}

// Row r of the design matrix (column-major, `rows` rows): every term of the basis at (z, k).
void design_row(const model::ModelState& ms, const Basis& b, double z, double k, int r, int rows, double* a) {
  const int nz = b.complete ? b.degree + 1 : b.degree1;
  const int nk = b.complete ? b.degree + 1 : b.degree2;
  std::vector<double> tz(static_cast<std::size_t>(nz)), tk(static_cast<std::size_t>(nk));
  chebyshev(to_unit(z, ms.chebbox[0], ms.chebbox[2]), nz, tz.data());
  chebyshev(to_unit(std::log(k), ms.chebbox[1], ms.chebbox[3]), nk, tk.data());
  for (int p = 0; p < nz; ++p)
    for (int q = 0; q < nk; ++q) {
      const int col = b.position(p, q);
      if (col >= 0)
        a[static_cast<std::size_t>(col) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r)] =
            tz[static_cast<std::size_t>(p)] * tk[static_cast<std::size_t>(q)];
    }
}

}  // namespace

std::vector<double> global_start(const model::ModelState& ms, const global::GlobalSolution& sol) {
  const Basis b = basis_of(ms);
  const int n = b.count();
  std::vector<double> zs, ks;
  const long long lsq_nodes = static_cast<long long>(ms.znodes) * ms.knodes;
  if (ms.lsq && lsq_nodes >= n) {
    // The nodes of the least-squares integral (Gauss-Chebyshev on intbox).
    std::vector<double> zn(static_cast<std::size_t>(ms.znodes)), kn(static_cast<std::size_t>(ms.knodes));
    model::collocation_nodes(ms.znodes, ms.intbox[0], ms.intbox[2], zn.data());
    model::collocation_nodes(ms.knodes, ms.intbox[1], ms.intbox[3], kn.data());
    for (double z : zn)
      for (double k : kn) {
        zs.push_back(z);
        ks.push_back(k);
      }
  } else {
    zs.resize(static_cast<std::size_t>(n));
    ks.resize(static_cast<std::size_t>(n));
    model::collocation_states(ms, zs.data(), ks.data());
  }
  const int rows = static_cast<int>(zs.size());
  std::vector<double> a(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n), 0.0);
  std::vector<double> target(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    design_row(ms, b, zs[i], ks[i], r, rows, a.data());
    target[i] = std::log(sol.at(zs[i], ks[i]).psi / ms.beta);
  }
  std::vector<double> coef(static_cast<std::size_t>(n));
  if (rows == n) {
    numlib::ErrorState err;
    err.ERSET(0, 0, 0);  // a singular or ill-conditioned system comes back as NaN, checked below
    numlib::DLSARG(err, n, a.data(), n, target.data(), 1, coef.data());
    for (double c : coef)
      if (!std::isfinite(c)) return {};
    return coef;
  }
  numlib::LeastSquaresWork work;
  if (!numlib::least_squares(rows, n, a.data(), target.data(), coef.data(), work)) return {};
  return coef;
}

}  // namespace torvale::start
