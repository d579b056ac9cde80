#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "model/policy.hpp"
#include "start/coefficient_map.hpp"
#include "start/rescaling.hpp"
#include "support/calibration.hpp"

namespace torvale::start {
namespace {

// Each coefficient names its term: 100 + 10 p + q for T_p(z~) T_q(k~).
std::vector<double> named(const Basis& b) {
  std::vector<double> a(static_cast<std::size_t>(b.count()), -1.0);
  for (int p = 0; p < 12; ++p)
    for (int q = 0; q < 12; ++q)
      if (const int i = b.position(p, q); i >= 0) a[static_cast<std::size_t>(i)] = 100 + 10 * p + q;
  return a;
}

TEST(Basis, PositionsFollowBothLayouts) {
  // Tensor 2x3: T0T0, T0T1, T0T2, T1T0, T1T1, T1T2 (z power first).
  EXPECT_EQ(named(Basis::tensor(2, 3)), (std::vector<double>{100, 101, 102, 110, 111, 112}));
  // Complete degree 2: T0T0, T1T0, T2T0, T0T1, T1T1, T0T2.
  EXPECT_EQ(named(Basis::complete_of(2)), (std::vector<double>{100, 110, 120, 101, 111, 102}));
  EXPECT_EQ(Basis::complete_of(5).count(), 21);
  EXPECT_EQ(Basis::tensor(8, 6).count(), 48);
}

// The walk over the terms, the runs of the layout and the positions tell the
// same order: each term once, at its position, in order.
TEST(Basis, TermsRunsAndPositionsAgree) {
  for (const Basis& b :
       {Basis::tensor(3, 5), Basis::tensor(6, 2), Basis::complete_of(1), Basis::complete_of(4)}) {
    std::vector<int> walked, by_runs;
    b.for_each_term([&](int l, int p, int q) {
      EXPECT_EQ(b.position(p, q), l) << b.text();
      walked.push_back(l);
      EXPECT_LT(p, b.z_polynomials());
      EXPECT_LT(q, b.k_polynomials());
    });
    for (int r = 0; r < b.runs(); ++r) {
      const model::TermRun u = b.run(r);
      for (int e = 0; e < u.length; ++e) {
        EXPECT_EQ(b.position(u.z_power(e), u.k_power(e)), u.first + e) << b.text();
        by_runs.push_back(u.first + e);
      }
    }
    std::vector<int> all(static_cast<std::size_t>(b.count()));
    for (int l = 0; l < b.count(); ++l) all[static_cast<std::size_t>(l)] = l;
    EXPECT_EQ(walked, all) << b.text();
    EXPECT_EQ(by_runs, all) << b.text();
  }
}

// Every term both bases hold keeps its coefficient; the others are zero.
TEST(Basis, MapsCoefficientsByTheirTerms) {
  struct Case {
    Basis from, to;
  };
  const Case cases[] = {
      {Basis::tensor(4, 4), Basis::tensor(8, 8)},      // padding
      {Basis::tensor(8, 6), Basis::tensor(3, 5)},      // truncation
      {Basis::tensor(4, 3), Basis::tensor(2, 6)},      // both at once
      {Basis::complete_of(2), Basis::complete_of(5)},  // padding
      {Basis::complete_of(5), Basis::complete_of(1)},  // truncation
      {Basis::complete_of(3), Basis::tensor(3, 3)},    // complete -> tensor drops p + q = 3
      {Basis::tensor(3, 3), Basis::complete_of(3)},    // tensor -> complete lacks T2T2 ..
      {Basis::tensor(6, 6), Basis::complete_of(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.text() + " -> " + c.to.text());
    const std::vector<double> b = map_coefficients(c.from, named(c.from), c.to);
    ASSERT_EQ(static_cast<int>(b.size()), c.to.count());
    for (int p = 0; p < 12; ++p)
      for (int q = 0; q < 12; ++q) {
        const int i = c.to.position(p, q);
        if (i < 0) continue;
        const double want = c.from.position(p, q) >= 0 ? 100 + 10 * p + q : 0.0;
        EXPECT_EQ(b[static_cast<std::size_t>(i)], want) << "T" << p << "T" << q;
      }
  }
  EXPECT_THROW(map_coefficients(Basis::tensor(2, 2), std::vector<double>(5), Basis::tensor(3, 3)),
               std::invalid_argument);
}

// A padded policy is the same function: the policy of the larger basis gives
// the same psi at every state.
TEST(Basis, PaddedPolicyIsTheSameFunction) {
  const model::ModelState small = testing::complete_model(2), large = testing::tensor_model(5, 4);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  std::vector<double> a(6);
  for (double& v : a) v = u(gen);
  a[0] = -1.0;
  const std::vector<double> b = map_coefficients(basis_of(small), a, basis_of(large));
  for (const double z : {small.zmin, 0.3 * small.zmax, small.zmax})
    for (const double k : {small.kmin, small.kstar, 1.7 * small.kstar}) {
      bool f1 = false, f2 = false;
      EXPECT_NEAR(model::GETPSI(large, b.data(), z, k, f2), model::GETPSI(small, a.data(), z, k, f1), 1e-15);
    }
}

// Carried onto another box, a series is the same polynomial in (z, ln k):
// it gives the same psi at every state, in both layouts, including states
// outside the old box.
TEST(Rescaling, KeepsTheFunctionOnANewBox) {
  model::ModelState from_t = testing::tensor_model(6, 5), from_c = testing::complete_model(4);
  for (model::ModelState* from : {&from_t, &from_c}) {
    SCOPED_TRACE(from->complete ? "complete" : "tensor");
    model::ModelState to = *from;
    to.sigma = 1.7 * from->sigma;  // a wider z domain
    to.kdomain_lo = 0.35;          // and another k domain
    to.kdomain_hi = 2.6;
    to.derive_domain();
    const Basis b = basis_of(*from);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-0.2, 0.2);
    std::vector<double> a(static_cast<std::size_t>(b.count()));
    for (double& v : a) v = u(gen);
    const std::vector<double> c = rescale_coefficients(b, a, from->chebbox, to.chebbox);
    for (const double z : {to.zmin, 0.1 * to.zmax, to.zmax})
      for (const double k : {to.kmin, to.kstar, to.kmax}) {
        bool f1 = false, f2 = false;
        const double want = model::GETPSI(*from, a.data(), z, k, f1);
        EXPECT_NEAR(model::GETPSI(to, c.data(), z, k, f2) / want, 1.0, 1e-12);
      }
    // The same box gives the same coefficients back.
    const std::vector<double> same = rescale_coefficients(b, a, from->chebbox, from->chebbox);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(same[i], a[i], 1e-15);
  }
}

}  // namespace
}  // namespace torvale::start
