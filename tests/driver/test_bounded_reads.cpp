// Every reader of a run's input has a bound: a settings file, ParIni.txt or
// a --start file that is a device, or larger than its bound (a sparse file,
// a pipe that never ends), stops the run at once with one line naming it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace torvale {
namespace {

// Each case swaps one file of an example for an oversized or endless one, runs the program on it,
// and checks exit status, the exact error text and the time taken.
TEST(BoundedReads, ADeviceOrAFileBeyondItsBoundStopsTheRunAtOnce) {
  const std::string device = ": a device, not a file of settings or numbers\n";
  const std::string settings_bound =
      ": larger than 16 MiB, the most a settings file or ParIni.txt may hold\n";
  const std::string start_bound = ": larger than 64 MiB, the most a stored solution may hold\n";
  // A link to the zero device, a file with a large size but no data, and a named pipe fed without
  // end. The pipe has no size to ask for beforehand, so there the bound can only be met by
  // counting what is read.
  enum class Make { zero, sparse, endless_pipe };
  struct Case {
    const char* example;
    const char* file;  // replaced in the example's folder
    Make make;
    // A long long because 1LL << 32, 4 GiB, does not fit in 32 bits. The smallest case, 17 MiB,
    // lies just above the 16 MiB bound.
    long long bytes;  // of a sparse file
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"tensor-collocation", "Parameters.txt", Make::zero, 0, {}, "torvale: Parameters.txt" + device},
      {"tensor-collocation",
       "Parameters.txt",
       Make::sparse,
       17LL << 20,
       {},
       "torvale: Parameters.txt" + settings_bound},
      {"tensor-collocation", "ParIni.txt", Make::zero, 0, {}, "torvale: ParIni.txt" + device},
      {"tensor-collocation",
       "ParIni.txt",
       Make::sparse,
       1LL << 32,
       {},
       "torvale: ParIni.txt" + settings_bound},
      {"collocation-search", "GSP1.txt", Make::zero, 0, {}, "torvale: GSP1.txt" + device},
      {"lsq-search", "QNP.txt", Make::zero, 0, {"--start", "perturbation"}, "torvale: QNP.txt" + device},
      {"tensor-collocation",
       "start.json",
       Make::zero,
       0,
       {"--start", "start.json"},
       "torvale: start.json: a device, not a stored solution\n"},
      {"tensor-collocation",
       "start.json",
       Make::sparse,
       2LL << 30,
       {"--start", "start.json"},
       "torvale: start.json" + start_bound},
      {"tensor-collocation",
       "start.json",
       Make::endless_pipe,
       0,
       {"--start", "start.json"},
       "torvale: start.json" + start_bound},
  };
  ::signal(SIGPIPE, SIG_IGN);  // the endless writer learns of the reader's end by EPIPE
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(static_cast<int>(c.make)));
    testing::TempDir dir;
    testing::copy_example(c.example, dir);
    const fs::path file = dir.path() / c.file;
    // The example's own file has to go first, since neither a link nor a pipe can be created over
    // an existing name. Removing a name that does not exist is no error, which covers a missing
    // start.json.
    fs::remove(file);
    std::thread writer;
    if (c.make == Make::zero) fs::create_symlink("/dev/zero", file);
    if (c.make == Make::sparse) {
      dir.write(c.file, "");
      fs::resize_file(file, static_cast<std::uintmax_t>(c.bytes));
    }
    if (c.make == Make::endless_pipe) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
      // Opening a pipe for writing waits until a reader opens it, so this runs beside the program
      // it feeds. Blocks of 64 KiB pass the 64 MiB bound after 1024 writes, and the loop ends when
      // a write fails because the reader has closed.
      writer = std::thread([path = file.string()] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        const std::string block(1 << 16, ' ');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
      });
    }
    std::vector<std::string> args = {"--batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto begin = std::chrono::steady_clock::now();
    const testing::RunResult r =
        testing::finish(testing::start_torvale(dir, {args}), std::chrono::seconds(60));
    // The time is taken before the writer is joined, so only the run itself counts against the 20
    // seconds.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Only the pipe case starts a writer. It must be joined before the end of the loop body,
    // because destroying a running std::thread terminates the process.
    if (writer.joinable()) writer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_LT(seconds, 20.0);
  }
}

}  // namespace
}  // namespace torvale
