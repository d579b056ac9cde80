// SIGINT and SIGTERM end a run with status 128 + the signal number, one line
// on standard error, the log ending in a whole line and, in a terminal, the
// terminal as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace torvale {
namespace {

constexpr const char* kLine = "torvale: interrupted; LogFile.txt holds the lines written so far\n";
// Half a million paths (within the limits of a run): the simulation lasts
// minutes, so the signal always comes during it.
constexpr const char* kManyPaths = "500000";

TEST(Interrupts, ASignalDuringTheRunGivesItsStatusAndTheLine) {
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    SCOPED_TRACE(c.signal);
    testing::TempDir dir;
    testing::copy_example("tensor-collocation", dir);
    testing::set_setting(dir, "nofs", kManyPaths);
    const testing::Child child = testing::start_torvale(dir, {{"--batch"}});
    const bool simulating =
        testing::eventually([&] { return dir.read("LogFile.txt").find("Run time=") != std::string::npos; });
    ::kill(child.pid, c.signal);
    const testing::RunResult r = testing::finish(child);
    ASSERT_TRUE(simulating);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, kLine);
    const std::string log = dir.read("LogFile.txt");
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_EQ(log.find("Total valid Simulations"), std::string::npos);
  }
}

// A signal while the run waits for a --start file that is a pipe, before
// anything was written: the line names no log.
TEST(Interrupts, ASignalBeforeTheLogNamesNoLog) {
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  ASSERT_EQ(::mkfifo(dir.file("start.json").c_str(), 0600), 0);
  const testing::Child child = testing::start_torvale(dir, {{"--batch", "--start", "start.json"}});
  // The write end opens (without blocking) only once torvale holds the read
  // end: it then waits for the file's text, with its signals in hand.
  int writer = -1;
  for (int tries = 0; writer < 0 && tries < 2000; ++tries) {
    writer = ::open(dir.file("start.json").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(writer, 0) << "torvale never opened the pipe";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(child.pid, SIGTERM);
  const testing::RunResult r = testing::finish(child);
  ::close(writer);
  EXPECT_EQ(r.status, 143);
  EXPECT_EQ(r.err, "torvale: interrupted before anything was written\n");
  EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
}

// Without room for the thread that takes the signals (its stack of 1 GB, as
// ulimit -s gives every new thread, beyond a 512 MB address space) the run
// goes on with the signals' usual effect instead of aborting.
TEST(Interrupts, WithoutRoomForTheirThreadTheRunGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  testing::Launch how{{"--batch"}};
  how.address_space_limit = 512LL << 20;
  how.stack_limit = 1LL << 30;
  const testing::RunResult r = testing::run_launched(dir, how);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// Ctrl-C in the live window: the screen and the terminal modes come back
// (the normal screen, a visible cursor, canonical input with echo).
TEST(Interrupts, ControlCInTheLiveWindowRestoresTheTerminal) {
  if (!testing::have_tmux()) GTEST_SKIP() << "tmux not installed";
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  testing::set_setting(dir, "nofs", kManyPaths);
  // The shell traps SIGINT so that it goes on to record the status.
  const testing::TmuxSession tmux(dir, "trap true INT; cd '" + dir.path().string() +
                                           "' && '" TORVALE_EXE
                                           "'; echo EXIT=$? > done.txt; stty -a > stty.txt; sleep 60");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(testing::eventually([&] {
    return tmux.screen().find("Simulate the model. Please wait") != std::string::npos;
  })) << tmux.screen();
  EXPECT_EQ(tmux.format("#{alternate_on}"), "1\n");
  tmux.keys("C-c");
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(dir.path() / "stty.txt"); })) << tmux.screen();
  EXPECT_EQ(dir.read("done.txt"), "EXIT=130\n");
  EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1\n");
  EXPECT_NE(tmux.screen().find(kLine), std::string::npos) << tmux.screen();
  const std::string modes = dir.read("stty.txt");
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
}

// The live window's closing prompt waits for Enter with the result already
// written: Ctrl-C there ends the program with the status the result states.
TEST(Interrupts, ControlCAtTheClosingPromptEndsAsTheResultSays) {
  if (!testing::have_tmux()) GTEST_SKIP() << "tmux not installed";
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  const testing::TmuxSession tmux(dir, "trap true INT; cd '" + dir.path().string() +
                                           "' && '" TORVALE_EXE
                                           "' --json r.json; echo EXIT=$? > done.txt; sleep 60");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(testing::eventually([&] { return tmux.screen().find("Press Enter") != std::string::npos; }))
      << tmux.screen();
  ASSERT_TRUE(fs::exists(dir.path() / "r.json"));
  EXPECT_NE(dir.read("r.json").find("\"exit\": 0,"), std::string::npos);
  tmux.keys("C-c");
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(dir.path() / "done.txt"); })) << tmux.screen();
  EXPECT_EQ(dir.read("done.txt"), "EXIT=0\n");
  EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

}  // namespace
}  // namespace torvale
