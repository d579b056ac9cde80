// A file written atomically is there whole or not at all: every failure
// leaves the old file and no temporary file, with one line naming the file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"
#include "toolbox/atomic_file.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::toolbox {
namespace {

namespace fs = std::filesystem;

int entries(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicFile, ReplacesTheFileWhole) {
  testing::TempDir dir;
  const std::string path = dir.write("report.html", "old text that is longer than the new one");
  write_file_atomically(path, "new", "the report");
  EXPECT_EQ(dir.read("report.html"), "new");
  write_file_atomically(dir.file("other.html"), std::string(1 << 20, 'x'), "the report");
  EXPECT_EQ(fs::file_size(dir.file("other.html")), 1u << 20);
  EXPECT_EQ(entries(dir.path()), 2);
}

// Writes beyond the file-size limit fail with EFBIG while SIGXFSZ is ignored,
// as torvale runs.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
  }
  rlimit saved{};
  void (*old_handler)(int) = nullptr;
};

TEST(AtomicFile, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<std::string(const testing::TempDir&)> target;  // prepares the folder
    const char* reason;
    rlim_t limit = RLIM_INFINITY;
  };
  const Case cases[] = {
      {"no such folder", [](const testing::TempDir& d) { return d.file("missing/report.html"); },
       "No such file or directory"},
      {"target is a folder",
       [](const testing::TempDir& d) {
         fs::create_directory(d.path() / "report.html");
         return d.file("report.html");
       },
       "Is a directory"},
      {"beyond the file-size limit", [](const testing::TempDir& d) { return d.write("report.html", "old"); },
       "File too large", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = c.target(dir);
    const int before = entries(dir.path());
    const bool had_file = fs::is_regular_file(path);
    try {
      FileSizeLimit limit(c.limit);
      write_file_atomically(path, std::string(100000, 'x'), "the report");
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": cannot write the report: " + c.reason);
    }
    EXPECT_EQ(entries(dir.path()), before);
    if (had_file) {
      EXPECT_EQ(dir.read("report.html"), "old");
    }
  }
}

// Renaming onto a link or a device would replace it by a regular file (as
// root, /dev/full itself): they are written through instead.
TEST(AtomicFile, ALinkOrADeviceIsWrittenThroughNotReplaced) {
  testing::TempDir dir, elsewhere;
  const std::string target = elsewhere.write("result.json", "old");
  fs::create_symlink(target, dir.path() / "result.json");
  write_file_atomically(dir.file("result.json"), "new", "the result");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "result.json"));
  EXPECT_EQ(elsewhere.read("result.json"), "new");
  EXPECT_EQ(entries(dir.path()), 1);

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  try {
    write_file_atomically("/dev/full", "text", "the result");
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), "/dev/full: cannot write the result: No space left on device");
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

}  // namespace
}  // namespace torvale::toolbox
