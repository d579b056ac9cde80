#include "accuracy/basis_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace torvale::accuracy {
namespace {

using model::Basis;

TEST(BasisSearch, TriesTheSettingsKindSmallestFirstUpToTheLimit) {
  const std::vector<Basis> tensor = bases_to_try(Basis::tensor(8, 6), 900);
  ASSERT_EQ(tensor.size(), 28u);  // 3x3 .. 30x30
  EXPECT_EQ(tensor.front(), Basis::tensor(3, 3));
  EXPECT_EQ(tensor.back(), Basis::tensor(30, 30));
  const std::vector<Basis> complete = bases_to_try(Basis::complete_of(5), 900);
  EXPECT_EQ(complete.front(), Basis::complete_of(2));
  EXPECT_EQ(complete.back(), Basis::complete_of(40));  // 861 coefficients; degree 41 has 903
}

// A solver and a judge of made-up errors per basis size: the error of d x d.
struct Made {
  std::map<int, double> error;  // by d
  std::map<int, bool> off;      // by d: not within the verification
  std::vector<int> solved;
  TrySolver solver() {
    return
        [this](const Basis& b, std::span<const double> start, bool&) -> std::optional<std::vector<double>> {
          solved.push_back(b.degree1);
          return std::vector<double>(start.begin(), start.end());
        };
  }
  TryJudge judge() {
    return [this](std::span<const double> x, Try& t) {
      const int d = static_cast<int>(std::lround(std::sqrt(static_cast<double>(x.size()))));
      t.euler_max = error.count(d) ? error[d] : 1.0;
      t.verified = !off[d];
    };
  }
  static GlobalFit fit() {
    return [](const Basis& b) { return std::vector<double>(static_cast<std::size_t>(b.count()), 0.0); };
  }
};

TEST(BasisSearch, StopsAtTheFirstBasisThatMeetsTheTarget) {
  Made m;
  m.error = {{3, 1e-4}, {4, 1e-5}, {5, 5e-7}, {6, 1e-8}};
  const SearchOutcome out =
      search_basis(Basis::tensor(8, 8), {1e-6, 900, 3}, Made::fit(), m.solver(), m.judge());
  ASSERT_TRUE(out.reached);
  EXPECT_EQ(out.tried[static_cast<std::size_t>(out.chosen)].basis, Basis::tensor(5, 5));
  EXPECT_EQ(m.solved, (std::vector<int>{3, 4, 5}));
}

// A basis within the target but off the global solution does not count, and
// the search gives up when the error stops falling (a kink's plateau); the
// best verified basis is the one the run goes on with.
TEST(BasisSearch, GivesUpOnAPlateauAndKeepsTheBestVerifiedBasis) {
  Made m;
  m.error = {{3, 1e-3}, {4, 5e-4}, {5, 1e-7}, {6, 6e-4}, {7, 7e-4}, {8, 8e-4}};
  m.off = {{5, true}};
  const SearchOutcome out =
      search_basis(Basis::tensor(8, 8), {1e-6, 900, 3}, Made::fit(), m.solver(), m.judge());
  EXPECT_FALSE(out.reached);
  EXPECT_EQ(m.solved,
            (std::vector<int>{3, 4, 5, 6, 7}));  // no lower verified error since 4x4, three in a row
  EXPECT_EQ(out.tried[static_cast<std::size_t>(out.chosen)].basis, Basis::tensor(4, 4));
  EXPECT_EQ(out.tried[2].failure, "not within the verification's tolerance");
  EXPECT_NE(tried_text(out).find("5x5 tensor 1.0e-07 (off)"), std::string::npos) << tried_text(out);
}

}  // namespace
}  // namespace torvale::accuracy
