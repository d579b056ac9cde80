#pragma once
// The threads of a run. Work is split by a fixed static partition: thread t
// of a team of T always takes the same contiguous block of indices, and each
// index writes only into its own slots, so what a parallel loop computes
// never depends on the number of threads. Reductions are the caller's, in
// index order, after the loop.
#include <type_traits>
#include <vector>

namespace torvale::toolbox {

// The processors this process may run on (its affinity mask), at least 1.
int available_cores();

class Team {
 public:
  // threads < 1 is taken as 1; a team has no more threads than the process
  // can start at once (the rest of the run does not depend on the number).
  explicit Team(int threads = 1);

  int size() const { return size_; }
  // Whether thread t of each loop runs on the t-th processor of the
  // affinity mask (see the constructor's source for when).
  bool pinned() const { return !cpus_.empty(); }

  // Calls f(i, t) for every i in [0, n), thread t (0 <= t < size()) taking
  // the indices [t n / size(), (t + 1) n / size()) in increasing order. A
  // team of one, or a loop of one index, runs on the calling thread. When
  // calls throw, the exception of the lowest index is rethrown after all
  // threads have stopped; a block stops at its first exception. Loops
  // do not nest: f must not call for_each of any team.
  template <class F>
  void for_each(int n, F&& f) const {
    using Fn = std::remove_reference_t<F>;
    run(
        n, [](void* c, int i, int t) { (*static_cast<Fn*>(c))(i, t); },
        const_cast<void*>(static_cast<const void*>(&f)));
  }

  // The first index of thread t's block of n, and the thread that takes index i of n.
  int block_begin(int n, int t) const;
  int owner(int n, int i) const;

 private:
  // The loop of for_each on f(i, t) = call(context, i, t); nothing is allocated.
  void run(int n, void (*call)(void*, int, int), void* context) const;
  // Starts OpenMP's threads for the team in one empty loop of `threads`.
  void start(int threads) const;
  int size_;
  std::vector<int> cpus_;  // processor of thread t when pinned, else empty
};

}  // namespace torvale::toolbox
