/*
 * Builds starting coefficients by turning a global solution into one linear system. global_start
 * picks the states (z, k), design_row fills one row per state with the basis terms there, and
 * ln(psi / beta) of the solution at the same state is the right-hand side. As many states as terms
 * gives a square system solved directly, more gives a least-squares fit; a failed solve returns an
 * empty vector.
 */
#include "start/global_start.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "numlib/least_squares.hpp"
#include "numlib/linear.hpp"
#include "model/basis.hpp"

namespace torvale::start {

namespace {

// Row r of the design matrix (column-major, `rows` rows): every term of the basis at (z, k).
void design_row(const model::ModelState& ms, const model::Basis& b, double z, double k, int r, int rows,
                double* a) {
  // fill() writes T_0 and T_1 always: room for two at least.
  std::vector<double> tz(static_cast<std::size_t>(std::max(b.z_polynomials(), 2))),
      tk(static_cast<std::size_t>(std::max(b.k_polynomials(), 2)));
  toolbox::cheb::fill(model::z_tilde(ms, z), b.z_polynomials(), tz.data());
  // k arrives as a level and its logarithm is taken here, because the basis is in ln k.
  toolbox::cheb::fill(model::k_tilde(ms, std::log(k)), b.k_polynomials(), tk.data());
  b.for_each_term([&](int l, int p, int q) {
    // Column l holds one term: with 9 rows, term 2 at row 4 lands in a[2 * 9 + 4] = a[22].
    a[static_cast<std::size_t>(l) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r)] =
        tz[static_cast<std::size_t>(p)] * tk[static_cast<std::size_t>(q)];
  });
}

}  // namespace

std::vector<double> global_start(const model::ModelState& ms, const global::GlobalSolution& sol) {
  const model::Basis b = model::basis_of(ms);
  const int n = b.count();
  std::vector<double> zs, ks;
  const long long lsq_nodes = static_cast<long long>(ms.znodes) * ms.knodes;
  // Fewer nodes than coefficients would leave the fit underdetermined: 3 x 3 nodes cannot fix 10
  // coefficients, so the collocation states are used instead. The product is formed in long long
  // so that it does not overflow int.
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
  // Also taken by a least-squares run with exactly n nodes, which then interpolates at them.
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
