#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "sweep/collect.hpp"
#include "sweep/parameters.hpp"
#include "sweep/plan.hpp"
#include "sweep/point_status.hpp"
#include "sweep/safety.hpp"
#include "sweep/sweep_error.hpp"
#include "sweep/sweep_file.hpp"

namespace torvale::sweep {
namespace {

using Tasks = std::vector<std::vector<std::size_t>>;

// Each value keeps its text beside its number: "2e-2" stays as written while number is 0.02. Three
// sigma values times one nobs value make 3 points.
TEST(SweepFile, ListsWithBlanksCommentsAndLineEnds) {
  const SweepSpec s =
      parse_sweep("# a grid\r\nsigma = 0.01, 2e-2 ,+0.04  # ascending\r\n\r\n nobs=100\r\n", "g.txt");
  ASSERT_EQ(s.axes.size(), 2u);
  EXPECT_EQ(s.axes[0].key, "sigma");
  ASSERT_EQ(s.axes[0].values.size(), 3u);
  EXPECT_EQ(s.axes[0].values[1].text, "2e-2");
  EXPECT_DOUBLE_EQ(s.axes[0].values[1].number, 0.02);
  EXPECT_DOUBLE_EQ(s.axes[0].values[2].number, 0.04);
  EXPECT_EQ(s.axes[1].values[0].text, "100");
  EXPECT_EQ(s.points(), 3u);
}

TEST(SweepFile, AByteOrderMarkIsSkippedAndOffendingTextIsShownEscaped) {
  EXPECT_EQ(parse_sweep("\xEF\xBB\xBFsigma=0.01,0.02\n", "g.txt").axes.at(0).key, "sigma");
  // Naming std::pair in the first entry fixes the element type, so the others can be bare braces.
  // Only one leading mark is skipped: a second one becomes part of the key.
  for (const auto& [text, message] : {
           std::pair{"sigma=0.1,\x1b[2J\n", "g.txt: line 1: sigma: \"\\x1b[2J\" is not a number"},
           {"\xEF\xBB\xBF\xEF\xBB\xBFsigma=1\n",
            "g.txt: line 1: unknown key \"\xEF\xBB\xBFsigma\" (not a setting of Parameters.txt)"},
           {"sig\xffma\n", "g.txt: line 1: expected key=value,value,... but found \"sig\\xffma\""},
       }) {
    try {
      parse_sweep(text, "g.txt");
      ADD_FAILURE() << "accepted " << text;
    } catch (const SweepError& e) {
      // Both sides must not be char pointers, or EXPECT_EQ would compare addresses; hence the
      // std::string.
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(SweepFile, PointCountsBeyondTheMaximumNeedForce) {
  // Three sigmas times two etas are 6 points, one over the limit of 5.
  EXPECT_THROW(parse_sweep("sigma=1,2,3\neta=1,2\n", "g.txt", {.max_points = 5}), SweepError);
  EXPECT_EQ(parse_sweep("sigma=1,2,3\neta=1,2\n", "g.txt", {.max_points = 5, .force = true}).points(), 6u);
  try {
    // Past a million points even --force stops, without overflowing the count.
    std::string many = "sigma=";
    for (int i = 0; i < 1000; ++i) many += std::to_string(i) + (i < 999 ? "," : "\n");
    // substr(6) drops "sigma=" and keeps the list with its line end for the other keys. Two axes
    // reach exactly 1000000 points; the third goes past it.
    parse_sweep(many + "eta=" + many.substr(6) + "beta=" + many.substr(6), "g.txt", {.force = true});
    ADD_FAILURE() << "accepted";
  } catch (const SweepError& e) {
    EXPECT_STREQ(e.what(), "g.txt: more than 1000000 points (sigma 1000 x eta 1000 x beta 1000)");
  }
}

// The count of points is known, and a list too long refused, before any
// value is read; a value listed twice is found by sorting, not pairwise.
TEST(SweepFile, LongListsAreCountedFirstAndCheckedForRepeatsBySorting) {
  std::string many = "sigma=";
  for (int i = 0; i < 1000000; ++i) many += std::to_string(i) + ",";
  many.back() = '\n';
  try {
    parse_sweep(many, "g.txt");
    ADD_FAILURE() << "accepted";
  } catch (const SweepError& e) {
    EXPECT_STREQ(e.what(),
                 "g.txt: 1000000 points (sigma 1000000) exceed the maximum of 1000; --force runs them");
  }
  // 400000 values with one repeat at the end: pairwise that took minutes.
  std::string repeat = "nobs=";
  for (int i = 1; i <= 400000; ++i) repeat += std::to_string(i) + ",";
  repeat += "17\n";
  try {
    parse_sweep(repeat, "g.txt", {.max_points = 1000000});
    ADD_FAILURE() << "accepted";
  } catch (const SweepError& e) {
    EXPECT_STREQ(e.what(), "g.txt: line 1: nobs: 17 listed twice");
  }
}

TEST(Plan, PointsVaryTheLastKeyFastestAndChainsRunAlongTheirKey) {
  const SweepSpec s = parse_sweep("sigma=0.01,0.02,0.04\neta=1,2\n", "g.txt");
  const Plan p = make_plan(s, std::nullopt);
  ASSERT_EQ(p.points.size(), 6u);
  // Point 3 is 1 * 2 + 1: the second sigma with the second eta.
  EXPECT_EQ(p.describe(p.points[3]), "sigma=0.02 eta=2");
  EXPECT_EQ(p.points[3].folder, "runs/3");
  EXPECT_EQ(p.tasks, (Tasks{{0}, {1}, {2}, {3}, {4}, {5}}));
  // Points of equal eta lie two apart, so a chain along sigma takes every second index, while one
  // along eta takes neighbours.
  EXPECT_EQ(make_plan(s, "sigma").tasks, (Tasks{{0, 2, 4}, {1, 3, 5}}));
  EXPECT_EQ(make_plan(s, "eta").tasks, (Tasks{{0, 1}, {2, 3}, {4, 5}}));
  // Folder names keep their order in a listing.
  const Plan wide = make_plan(parse_sweep("nobs=1,2,3,4,5,6,7,8,9,10,11,12\n", "g.txt"), std::nullopt);
  // The highest index, 11, has two digits, so 0 is padded to 00; the six-point plan above needs no
  // padding.
  EXPECT_EQ(wide.points[0].folder, "runs/00");
  EXPECT_EQ(wide.points[11].folder, "runs/11");
}

TEST(Plan, ReadsBackWhatItWroteAndRejectsFoldersOutsideRuns) {
  testing::TempDir dir;
  Plan p = make_plan(parse_sweep("sigma=0.01,0.02\neta=1,2\n", "g.txt"), "sigma");
  p.base = "/base";
  p.torvale = "/bin/torvale";
  p.torvale_threads = true;
  p.torvale_args = {"--seed", "7"};
  const std::string text = plan_to_json(p);
  const Plan q = read_plan(dir.write("sweep.json", text));
  EXPECT_TRUE(q.same_sweep(p));
  EXPECT_EQ(plan_to_json(q), text);
  Plan other = p;
  other.torvale_args = {"--seed", "8"};
  EXPECT_FALSE(other.same_sweep(p));
  other = p;
  other.seed = p.seed + 1;
  EXPECT_TRUE(other.same_points(p));
  EXPECT_EQ(other.differences(p), std::vector<std::string>{"another seed"});

  std::string planted = text;
  planted.replace(planted.find("\"runs/0\""), 8, "\"runs/../../etc\"");
  EXPECT_THROW(read_plan(dir.write("planted.json", planted)), SweepError);
}

// A point's seed follows from the sweep's and its index alone: the same on
// every engine and every run of the sweep (these are the very numbers).
TEST(Plan, EachPointsSeedFollowsFromTheSweepSeedAndItsIndex) {
  EXPECT_EQ(point_seed(7, 0), point_seed(7, 0));
  EXPECT_NE(point_seed(7, 0), point_seed(7, 1));
  EXPECT_NE(point_seed(7, 0), point_seed(8, 0));
  EXPECT_EQ(point_seed(7, 0), 1186419240);
  EXPECT_EQ(point_seed(2147483646, 999999), 1947271159);
  for (std::size_t i = 0; i < 1000; ++i) {
    const std::int32_t s = point_seed(123, i);
    EXPECT_TRUE(s >= 1 && s <= 2147483646) << s;
  }
}

TEST(Parameters, TheValueOfTheLineTorvaleReadsIsReplaced) {
  struct Case {
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      // The first line counts and the text after the value stays.
      {"x\nsigma=0.0072  s.d.\nsigma=9\n", "x\nsigma=0.04  s.d.\nsigma=9\n"},
      {"sigma=0.0072,  next\n", "sigma=0.04,  next\n"},
      // Another key starting with the same letters is not the key.
      {"sigmax=1\n", "sigmax=1\nsigma=0.04\n"},
      // CR LF files stay CR LF, also for an added line.
      {"eta=2\r\nsigma=1 x\r\n", "eta=2\r\nsigma=0.04 x\r\n"},
      {"eta=2\r\nnobs=5", "eta=2\r\nnobs=5\r\nsigma=0.04\r\n"},
      // torvale reads the first line after a byte-order mark: the key is there.
      {"\xEF\xBB\xBFsigma=0.0072\neta=2\n", "\xEF\xBB\xBFsigma=0.04\neta=2\n"},
      {"\xEF\xBB\xBFx\nsigma=1\n", "\xEF\xBB\xBFx\nsigma=0.04\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(set_parameters(c.base, {{"sigma", "0.04"}}), c.expected) << c.base;
}

// A point is done only when exit.txt says 0 and result.json agrees and is
// whole; it has failed when its run ended otherwise, and is pending when the
// run never ended, whatever result.json says.
TEST(PointStatus, DoneOnlyWhenExitTxtAndAWholeResultAgree) {
  const std::string whole =
      R"({"format": "torvale-result", "version": 1, "exit": 0, "seconds": 0.5, "settings": {"sigma": 0.01},
          "basis": {"kind": "tensor", "degree1": 2, "degree2": 2}, "domain": {"kdomain": [0.2, 2]},
          "coefficients": [1, 0, 0, 0], "solver": {"code": 0, "iterations": 4},
          "checks": {"passed": true}, "euler_errors": {"grid": null}, "simulation": {"valid": 990,
          "dm": {}, "sd": {}}})";
  const std::string stub = R"({"format": "torvale-result", "version": 1, "exit": 0})";
  const std::string says_two = R"({"format": "torvale-result", "version": 1, "exit": 2})";
  std::string no_sim = whole;
  no_sim.replace(no_sim.find("\"simulation\""), 12, "\"simulatio_\"");
  struct Case {
    std::optional<std::string> result, exit;
    PointState state;
    std::string problem;
  };
  const Case cases[] = {
      {whole, "0\n", PointState::done, ""},
      {whole, std::nullopt, PointState::pending, ""},  // killed before exit.txt
      {stub, "0\n", PointState::failed, "result.json lacks seconds"},
      {no_sim, "0\n", PointState::failed, "result.json lacks simulation"},
      {says_two, "0\n", PointState::failed, "result.json says exit 2"},
      {whole, "1\n", PointState::failed,
       "result.json says exit 0"},                    // as torvale --json x --report /bad/x wrote
      {says_two, "2\n", PointState::failed, ""},      // the solver failed
      {std::nullopt, "1\n", PointState::failed, ""},  // an error before any result
      {std::nullopt, "0\n", PointState::failed, "no valid result.json"},
      {std::nullopt, std::nullopt, PointState::pending, ""},  // never run
      {R"({"format": "torvale-result", "vers)", "0\n", PointState::failed, "no valid result.json"},
      {R"({"format": "other", "version": 1, "exit": 0})", "0\n", PointState::failed, "no valid result.json"},
      {whole, "zero\n", PointState::pending, ""},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    if (c.result) dir.write("result.json", *c.result);
    if (c.exit) dir.write("exit.txt", *c.exit);
    const PointStatus s = point_status(dir.path());
    EXPECT_EQ(s.state, c.state) << c.result.value_or("-") << " " << c.exit.value_or("-");
    EXPECT_EQ(s.problem, c.problem) << c.result.value_or("-") << " " << c.exit.value_or("-");
  }
}

// No option passed through may name a file of a point's folder: torvale's
// inputs and outputs and the sweep's own.
TEST(Safety, TorvaleOptionsMayNotNameAPointsFiles) {
  for (const char* file : kPointFiles) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report", file}, {std::string("--report=") + file}}) {
      try {
        check_torvale_args(args);
        ADD_FAILURE() << "accepted " << args.back();
      } catch (const SweepError& e) {
        EXPECT_NE(
            std::string(e.what()).find(std::string("names ") + file + ", a file of each point's folder"),
            std::string::npos)
            << e.what();
      }
    }
  }
  EXPECT_NO_THROW(check_torvale_args({"--report", "report.html", "--seed", "7", "--stats"}));
}

TEST(Collect, MissingNumbersAreEmptyFields) {
  testing::TempDir dir;
  Plan p = make_plan(parse_sweep("sigma=0.1,0.2\n", "g.txt"), std::nullopt);
  std::filesystem::create_directories(dir.path() / "runs/0");
  std::filesystem::create_directories(dir.path() / "runs/1");
  dir.write("runs/0/result.json",
            R"({"format": "torvale-result", "version": 1, "exit": 2, "seconds": 1.5,
                "solver": {"code": 3, "iterations": 50}, "euler_errors": null, "simulation": null})");
  dir.write("runs/0/exit.txt", "2\n");
  EXPECT_EQ(
      sweep_csv(p, read_rows(p, dir.path())),
      "sigma,exit,code,iterations,seconds,valid,dm_lower,dm_upper,outside,sd_c,sd_k,sd_z,euler_max_log10,"
      "euler_mean_log10,folder\n"
      "0.1,2,3,50,1.5,,,,,,,,,,runs/0\n"
      "0.2,,,,,,,,,,,,,,runs/1\n");
}

}  // namespace
}  // namespace torvale::sweep
