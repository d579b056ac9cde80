/*
 * Compares a run's estimated peak with the room available and words the message when it does not
 * fit.
 */
#include "memory/check.hpp"

namespace torvale::memory {

std::optional<std::string> shortfall(const MemoryNeed& need, const MemoryRoom& room) {
  const double peak = need.peak();
  // With no known limit nothing is reported, nor when the peak exactly equals it.
  if (!room.bytes || peak <= *room.bytes) return std::nullopt;
  std::string line = "the run needs about " + bytes_text(peak) + " of memory at its peak";
  if (const Part* p = need.largest_part())
    line += " (" + bytes_text(p->bytes) + " of it for " + p->what + ")";
  line += ", more than the " + bytes_text(*room.bytes) + " this process may use " + room.limit;
  return line;
}

}  // namespace torvale::memory
