#pragma once
// Counts the calls of the global operator new in a test binary, and the bytes
// they hold: now and at the most since the last restart_peak(). Include it in
// exactly one source file of that binary: it replaces the allocation functions.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace torvale::testing {
inline std::atomic<long long> allocations{0};
inline std::atomic<long long> live_bytes{0};  // as malloc_usable_size counts them
inline std::atomic<long long> peak_bytes{0};

// Starts a new peak from the bytes held now, and returns them.
inline long long restart_peak() {
  const long long now = live_bytes.load();
  peak_bytes.store(now);
  return now;
}

inline void* counted_allocation(std::size_t n) noexcept {
  ++allocations;
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) return nullptr;
  const long long now = live_bytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}
}  // namespace torvale::testing

// Every form that a release by free must match (the sanitizer checks that
// each allocation is released by its own kind).
void* operator new(std::size_t n) {
  if (void* p = torvale::testing::counted_allocation(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return torvale::testing::counted_allocation(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return torvale::testing::counted_allocation(n);
}
// The replacement new allocates with malloc, so free is the matching release;
// GCC cannot see that across the replacement and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p != nullptr) torvale::testing::live_bytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
