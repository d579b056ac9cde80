#pragma once
// Waiting for what another thread or process does, without a fixed sleep
// that a loaded machine outruns.
#include <chrono>
#include <functional>
#include <thread>

namespace torvale::testing {

// Polls until seen() holds, up to about a minute; false when it never did.
inline bool eventually(const std::function<bool()>& seen) {
  for (int i = 0; i < 1200; ++i) {
    if (seen()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace torvale::testing
