#include "toolbox/parallel.hpp"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// The processors the control group's quota grants ("QUOTA PERIOD" in
// cpu.max, "max" for none), the tightest of the group and its parents;
// INT_MAX when there is none or it cannot be read.
int quota_cores() {
  std::ifstream self("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(self, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  int cores = INT_MAX;
  if (path.empty()) return cores;
  for (;;) {
    std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (max >> quota >> period && quota != "max" && period > 0) {
      const long long q = std::atoll(quota.c_str());
      if (q > 0)
        cores = std::min(cores, static_cast<int>(std::min<long long>((q + period - 1) / period, INT_MAX)));
    }
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
  }
  return cores;
}

// The machine's count of tasks running or waiting for a processor (the
// fourth field of /proc/loadavg, "RUNNABLE/ALL"); 0 when it cannot be read.
int runnable_tasks() {
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  const char* p = text;
  for (int field = 0; field < 3 && p != nullptr; ++field) {
    p = std::strchr(p, ' ');
    if (p != nullptr) ++p;
  }
  return p == nullptr ? 0 : std::atoi(p);
}

long futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, nullptr,
                 nullptr, 0);
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

using Clock = std::chrono::steady_clock;

// Waits until `word` differs from `seen`, spinning for up to `spin` first
// and then sleeping in the kernel; `sleeping` tells the waker to call it.
// Returns the new value.
std::uint32_t wait_for_change(std::atomic<std::uint32_t>& word, std::uint32_t seen,
                              std::atomic<std::uint32_t>& sleeping, std::chrono::nanoseconds spin,
                              std::atomic<int>* awake) {
  std::uint32_t v = word.load(std::memory_order_acquire);
  if (v != seen) return v;
  if (spin.count() > 0) {
    const Clock::time_point until = Clock::now() + spin;
    for (int i = 1;; ++i) {
      cpu_relax();
      v = word.load(std::memory_order_acquire);
      if (v != seen) return v;
      if (i % 64 == 0 && Clock::now() >= until) break;
    }
  }
  for (;;) {
    sleeping.store(1, std::memory_order_seq_cst);
    v = word.load(std::memory_order_seq_cst);
    if (v != seen) break;
    if (awake != nullptr) awake->fetch_sub(1, std::memory_order_relaxed);
    futex(&word, FUTEX_WAIT, seen);
    if (awake != nullptr) awake->fetch_add(1, std::memory_order_relaxed);
    v = word.load(std::memory_order_acquire);
    if (v != seen) break;
  }
  sleeping.store(0, std::memory_order_relaxed);
  return v;
}

// Whether the calling thread is inside a loop of a team (as its caller or
// one of its threads).
thread_local bool inside_loop = false;

}  // namespace

int available_cores() {
  // The mask as the process found it at its first look.
  static const int cores = std::max(1, static_cast<int>(mask_cpus().size()));
  return cores;
}

int usable_cores() {
  static const int cores = std::max(1, std::min(available_cores(), quota_cores()));
  return cores;
}

int free_processors(int cores, int runnable, int own_awake) {
  // The caller itself is one of the runnable tasks and one of the threads a
  // loop may take; a count that cannot be read (0) leaves every processor.
  const int others = std::max(0, runnable - 1 - std::max(0, own_awake));
  return std::max(1, cores - others);
}

// A pool thread's mailbox, on a cache line of its own.
struct alignas(64) Slot {
  std::atomic<std::uint32_t> go{0};  // the loop it is to take part in (futex word)
  std::atomic<std::uint32_t> sleeping{0};
  pthread_t thread{};
};

// The threads of a team, started when a loop first needs them. Thread 0 is
// the caller of the loop; thread w of the pool waits in slot w for the
// generation of a loop that takes it, and counts down `remaining` when its
// blocks are done. A waiting thread spins briefly (at most 0.1 ms, and only
// while the machine has processors to spare: long enough to catch the next
// loop of a solver, whose loops follow one another closely) and then sleeps,
// so that it does not keep a processor from the other work of a shared
// machine: libgomp's threads spun for milliseconds, and twelve runs side by
// side took 14-18 times as long as on one thread each.
struct Team::Pool {
  explicit Pool(int blocks)
      : slots(static_cast<std::size_t>(blocks)), thrown(static_cast<std::size_t>(blocks)), size(blocks) {}
  ~Pool() {
    stopping.store(true, std::memory_order_relaxed);
    for (int w = 1; w < started; ++w) {
      Slot& s = slots[static_cast<std::size_t>(w)];
      s.go.fetch_add(1, std::memory_order_seq_cst);
      if (s.sleeping.load(std::memory_order_seq_cst) != 0) futex(&s.go, FUTEX_WAKE, 1);
    }
    for (int w = 1; w < started; ++w) pthread_join(slots[static_cast<std::size_t>(w)].thread, nullptr);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Starts threads up to `threads` (the caller counts as one); returns how
  // many the loop may take, fewer when the process cannot start more.
  int start(int wanted) {
    if (wanted <= started || start_failed) return std::min(wanted, started);
    // Asynchronous signals stay with the program's own threads.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    for (; started < wanted; ++started) {
      struct Start {
        Pool* pool;
        int w;
      };
      auto* arg = new Start{this, started};
      awake.fetch_add(1, std::memory_order_relaxed);
      const auto body = [](void* a) -> void* {
        const Start s = *static_cast<Start*>(a);
        delete static_cast<Start*>(a);
        s.pool->serve(s.w);
        return nullptr;
      };
      if (pthread_create(&slots[static_cast<std::size_t>(started)].thread, nullptr, body, arg) != 0) {
        delete arg;
        awake.fetch_sub(1, std::memory_order_relaxed);
        start_failed = true;
        break;
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return std::min(wanted, started);
  }

  void serve(int w) {
    inside_loop = true;
    Slot& s = slots[static_cast<std::size_t>(w)];
    std::uint32_t seen = 0;
    for (;;) {
      seen = wait_for_change(s.go, seen, s.sleeping,
                             std::chrono::nanoseconds(spin.load(std::memory_order_relaxed)), &awake);
      if (stopping.load(std::memory_order_relaxed)) return;
      work(w);
      if (remaining.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
          caller_sleeping.load(std::memory_order_seq_cst) != 0)
        futex(&remaining, FUTEX_WAKE, 1);
    }
  }

  // Thread w's share of the loop: units w, w + threads, ..., a unit being a
  // block when every block has work, else one index (in its own block).
  void work(int w) {
    for (int j = w; j < units; j += threads) {
      int b = j, begin = 0, end = 0;
      if (n >= size) {
        begin = static_cast<int>(static_cast<long long>(n) * b / size);
        end = static_cast<int>(static_cast<long long>(n) * (b + 1) / size);
      } else {
        b = owner_of(j);
        begin = j;
        end = j + 1;
      }
      try {
        for (int i = begin; i < end; ++i) call(context, i, b);
      } catch (...) {
        thrown[static_cast<std::size_t>(b)] = std::current_exception();
      }
    }
  }
  // The block of index i when n < size: the last block that begins at or before i.
  int owner_of(int i) const {
    int b = static_cast<int>((static_cast<long long>(i + 1) * size + n - 1) / n) - 1;
    while (b > 0 && static_cast<long long>(n) * b / size > i) --b;
    while (b + 1 < size && static_cast<long long>(n) * (b + 1) / size <= i) ++b;
    return b;
  }

  std::vector<Slot> slots;  // slot 0 unused: the caller
  std::vector<std::exception_ptr> thrown;
  int started = 1;  // threads that exist, the caller included
  bool start_failed = false;
  std::atomic<bool> stopping{false};
  std::atomic<std::int64_t> spin{0};  // nanoseconds a waiting thread spins
  std::atomic<int> awake{0};          // pool threads not asleep in the kernel
  std::uint32_t generation = 0;

  // The loop the pool threads take part in, written before their slots' go.
  int size = 1, n = 0, units = 0, threads = 1;
  void (*call)(void*, int, int) = nullptr;
  void* context = nullptr;
  // Counted down by every thread at its loop's end: on a line of its own,
  // away from the loop's fields that the threads read while they work.
  alignas(64) std::atomic<std::uint32_t> remaining{0};
  std::atomic<std::uint32_t> caller_sleeping{0};

  // What the caller last read of the machine.
  Clock::time_point looked{};
  int allowed = 1;
  int last = 1;
};

namespace {

Team::Load load_of(Team::Load asked) {
  const char* v = std::getenv("TORVALE_THREADS_IGNORE_LOAD");
  return v != nullptr && *v != '\0' ? Team::Load::ignored : asked;
}

}  // namespace

Team::Team(int threads, Load load) : size_(threads > 1 ? threads : 1), load_(load_of(load)) {
  if (size_ > 1) {
    pool_ = std::make_unique<Pool>(size_);
  }
}

Team::~Team() = default;
Team::Team(Team&&) noexcept = default;
Team& Team::operator=(Team&&) noexcept = default;

int Team::block_begin(int n, int t) const { return static_cast<int>(static_cast<long long>(n) * t / size_); }

int Team::owner(int n, int i) const {
  if (size_ == 1 || n <= 1) return 0;
  int t = 0;
  while (t + 1 < size_ && block_begin(n, t + 1) <= i) ++t;
  return t;
}

int Team::last_threads() const { return pool_ ? pool_->last : 1; }

// The load is read again when it is older than this: often enough to see
// the runs started beside this one within a few of its loops, rarely enough
// that the reading (a few microseconds) is lost in the loops between.
constexpr auto kLookEvery = std::chrono::milliseconds(2);

int Team::allowed_threads() const {
  Pool& p = *pool_;
  const Clock::time_point now = Clock::now();
  if (now - p.looked >= kLookEvery) {
    p.looked = now;
    p.allowed = load_ == Load::ignored ? size_
                                       : free_processors(usable_cores(), runnable_tasks(),
                                                         p.awake.load(std::memory_order_relaxed));
    // On a machine with processors to spare (the rest of it keeps at most
    // half of them busy, or none of those the team takes), waiting threads
    // spin long enough to catch the next loop; on a busy one they sleep at once.
    const bool spare = 2 * p.allowed >= usable_cores() || p.allowed >= size_;
    p.spin.store(spare ? 100'000 : 2'000, std::memory_order_relaxed);
  }
  return p.allowed;
}

void Team::run(int n, void (*call)(void*, int, int), void* context) const {
  if (n <= 0) return;
  if (inside_loop) throw std::logic_error("Team::for_each: parallel loops do not nest");
  struct Inside {
    Inside() { inside_loop = true; }
    ~Inside() { inside_loop = false; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
  } inside;
  if (size_ == 1 || n == 1) {
    if (pool_) pool_->last = 1;
    for (int i = 0; i < n; ++i) call(context, i, 0);
    return;
  }
  Pool& p = *pool_;
  p.n = n;
  p.units = std::min(n, size_);
  p.call = call;
  p.context = context;
  const int threads = p.start(std::min(p.units, allowed_threads()));
  p.threads = threads;
  p.last = threads;
  std::fill(p.thrown.begin(), p.thrown.end(), nullptr);
  if (threads > 1) {
    p.remaining.store(static_cast<std::uint32_t>(threads - 1), std::memory_order_relaxed);
    const std::uint32_t g = ++p.generation;
    for (int w = 1; w < threads; ++w) {
      Slot& s = p.slots[static_cast<std::size_t>(w)];
      s.go.store(g, std::memory_order_seq_cst);
      if (s.sleeping.load(std::memory_order_seq_cst) != 0) futex(&s.go, FUTEX_WAKE, 1);
    }
    // Pool threads not taken by this loop skip its generation: they wait
    // for a change of their own slot only.
  }
  p.work(0);
  if (threads > 1) {
    std::uint32_t left = p.remaining.load(std::memory_order_acquire);
    if (left != 0) {
      const Clock::time_point until =
          Clock::now() + std::chrono::nanoseconds(p.spin.load(std::memory_order_relaxed));
      for (int i = 1; left != 0; ++i) {
        cpu_relax();
        left = p.remaining.load(std::memory_order_acquire);
        if (i % 64 == 0 && Clock::now() >= until) break;
      }
      while (left != 0) {
        p.caller_sleeping.store(1, std::memory_order_seq_cst);
        left = p.remaining.load(std::memory_order_seq_cst);
        if (left != 0) futex(&p.remaining, FUTEX_WAIT, left);
        left = p.remaining.load(std::memory_order_acquire);
      }
      p.caller_sleeping.store(0, std::memory_order_relaxed);
    }
  }
  for (const std::exception_ptr& e : p.thrown)
    if (e) std::rethrow_exception(e);
}

}  // namespace torvale::toolbox
