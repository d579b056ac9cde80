/*
 * Keeps, for each z that evaluations return to, the Chebyshev polynomials and exponentials at next
 * period's z and the chain's transition probabilities. The public lookups first compare the
 * settings with those the tables were filled for and drop stale entries, then fill a slot only
 * when its z is new. A null result means that no table is available for these settings. The
 * returned table headers are members that the next call of the same kind overwrites.
 */
#include "model/node_tables.hpp"
#include "toolbox/libm.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "model/basis.hpp"
#include "model/chain_transition.hpp"
#include "model/chebyshev_lanes.hpp"
#include "toolbox/bits.hpp"
#include "toolbox/chebyshev.hpp"

namespace torvale::model {

namespace cheb = toolbox::cheb;
using toolbox::bits;
using toolbox::same;

namespace {

// Doubles the quadrature slots may take together (32 MB); beyond it fewer
// values of z keep their tables.
constexpr std::size_t kBudget = std::size_t{1} << 22;

// Column n of a table: T_0..T_(m-1) of z~' and e^{z'}, with the recurrence
// and the mapping of the policy, so each value is the double it computes.
void fill_node(const ModelState& ms, double zp, int m, long stride, long n, double* tz, double* ez) {
  // Row i holds T_i over all nodes, so one polynomial is contiguous across a row. At x = 0.5 the
  // column reads 1, 0.5, -0.5, -1.
  const double x = z_tilde(ms, zp);
  tz[n] = 1.0;
  if (m > 1) tz[stride + n] = x;
  for (int i = 2; i < m; ++i)
    tz[i * stride + n] = cheb::next(x, tz[(i - 1) * stride + n], tz[(i - 2) * stride + n]);
  ez[n] = toolbox::libm::exp(zp);
}

// Padding columns hold zeros: the vector sums run over them and nothing reads the result.
void pad(int m, int count, long stride, double* tz, double* ez) {
  for (long n = count; n < stride; ++n) {
    for (int i = 0; i < m; ++i) tz[i * stride + n] = 0.0;
    ez[n] = 0.0;
  }
}

}  // namespace

void ZSlots::reserve(int slots, std::size_t size) {
  const std::size_t n = slots > 0 ? static_cast<std::size_t>(slots) : 0;
  size_ = size;
  data_.assign(n * size, 0.0);
  keys_.assign(n, 0);
  used_.assign(n, 0);
  next_ = 0;
  last_ = 0;
}

void ZSlots::clear() {
  // Only the marks are reset; the storage stays, and the next find of any z reports a fresh slot
  // to be filled.
  std::fill(used_.begin(), used_.end(), static_cast<unsigned char>(0));
  next_ = 0;
  last_ = 0;
}

double* ZSlots::find(double z, bool& fresh) {
  const int n = static_cast<int>(keys_.size());
  // Must come before the test of last_, which would index an empty vector.
  if (n == 0) return nullptr;
  // Keys compare bit patterns, so 0.0 and -0.0 take separate slots and a NaN can match itself.
  const std::uint64_t key = bits(z);
  auto at = [this](int i) { return data_.data() + static_cast<std::size_t>(i) * size_; };
  fresh = false;
  // Repeated requests for the same z end here without a search.
  if (used_[static_cast<std::size_t>(last_)] && keys_[static_cast<std::size_t>(last_)] == key)
    return at(last_);
  for (int i = 0; i < n; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    if (used_[u] && keys_[u] == key) {
      last_ = i;
      return at(i);
    }
  }
  // Slots are replaced in turn, not by last use: with three slots holding a, b and c, a new d
  // takes the place of a even if a was just read.
  const int i = next_;
  next_ = (next_ + 1) % n;
  keys_[static_cast<std::size_t>(i)] = key;
  used_[static_cast<std::size_t>(i)] = 1;
  last_ = i;
  // The slot already counts as used under the new key, so the caller must fill it before anyone
  // looks up this z again.
  fresh = true;
  return at(i);
}

bool NodeTables::Key::same(const Key& o) const {
  return m == o.m && nz == o.nz && toolbox::same(zlo, o.zlo) && toolbox::same(zhi, o.zhi) &&
         toolbox::same(zmin, o.zmin) && toolbox::same(zmax, o.zmax) && toolbox::same(rho, o.rho) &&
         toolbox::same(sigma, o.sigma);
}

NodeTables::NodeTables(const ModelState& ms) {
  const int m = basis_of(ms).z_polynomials();
  // A capacity of zero turns the polynomial tables off, because check then returns false.
  m_cap_ = (m >= 1 && m <= cheb::kTableCap) ? m : 0;
  nz_cap_ = ms.nz >= 2 ? ms.nz : 0;
  if (m_cap_ > 0) {
    // One slot per z the solvers revisit: the collocation nodes of either
    // basis and the z nodes of the least-squares integral.
    const std::size_t size = static_cast<std::size_t>(m_cap_ + 1) *
                             static_cast<std::size_t>(padded_points(InnovationNodes::kCount));
    const int wanted = std::max({ms.degree1, ms.degree + 1, ms.znodes, 1});
    // At least one slot is kept even if it exceeds the budget. Slots of 2000 doubles, for example,
    // would allow 4194304 / 2000 = 2097 of them.
    const int affordable = static_cast<int>(std::max<std::size_t>(1, kBudget / size));
    quad_.reserve(std::min(wanted, affordable), size);
    if (nz_cap_ > 0) {
      const std::size_t grid =
          static_cast<std::size_t>(m_cap_ + 1) * static_cast<std::size_t>(padded_points(nz_cap_));
      grid_data_.assign(grid, 0.0);
    }
  }
  // The probabilities need no polynomials, so they are kept even when m_cap_ is zero.
  if (nz_cap_ > 0) {
    prob_.reserve(std::max({ms.degree1, ms.degree + 1, ms.znodes, 1}), static_cast<std::size_t>(nz_cap_));
    grid_values_.assign(static_cast<std::size_t>(nz_cap_), 0.0);
  }
  check(ms);
}

bool NodeTables::check(const ModelState& ms) {
  const Key k{
      basis_of(ms).z_polynomials(), ms.nz, ms.chebbox[0], ms.chebbox[2], ms.zmin, ms.zmax, ms.rho, ms.sigma};
  if (!k.same(key_)) {
    key_ = k;
    quad_.clear();
    prob_.clear();
    grid_built_ = false;
  }
  // Slots were sized for m_cap_ rows of polynomials; a larger m would write past them, while a
  // smaller one fits.
  return key_.m >= 1 && key_.m <= m_cap_;
}

bool NodeTables::check_grid(const ModelState& ms) {
  const int nz = ms.nz;
  if (nz < 2 || nz > nz_cap_ || ms.zgrid.size() < static_cast<std::size_t>(nz)) return false;
  bool same_grid = true;
  // The grid is compared by value because Key does not contain it; a change also invalidates the
  // probabilities.
  for (std::size_t j = 0; j < static_cast<std::size_t>(nz); ++j)
    same_grid = same_grid && same(ms.zgrid[j], grid_values_[j]);
  if (!same_grid) {
    std::copy(ms.zgrid.begin(), ms.zgrid.begin() + nz, grid_values_.begin());
    prob_.clear();
    grid_built_ = false;
  }
  return true;
}

// q must be the node table built for ms: its eps values are not part of the key, only zmin, zmax
// and sigma are.
const NodeTable* NodeTables::quadrature(const ModelState& ms, const InnovationNodes& q, double z) {
  if (!check(ms)) return nullptr;
  bool fresh = false;
  double* slot = quad_.find(z, fresh);
  if (slot == nullptr) return nullptr;
  const int m = key_.m;
  const int count = InnovationNodes::kCount;
  const long stride = padded_points(count);
  double* tz = slot;
  // The exponentials form the row after the m polynomial rows, which is why slots have m_cap_ + 1
  // rows.
  double* ez = slot + static_cast<std::size_t>(m) * static_cast<std::size_t>(stride);
  if (fresh) {
    const double zp0 = ms.rho * z;  // as the expectation forms each node: rho z + eps
    for (int n = 0; n < count; ++n) fill_node(ms, zp0 + q.eps[n], m, stride, n, tz, ez);
    pad(m, count, stride, tz, ez);
  }
  quad_table_ = {count, stride, tz, ez};
  return &quad_table_;
}

const NodeTable* NodeTables::markov_grid(const ModelState& ms) {
  // check runs first because it may clear grid_built_, which decides below whether the columns are
  // filled again.
  if (!check(ms) || !check_grid(ms) || grid_data_.empty()) return nullptr;
  const int m = key_.m;
  const int count = ms.nz;
  const long stride = padded_points(count);
  double* tz = grid_data_.data();
  double* ez = tz + static_cast<std::size_t>(m) * static_cast<std::size_t>(stride);
  if (!grid_built_) {
    for (int n = 0; n < count; ++n)
      fill_node(ms, ms.zgrid[static_cast<std::size_t>(n)], m, stride, n, tz, ez);
    pad(m, count, stride, tz, ez);
    grid_built_ = true;
  }
  grid_table_ = {count, stride, tz, ez};
  return &grid_table_;
}

const double* NodeTables::markov_probabilities(const ModelState& ms, double z) {
  // Called for its clearing alone; its result concerns the polynomial tables, which are not used
  // here.
  check(ms);
  if (!check_grid(ms)) return nullptr;
  bool fresh = false;
  double* p = prob_.find(z, fresh);
  if (p != nullptr && fresh) ARMC1(ms, z, p);
  return p;
}

}  // namespace torvale::model
