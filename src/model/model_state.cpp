/*
 * Turns the settings into sizes, the z and k domains and the Markov chain, and judges whether a
 * run with them is possible. The sizes and the domain must be derived before validation, which
 * reads zmin, zmax, kstar and chebbox as they stand. Validation goes from the ranges of single
 * settings to the limits on their products and returns at the first failure, so later products can
 * rely on bounds already tested.
 */
#include "model/model_state.hpp"
#include "toolbox/libm.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "model/settings_table.hpp"
#include "toolbox/markov.hpp"
#include "toolbox/range_text.hpp"

namespace torvale::model {

// With degree 3 the complete basis has (4 * 5) / 2 = 10 coefficients; a tensor basis of 4 by 5 has
// 20. One of two consecutive integers is even, so the division is exact.
std::int64_t ModelState::ncoef_wide() const {
  const std::int64_t d = degree, d1 = degree1, d2 = degree2;
  return complete ? ((d + 1) * (d + 2)) / 2 : d1 * d2;
}

// Widening the first operand makes the whole sum 64-bit, since the additions run from left to
// right.
std::int64_t ModelState::ntot_wide() const { return static_cast<std::int64_t>(nobs) + ta + lags + 1; }

void ModelState::derive_sizes() {
  if (complete) {
    degree1 = degree;
    degree2 = degree;
  }
  // Formed in 64 bits, so that settings too large for the run's integers
  // wrap instead of overflowing; validation rejects them.
  ncoef = static_cast<std::int32_t>(ncoef_wide());
  ntot = static_cast<std::int32_t>(ntot_wide());
}

void ModelState::derive_domain() {
  // The root turns the innovation's sd into the unconditional sd of z: size 3, sigma 0.01 and rho
  // 0.6 give 0.01 / 0.8 = 0.0125 and zmin = -0.0375. With |rho| at or above 1 the result is
  // infinite or NaN, which is left for validate to report.
  zmin = -size * sigma / std::sqrt(1.0 - rho * rho);
  zmax = -zmin;
  // Solves alpha beta k^(alpha-1) = 1 - beta (1 - delta) for k. With alpha = 0.5, beta = 0.5 and
  // delta = 1 the base is 0.25 and the exponent 2, so kstar = 0.0625.
  kstar = toolbox::libm::pow(alpha * beta / (1.0 - beta * (1.0 - delta)), 1.0 / (1.0 - alpha));
  kmin = kdomain_lo * kstar;
  kmax = kdomain_hi * kstar;
  chebbox[0] = zmin;
  chebbox[1] = std::log(kmin);
  chebbox[2] = zmax;
  chebbox[3] = std::log(kmax);
  intbox[0] = zmin;
  intbox[1] = kmin;
  intbox[2] = zmax;
  intbox[3] = kmax;
}

void ModelState::derive_chain() {
  // Without mca both arrays keep what they held. With it, nz must not be negative, because it
  // sizes them directly.
  if (!mca) return;
  zgrid.assign(static_cast<std::size_t>(nz), 0.0);
  ptrans.assign(static_cast<std::size_t>(nz) * static_cast<std::size_t>(nz), 0.0);
  toolbox::MARKOVAR(size, nz, rho, sigma, zgrid.data(), ptrans.data());
}

namespace {

using toolbox::shortest_text;

// A setting's own range, judged on the model state, with the names whose
// value was empty in the file.
class SettingChecks {
 public:
  SettingChecks(const ModelState& ms, const std::vector<std::string>& empty) : ms_(ms), empty_(empty) {}

  bool is_empty(std::string_view name) const {
    return std::find(empty_.begin(), empty_.end(), name) != empty_.end();
  }
  // name=value for the lines that name several settings.
  std::string shown(const Setting& s) const {
    // Reads through s.real, so only settings of the real kind may be passed.
    return std::string(s.name) + "=" + (is_empty(s.name) ? "(empty)" : shortest_text(ms_.*s.real));
  }

  // Empty when the setting is inside its range or does not count.
  std::string range(const Setting& s) const {
    // A setting that the chosen options leave unused cannot stop a run, whatever its value.
    if (!is_used(s, ms_)) return {};
    const std::string name = "setting " + std::string(s.name);
    if (s.kind == SettingKind::integer) {
      const std::int64_t v = ms_.*s.integer;
      // An empty reason switches the bound off, here and for the upper bound below.
      if (!s.least_why.empty() && v < s.least) {
        if (is_empty(s.name))
          return name + ": the value is empty, not a number of at least " + std::to_string(s.least) + " (" +
                 std::string(s.least_why) + ")";
        return toolbox::below_text(name, v, s.least, s.least_why);
      }
      if (!s.most_why.empty() && v > s.most) return toolbox::above_text(name, v, s.most, s.most_why);
    } else if (s.kind == SettingKind::real && !s.range_of.empty()) {
      // Real settings without a range_of are not judged here; they pass with the empty string at
      // the end.
      const double v = ms_.*s.real;
      if (toolbox::inside(v, s.low, s.high, s.closed)) return {};
      if (is_empty(s.name))
        return name + ": the value is empty, not a number in " +
               toolbox::interval_text(s.low, s.high, s.closed) + ", the range of " + std::string(s.range_of);
      return toolbox::outside_text(name, v, s.low, s.high, s.closed, s.range_of);
    }
    return {};
  }

  // The first of the settings outside its range, in their order; empty when none is.
  std::string first_out_of_range(std::initializer_list<const Setting*> settings) const {
    for (const Setting* s : settings)
      if (std::string m = range(*s); !m.empty()) return m;
    return {};
  }

 private:
  // Both are references, so the state and the list must outlive the checker.
  const ModelState& ms_;
  const std::vector<std::string>& empty_;
};

}  // namespace

std::string ModelState::validate(const std::vector<std::string>& empty, const SizeLimits& limits) const {
  const SettingChecks c(*this, empty);
  std::string m;
  // The basis and its size.
  if (m = c.first_out_of_range({&setting::degree, &setting::degree1, &setting::degree2}); !m.empty())
    return m;
  // By the default limit of 900, a 30 by 30 tensor basis just passes and 30 by 31 (930) fails; the
  // complete basis passes at degree 40 (861) and fails at 41 (903).
  if (ncoef_wide() > limits.coefficients)
    return std::string(complete ? "setting degree: " : "settings degree1, degree2: ") +
           std::to_string(ncoef_wide()) + " coefficients are more than " +
           std::to_string(limits.coefficients) + ", the most a run solves for";
  // The expectation and the least-squares integral.
  if (m = c.first_out_of_range({&setting::nz, &setting::knodes, &setting::znodes}); !m.empty()) return m;
  if (lsq) {
    const std::int64_t nodes = static_cast<std::int64_t>(knodes) * znodes;
    if (nodes > limits.lsq_nodes)
      return "settings knodes, znodes: " + std::to_string(nodes) +
             " nodes of the least-squares integral are more than " + std::to_string(limits.lsq_nodes) +
             " (each evaluation writes a line per node to " + trace_file + ")";
  }
  // The simulation and the accuracy test.
  if (m = c.first_out_of_range({&setting::ta, &setting::lags, &setting::nofs, &setting::nobs}); !m.empty())
    return m;
  // One instrument is the constant-sized remainder of 2 * lags + 1: lags = 4 makes 9 instruments,
  // so by default nobs must be at least 90.
  const std::int64_t instruments = 2 * static_cast<std::int64_t>(lags) + 1;
  const std::int64_t least_obs = limits.obs_per_instrument * instruments;
  if (nobs < least_obs)
    return "setting nobs: " + std::to_string(nobs) + " is below " + std::to_string(least_obs) + ", " +
           std::to_string(limits.obs_per_instrument) + " observations for each of the " +
           std::to_string(instruments) +
           " instruments of the accuracy test (2*lags+1 with lags=" + std::to_string(lags) + ")";
  // A single path is bounded first, which keeps the product with nofs below from overflowing.
  if (ntot_wide() > limits.periods)
    return "settings nobs, ta, lags: a path of " + std::to_string(ntot_wide()) + " periods is longer than " +
           std::to_string(limits.periods);
  // Both products stay far inside 64 bits: nofs <= 1e6, ntot <= 1e9, instruments <= 201.
  const std::int64_t periods = static_cast<std::int64_t>(nofs) * ntot_wide();
  if (periods > limits.periods)
    return "settings nofs, nobs, ta, lags: " + std::to_string(nofs) + " paths of " +
           std::to_string(ntot_wide()) + " periods are " + std::to_string(periods) +
           " simulated periods, more than " + std::to_string(limits.periods);
  // The work grows with the square of the instruments: 1000 paths of 100000 observations take
  // 8.1e9 steps with 9 instruments, but about 4.04e12 with 201, beyond the default limit. The
  // period test above already bounds nofs * nobs when ta and lags are not negative, so this
  // product fits 64 bits.
  const std::int64_t steps = static_cast<std::int64_t>(nofs) * nobs * instruments * instruments;
  if (steps > limits.dm_steps)
    return "settings nofs, nobs, lags: the accuracy test of " + std::to_string(nofs) + " paths of " +
           std::to_string(nobs) + " observations on " + std::to_string(instruments) + " instruments takes " +
           std::to_string(steps) + " multiply-adds, more than " + std::to_string(limits.dm_steps);
  // The economy.
  if (m = c.first_out_of_range(
          {&setting::alpha, &setting::beta, &setting::delta, &setting::eta, &setting::rho});
      !m.empty())
    return m;
  // Written so that NaN fails every test.
  if (!(std::isfinite(zmin) && std::isfinite(zmax) && zmax > zmin))
    return "settings size, sigma, rho: the z domain [" + shortest_text(zmin) + ", " + shortest_text(zmax) +
           "] is not a finite interval of positive width (" + c.shown(setting::size) + ", " +
           c.shown(setting::sigma) + ", " + c.shown(setting::rho) + ")";
  // The logs of the k bounds are tested as well as kstar, since a zero or negative domain factor
  // gives -infinity or NaN there even when kstar is fine.
  if (!(std::isfinite(kstar) && kstar > 0.0 && std::isfinite(chebbox[1]) && std::isfinite(chebbox[3])))
    return "settings alpha, beta, delta: the steady-state capital stock " + shortest_text(kstar) +
           " is not finite and positive (" + c.shown(setting::alpha) + ", " + c.shown(setting::beta) + ", " +
           c.shown(setting::delta) + ")";
  return {};
}

}  // namespace torvale::model
