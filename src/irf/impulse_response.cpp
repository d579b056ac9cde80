/*
 * Measures how a solved policy responds to a one-time shock by comparing paths that differ in
 * nothing else. For each draw a long base path is followed first, then two short paths branch off
 * its state after the burn-in, one with the shock added and one with it subtracted. Differences go
 * into sums kept per block of paths, which are added up at the end and turned into means. A path's
 * random numbers depend on its index alone, so the work can be shared among threads in any way.
 */
#include "irf/impulse_response.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "model/economy.hpp"
#include "simulation/path_arithmetic.hpp"
#include "toolbox/libm.hpp"

namespace torvale::irf {

namespace {

// Divisor of the means when no path is valid, so that they come out as NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Paths summed together, in path order, into one slot: the blocks are then
// added in block order, so the sums depend on this number and never on the
// threads.
constexpr int kBlock = 64;

// The sums of a block, per period: what each response averages.
enum Field : int {
  // The order fixes the layout of a slot: field f at period t lies at f * h + t, so with 40
  // periods kNegC at t = 3 is entry 5 * 40 + 3 = 203. kFields must stay last, as it is the number
  // of fields.
  kPosC,
  kPosK,
  kPosY,
  kPosI,
  kPosBinds,
  kNegC,
  kNegK,
  kNegY,
  kNegI,
  kNegBinds,
  kBaseI,
  kBaseBinds,
  kFields
};

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// One path of the economy under the policy: its shocks, capital (one
// longer), consumption, multiplier and e^z, as the simulation's arithmetic
// forms them.
struct Path {
  // Capital has one entry more because investment in the last period needs the capital carried out
  // of it.
  explicit Path(int T)
      : z(static_cast<std::size_t>(T)),
        k(static_cast<std::size_t>(T) + 1),
        c(static_cast<std::size_t>(T)),
        mu(static_cast<std::size_t>(T)),
        ez(static_cast<std::size_t>(T)) {}
  // Periods 0 .. T-1 from k[0]; false when the policy failed on the way.
  bool follow(const simulation::PathArithmetic& a) {
    // z and k[0] must be set before the call; the other arrays are filled from them.
    const int T = static_cast<int>(z.size());
    return a.follow(T, z.data(), k.data(), c.data(), mu.data(), ez.data()) == T;
  }
  std::vector<double> z, k, c, mu, ez;
};

// The arrays of one thread.
struct Scratch {
  // The base covers the burn-in and the response, the shocked paths the response only. The arrays
  // are overwritten by each path the thread takes.
  Scratch(int burn_in, int periods)
      : eps(static_cast<std::size_t>(burn_in + periods)),
        base(burn_in + periods),
        up(periods),
        down(periods) {}
  std::vector<double> eps;
  Path base, up, down;
};

// The shocked path from the base's state at the impact period B: the extra
// innovation x added to z there, the base's innovations after it.
void shocked_shocks(const model::ModelState& ms, const Scratch& s, int B, double x, Path& p) {
  const int H = static_cast<int>(p.z.size());
  p.z[0] = s.base.z[static_cast<std::size_t>(B)] + x;
  // The base forms z[B + t + 1] from eps[B + t], so the same index here gives both paths the same
  // innovation and their gap only decays: with rho = 0.9 and x = 0.01 it runs 0.01, 0.009, 0.0081.
  for (int t = 0; t + 1 < H; ++t)
    p.z[static_cast<std::size_t>(t) + 1] =
        ms.rho * p.z[static_cast<std::size_t>(t)] + ms.sigma * s.eps[static_cast<std::size_t>(B + t)];
  p.k[0] = s.base.k[static_cast<std::size_t>(B)];
}

}  // namespace

std::string check(const IrfOptions& opt) {
  // Written as a negation so that a NaN fails as well; 0 is refused and kMostShock itself
  // accepted.
  if (!(opt.shock > 0.0 && opt.shock <= kMostShock))
    return "shock: " + num(opt.shock) + " is not inside (0, " + num(kMostShock) +
           "], the size of the extra innovation in its standard deviations";
  if (opt.periods < 1 || opt.periods > kMostPeriods)
    return "periods: " + std::to_string(opt.periods) + " is not a whole number from 1 to " +
           std::to_string(kMostPeriods);
  if (opt.paths < 1 || opt.paths > kMostPaths)
    return "paths: " + std::to_string(opt.paths) + " is not a whole number from 1 to " +
           std::to_string(kMostPaths);
  if (opt.burn_in < 0 || opt.burn_in > kMostPeriods * 100)
    return "burn_in: " + std::to_string(opt.burn_in) + " is not a whole number from 0 to " +
           std::to_string(kMostPeriods * 100);
  // Formed in long long because options that pass the tests above can exceed an int: 1000000 paths
  // of 100 + 3 x 10000 periods make 30100000000.
  const long long in_all = static_cast<long long>(opt.paths) * (opt.burn_in + 3LL * opt.periods);
  if (in_all > kMostPeriodsInAll)
    return "paths, periods, burn_in: " + std::to_string(opt.paths) + " paths of " +
           std::to_string(opt.burn_in) + " + 3 x " + std::to_string(opt.periods) + " periods are " +
           std::to_string(in_all) + " periods, more than " + std::to_string(kMostPeriodsInAll);
  return {};
}

ImpulseResponses impulse_responses(const model::ModelState& ms, const double* coef, const IrfOptions& opt,
                                   numlib::RandomStream& rng, const toolbox::Team& team) {
  const std::string bad = check(opt);
  if (!bad.empty()) throw std::invalid_argument("impulse responses: " + bad);
  const int B = opt.burn_in, H = opt.periods, N = opt.paths;
  const std::size_t h = static_cast<std::size_t>(H);
  const long long draws = static_cast<long long>(B) + H;  // per path; the last is drawn and not used

  ImpulseResponses out;
  out.options = opt;
  rng.ensure_seeded();
  out.seed = rng.RNGET();
  // A copy taken before any draw, from which the threads find their places; the caller's stream is
  // moved only at the end.
  const numlib::RandomStream start = rng;

  const simulation::PolicyPath policy(ms, coef);
  const model::Economy econ(ms);
  const double x = opt.shock * ms.sigma;
  // Rounded up so that a last, partly filled block counts: 1000 paths make 16 blocks, the last of
  // 40 paths.
  const int blocks = (N + kBlock - 1) / kBlock;
  std::vector<double> sums(static_cast<std::size_t>(blocks) * kFields * h, 0.0);
  std::vector<int> valid(static_cast<std::size_t>(blocks), 0);
  std::vector<std::unique_ptr<Scratch>> scratch(static_cast<std::size_t>(team.size()));

  team.for_each(blocks, [&](int b, int thread) {
    std::unique_ptr<Scratch>& mine = scratch[static_cast<std::size_t>(thread)];
    // Made on a thread's first block and then reused. No lock is needed, as a thread touches only
    // its own entry.
    if (!mine) mine = std::make_unique<Scratch>(B, H);
    Scratch& s = *mine;
    double* slot = sums.data() + static_cast<std::size_t>(b) * kFields * h;
    const auto add = [&](Field f, int t, double v) { slot[static_cast<std::size_t>(f) * h + t] += v; };
    const int last = std::min(N, (b + 1) * kBlock);
    for (int p = b * kBlock; p < last; ++p) {
      // The offset follows from the path's index: with 140 draws per path, path 3 starts 420 draws
      // in, whichever thread runs it and whether or not earlier paths failed.
      start.ahead(static_cast<long long>(p) * draws).DRNNOR(static_cast<int>(draws), s.eps.data());
      Path& base = s.base;
      base.z[0] = 0.0;
      for (std::size_t t = 0; t + 1 < base.z.size(); ++t)
        base.z[t + 1] = ms.rho * base.z[t] + ms.sigma * s.eps[t];
      base.k[0] = ms.kstar;
      if (!base.follow(policy)) continue;
      shocked_shocks(ms, s, B, x, s.up);
      shocked_shocks(ms, s, B, -x, s.down);
      // Both tests for failure come before the first add, so a path enters all the sums or none
      // and one count serves every mean.
      if (!s.up.follow(policy) || !s.down.follow(policy)) continue;
      ++valid[static_cast<std::size_t>(b)];
      for (int t = 0; t < H; ++t) {
        // The same period has two indices: t in the shocked paths, B + t in the base.
        const std::size_t i = static_cast<std::size_t>(t), j = static_cast<std::size_t>(B + t);
        const double kb = base.k[j], kept_b = econ.kept(kb);
        const double yb = model::Economy::output(base.ez[j], toolbox::libm::pow(kb, econ.alpha));
        const double ib = base.k[j + 1] - kept_b;
        add(kBaseI, t, ib);
        // The constraint counts as binding when next capital does not exceed what is kept of the
        // current stock; equality counts.
        add(kBaseBinds, t, base.k[j + 1] > kept_b ? 0.0 : 1.0);
        const auto side = [&](const Path& q, Field c, Field k, Field y, Field inv, Field binds) {
          const double ks = q.k[i], kept_s = econ.kept(ks);
          const double ys = model::Economy::output(q.ez[i], toolbox::libm::pow(ks, econ.alpha));
          add(c, t, std::log(q.c[i] / base.c[j]));
          add(k, t, std::log(ks / kb));
          add(y, t, std::log(ys / yb));
          add(inv, t, (q.k[i + 1] - kept_s) - ib);
          add(binds, t, q.k[i + 1] > kept_s ? 0.0 : 1.0);
        };
        side(s.up, kPosC, kPosK, kPosY, kPosI, kPosBinds);
        side(s.down, kNegC, kNegK, kNegY, kNegI, kNegBinds);
      }
    }
  });

  // The blocks in order.
  std::vector<double> total(static_cast<std::size_t>(kFields) * h, 0.0);
  // Floating-point sums depend on their order, so the blocks are added by index and not as threads
  // finish them.
  for (int b = 0; b < blocks; ++b) {
    out.valid_paths += valid[static_cast<std::size_t>(b)];
    const double* slot = sums.data() + static_cast<std::size_t>(b) * kFields * h;
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += slot[i];
  }
  out.abandoned = N - out.valid_paths;
  const double n = out.valid_paths > 0 ? static_cast<double>(out.valid_paths) : kNaN;
  const auto field = [&](Field f, std::size_t t) { return total[static_cast<std::size_t>(f) * h + t]; };
  const auto response = [&](Response& r, Field c, Field k, Field y, Field inv, Field binds) {
    for (std::size_t t = 0; t < h; ++t) {
      r.consumption.push_back(100.0 * (field(c, t) / n));
      r.capital.push_back(100.0 * (field(k, t) / n));
      r.output.push_back(100.0 * (field(y, t) / n));
      // A ratio of sums, since the number of paths cancels: differences summing to 5 over base
      // investment summing to 50 give 10. With no valid path it is 0 / 0, again NaN.
      r.investment.push_back(100.0 * (field(inv, t) / field(kBaseI, t)));
      r.binding_share.push_back(field(binds, t) / n);
    }
  };
  response(out.positive, kPosC, kPosK, kPosY, kPosI, kPosBinds);
  response(out.negative, kNegC, kNegK, kNegY, kNegI, kNegBinds);
  for (std::size_t t = 0; t < h; ++t) {
    out.base_binding_share.push_back(field(kBaseBinds, t) / n);
    out.base_investment.push_back(field(kBaseI, t) / n);
  }
  // Moves the caller's stream past the draws of all N paths, abandoned ones included, so its
  // position does not depend on how many were valid.
  rng.skip(static_cast<long long>(N) * draws);
  return out;
}

}  // namespace torvale::irf
