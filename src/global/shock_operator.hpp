#pragma once
// The conditional expectation over next period's z as weights on a grid of
// z nodes: E[f(z') | z = z_i] = sum_r P(i, r) f(z_r) for any f known at the
// nodes. For the AR(1) shock the weights are the exact integrals of the
// local cubic interpolant of f (local_cubic.hpp) against the normal density
// of the innovation, over the span of the nodes and normalised to one on it;
// for Tauchen's chain they are its transition matrix on its own states.
#include <vector>

namespace torvale::global {

class ShockOperator {
 public:
  // AR(1) z' = rho z + eps, eps ~ N(0, sigma^2), on n >= 4 uniform nodes
  // within +-half_width unconditional standard deviations of z.
  static ShockOperator ar1(double rho, double sigma, int n, double half_width);
  // Tauchen's chain on its states zgrid (increasing), with the rows the
  // model takes from any z (toolbox::tauchen_row with the first interval's
  // spacing, as ARMC1), here from each state.
  static ShockOperator chain(const std::vector<double>& zgrid, double rho, double sigma);
  // The chain's row from any z into p (size() entries).
  void chain_row(double z, double* p) const;

  int size() const { return static_cast<int>(z_.size()); }
  double node(int r) const { return z_[static_cast<std::size_t>(r)]; }
  const std::vector<double>& nodes() const { return z_; }
  bool is_chain() const { return chain_; }
  double step() const { return step_; }  // AR(1): the nodes' spacing

  // Row i: weights of the nodes first(i) .. last(i) (inclusive); all others are zero.
  int first(int i) const { return first_[static_cast<std::size_t>(i)]; }
  int last(int i) const { return last_[static_cast<std::size_t>(i)]; }
  double weight(int i, int r) const {
    return p_[static_cast<std::size_t>(i) * z_.size() + static_cast<std::size_t>(r)];
  }
  // The weights of the piecewise-linear interpolant, never negative, within
  // the same band; for a chain its own weights.
  double linear_weight(int i, int r) const {
    const std::vector<double>& q = chain_ ? p_ : q_;
    return q[static_cast<std::size_t>(i) * z_.size() + static_cast<std::size_t>(r)];
  }

 private:
  std::vector<double> z_;
  std::vector<double> p_;  // row-major n x n
  std::vector<double> q_;  // AR(1): the linear interpolant's, row-major n x n
  std::vector<int> first_, last_;
  bool chain_ = false;
  double step_ = 0.0;
  double rho_ = 0.0, sigma_ = 0.0;
  void band();  // first_ and last_ from the nonzero weights
};

}  // namespace torvale::global
