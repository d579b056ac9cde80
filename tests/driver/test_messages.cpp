// Whatever bytes the names on the command line hold, an error line is one
// line of plain text: control characters, bytes that are not UTF-8 and the
// characters that reorder a line (U+202E) are written as escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace torvale {
namespace {

TEST(Messages, FileNamesInAnErrorLineAreEscaped) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--start", "r\x1b[2J\nx.json"},
       "torvale: r\\x1b[2J\\x0ax.json: cannot open the stored solution (No such file or directory)\n"},
      {{"--start", "gpj.\xe2\x80\xaejson"},
       "torvale: gpj.\\u202ejson: cannot open the stored solution (No such file or directory)\n"},
      {{"--start", "bad\xff\xc0.json"},
       "torvale: bad\\xff\\xc0.json: cannot open the stored solution (No such file or directory)\n"},
      {{"--report", "missing/\x1b]0;title\x07.html"},
       "torvale: missing/\\x1b]0;title\\x07.html: cannot write the report: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    testing::TempDir dir;
    testing::copy_example("tensor-collocation", dir);
    std::vector<std::string> args = {"--batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::RunResult r = testing::run_launched(dir, {args});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace torvale
