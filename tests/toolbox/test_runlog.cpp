/*
 * Checks the run log through its file on disk rather than through its own state alone. A log is
 * opened on a path, takes lines, and the file is read back while the log is still open, so a line
 * that sat in a buffer would be missed. The failure tests expect an InputError that carries the
 * path and the system's reason.
 */
#include "toolbox/runlog.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::toolbox {
namespace {

namespace fs = std::filesystem;

class RunLogTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }

  // Binary mode keeps CR LF as two bytes; a file that cannot be opened reads as an empty string.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  torvale::testing::TempDir dir_;
};

TEST_F(RunLogTest, EachLineIsOnDiskWithCrLfBeforeTheLogIsClosed) {
  const std::string p = path("LogFile.txt");
  RunLog log;
  log.open(p);
  EXPECT_TRUE(log.is_open());
  log.write_line("first");
  EXPECT_EQ(contents(p), "first\r\n");
  log.write_line("");
  log.write_line("  0.500000");
  EXPECT_EQ(contents(p), "first\r\n\r\n  0.500000\r\n");
  log.close();
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(contents(p), "first\r\n\r\n  0.500000\r\n");
}

TEST_F(RunLogTest, ReplacesThePreviousRunsLog) {
  const std::string p = path("LogFile.txt");
  {
    // The old text is longer than the new line, so opening without truncation would leave its tail
    // behind. The inner scope closes this stream before the log opens.
    std::ofstream old(p, std::ios::binary);
    old << "a much longer log of an earlier run\r\nsecond line\r\n";
  }
  RunLog log;
  log.open(p);
  log.write_line("new");
  EXPECT_EQ(contents(p), "new\r\n");
}

TEST_F(RunLogTest, OpenFailureNamesTheFileAndTheReason) {
  const std::string p = path("no-such-dir/LogFile.txt");
  RunLog log;
  try {
    log.open(p);
    FAIL() << "open succeeded";
  } catch (const InputError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(p), std::string::npos) << msg;
    EXPECT_NE(msg.find("No such file or directory"), std::string::npos) << msg;
  }
  EXPECT_FALSE(log.is_open());
}

TEST_F(RunLogTest, WriteFailureThrowsNamingTheFile) {
  // /dev/full accepts the open and fails every write with ENOSPC.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  RunLog log;
  log.open("/dev/full");
  try {
    // Such a short line fails here only if it is flushed at once.
    log.write_line("lost");
    FAIL() << "write succeeded";
  } catch (const InputError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("/dev/full"), std::string::npos) << msg;
    EXPECT_NE(msg.find("No space left on device"), std::string::npos) << msg;
  }
}

}  // namespace
}  // namespace torvale::toolbox
