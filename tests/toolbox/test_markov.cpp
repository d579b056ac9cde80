#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numlib/random.hpp"
#include "toolbox/markov.hpp"

namespace torvale::toolbox {
namespace {

double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

struct Chain {
  std::vector<double> z, P;
  int n;
  double at(int i, int j) const { return P[static_cast<std::size_t>((j - 1) * n + (i - 1))]; }
};

Chain tauchen(double m, int n, double rho, double sigma) {
  Chain c{std::vector<double>(static_cast<std::size_t>(n)),
          std::vector<double>(static_cast<std::size_t>(n * n)), n};
  MARKOVAR(m, n, rho, sigma, c.z.data(), c.P.data());
  return c;
}

TEST(Markov, SeqadAccumulatesTheStep) {
  std::vector<double> x(5);
  SEQAD(-1.0, 0.5, 5, x.data());
  EXPECT_EQ(x, (std::vector<double>{-1.0, -0.5, 0.0, 0.5, 1.0}));
  // Ten steps of 0.1 add up to the double below 1; 10 * 0.1 would be 1 exactly.
  std::vector<double> y(11);
  SEQAD(0.0, 0.1, 11, y.data());
  EXPECT_EQ(y[10], 0.9999999999999999);
}

// Three states one unconditional sd apart with rho = 0 and sigma = 1: the
// grid is -1, 0, 1 and every row is Phi(-1/2), Phi(1/2) - Phi(-1/2), the rest.
TEST(Markov, TauchenMatrixOfAKnownCase) {
  const Chain c = tauchen(1.0, 3, 0.0, 1.0);
  EXPECT_EQ(c.z, (std::vector<double>{-1.0, 0.0, 1.0}));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(c.at(i, 1), Phi(-0.5), 1e-15);
    EXPECT_NEAR(c.at(i, 2), Phi(0.5) - Phi(-0.5), 1e-15);
    EXPECT_NEAR(c.at(i, 3), 1.0 - Phi(0.5), 1e-15);
  }
  // rho = 1/2: from the lowest state the conditional mean z1/2 is the first
  // interval's upper edge, so P(1,1) = 1/2 and P(1,2) = Phi(zg) - 1/2.
  const Chain p = tauchen(2.0, 3, 0.5, 1.0);
  const double sz = std::sqrt(1.0 / 0.75), zg = 2.0 * sz;
  EXPECT_NEAR(p.z[0], -zg, 1e-15);
  EXPECT_NEAR(p.at(1, 1), Phi(zg / 2.0 - zg + 0.5 * zg), 1e-15);
  EXPECT_NEAR(p.at(1, 2), Phi(zg / 2.0 + 0.5 * zg) - Phi(0.5 * zg - zg / 2.0), 1e-15);
}

TEST(Markov, TauchenGridAndRows) {
  struct Case {
    double m;
    int n;
    double rho, sigma;
  };
  const Case cases[] = {
      {3.0, 2, 0.9, 0.01}, {3.0, 5, 0.0, 0.02}, {3.0, 9, 0.95, 0.0072}, {2.5, 10, 0.5, 0.1}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.n);
    const Chain c = tauchen(cs.m, cs.n, cs.rho, cs.sigma);
    const double zg = cs.m * std::sqrt(cs.sigma * cs.sigma / (1.0 - cs.rho * cs.rho));
    const double tol = 1e-14 * zg;  // rounding of the accumulated steps
    EXPECT_EQ(c.z[0], -zg);
    EXPECT_NEAR(c.z[static_cast<std::size_t>(cs.n - 1)], zg, tol);
    for (int i = 0; i < cs.n; ++i)
      EXPECT_NEAR(c.z[static_cast<std::size_t>(i)], -c.z[static_cast<std::size_t>(cs.n - 1 - i)], tol);
    if (cs.n % 2 == 1) {
      EXPECT_NEAR(c.z[static_cast<std::size_t>(cs.n / 2)], 0.0, tol);
    }
    for (int i = 1; i <= cs.n; ++i) {
      double sum = 0.0;
      for (int j = 1; j <= cs.n; ++j) {
        EXPECT_GE(c.at(i, j), 0.0);
        // Symmetry of the chain about zero.
        EXPECT_NEAR(c.at(i, j), c.at(cs.n + 1 - i, cs.n + 1 - j), 1e-12);
        // Without persistence every row is the same.
        if (cs.rho == 0.0) {
          EXPECT_EQ(c.at(i, j), c.at(1, j));
        }
        sum += c.at(i, j);
      }
      EXPECT_NEAR(sum, 1.0, 1e-15);
    }
    if (cs.n == 2) {
      for (int i = 1; i <= 2; ++i) EXPECT_EQ(c.at(i, 2), 1.0 - c.at(i, 1));
    }
  }
}

// On the uneven grid 0, 1, 3, 4 the two spacings differ only around point 3:
// its own interval (3 - 1)/2 = 1 for the matrix, the first one's 1/2 for the
// rows from any z. Both rows end in the complement, strided as asked.
TEST(Markov, TauchenRowTakesTheSpacingItIsGiven) {
  const double z[4] = {0.0, 1.0, 3.0, 4.0};
  const double mu = 1.5, sigma = 1.0;
  double each[8] = {}, first[4] = {};
  tauchen_row(z, 4, mu, sigma, TauchenSpacing::each_interval, each, 2);
  tauchen_row(z, 4, mu, sigma, TauchenSpacing::first_interval, first, 1);
  const double p1 = Phi(0.5 - mu), p2 = Phi(1.5 - mu) - Phi(0.5 - mu);
  for (const double* p : {each, first}) {
    EXPECT_NEAR(p[0], p1, 1e-15);
  }
  EXPECT_NEAR(each[2], p2, 1e-15);
  EXPECT_NEAR(first[1], p2, 1e-15);
  EXPECT_NEAR(each[4], Phi(4.0 - mu) - Phi(2.0 - mu), 1e-15);
  EXPECT_NEAR(first[2], Phi(3.5 - mu) - Phi(2.5 - mu), 1e-15);
  EXPECT_EQ(each[6], 1.0 - (((0.0 + each[0]) + each[2]) + each[4]));
  EXPECT_EQ(first[3], 1.0 - (((0.0 + first[0]) + first[1]) + first[2]));
  EXPECT_EQ(each[1], 0.0);  // the stride skips the entries between
}

// A path of length one is the starting state and still takes one draw.
TEST(Markov, PathOfLengthOneDrawsOnce) {
  const Chain c = tauchen(3.0, 4, 0.9, 0.01);
  numlib::RandomStream rng(12345), twin(12345);
  int s[1] = {0};
  MARKOVTP(rng, 1, 4, c.P.data(), 3, s);
  EXPECT_EQ(s[0], 3);
  double u;
  twin.DRNUN(1, &u);
  EXPECT_EQ(rng.RNGET(), twin.RNGET());
}

// Deterministic rows: a row (0, 1, 0) always moves to state 2; the cycle
// 1 -> 2 -> 3 -> 1 is followed whatever the draws.
TEST(Markov, PathFollowsDeterministicRows) {
  const std::vector<double> cycle = {0, 0, 1, 1, 0,
                                     0, 0, 1, 0};  // column-major: rows (0,1,0), (0,0,1), (1,0,0)
  numlib::RandomStream rng(99);
  std::vector<int> s(10);
  MARKOVTP(rng, 10, 3, cycle.data(), 2, s.data());
  EXPECT_EQ(s, (std::vector<int>{2, 3, 1, 2, 3, 1, 2, 3, 1, 2}));
}

// Seeded Monte Carlo: the transition frequencies of a long path match the
// matrix within five standard errors.
TEST(Markov, PathFrequenciesMatchTheMatrix) {
  const int n = 5, T = 200000;
  const Chain c = tauchen(2.0, n, 0.6, 0.05);
  numlib::RandomStream rng(2024);
  std::vector<int> s(T);
  MARKOVTP(rng, T, n, c.P.data(), 3, s.data());
  std::vector<double> count(static_cast<std::size_t>(n * n), 0.0), from(static_cast<std::size_t>(n), 0.0);
  for (int t = 0; t + 1 < T; ++t) {
    ASSERT_GE(s[static_cast<std::size_t>(t + 1)], 1);
    ASSERT_LE(s[static_cast<std::size_t>(t + 1)], n);
    const int i = s[static_cast<std::size_t>(t)], j = s[static_cast<std::size_t>(t + 1)];
    count[static_cast<std::size_t>((i - 1) * n + (j - 1))] += 1.0;
    from[static_cast<std::size_t>(i - 1)] += 1.0;
  }
  for (int i = 1; i <= n; ++i) {
    const double N = from[static_cast<std::size_t>(i - 1)];
    ASSERT_GT(N, 1000.0);
    for (int j = 1; j <= n; ++j) {
      const double p = c.at(i, j);
      const double se = std::sqrt(p * (1.0 - p) / N);
      EXPECT_NEAR(count[static_cast<std::size_t>((i - 1) * n + (j - 1))] / N, p, 5.0 * se + 1e-12)
          << i << "->" << j;
    }
  }
}

// A row whose cumulative sum stops short of one: draws above it go to the
// last state instead of leaving the entry unset.
TEST(Markov, DrawBeyondAShortRowGoesToTheLastState) {
  const std::vector<double> shortrows = {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2};
  numlib::RandomStream rng(7);
  const int T = 4000;
  std::vector<int> s(T, -1);
  MARKOVTP(rng, T, 3, shortrows.data(), 1, s.data());
  int last = 0;
  for (int t = 1; t < T; ++t) {
    ASSERT_GE(s[static_cast<std::size_t>(t)], 1);
    ASSERT_LE(s[static_cast<std::size_t>(t)], 3);
    last += s[static_cast<std::size_t>(t)] == 3;
  }
  EXPECT_NEAR(last / double(T - 1), 0.6, 5.0 * std::sqrt(0.24 / (T - 1)));
}

}  // namespace
}  // namespace torvale::toolbox
