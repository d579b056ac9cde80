// The memory a process may take: the smallest room its limits and the
// machine leave, read from /proc and the control-group files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "memory/room.hpp"
#include "support/temp_dir.hpp"

namespace torvale::memory {
namespace {

namespace fs = std::filesystem;

// The facts are added from the loosest to the tightest, so each step must change both the room and
// the limit named: 20 GB available, then 3 GB, 1.5 GB and 373.8 MB.
TEST(MemoryRoom, SmallestRoomNamesItsLimit) {
  MemoryFacts f;
  // With no fact known the room is empty rather than zero, which would mean that nothing may be
  // taken.
  EXPECT_EQ(room_of(f).bytes, std::nullopt);

  f.available = 20.0e9;
  EXPECT_EQ(room_of(f).bytes, 20.0e9);
  EXPECT_EQ(room_of(f).limit, "with the memory available on this machine (MemAvailable)");

  f.cgroup_room = 3.0e9;
  EXPECT_EQ(room_of(f).limit, "under the memory limit of its control group");

  // A limit counts by what is left of it: 2 GB less the 0.5 GB in use leaves 1.5 GB, below the
  // control group's 3 GB.
  f.data_limit = 2.0e9;
  f.data_used = 0.5e9;
  EXPECT_EQ(room_of(f).bytes, 1.5e9);
  EXPECT_EQ(room_of(f).limit, "under its data-segment limit (ulimit -d: 2 GB, 500 MB in use)");

  f.address_space_limit = 400.0e6;
  f.address_space_used = 26.2e6;
  EXPECT_DOUBLE_EQ(*room_of(f).bytes, 373.8e6);
  EXPECT_EQ(room_of(f).limit, "under its address-space limit (ulimit -v: 400 MB, 26.2 MB in use)");

  // A limit already exceeded leaves nothing, not a negative room.
  f.address_space_limit = 20.0e6;
  // 20 MB less the 26.2 MB in use would be -6.2 MB; it is held at zero and is still the smallest
  // room.
  EXPECT_EQ(room_of(f).bytes, 0.0);
}

// A fake /proc (self/status, self/cgroup, meminfo) and control-group tree.
struct System {
  testing::TempDir dir;
  std::string proc() const { return dir.file("proc"); }
  std::string cgroup() const { return dir.file("cgroup"); }
  void write(const std::string& path, const std::string& text) const {
    // Nested paths such as cgroup/user/run/memory.max need their directories first; ones that
    // already exist are no error.
    fs::create_directories((dir.path() / path).parent_path());
    dir.write(path, text);
  }
  System() {
    // VmPeak differs from VmSize, and MemFree from MemAvailable, so reading the wrong line gives a
    // wrong number. The cgroup file is left to each test.
    write("proc/self/status",
          "Name:\ttorvale\nVmPeak:\t   40000 kB\nVmSize:\t   30000 kB\nVmData:\t    2000 kB\n");
    write("proc/meminfo",
          "MemTotal:       24000000 kB\nMemFree:         1000000 kB\nMemAvailable:   "
          "20000000 kB\n");
  }
};

TEST(MemoryRoom, FactsFromProcStatusAndMeminfo) {
  const System sys;
  sys.write("proc/self/cgroup", "0::/\n");
  const MemoryFacts f = read_memory_facts(sys.proc(), sys.cgroup());
  // The kernel's kB are 1024 bytes, so 30000 kB is 30720000 bytes.
  EXPECT_EQ(f.address_space_used, 30000.0 * 1024);
  EXPECT_EQ(f.data_used, 2000.0 * 1024);
  EXPECT_EQ(f.available, 20000000.0 * 1024);
  EXPECT_EQ(f.cgroup_room, std::nullopt);  // no limit files at all
}

TEST(MemoryRoom, ControlGroupRoomIsTheTightestGroupOnThePath) {
  struct Case {
    const char* name;
    const char* self_cgroup;
    std::vector<std::pair<const char*, const char*>> files;
    // Empty when no group on the path sets a limit.
    std::optional<double> room;
  };
  // Worked through: the first case gives 1000000 - (600000 - 100000) = 500000, with active_file
  // still counted as used. In the second the parent's 100000 beats the group's own 900000. Version
  // 1 takes total_inactive_file, not inactive_file: 2000000 - (500000 - 100000) = 1600000, and the
  // version 2 limit of 10 beside it is ignored.
  const Case cases[] = {
      {"version 2: the group's limit less its usage, reclaimable file pages not counted",
       "0::/user/run\n",
       {{"cgroup/user/run/memory.max", "1000000\n"},
        {"cgroup/user/run/memory.current", "600000\n"},
        {"cgroup/user/run/memory.stat", "anon 400000\nactive_file 50000\ninactive_file 100000\n"}},
       500000.0},
      {"version 2: a group above with less room wins",
       "0::/user/run\n",
       {{"cgroup/user/run/memory.max", "1000000\n"},
        {"cgroup/user/run/memory.current", "100000\n"},
        {"cgroup/user/memory.max", "300000\n"},
        {"cgroup/user/memory.current", "200000\n"}},
       100000.0},
      {"version 2: max means no limit", "0::/run\n", {{"cgroup/run/memory.max", "max\n"}}, std::nullopt},
      {"version 1 beside version 2: the memory controller's",
       "12:cpu,cpuacct:/a\n4:memory:/job\n0::/job\n",
       {{"cgroup/memory/job/memory.limit_in_bytes", "2000000\n"},
        {"cgroup/memory/job/memory.usage_in_bytes", "500000\n"},
        {"cgroup/memory/job/memory.stat", "inactive_file 1\ntotal_inactive_file 100000\n"},
        {"cgroup/job/memory.max", "10\n"}},
       1600000.0},
      {"version 1 in a container: the group's own path is not shown, its mount is the group",
       "4:memory:/host/container/7f3a\n",
       {{"cgroup/memory/memory.limit_in_bytes", "8000000\n"},
        {"cgroup/memory/memory.usage_in_bytes", "3000000\n"}},
       5000000.0},
      {"version 1: the largest page-aligned number means no limit",
       "4:memory:/\n",
       {{"cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that no limit file of an earlier case is found on the path of a
    // later one.
    const System sys;
    sys.write("proc/self/cgroup", c.self_cgroup);
    for (const auto& [path, text] : c.files) sys.write(path, text);
    EXPECT_EQ(read_memory_facts(sys.proc(), sys.cgroup()).cgroup_room, c.room);
  }
}

}  // namespace
}  // namespace torvale::memory
