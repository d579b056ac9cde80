#pragma once
// Counts the calls of the global operator new in a test binary. Include it in
// exactly one source file of that binary: it replaces the allocation functions.
#include <atomic>
#include <cstdlib>
#include <new>

namespace torvale::testing {
inline std::atomic<long long> allocations{0};
}  // namespace torvale::testing

void* operator new(std::size_t n) {
  ++torvale::testing::allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replacement new allocates with malloc, so free is the matching release;
// GCC cannot see that across the replacement and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
