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
    const Team team(c.threads, Team::Load::ignored);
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
  const Team team(7, Team::Load::ignored);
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
  const Team team(3, Team::Load::ignored);
  EXPECT_THROW(team.for_each(3, [&](int, int) { team.for_each(2, [](int, int) {}); }), std::logic_error);
}

TEST(Team, AvailableCoresAreAtLeastOne) { EXPECT_GE(available_cores(), 1); }

// The processors the rest of the machine leaves: the caller and its own
// waking threads are not the others' load; never fewer than one.
TEST(Team, FreeProcessorsAreThoseTheOtherTasksLeave) {
  struct Case {
    int cores, runnable, own_awake, free;
  };
  for (const Case c : {Case{15, 1, 0, 15}, Case{15, 0, 0, 15}, Case{15, 5, 0, 11}, Case{15, 5, 4, 15},
                       Case{15, 60, 0, 1}, Case{4, 4, 0, 1}, Case{1, 1, 0, 1}})
    EXPECT_EQ(free_processors(c.cores, c.runnable, c.own_awake), c.free)
        << c.cores << " " << c.runnable << " " << c.own_awake;
}

// A loop takes no more threads than it has indices, and thousands of loops
// in a row, of every length, each see every index once: no wake-up is lost
// between the caller and threads that spin, sleep or sit a loop out.
TEST(Team, LoopsInARowTakeNoMoreThreadsThanIndices) {
  Team moved(6, Team::Load::ignored);
  const Team team = std::move(moved);
  std::vector<long long> sum(64, 0);
  for (int loop = 0; loop < 3000; ++loop) {
    const int n = 1 + loop % 9;
    team.for_each(n, [&](int i, int) { sum[static_cast<std::size_t>(i)] += loop; });
    EXPECT_LE(team.last_threads(), n);
    EXPECT_GE(team.last_threads(), 1);
  }
  long long expected = 0;
  for (int loop = 0; loop < 3000; ++loop) expected += loop;
  EXPECT_EQ(sum[0], expected);
}

}  // namespace
}  // namespace torvale::toolbox
