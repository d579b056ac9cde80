// The team's loop: every index once, in fixed blocks, whatever the threads.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolbox/parallel.hpp"

namespace torvale::toolbox {
namespace {

// Runs teams of one to seven threads over loops of up to 100 indices and records how often, by
// which thread and in what order each index is taken.
TEST(Team, EveryIndexOnceInTheBlockOfItsOwner) {
  struct Case {
    int threads, n;
  };
  // Seven threads on five indices leaves at least two blocks empty, and n = 0 leaves the body
  // uncalled.
  for (const Case c : {Case{1, 5}, Case{2, 5}, Case{7, 5}, Case{7, 100}, Case{4, 1}, Case{3, 0}}) {
    const Team team(c.threads);
    std::vector<int> thread_of(static_cast<std::size_t>(c.n), -1), visits(thread_of.size(), 0);
    std::vector<std::vector<int>> order(static_cast<std::size_t>(team.size()));
    // No lock is needed: an index has its own slots in visits and thread_of, and thread t appends
    // only to order[t].
    team.for_each(c.n, [&](int i, int t) {
      ++visits[static_cast<std::size_t>(i)];
      thread_of[static_cast<std::size_t>(i)] = t;
      order[static_cast<std::size_t>(t)].push_back(i);
    });
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(visits[static_cast<std::size_t>(i)], 1) << c.threads << " " << i;
      EXPECT_EQ(thread_of[static_cast<std::size_t>(i)], team.owner(c.n, i)) << c.threads << " " << i;
    }
    // Comparing whole lists also checks that a thread takes its indices in ascending order. For
    // the last thread, t + 1 equals the team size, so block_begin must accept that value as the
    // end.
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
      // Either throw may come first in time; the caller must get 31 regardless, so the result does
      // not depend on scheduling.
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

// A team of every processor runs thread t on the t-th processor of the
// mask, loop after loop; a smaller one is left where the kernel puts it.
TEST(Team, ATeamOfEveryProcessorHasOneThreadOnEach) {
  const int cores = available_cores();
  // With one processor the smaller team below would have zero threads.
  if (cores < 2 || std::getenv("OMP_PROC_BIND") != nullptr || std::getenv("OMP_PLACES") != nullptr)
    GTEST_SKIP() << "needs two processors and no OpenMP placement of the user's";
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> mask;
  // Ascending order makes mask[t] the t-th allowed processor: with 2, 3 and 6 allowed, thread 1
  // belongs on 3.
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) mask.push_back(c);
  EXPECT_FALSE(Team(cores - 1).pinned());
  const Team team(cores);
  ASSERT_TRUE(team.pinned());
  for (int loop = 0; loop < 3; ++loop) {
    std::vector<int> cpu(static_cast<std::size_t>(cores), -1);
    // There are as many indices as threads, so slot i should hold the processor of thread i.
    team.for_each(cores, [&](int i, int) { cpu[static_cast<std::size_t>(i)] = sched_getcpu(); });
    EXPECT_EQ(cpu, mask) << "loop " << loop;
  }
}

}  // namespace
}  // namespace torvale::toolbox
