/*
 * Measures how far the projection's consumption lies from a global solution's, state by state, and
 * turns differences beyond the tolerance into reasons. verify() sorts the simulated states by
 * region, then gives each set to compare() with a callback that evaluates both policies at a
 * state; off_by() words the worst of them as a reason. The states are evaluated in parallel but
 * gathered serially, so the figures do not depend on the number of threads. A policy that fails
 * travels as NaN from projection_consumption() and becomes infinite in compare(), which no
 * tolerance accepts.
 */
#include "verify/verification.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "global/solve_global.hpp"
#include "model/economy.hpp"
#include "model/policy.hpp"
#include "toolbox/range_text.hpp"

namespace torvale::verify {

namespace {

// The central region, and the multiple of the tolerance that the simulated
// states outside it are held to.
constexpr double kCentralSd = 2.0, kCentralLo = 0.5, kCentralHi = 1.5;
// With the default tolerance of 0.005 the edge states may differ by up to 0.02.
constexpr double kEdgeFactor = 4.0;

// The result at one state: d is the relative difference, NaN where the policy fails, and the flags
// say which of the two policies binds.
struct Point {
  double d = 0.0;
  bool binds = false, global_binds = false;
};

// Differences at n states, each into its own slot, then gathered in order.
template <class StateAt, class Compare>
Difference compare(long long n, StateAt state_at, Compare compare_at, const toolbox::Team& team) {
  Difference out;
  // An empty set keeps max at 0 and so passes; states at 0 tells it from a perfect match.
  if (n <= 0) return out;
  std::vector<Point> pts(static_cast<std::size_t>(n));
  // Each index writes only its own slot, so the threads need no lock.
  team.for_each(static_cast<int>(n),
                [&](int i, int) { pts[static_cast<std::size_t>(i)] = compare_at(state_at(i)); });
  double sum = 0.0;
  long long worst = -1;
  for (long long i = 0; i < n; ++i) {
    const Point& p = pts[static_cast<std::size_t>(i)];
    // A NaN would lose every comparison below and hide the failure; as infinity it becomes the
    // maximum, and the mean turns infinite too.
    const double d = std::isnan(p.d) ? std::numeric_limits<double>::infinity() : p.d;
    sum += d;
    if (p.binds != p.global_binds) ++out.binding_apart;
    if (p.binds && !p.global_binds) ++out.binds_only;
    // The first state is taken even when its difference is 0, so worst is a valid index after the
    // loop. The strict comparison keeps the earliest of equal differences.
    if (worst < 0 || d > out.max) {
      out.max = d;
      worst = i;
    }
  }
  const diagnostics::State w = state_at(static_cast<int>(worst));
  const Point& p = pts[static_cast<std::size_t>(worst)];
  out.z = w.z;
  out.k = w.k;
  out.binds = p.binds;
  out.global_binds = p.global_binds;
  out.mean = sum / static_cast<double>(n);
  out.states = n;
  return out;
}

// The largest difference of a set as a reason: where it is, who binds there,
// and where the two disagree on the constraint over `apart` (the set and,
// for the simulated states, the central region).
diagnostics::Reason off_by(diagnostics::Failure f, const model::ModelState& ms, const Difference& d,
                           const Difference& apart, const Difference& also) {
  // The long-run standard deviation of the AR(1) process, which needs |rho| < 1: sigma 0.02 and
  // rho 0.9 give about 0.046.
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  // binds_only is a subset of binding_apart, so the rest are the states where only the global
  // solution binds: 5 apart with 2 of them binds_only leave 3.
  const long long only = apart.binds_only + also.binds_only;
  return {.failure = f,
          .value = d.max,
          .z_sd = d.z / sd_z,
          .k_kstar = d.k / ms.kstar,
          .binds = d.binds,
          .global_binds = d.global_binds,
          .binds_only = only,
          .global_binds_only = apart.binding_apart + also.binding_apart - only};
}

}  // namespace

// The tolerance is checked first, so when both options are out of range only its line is returned.
std::string VerifyOptions::validate() const {
  if (!toolbox::inside(tolerance, 0.0, 1.0, false))
    return toolbox::outside_text("tolerance", tolerance, 0.0, 1.0, false,
                                 "a relative difference of consumption");
  if (!toolbox::inside(central_per_side, 1, 1000, true))
    return toolbox::outside_text("central_per_side", central_per_side, 1, 1000, true,
                                 "the states per side of the central region");
  return {};
}

double projection_consumption(const model::ModelState& ms, const double* coef, double z, double k,
                              bool* binds) {
  const model::Economy econ(ms);
  bool flag = false;
  const double psi = model::GETPSI(ms, coef, z, k, flag);
  // This return leaves *binds unwritten, so a caller must initialise its flag.
  if (std::isnan(psi)) return std::numeric_limits<double>::quiet_NaN();
  const double c = econ.consumption(psi);
  const double y = econ.output_at(z, k);
  const model::NextCapital next = model::Economy::next_capital(y, econ.kept(k), c);
  if (binds) *binds = next.binds;
  // Where the constraint binds, nothing is invested and the whole output is consumed.
  return next.binds ? y : c;
}

std::vector<DifferenceSlice> difference_slices(const model::ModelState& ms, const double* coef,
                                               const global::GlobalSolution& judge,
                                               const std::vector<double>& multiples, int points) {
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  std::vector<DifferenceSlice> out;
  for (const double m : multiples) {
    DifferenceSlice s;
    s.multiple = m;
    s.z = m * sd_z;
    for (int j = 0; j < points; ++j) {
      // A single point sits at the steady state, which also avoids dividing by zero; 201 points
      // step by 1/200 of the domain's width.
      const double k = points == 1 ? ms.kstar : ms.kmin + (ms.kmax - ms.kmin) * j / (points - 1);
      bool binds = false;
      const double c = projection_consumption(ms, coef, s.z, k, &binds);
      const global::Choice ch = judge.at(s.z, k);
      s.k.push_back(k);
      // The sign is kept here, unlike in verify(): a negative value means the projection consumes
      // less than the global solution.
      s.difference.push_back(c / ch.c - 1.0);
      s.binds.push_back(binds ? 1 : 0);
      s.global_binds.push_back(ch.binds ? 1 : 0);
    }
    out.push_back(std::move(s));
  }
  return out;
}

Verification verify(const model::ModelState& ms, const double* coef, const global::GlobalSolution& judge,
                    std::span<const diagnostics::State> simulated, const VerifyOptions& options,
                    const toolbox::Team& team, const global::GlobalSolution* ar1) {
  if (const std::string why = options.validate(); !why.empty()) throw std::invalid_argument("verify: " + why);
  Verification v;
  v.tolerance = options.tolerance;
  const auto against = [&](const global::GlobalSolution& g) {
    // The global solution is captured by reference and must outlive the returned callback; here
    // both live through the compare() call.
    return [&ms, coef, &g](const diagnostics::State& s) {
      Point p;
      const double c = projection_consumption(ms, coef, s.z, s.k, &p.binds);
      const global::Choice ch = g.at(s.z, s.k);
      p.global_binds = ch.binds;
      p.d = std::fabs(c / ch.c - 1.0);
      return p;
    };
  };
  std::vector<diagnostics::State> central;
  for (const global::CentralState& s : global::central_states(ms, options.central_per_side))
    central.push_back({s.z, s.k});
  // The simulated states of the central region are held to the tolerance;
  // those between it and the domain's edges, where a polynomial's fit is
  // at its loosest and the economy seldom goes, to a multiple of it, which
  // still refuses a policy that is off in level or binds where the economy
  // invests. Beyond the domain the polynomial is extrapolated, which the
  // domain's exits judge (the caller's comparison with the global
  // economy's), not the difference there.
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  // The region is clipped to the domain: with kstar 4 it spans capital 2 to 6, but starts at 3 if
  // kmin is 3.
  const double zlo = std::max(ms.zmin, -kCentralSd * sd_z), zhi = std::min(ms.zmax, kCentralSd * sd_z);
  const double klo = std::max(ms.kmin, kCentralLo * ms.kstar), khi = std::min(ms.kmax, kCentralHi * ms.kstar);
  std::vector<diagnostics::State> inner, edge;
  for (const diagnostics::State& s : simulated) {
    // Written as a negated "inside" test so that a NaN state also counts as outside instead of
    // being compared.
    if (!(s.z >= ms.zmin && s.z <= ms.zmax && s.k >= ms.kmin && s.k <= ms.kmax)) continue;
    (s.z >= zlo && s.z <= zhi && s.k >= klo && s.k <= khi ? inner : edge).push_back(s);
  }
  v.outside_domain = static_cast<long long>(simulated.size() - inner.size() - edge.size());
  const auto central_at = [&](int i) { return central[static_cast<std::size_t>(i)]; };
  const auto inner_at = [&](int i) { return inner[static_cast<std::size_t>(i)]; };
  const auto edge_at = [&](int i) { return edge[static_cast<std::size_t>(i)]; };
  v.simulated = compare(static_cast<long long>(inner.size()), inner_at, against(judge), team);
  v.edge = compare(static_cast<long long>(edge.size()), edge_at, against(judge), team);
  v.central = compare(static_cast<long long>(central.size()), central_at, against(judge), team);
  if (ar1) {
    v.chain = compare(
        static_cast<long long>(central.size()), central_at,
        [&judge, ar1](const diagnostics::State& s) {
          // Here binds stands for the chain's global solution and global_binds for the AR(1)
          // model's; the projection plays no part.
          Point p;
          const global::Choice a = judge.at(s.z, s.k), b = ar1->at(s.z, s.k);
          p.binds = a.binds;
          p.global_binds = b.binds;
          p.d = std::fabs(a.c / b.c - 1.0);
          return p;
        },
        team);
  }
  // Only the worse of the two central sets supplies the place and size of the reason, while
  // off_by() adds up the binding counts of both.
  const Difference& worst = v.simulated.max > v.central.max ? v.simulated : v.central;
  using diagnostics::Failure;
  // The edge is judged only when the central region holds, so at most one of these two reasons is
  // recorded.
  if (!(worst.max <= options.tolerance)) {
    v.reasons.push_back(off_by(Failure::consumption_off_central, ms, worst, v.simulated, v.central));
  } else if (!(v.edge.max <= kEdgeFactor * options.tolerance)) {
    // The empty Difference adds nothing to the counts, so they cover the edge states alone.
    diagnostics::Reason r = off_by(Failure::consumption_off_edge, ms, v.edge, v.edge, Difference{});
    r.limit = kEdgeFactor * options.tolerance;
    v.reasons.push_back(r);
  }
  // The chain is judged independently of the checks above, so its reason can stand alone or follow
  // another.
  if (v.chain && !(v.chain->max <= options.tolerance))
    v.reasons.push_back(
        {.failure = Failure::chain_too_coarse, .value = v.chain->max, .bound = ms.rho, .count = ms.nz});
  return v;
}

}  // namespace torvale::verify
