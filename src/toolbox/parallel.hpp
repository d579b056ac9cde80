#pragma once
// The threads of a run. Work is split by a fixed static partition: block b
// of a team of T always holds the same contiguous indices, and each index
// writes only into its own slots, so what a parallel loop computes never
// depends on the number of threads, nor on how many of them take part in a
// loop. Reductions are the caller's, in index order, after the loop.
#include <chrono>
#include <memory>
#include <type_traits>

namespace torvale::toolbox {

// The processors this process may run on (its affinity mask), at least 1.
int available_cores();

// The processors a process may keep busy: its mask, no more than its
// control group's CPU quota (cpu.max) grants, at least 1.
int usable_cores();

// How many threads a loop may take when `runnable` tasks are running or
// waiting for a processor on the whole machine (the kernel's count, which
// includes the caller and `own_awake` other threads of its team) and the
// process may keep `cores` busy: the processors the other tasks leave free,
// at least 1.
int free_processors(int cores, int runnable, int own_awake);

class Team {
 public:
  // Whether the threads a loop takes follow the machine's load (below).
  enum class Load { followed, ignored };

  // threads < 1 is taken as 1. A team that ignores the load takes every
  // thread a loop has blocks for, as the tests of the threads need; so does
  // every team while the environment variable TORVALE_THREADS_IGNORE_LOAD is
  // set and not empty (the test suite sets it, so that runs of the program
  // on several threads use them on a busy machine too).
  explicit Team(int threads = 1, Load load = Load::followed);
  ~Team();
  Team(Team&&) noexcept;
  Team& operator=(Team&&) noexcept;
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // The number of blocks of every loop: thread t of for_each is its block.
  int size() const { return size_; }

  // Calls f(i, t) for every i in [0, n), block t (0 <= t < size()) holding
  // the indices [t n / size(), (t + 1) n / size()) in increasing order. A
  // team of one, or a loop of one index, runs on the calling thread with
  // t = 0. Each loop takes no more threads than it has blocks with work and
  // than the machine has processors free (see free_processors; read again
  // every few milliseconds), the calling thread one of them; a thread may
  // take several blocks, each in order. When calls throw, the exception of
  // the lowest index is rethrown after all blocks have stopped; a block
  // stops at its first exception. Loops do not nest: f must not call
  // for_each of any team.
  template <class F>
  void for_each(int n, F&& f) const {
    using Fn = std::remove_reference_t<F>;
    run(
        n, [](void* c, int i, int t) { (*static_cast<Fn*>(c))(i, t); },
        const_cast<void*>(static_cast<const void*>(&f)));
  }

  // The first index of block t of n, and the block that holds index i of n.
  int block_begin(int n, int t) const;
  int owner(int n, int i) const;

  // The threads the last loop took (1: the calling thread alone).
  int last_threads() const;

 private:
  struct Pool;
  // The loop of for_each on f(i, t) = call(context, i, t); nothing is allocated.
  void run(int n, void (*call)(void*, int, int), void* context) const;
  // How many threads the next loop may take, from the machine's load.
  int allowed_threads() const;
  int size_;
  Load load_;
  std::unique_ptr<Pool> pool_;  // null for a team of one
};

}  // namespace torvale::toolbox
