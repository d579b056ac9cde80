#pragma once
// The fast kernel along a simulated path: the policy's sum regrouped (the z
// part of each period's polynomial formed apart from the ln k part, which
// alone waits for the capital of the period before, and which a short basis
// evaluates in powers of k~ with few dependent steps), consumption and output
// as one e^x each, the marginal utility taken from the policy itself where
// the constraint is slack (u'(c) = psi there), and the DM errors from it.
// The same equations as the model's PolicyPath, in another order: each value
// agrees to about 1e-12 relative, not to the bit; the same at any number of
// threads. The random numbers are the simulation's own; their normal
// deviates come from a faster quantile, equal to a few ulps.
#include <vector>

#include "model/model_state.hpp"
#include "simulation/path_arithmetic.hpp"

namespace torvale::fast {

class FastPath final : public simulation::PathArithmetic {
 public:
  // par: ms.ncoef coefficients in the layout of ms's basis, which must fit
  // the kernel (fits(ms)). ms must outlive it.
  FastPath(const model::ModelState& ms, const double* par);
  int follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const override;
  bool pairs_paths() const override { return true; }
  void follow_pair(int T, const Lane& a, const Lane& b, int reached[2]) const override;
  // By AS 241 (fast/normal_quantile.hpp): the same deviates to a few ulps.
  void normals(int n, double* u) const override;
  void dm_errors(const model::ModelState& ms, const simulation::SimPaths& paths, const double* spare,
                 simulation::DmWork& work) const override;

 private:
  const model::ModelState* ms_;
  int zpolys_ = 0, kpolys_ = 0;
  // a(i, j) of z polynomial i and ln k polynomial j, dense (zero where the
  // complete basis has no term), the row of i contiguous; for a short ln k
  // basis, e(i, m): the same polynomial in powers m of k~ instead of T_m(k~).
  std::vector<double> a_;
  bool powers_ = false;
  double log_beta_ = 0.0;
  double zscale_ = 0.0, kscale_ = 0.0;  // 2 / (hi - lo) of the Chebyshev box

  // Period t of a path: false where the policy fails.
  bool step(int t, const Lane& p) const;
};

}  // namespace torvale::fast
