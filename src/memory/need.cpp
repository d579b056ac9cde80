#include "memory/need.hpp"

#include "global/solve_global.hpp"

#include "simulation/simulate.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "model/basis.hpp"
#include "model/chebyshev_lanes.hpp"
#include "model/innovation.hpp"
#include "model/node_tables.hpp"
#include "toolbox/chebyshev.hpp"

namespace torvale::memory {

namespace {

constexpr double kDouble = sizeof(double);
constexpr double kInt = sizeof(int);

double count(long long n) { return n > 0 ? static_cast<double>(n) : 0.0; }
double padded(int n) { return n > 0 ? static_cast<double>(model::padded_points(n)) : 0.0; }

// The Markov chain's value of z per state and its transition matrix.
double chain_bytes(const model::ModelState& ms) {
  return ms.mca ? (count(ms.nz) + count(ms.nz) * count(ms.nz)) * kDouble : 0.0;
}

// The genetic search: the old and the new population (npop members of n
// genes and their objective), the family of four and its sorted copy, the
// parents and the children.
double search_bytes(int n, int npop) {
  const double genes = count(n);
  // Beside the two populations, a generation's parents, children and the
  // children's genes, bred before any is evaluated, and their values.
  return (2.0 * count(npop) * (genes + 1) + 2.0 * 4.0 * (genes + 3) + 2.0 * (genes + 1) + 2.0 * (genes + 2) +
          count(npop) * ((genes + 1) + (genes + 2) + genes + 2.0)) *
         kDouble;
}

// Newton-Raphson: the Jacobian and five vectors, the difference quotients'
// points and values, and the linear solve's factors, copy of the matrix and
// refinement arrays.
double newton_bytes(int n) {
  const double v = count(n);
  return (3.0 * v * v + 5.0 * v + 4.0 * v + 2.0 * v + 3.0 * v + 4.0 * v) * kDouble + 3.0 * v * kInt;
}

// The quasi-Newton method: the inverse Hessian, six vectors and the
// gradient's points.
double quasi_newton_bytes(int n) {
  const double v = count(n);
  return (v * v + 7.0 * v + 2.0 * v + 2.0 * v) * kDouble;
}

// The DM regression of one path: errors, marginal utilities, the instruments
// of every observation, the moment matrix and its inverse with LAPACK's work
// arrays (a block of 64 columns), and three vectors.
double dm_bytes(const model::ModelState& ms) {
  const double nobs = count(ms.nobs);
  const double m = count(2LL * ms.lags + 1);
  return (2.0 * nobs + 1.0 + nobs * m + 3.0 * m + 2.0 * m * m + 64.0 * m) * kDouble + 2.0 * m * kInt;
}

// The simulated states kept for the Euler errors, as SimulatedStates sizes them.
double simulated_states_bytes(const model::ModelState& ms, long long cap) {
  const long long per_path = std::max(ms.ntot - std::max(ms.ta, 0), 0);
  const long long total = per_path * std::max<long long>(ms.nofs, 0);
  long long stride = 1;
  if (cap > 0 && total > cap) stride = (total + cap - 1) / cap;
  return count((total + stride - 1) / stride) * 2.0 * kDouble;
}

}  // namespace

double Stage::bytes() const {
  double sum = 0.0;
  for (const Part& p : parts) sum += p.bytes;
  return sum;
}

void MemoryNeed::hold(std::string what, double bytes) { held_.push_back({std::move(what), bytes}); }

void MemoryNeed::add(const std::string& stage, std::string what, double bytes) {
  auto s = std::find_if(stages_.begin(), stages_.end(), [&](const Stage& x) { return x.name == stage; });
  if (s == stages_.end()) s = stages_.insert(stages_.end(), Stage{stage, {}});
  s->parts.push_back({std::move(what), bytes});
}

double MemoryNeed::held_bytes() const {
  double sum = 0.0;
  for (const Part& p : held_) sum += p.bytes;
  return sum;
}

const Stage* MemoryNeed::largest_stage() const {
  const Stage* best = nullptr;
  for (const Stage& s : stages_)
    if (best == nullptr || s.bytes() > best->bytes()) best = &s;
  return best;
}

double MemoryNeed::peak() const {
  const Stage* s = largest_stage();
  return held_bytes() + (s != nullptr ? s->bytes() : 0.0);
}

const Part* MemoryNeed::largest_part() const {
  const Part* best = nullptr;
  const auto consider = [&](const std::vector<Part>& parts) {
    for (const Part& p : parts)
      if (best == nullptr || p.bytes > best->bytes) best = &p;
  };
  consider(held_);
  if (const Stage* s = largest_stage()) consider(s->parts);
  return best;
}

double evaluation_state_bytes(const model::ModelState& ms) {
  namespace cheb = toolbox::cheb;
  // The coefficients and residuals, the chain's probabilities, the collocation nodes.
  double bytes = (2.0 * count(ms.ncoef) + count(ms.nz) + count(std::max(ms.degree + 1, ms.degree1)) +
                  count(std::max(ms.degree + 1, ms.degree2))) *
                 kDouble;
  // The work of one expectation: five doubles and two flags per node.
  bytes += padded(std::max(model::InnovationNodes::kCount, ms.nz)) * (5.0 * kDouble + 2.0);
  // The node tables: a slot per z the solvers revisit, capped for the
  // quadrature, and the chain's grid and probabilities.
  const int m = model::basis_of(ms).z_polynomials();
  const int m_cap = (m >= 1 && m <= cheb::kTableCap) ? m : 0;
  const int nz_cap = ms.nz >= 2 ? ms.nz : 0;
  const double slots = count(std::max({ms.degree1, ms.degree + 1, ms.znodes, 1}));
  const double slot_key = sizeof(std::uint64_t) + 1.0;
  if (m_cap > 0) {
    const double size = (m_cap + 1.0) * padded(model::InnovationNodes::kCount);
    const double budget = static_cast<double>(std::size_t{1} << 22);  // doubles of the quadrature slots
    const double quad =
        std::min(slots, std::max(1.0, static_cast<double>(static_cast<long long>(budget / size))));
    bytes += quad * size * kDouble + quad * slot_key;
    if (nz_cap > 0) bytes += (m_cap + 1.0) * padded(nz_cap) * kDouble;
  }
  if (nz_cap > 0) bytes += slots * count(nz_cap) * kDouble + slots * slot_key + count(nz_cap) * kDouble;
  return bytes;
}

MemoryNeed run_memory_need(const model::ModelState& ms, const RunShape& shape) {
  MemoryNeed need;
  const int threads = std::max(shape.threads, 1);
  const long long T = std::max(ms.ntot, 0);
  const std::string periods = "nobs+ta+lags+1 = " + std::to_string(T) + " periods";

  need.hold("the simulated path: " + periods, (4.0 * count(T) + 1.0) * kDouble);
  // More threads: the random numbers of a few paths per thread drawn
  // together, and a simulated path and a DM regression of each other
  // thread's own (only when the paths are drawn more than one at a time).
  need.hold("the coefficients", 4.0 * count(ms.ncoef) * kDouble);
  if (ms.mca) need.hold("the Markov chain: nz=" + std::to_string(ms.nz), chain_bytes(ms));
  need.hold((threads == 1 ? std::string("the evaluation state")
                          : "the evaluation states of " + std::to_string(threads) + " threads") +
                ": nz=" + std::to_string(ms.nz) + ", znodes=" + std::to_string(ms.znodes),
            threads * evaluation_state_bytes(ms));
  need.hold("the program's small objects", kSmallObjects);
  if (shape.path_windows > 0) {
    const double kept = count(std::min(shape.path_windows, ms.nofs));
    need.hold("the path records of the report: nofs=" + std::to_string(ms.nofs) + ", " +
                  std::to_string(static_cast<long long>(kept)) +
                  " windows of nobs=" + std::to_string(ms.nobs),
              count(ms.nofs) * (kDouble + 1.0) + 2.0 * kept * count(ms.nobs) * kDouble);
  }

  const std::string coefficients = std::to_string(ms.ncoef) + " coefficients";
  if (shape.search)
    need.add("search",
             "the genetic search's populations: npop=" + std::to_string(shape.search->npop) + " of " +
                 coefficients,
             search_bytes(ms.ncoef, shape.search->npop));
  need.add("solve", "the solver's matrices: " + coefficients,
           ms.lsq ? quasi_newton_bytes(ms.ncoef)
                  : newton_bytes(ms.ncoef) +
                        (threads > 1 ? 4.0 * count(ms.ncoef) * count(ms.ncoef) * kDouble : 0.0));

  // The random numbers of a path: normals, or the chain's uniforms and states.
  const double drawn = simulation::paths_drawn_together(ms, threads, shape.side_by_side);
  const double others = drawn > 1.0 ? threads - 1.0 : 0.0;
  // Each thread's arrays of the paths it follows beside its first.
  const double beside = std::min<double>(drawn, simulation::paths_side_by_side(ms, shape.side_by_side)) - 1.0;
  need.add("simulation", "the random numbers of a path: " + periods,
           drawn * count(T) * kDouble + (ms.mca ? threads * count(T) * kInt : 0.0) +
               others * (dm_bytes(ms) + (4.0 * count(T) + 1.0) * kDouble) +
               (others > 0.0 ? drawn * (4.0 * count(T) + 1.0) * kDouble : 0.0) +
               (drawn > 1.0 ? threads * beside * (4.0 * count(T) + 1.0) * kDouble : 0.0));
  need.add("simulation",
           "the DM regression: nobs=" + std::to_string(ms.nobs) +
               " observations of 2*lags+1 = " + std::to_string(2LL * ms.lags + 1) + " instruments",
           dm_bytes(ms));
  // The verification after the simulation: the global solution and a
  // difference at each simulated state (the AR(1) model's too for a chain).
  const double states = simulated_states_bytes(ms, shape.simulated_states);
  need.add("verification", "the global solution's grid and the differences at the simulated states",
           (ms.mca ? 2.0 : 1.0) * global::global_memory_bytes(ms) + 1.5 * states);
  need.add("verification", "the simulated states of the Euler errors",
           (shape.path_windows > 0 ? 2.0 : 1.0) * states);
  need.add("simulation", "the simulated states of the Euler errors",
           (shape.path_windows > 0 ? 2.0 : 1.0) * simulated_states_bytes(ms, shape.simulated_states));
  return need;
}

std::string bytes_text(double bytes) {
  static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t u = 0;
  double v = bytes;
  while (v >= 999.5 && u + 1 < std::size(kUnits)) {
    v /= 1000.0;
    ++u;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, u == 0 || v >= 999.5 ? "%.0f %s" : "%.3g %s", v, kUnits[u]);
  return buf;
}

}  // namespace torvale::memory
