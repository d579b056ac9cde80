// The team's loop: every index once, in fixed blocks, whatever the threads.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolbox/parallel.hpp"

namespace torvale::toolbox {
namespace {

TEST(Team, EveryIndexOnceInTheBlockOfItsOwner) {
  struct Case {
    int threads, n;
  };
  for (const Case c : {Case{1, 5}, Case{2, 5}, Case{7, 5}, Case{7, 100}, Case{4, 1}, Case{3, 0}}) {
    const Team team(c.threads);
    std::vector<int> thread_of(static_cast<std::size_t>(c.n), -1), visits(thread_of.size(), 0);
    std::vector<std::vector<int>> order(static_cast<std::size_t>(team.size()));
    team.for_each(c.n, [&](int i, int t) {
      ++visits[static_cast<std::size_t>(i)];
      thread_of[static_cast<std::size_t>(i)] = t;
      order[static_cast<std::size_t>(t)].push_back(i);
    });
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(visits[static_cast<std::size_t>(i)], 1) << c.threads << " " << i;
      EXPECT_EQ(thread_of[static_cast<std::size_t>(i)], team.owner(c.n, i)) << c.threads << " " << i;
    }
    if (c.n > 1) {
      for (int t = 0; t < team.size(); ++t) {
        const int begin = team.block_begin(c.n, t), end = team.block_begin(c.n, t + 1);
        std::vector<int> block;
        for (int i = begin; i < end; ++i) block.push_back(i);
        EXPECT_EQ(order[static_cast<std::size_t>(t)], block) << c.threads << " thread " << t;
      }
    }
  }
}

TEST(Team, RethrowsTheExceptionOfTheLowestIndexAfterEveryBlockEnds) {
  const Team team(7);
  std::vector<int> done(100, 0);
  try {
    team.for_each(100, [&](int i, int) {
      if (i == 80 || i == 31) throw std::runtime_error(std::to_string(i));
      done[static_cast<std::size_t>(i)] = 1;
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "31");
  }
  EXPECT_EQ(done[99], 1);  // the last block ran to its end
  EXPECT_EQ(done[30], 1);
}

TEST(Team, LoopsDoNotNest) {
  const Team team(3);
  EXPECT_THROW(team.for_each(3, [&](int, int) { team.for_each(2, [](int, int) {}); }), std::logic_error);
}

TEST(Team, AvailableCoresAreAtLeastOne) { EXPECT_GE(available_cores(), 1); }

}  // namespace
}  // namespace torvale::toolbox
