#include <gtest/gtest.h>

#include <vector>

#include "diagnostics/simulated_states.hpp"
#include "support/calibration.hpp"

namespace torvale::diagnostics {
namespace {

// Paths of 3 + 5 + 2 + 1 = 11 periods, 3 of them the burn-in: 8 states each.
model::ModelState window_model(int nofs) {
  model::ModelState ms = testing::quarterly_model(2, 2);
  testing::set_window(ms, {nofs, 5, 3, 2});
  return ms;
}

// Path p's state t is (p + t/100, t), so each kept state names its origin.
void add_paths(SimulatedStates& s, const model::ModelState& ms, int paths) {
  std::vector<double> z(static_cast<std::size_t>(ms.ntot)), k(z.size() + 1);
  for (int p = 0; p < paths; ++p) {
    for (int t = 0; t < ms.ntot; ++t) {
      z[static_cast<std::size_t>(t)] = p + t / 100.0;
      k[static_cast<std::size_t>(t)] = t;
    }
    s.add_path(z.data(), k.data());
  }
}

TEST(SimulatedStates, KeepsEveryStateAfterTheBurnInWhenThereIsRoom) {
  const model::ModelState ms = window_model(3);
  SimulatedStates s(ms, 0);
  add_paths(s, ms, 3);
  ASSERT_EQ(s.states().size(), 24u);
  EXPECT_EQ(s.stride(), 1);
  EXPECT_EQ(s.states()[0].k, 3.0);  // period ta + 1
  EXPECT_EQ(s.states()[7].k, 10.0);
  EXPECT_DOUBLE_EQ(s.states()[8].z, 1.03);  // the second path
}

// 4 paths of 8 states under a cap of 10: every 4th state counted across the
// paths, so the offsets within a path rotate and every path contributes.
TEST(SimulatedStates, TakesEveryStrideThStateAcrossThePathsUnderACap) {
  const model::ModelState ms = window_model(4);
  SimulatedStates s(ms, 10);
  add_paths(s, ms, 5);  // one path more than the room holds adds nothing
  EXPECT_EQ(s.stride(), 4);
  ASSERT_EQ(s.states().size(), 8u);
  EXPECT_EQ(s.offered(), 40);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(static_cast<int>(s.states()[i].z), static_cast<int>(i / 2)) << i;  // the path
    EXPECT_EQ(s.states()[i].k, 3.0 + static_cast<double>((4 * i) % 8)) << i;
  }
}

}  // namespace
}  // namespace torvale::diagnostics
