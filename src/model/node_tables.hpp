#pragma once
// The parts of an expectation that do not depend on the coefficients: at the
// nodes z' of next period's log productivity, e^{z'} and the Chebyshev values
// T_0..T_(m-1) of z~' (m polynomials in z), and the transition probabilities
// of the Markov chain from the current z. The quadrature's nodes
// rho z + eps move with the current z, the chain's grid does not. The solvers
// take residuals at a few values of z over and over (the collocation nodes,
// the nodes of the least-squares integral), so the tables are kept per z, in
// slots sized at construction: finding, building or replacing one never
// allocates. Every value is the double the scalar evaluation computes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/innovation.hpp"
#include "model/model_state.hpp"

namespace torvale::model {

// The nodes of one expectation.
struct NodeTable {
  int count = 0;               // nodes
  long stride = 0;             // row length of tz, count padded for the vector sums
  const double* tz = nullptr;  // T_i(z~') of node n at tz[i * stride + n], i < m
  const double* ez = nullptr;  // e^{z'} of node n
};

// Fixed slots of equal size, each holding the table of one z, found by the
// bits of z; a z without a slot takes the next one in turn.
class ZSlots {
 public:
  void reserve(int slots, std::size_t size);
  void clear();
  // The slot of z; fresh when it was just given to z and must be filled.
  double* find(double z, bool& fresh);
  std::size_t size() const { return size_; }

 private:
  std::vector<double> data_;
  std::vector<std::uint64_t> keys_;
  std::vector<unsigned char> used_;
  std::size_t size_ = 0;
  int next_ = 0;  // the slot a new z takes
  int last_ = 0;  // the slot found last, tried first
};

class NodeTables {
 public:
  explicit NodeTables(const ModelState& ms);

  // The quadrature's nodes rho z + q.eps[n] for the current z; null when the
  // basis has more polynomials in z than the tables were sized for.
  const NodeTable* quadrature(const ModelState& ms, const InnovationNodes& q, double z);
  // The grid of the Markov chain (ms.zgrid); null as above, or without a grid.
  const NodeTable* markov_grid(const ModelState& ms);
  // ARMC1(ms, z) from the slot of z; null when the chain has more states than
  // the tables were sized for.
  const double* markov_probabilities(const ModelState& ms, double z);

 private:
  // What the tables were built from; a change of any of these (to the bit)
  // empties them.
  struct Key {
    int m = 0, nz = 0;
    double zlo = 0.0, zhi = 0.0, zmin = 0.0, zmax = 0.0, rho = 0.0, sigma = 0.0;
    bool same(const Key& o) const;
  };
  // Empties the tables when ms is not what they were built from; false when
  // they cannot serve ms at all.
  bool check(const ModelState& ms);
  bool check_grid(const ModelState& ms);

  int m_cap_ = 0;   // polynomials in z the slots hold
  int nz_cap_ = 0;  // states the Markov slots hold
  Key key_;
  ZSlots quad_;                      // per z: tz rows, then the ez row
  ZSlots prob_;                      // per z: ARMC1's nz probabilities
  std::vector<double> grid_values_;  // the ms.zgrid of the grid table and of prob_
  std::vector<double> grid_data_;
  bool grid_built_ = false;
  NodeTable quad_table_, grid_table_;
};

}  // namespace torvale::model
