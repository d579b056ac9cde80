#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/basis.hpp"
#include "model/eval_state.hpp"
#include "model/node_tables.hpp"
#include "model/residual.hpp"
#include "support/calibration.hpp"
#include "toolbox/chebyshev.hpp"

namespace torvale::model {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Each column of a table is T_0..T_(m-1) of z~' and e^{z'} as the policy and
// the integrand form them, to the bit.
void expect_column(const ModelState& ms, const NodeTable& t, int n, double zp) {
  const int m = basis_of(ms).z_polynomials();
  double tz[toolbox::cheb::kTableCap];
  toolbox::cheb::fill(toolbox::cheb::map(zp, ms.chebbox[0], ms.chebbox[2]), m, tz);
  for (int i = 0; i < m; ++i)
    ASSERT_EQ(bits(t.tz[i * t.stride + n]), bits(tz[i])) << "T" << i << " node " << n;
  ASSERT_EQ(bits(t.ez[n]), bits(std::exp(zp))) << "node " << n;
}

// The quadrature's tables follow the current z, in both bases, and stay right
// when more values of z come than there are slots (a tensor model with six z
// nodes has six) and when the model they were built from changes.
TEST(NodeTables, QuadratureTablesHoldTheNodesOfEachZ) {
  testing::Calibration c;
  for (ModelState ms : {testing::tensor_model(6, 3, c), testing::complete_model(4, c)}) {
    EvalState es(ms);
    const InnovationNodes& q = es.innovation_nodes(ms);
    const std::vector<double> zs = {0.0,  0.3 * ms.zmax, -ms.zmax, 0.01, 0.02,
                                    0.03, 0.04,          0.05,     0.06, 0.3 * ms.zmax};
    for (int round = 0; round < 2; ++round) {
      for (double z : zs) {
        const NodeTable* t = es.tables.quadrature(ms, q, z);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->count, InnovationNodes::kCount);
        for (int n = 0; n < t->count; ++n) expect_column(ms, *t, n, ms.rho * z + q.eps[n]);
      }
      ms.rho = 0.5;  // a new model: the kept tables no longer serve
    }
  }
}

// The Markov grid's table, and ARMC1's probabilities from each z, bit for bit.
TEST(NodeTables, MarkovTablesHoldTheGridAndTheRowsOfEachZ) {
  testing::Calibration c;
  c.mca = true;
  c.nz = 7;
  ModelState ms = testing::tensor_model(3, 3, c);
  EvalState es(ms);
  for (int round = 0; round < 2; ++round) {
    const NodeTable* t = es.tables.markov_grid(ms);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, ms.nz);
    for (int n = 0; n < ms.nz; ++n) expect_column(ms, *t, n, ms.zgrid[static_cast<std::size_t>(n)]);
    std::vector<double> p(static_cast<std::size_t>(ms.nz));
    for (double z : {0.0, ms.zmax, -0.4 * ms.zmax, 0.0}) {
      ARMC1(ms, z, p.data());
      const double* kept = es.tables.markov_probabilities(ms, z);
      ASSERT_NE(kept, nullptr);
      for (int j = 0; j < ms.nz; ++j) EXPECT_EQ(bits(kept[j]), bits(p[static_cast<std::size_t>(j)])) << z;
    }
    for (double& z : ms.zgrid) z *= 1.5;  // another grid
  }
}

}  // namespace
}  // namespace torvale::model
