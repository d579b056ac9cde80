#include "toolbox/parallel.hpp"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <vector>

#include <omp.h>

namespace torvale::toolbox {

namespace {

// The processors of the affinity mask, in increasing order.
std::vector<int> mask_cpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// The mask as the process found it at its first look: a pinned team pins
// the calling thread too, whose own mask then holds one processor.
const std::vector<int>& process_cpus() {
  static const std::vector<int> cpus = mask_cpus();
  return cpus;
}

}  // namespace

int available_cores() {
  const int n = static_cast<int>(process_cpus().size());
  return n > 0 ? n : 1;
}

namespace {

// How many of `wanted` threads the process can have at once: OpenMP's
// runtime ends the program when it cannot start a thread (no room left in
// the address space, a limit on processes), so a team is never larger than
// what starts here. One is always possible: the calling thread.
int startable(int wanted) {
  if (wanted <= 1) return 1;
  // Plain threads that wait on one atomic: with std::thread and a condition
  // variable the probe of 15 threads took 2.4-3.7 ms, this way under 1 ms.
  std::atomic<int> release{0};
  const auto wait = [](void* flag) -> void* {
    static_cast<std::atomic<int>*>(flag)->wait(0);
    return nullptr;
  };
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(wanted - 1));
  for (int i = 1; i < wanted; ++i) {
    pthread_t t;
    if (pthread_create(&t, nullptr, wait, &release) != 0) break;
    started.push_back(t);
  }
  release.store(1);
  release.notify_all();
  for (const pthread_t t : started) pthread_join(t, nullptr);
  return static_cast<int>(started.size()) + 1;
}

// The processor the calling thread was last pinned to by a team (-1: none).
// Per thread, so that a pool thread is pinned once, not at every loop.
thread_local int pinned_cpu = -1;

void pin_calling_thread(int cpu) {
  if (pinned_cpu == cpu) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0) pinned_cpu = cpu;
}

}  // namespace

// A team that takes every processor of the mask is pinned, thread t to the
// t-th processor: threads the kernel moves between processors stall the
// barrier that ends every loop, by a scheduler tick each time (measured:
// a 5 ms solve taking 40-130 ms on some runs). A smaller team stays
// unpinned, since other processes (the points of a sweep) may share the
// mask; so does a team whose placement the user set for OpenMP.
//
// The team's threads are started here, in a first loop of one thread more
// than the processors when the process can start that many. A thread of
// libgomp that waits spins for about 300 000 pauses (several milliseconds)
// before it sleeps, and the kernel often puts a new thread on the processor
// of the one that created it, where it waits out that spin: the first loop
// of a team took 4-9 ms (1.4-24 ms for two threads), one in two of them on
// a later loop too. With more threads than processors libgomp spins only
// 1000 times (its documented GOMP_SPINCOUNT rule), and the same start takes
// about 1 ms. The extra threads leave at the team's next loop.
Team::Team(int threads) : size_(1) {
  const int wanted = threads > 0 ? threads : 1;
  if (wanted < 2) return;
  const int cores = available_cores();
  const int started = startable(std::max(wanted, cores + 1));
  size_ = std::min(wanted, started);
  if (size_ < 2) return;
  if (std::getenv("OMP_PROC_BIND") == nullptr && std::getenv("OMP_PLACES") == nullptr &&
      cores == size_)
    cpus_ = process_cpus();
  if (!omp_in_parallel()) start(started > cores ? std::max(size_, cores + 1) : size_);
}

void Team::start(int threads) const {
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num();
    if (t < static_cast<int>(cpus_.size())) pin_calling_thread(cpus_[static_cast<std::size_t>(t)]);
  }
}

int Team::block_begin(int n, int t) const { return static_cast<int>(static_cast<long long>(n) * t / size_); }

int Team::owner(int n, int i) const {
  if (size_ == 1 || n <= 1) return 0;
  int t = 0;
  while (t + 1 < size_ && block_begin(n, t + 1) <= i) ++t;
  return t;
}

void Team::run(int n, void (*call)(void*, int, int), void* context) const {
  if (n <= 0) return;
  if (omp_in_parallel()) throw std::logic_error("Team::for_each: parallel loops do not nest");
  if (size_ == 1 || n == 1) {
    for (int i = 0; i < n; ++i) call(context, i, 0);
    return;
  }
  // Fewer indices than threads: the idle threads get empty blocks.
  std::vector<std::exception_ptr> thrown(static_cast<std::size_t>(size_));
#pragma omp parallel num_threads(size_)
  {
    const int t = omp_get_thread_num();
    if (!cpus_.empty()) pin_calling_thread(cpus_[static_cast<std::size_t>(t)]);
    // A runtime that grants fewer threads than asked for leaves the missing
    // blocks to thread 0, after its own.
    const int granted = omp_get_num_threads();
    for (int b = t; b < size_; b += granted) {
      const int end = block_begin(n, b + 1);
      try {
        for (int i = block_begin(n, b); i < end; ++i) call(context, i, b);
      } catch (...) {
        thrown[static_cast<std::size_t>(b)] = std::current_exception();
      }
    }
  }
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
}

}  // namespace torvale::toolbox
