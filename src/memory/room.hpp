#pragma once
// The memory this process may still take: the smallest of what its limits
// leave (the address-space and the data-segment limits, ulimit -v and -d; the
// memory limit of its control group) and of the memory the machine has
// available (MemAvailable: free memory and what the kernel can reclaim).
#include <optional>
#include <string>

namespace torvale::memory {

// What the system tells, in bytes; a figure it does not give stays empty.
struct MemoryFacts {
  std::optional<double> address_space_limit, address_space_used;  // RLIMIT_AS, VmSize
  std::optional<double> data_limit, data_used;                    // RLIMIT_DATA, VmData
  std::optional<double> cgroup_room;  // the control groups' limits less their usage, smallest
  std::optional<double> available;    // MemAvailable of /proc/meminfo
};

struct MemoryRoom {
  std::optional<double> bytes;  // empty: no limit is known
  std::string limit;            // what sets it, e.g. "the address-space limit (ulimit -v) of 1.2 GB"
};

// The smallest room the facts leave.
MemoryRoom room_of(const MemoryFacts& facts);

// Reads the facts of this process: its resource limits, and the files under
// proc (status, meminfo, self/cgroup) and cgroup (the control-group
// mounts, version 2 or version 1's memory controller). Files that are
// missing or unreadable leave their figures empty.
MemoryFacts read_memory_facts(const std::string& proc = "/proc",
                              const std::string& cgroup = "/sys/fs/cgroup");

}  // namespace torvale::memory
