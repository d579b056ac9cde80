/*
 * Collects the figures that bound this process's memory and reduces them to one number and the
 * reason for it. Small readers turn kernel text files and getrlimit into optionals, so a source
 * that can't be read drops out instead of counting as zero room. read_memory_facts fills the facts
 * from them, including a walk over the control groups. room_of does no reading and only compares,
 * so it can be given facts made by hand.
 */
#include "memory/room.hpp"

#include <sys/resource.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "memory/need.hpp"

namespace torvale::memory {

namespace {

// Limits at or above this are the kernel's way of writing "none" (cgroup v1
// writes the largest page-aligned 64-bit number).
constexpr double kNoLimit = 4.0e18;

std::optional<std::string> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Copied to the end of the stream rather than by size, since files under /proc report a size of
  // 0. An empty file gives an empty string, not nullopt.
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

std::optional<double> number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  unsigned long long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text without leading digits ("max") and numbers too large for 64 bits both end here. What
  // follows the digits is ignored, so "1234 kB" gives 1234.
  if (r.ec != std::errc() || r.ptr == text.data()) return std::nullopt;
  return static_cast<double>(v);
}

// The value of "key: N" (times unit) or "key N" in a text of such lines.
std::optional<double> keyed(const std::string& text, std::string_view key, double unit) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view l = line;
    // The size test leaves at least one character in rest, which front() below needs.
    if (!l.starts_with(key) || l.size() == key.size()) continue;
    std::string_view rest = l.substr(key.size());
    if (rest.front() == ':') rest.remove_prefix(1);
    // A blank must follow the key, or a longer key that begins with the same letters would match.
    // "VmSize:   1234 kB" with unit 1024 passes and gives 1263616.
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) continue;
    if (const auto v = number(rest)) return *v * unit;
  }
  return std::nullopt;
}

std::optional<double> file_number(const std::string& path) {
  const auto text = slurp(path);
  return text ? number(*text) : std::nullopt;
}

std::optional<double> rlimit_of(int resource) {
  rlimit r{};
  // The soft limit is the one the kernel enforces; an unlimited one counts as no figure.
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<double>(r.rlim_cur);
}

// The names of a control group's memory files in either version.
struct CgroupFiles {
  const char* limit;
  const char* usage;
  const char* inactive;  // the key of reclaimable file pages in memory.stat
};
constexpr CgroupFiles kV2{"memory.max", "memory.current", "inactive_file"};
constexpr CgroupFiles kV1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// The room left by the group at base + path and by each group above it (a
// group's limit holds for everything below it); the groups a container does
// not show are skipped.
std::optional<double> cgroup_room_along(const std::string& base, std::string path, const CgroupFiles& f) {
  // Climbs from the group to the mount: "/a/b", then "/a", then the empty path, which reads base
  // itself and ends the loop.
  std::optional<double> room;
  for (;;) {
    const std::string dir = base + path;
    const auto limit = file_number(dir + "/" + f.limit);  // "max" reads as no number: no limit
    if (limit && *limit < kNoLimit) {
      const double used = file_number(dir + "/" + f.usage).value_or(0.0);
      const auto stat = slurp(dir + "/memory.stat");
      const double reclaimable = stat ? keyed(*stat, f.inactive, 1.0).value_or(0.0) : 0.0;
      // Inactive file pages count as free because the kernel can drop them: limit 8, usage 6 and
      // inactive 1 leave 8 - 5 = 3. The inner max stops a group from showing more room than its
      // limit when the separately read figures disagree.
      const double left = *limit - std::max(used - reclaimable, 0.0);
      if (!room || left < *room) room = left;
    }
    if (path.empty() || path == "/") break;
    const auto cut = path.find_last_of('/');
    path = cut == std::string::npos ? std::string() : path.substr(0, cut);
  }
  return room;
}

std::optional<double> cgroup_room(const std::string& proc, const std::string& cgroup) {
  const auto groups = slurp(proc + "/self/cgroup");
  if (!groups) return std::nullopt;
  std::optional<std::string> v1, v2;
  std::istringstream in(*groups);
  std::string line;
  while (std::getline(in, line)) {
    // hierarchy-ID:controllers:path
    const std::string_view l = line;
    const auto a = l.find(':');
    // Only the first two colons split the line, so a path may itself contain colons.
    // "4:cpu,memory:/jobs/a" sets v1 to "/jobs/a", and "0::/jobs/a" sets v2.
    const auto b = a == std::string_view::npos ? a : l.find(':', a + 1);
    if (b == std::string_view::npos) continue;
    const std::string_view id = l.substr(0, a);
    std::string_view controllers = l.substr(a + 1, b - a - 1);
    const std::string path(l.substr(b + 1));
    if (id == "0" && controllers.empty()) v2 = path;
    while (!controllers.empty()) {
      const auto comma = controllers.find(',');
      if (controllers.substr(0, comma) == "memory") v1 = path;
      controllers = comma == std::string_view::npos ? std::string_view() : controllers.substr(comma + 1);
    }
  }
  // In a hybrid layout the memory controller is version 1's.
  if (v1) return cgroup_room_along(cgroup + "/memory", *v1, kV1);
  if (v2) return cgroup_room_along(cgroup, *v2, kV2);
  return std::nullopt;
}

}  // namespace

MemoryRoom room_of(const MemoryFacts& f) {
  MemoryRoom room;
  // Keeps the smaller room and its reason together. A limit already exceeded counts as 0, and on a
  // tie the limit considered first keeps its place.
  const auto consider = [&](std::optional<double> left, std::string why) {
    if (!left) return;
    if (*left < 0.0) left = 0.0;
    if (!room.bytes || *left < *room.bytes) {
      room.bytes = left;
      room.limit = std::move(why);
    }
  };
  const auto in_use = [](const std::optional<double>& used) {
    return used ? ", " + bytes_text(*used) + " in use" : std::string();
  };
  // Without a usage figure the whole limit counts as room, and the text leaves out the part on
  // use.
  if (f.address_space_limit)
    consider(*f.address_space_limit - f.address_space_used.value_or(0.0),
             "under its address-space limit (ulimit -v: " + bytes_text(*f.address_space_limit) +
                 in_use(f.address_space_used) + ")");
  if (f.data_limit)
    consider(
        *f.data_limit - f.data_used.value_or(0.0),
        "under its data-segment limit (ulimit -d: " + bytes_text(*f.data_limit) + in_use(f.data_used) + ")");
  consider(f.cgroup_room, "under the memory limit of its control group");
  consider(f.available, "with the memory available on this machine (MemAvailable)");
  return room;
}

MemoryFacts read_memory_facts(const std::string& proc, const std::string& cgroup) {
  MemoryFacts f;
  f.address_space_limit = rlimit_of(RLIMIT_AS);
  f.data_limit = rlimit_of(RLIMIT_DATA);
  if (const auto status = slurp(proc + "/self/status")) {
    // The kernel writes these figures in units of 1024 bytes, although it labels them kB.
    f.address_space_used = keyed(*status, "VmSize", 1024.0);
    f.data_used = keyed(*status, "VmData", 1024.0);
  }
  if (const auto meminfo = slurp(proc + "/meminfo")) f.available = keyed(*meminfo, "MemAvailable", 1024.0);
  f.cgroup_room = cgroup_room(proc, cgroup);
  return f;
}

}  // namespace torvale::memory
