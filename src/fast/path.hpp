#pragma once
// The fast kernel along a simulated path: the policy's sum regrouped (the z
// part of each period's polynomial formed apart from the ln k part, which
// alone waits for the capital of the period before, and which a short basis
// evaluates in powers of k~ with few dependent steps), consumption and output
// as one e^x each, the marginal utility taken from the policy itself where
// the constraint is slack (u'(c) = psi there), and the DM errors from it.
// The same equations as the model's PolicyPath, in another order: each value
// agrees to about 1e-12 relative, not to the bit; the same at any number of
// threads. Paths run side by side in vector lanes, with SLEEF's e^x and
// ln x, which give the same bits at every width. The random numbers are the
// simulation's own; their normal deviates come from a faster quantile, equal
// to a few ulps.
#include <vector>

#include "model/model_state.hpp"
#include "simulation/path_arithmetic.hpp"

namespace torvale::fast {

namespace detail {
// The policy as the kernel evaluates it.
struct PathPolicy {
  const model::ModelState* ms = nullptr;
  int zpolys = 0, kpolys = 0;
  // a(i, j) of z polynomial i and ln k polynomial j, dense (zero where the
  // complete basis has no term), the row of i contiguous; for a short ln k
  // basis, e(i, m): the same polynomial in powers m of k~ instead of T_m(k~).
  const double* a = nullptr;
  bool powers = false;
  double log_beta = 0.0;
  double zscale = 0.0, kscale = 0.0;  // 2 / (hi - lo) of the Chebyshev box
};
}  // namespace detail

class FastPath final : public simulation::PathArithmetic {
 public:
  // Paths followed side by side: two vectors of four on AVX.
  static constexpr int kLanes = 8;
  static_assert(kLanes <= simulation::kMostSideBySide);

  // par: ms.ncoef coefficients in the layout of ms's basis, which must fit
  // the kernel (fits(ms)). ms must outlive it.
  FastPath(const model::ModelState& ms, const double* par);
  FastPath(const FastPath&) = delete;
  FastPath& operator=(const FastPath&) = delete;
  int follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const override;
  // Each lane the very doubles of follow alone, whatever n and the
  // processor's vector width.
  int side_by_side() const override { return kLanes; }
  void follow_side_by_side(int T, int n, const Lane* lanes, int* reached) const override;
  // The same in SSE2's registers or (where the processor has it) AVX2's,
  // for tests that hold the two against each other.
  void follow_side_by_side(int T, int n, const Lane* lanes, int* reached, bool avx2) const;
  // By AS 241 (fast/normal_quantile.hpp): the same deviates to a few ulps.
  void normals(int n, double* u) const override;
  void dm_errors(const model::ModelState& ms, const simulation::SimPaths& paths, const double* spare,
                 simulation::DmWork& work) const override;

 private:
  std::vector<double> a_;
  detail::PathPolicy policy_;
};

}  // namespace torvale::fast
