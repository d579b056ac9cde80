#include "toolbox/parallel.hpp"

#include <sched.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <omp.h>

namespace torvale::toolbox {

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

namespace {

// How many of `wanted` threads the process can have at once: OpenMP's
// runtime ends the program when it cannot start a thread (no room left in
// the address space, a limit on processes), so a team is never larger than
// what starts here. One is always possible: the calling thread.
int startable(int wanted) {
  if (wanted <= 1) return 1;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::thread> started;
  started.reserve(static_cast<std::size_t>(wanted - 1));
  for (int i = 1; i < wanted; ++i) {
    try {
      started.emplace_back([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  {
    const std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  for (std::thread& t : started) t.join();
  return static_cast<int>(started.size()) + 1;
}

}  // namespace

Team::Team(int threads) : size_(startable(threads > 0 ? threads : 1)) {}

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
