// --json and --report may not replace a file the run reads or writes, under
// its own name or another (./x, a/../x, a link, a hard link), nor the other
// output, nor be a folder: the run stops before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace torvale {
namespace {

// Runs the program once per entry of a table that pairs arguments with the exact error line they
// must give, all in one folder. Sharing the folder works because a refused run leaves it as it
// was, which the checks after each run confirm: no log, and the settings, coefficients and start
// file with their old text. The links, the subfolder and the start file must exist before the
// first run, since entries name them.
TEST(OutputFiles, AnOutputThatWouldReplaceAFileOfTheRunStopsIt) {
  const std::string replace = "; an output may not replace a file of the run\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The log does not exist when its entry runs, so that clash has to be found from the path alone.
  // The hard link is the reverse: an unrelated path that only the identity of the file gives away.
  const Case cases[] = {
      {{"--report", "Parameters.txt"},
       "torvale: --report \"Parameters.txt\": is Parameters.txt, the run's settings" + replace},
      {{"--json", "./ParIni.txt"},
       "torvale: --json \"./ParIni.txt\": is ParIni.txt, the starting coefficients" + replace},
      {{"--json", "sub/../LogFile.txt"},
       "torvale: --json \"sub/../LogFile.txt\": is LogFile.txt, the run log" + replace},
      {{"--report", "Test.txt"},
       "torvale: --report \"Test.txt\": is Test.txt, the trace of the least-squares integral" + replace},
      {{"--json", "QNP.txt"}, "torvale: --json \"QNP.txt\": is QNP.txt, the minimiser's settings" + replace},
      {{"--report=GSP1.txt"}, "torvale: --report \"GSP1.txt\": is GSP1.txt, the search's settings" + replace},
      {{"--json", "settings-link"},
       "torvale: --json \"settings-link\": is Parameters.txt, the run's settings" + replace},
      {{"--report", "hard-link"},
       "torvale: --report \"hard-link\": is ParIni.txt, the starting coefficients" + replace},
      {{"--json", "r.json", "--report", "./r.json"},
       "torvale: --report \"./r.json\": is the --json file \"r.json\"" + replace},
      {{"--start", "start.json", "--json", "start.json"},
       "torvale: --json \"start.json\": is the --start file \"start.json\"" + replace},
      {{"--report", "."}, "torvale: --report \".\": is a folder; name a file to write\n"},
      {{"--json", "sub"}, "torvale: --json \"sub\": is a folder; name a file to write\n"},
  };
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  // Serves two entries: sub/../LogFile.txt passes through it, and --json sub names the folder
  // itself.
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("Parameters.txt", dir.path() / "settings-link");
  fs::create_hard_link(dir.path() / "ParIni.txt", dir.path() / "hard-link");
  dir.write("start.json", "{}");
  const std::string settings = dir.read("Parameters.txt"), coefficients = dir.read("ParIni.txt");
  for (const Case& c : cases) {
    // The last argument tells the entries apart, also where option and value are one word, as in
    // --report=GSP1.txt.
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"--batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::RunResult r = testing::run_launched(dir, {args});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
    EXPECT_EQ(dir.read("Parameters.txt"), settings);
    EXPECT_EQ(dir.read("ParIni.txt"), coefficients);
    EXPECT_EQ(dir.read("start.json"), "{}");
  }
}

}  // namespace
}  // namespace torvale
