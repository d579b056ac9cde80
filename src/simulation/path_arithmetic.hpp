#pragma once
// The arithmetic along a simulated path: the policy followed from period to
// period, and the Euler errors of the DM regression formed from the path.
// SIMULATE and DMSTAT use the model's own (PolicyPath) unless given another,
// such as the fast kernel's.
#include "model/model_state.hpp"
#include "simulation/dmstat_work.hpp"
#include "simulation/sim_paths.hpp"

namespace torvale::simulation {

// The most paths any arithmetic follows side by side.
inline constexpr int kMostSideBySide = 8;

class PathArithmetic {
 public:
  virtual ~PathArithmetic() = default;

  // From k[0] and the shocks z[0..T-1], for t = 0, 1, ..., T-1: consumption
  // c[t], the multiplier mu[t] and next capital k[t+1]. Returns T, or the
  // period at which the policy fails (not a number), where the path is
  // abandoned. `spare` (T doubles) is the caller's scratch, kept for
  // dm_errors. Called from several threads at once.
  virtual int follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const = 0;

  // The arrays of one path for follow.
  struct Lane {
    const double* z;
    double *k, *c, *mu, *spare;
  };
  // Up to side_by_side() paths at once, each followed as follow alone
  // would (the same doubles), so that the steps of one fill the waits of
  // the others; reached[i] is what follow returns for lanes[i]. The default
  // takes them one at a time.
  virtual int side_by_side() const { return 1; }  // at most kMostSideBySide
  virtual void follow_side_by_side(int T, int n, const Lane* lanes, int* reached) const {
    for (int i = 0; i < n; ++i)
      reached[i] = follow(T, lanes[i].z, lanes[i].k, lanes[i].c, lanes[i].mu, lanes[i].spare);
  }

  // The standard normal deviates of n uniforms, each in place of its own:
  // the normal quantile, Boost.Math's unless an arithmetic has a faster one.
  virtual void normals(int n, double* u) const;

  // work.u[j] for the window's observations j < work.nobs (work fitted for
  // ms), from the path that follow completed and what it left in spare.
  virtual void dm_errors(const model::ModelState& ms, const SimPaths& paths, const double* spare,
                         DmWork& work) const = 0;
};

// follow from step(t, lane), which forms period t of a path and says
// whether the policy held there.
template <class Step>
int follow_by_steps(int T, const PathArithmetic::Lane& path, const Step& step) {
  for (int t = 0; t < T; ++t)
    if (!step(t, path)) return t;
  return T;
}

// The model's arithmetic: GETPSI and the economy's formulas, each value
// formed as the Euler residual forms it. Up to eight paths side by side,
// their policies' sums in vector lanes (GETPSI_states): the long chain of
// additions of one path's policy overlaps the others'.
class PolicyPath final : public PathArithmetic {
 public:
  // ms and par must outlive it.
  PolicyPath(const model::ModelState& ms, const double* par) : ms_(&ms), par_(par) {}
  int follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const override;
  static constexpr int kLanes = 8;
  int side_by_side() const override { return kLanes; }
  void follow_side_by_side(int T, int n, const Lane* lanes, int* reached) const override;
  void dm_errors(const model::ModelState& ms, const SimPaths& paths, const double* spare,
                 DmWork& work) const override;

 private:
  bool step(int t, const Lane& path) const;
  // The rest of period t once the policy psi there is known.
  bool finish(int t, const Lane& path, double psi) const;
  const model::ModelState* ms_;
  const double* par_;
};

}  // namespace torvale::simulation
