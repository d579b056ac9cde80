#include "global/shock_operator.hpp"

#include <algorithm>
#include <boost/math/quadrature/gauss.hpp>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "global/local_cubic.hpp"
#include "toolbox/markov.hpp"

namespace torvale::global {

namespace {
// The innovation's density is integrated over +-8 sd: the mass beyond is 1e-15.
constexpr double kInnovationReach = 8.0;
// Pieces of the integral no longer than half an sd of the innovation nor one
// step of the nodes, each by 10-point Gauss-Legendre: the interpolant is a
// cubic on each piece and the density smooth on it, so the sums are exact
// to rounding.
constexpr double kPieceInSd = 0.5;
using Rule = boost::math::quadrature::gauss<double, 10>;
}  // namespace

void ShockOperator::band() {
  const std::size_t n = z_.size();
  first_.assign(n, 0);
  last_.assign(n, static_cast<int>(n) - 1);
  for (std::size_t i = 0; i < n; ++i) {
    int f = 0, l = static_cast<int>(n) - 1;
    while (f < l && p_[i * n + static_cast<std::size_t>(f)] == 0.0) ++f;
    while (l > f && p_[i * n + static_cast<std::size_t>(l)] == 0.0) --l;
    first_[i] = f;
    last_[i] = l;
  }
}

ShockOperator ShockOperator::ar1(double rho, double sigma, int n, double half_width) {
  if (n < 4 || !(sigma > 0.0) || !(std::fabs(rho) < 1.0) || !(half_width > 0.0))
    throw std::invalid_argument("ShockOperator::ar1: needs n >= 4, sigma > 0, |rho| < 1, half_width > 0");
  ShockOperator op;
  const double sd_z = sigma / std::sqrt(1.0 - rho * rho);
  const double zmax = half_width * sd_z;
  const double h = 2.0 * zmax / (n - 1);
  op.step_ = h;
  op.z_.resize(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) op.z_[static_cast<std::size_t>(r)] = -zmax + r * h;
  op.z_[static_cast<std::size_t>(n - 1)] = zmax;
  const std::size_t nn = static_cast<std::size_t>(n);
  op.p_.assign(nn * nn, 0.0);
  op.q_.assign(nn * nn, 0.0);
  const double piece = std::min(kPieceInSd * sigma, h);
  const double norm = 1.0 / (sigma * std::sqrt(2.0 * M_PI));
  const auto& xs = Rule::abscissa();
  const auto& ws = Rule::weights();
  for (int i = 0; i < n; ++i) {
    double* row = &op.p_[static_cast<std::size_t>(i) * nn];
    double* linear = &op.q_[static_cast<std::size_t>(i) * nn];
    const double mu = rho * op.z_[static_cast<std::size_t>(i)];
    const double a = std::max(-zmax, mu - kInnovationReach * sigma);
    const double b = std::min(zmax, mu + kInnovationReach * sigma);
    const int pieces = std::max(1, static_cast<int>(std::ceil((b - a) / piece)));
    // Pieces end on the nodes, so that each lies within one cubic of the interpolant.
    std::vector<double> ends{a, b};
    for (int r = 0; r < n; ++r) {
      const double zr = op.z_[static_cast<std::size_t>(r)];
      if (zr > a && zr < b) ends.push_back(zr);
    }
    const double len = (b - a) / pieces;
    for (int p = 1; p < pieces; ++p) ends.push_back(a + p * len);
    std::sort(ends.begin(), ends.end());
    double mass = 0.0;
    for (std::size_t e = 0; e + 1 < ends.size(); ++e) {
      const double lo = ends[e], hi = ends[e + 1];
      if (!(hi > lo)) continue;
      const double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
      for (std::size_t q = 0; q < xs.size(); ++q) {
        // the rule holds the non-negative abscissas; each but 0 stands for a pair
        for (int sgn = (xs[q] == 0.0 ? 1 : -1); sgn <= 1; sgn += 2) {
          const double x = mid + sgn * half * xs[q];
          const double d = (x - mu) / sigma;
          const double wq = half * ws[q] * norm * std::exp(-0.5 * d * d);
          const LocalCubic lc = local_cubic(x, -zmax, h, n);
          for (int s = 0; s < 4; ++s) row[lc.first + s] += wq * lc.w[s];
          const double u = (x + zmax) / h;
          const int cell = std::clamp(static_cast<int>(u), 0, n - 2);
          const double t = std::clamp(u - cell, 0.0, 1.0);
          linear[cell] += wq * (1.0 - t);
          linear[cell + 1] += wq * t;
          mass += wq;
        }
      }
    }
    // Normalised on the span of the nodes: the truncated tails of the edge rows
    // go back to the nodes in proportion, as the rows of a chain.
    for (int r = 0; r < n; ++r) {
      row[r] /= mass;
      linear[r] /= mass;
    }
  }
  op.band();
  return op;
}

ShockOperator ShockOperator::chain(const std::vector<double>& zgrid, double rho, double sigma) {
  const std::size_t n = zgrid.size();
  if (n < 2 || !(sigma > 0.0))
    throw std::invalid_argument("ShockOperator::chain: needs nz >= 2 states and sigma > 0");
  ShockOperator op;
  op.chain_ = true;
  op.rho_ = rho;
  op.sigma_ = sigma;
  op.z_ = zgrid;
  op.p_.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) op.chain_row(zgrid[i], &op.p_[i * n]);
  op.band();
  return op;
}

void ShockOperator::chain_row(double z, double* p) const {
  toolbox::tauchen_row(z_.data(), size(), rho_ * z, sigma_, toolbox::TauchenSpacing::first_interval, p, 1);
}

}  // namespace torvale::global
