/*
 * Queries AVX and AVX2 support once, on first use; the local static makes concurrent first calls
 * wait for the same result.
 */
#include "toolbox/processor.hpp"

namespace torvale::toolbox {

namespace {

struct Features {
  bool avx, avx2;
};

const Features& features() {
  static const Features f = [] {
    __builtin_cpu_init();
    return Features{__builtin_cpu_supports("avx") != 0, __builtin_cpu_supports("avx2") != 0};
  }();
  return f;
}

}  // namespace

bool has_avx() { return features().avx; }
bool has_avx2() { return features().avx2; }

}  // namespace torvale::toolbox
