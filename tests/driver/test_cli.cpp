/*
 * Checks how a command line becomes settings or a one-line error. Two helpers carry all the tests:
 * one turns a list of arguments into the argv form the parser expects, the other runs the first
 * and hands back the text of the error it threw. The accepting tests look at the fields of the
 * parsed result, including what stays unset when an option is absent. The rejecting test compares
 * whole messages, so a change of wording in the parser has to be repeated here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cli.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::driver {
namespace {

CommandLine parse(std::vector<std::string> args) {
  // The program name takes the first place, as in a real argv. The pointers refer to the strings
  // in args and are good only during this call, so the returned settings must own their text.
  std::vector<const char*> argv = {"torvale"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// An accepted command line gives an empty string, which matches no expected message and so fails
// the case. An exception of another type is not caught and fails the test too.
std::string error_of(std::vector<std::string> args) {
  try {
    parse(std::move(args));
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

TEST(CommandLine, ReadsTheStartTheResultFileAndTheKDomain) {
  EXPECT_TRUE(parse({"-h"}).help);
  // 2147483646 is the largest seed accepted. This line also covers the form with an equals sign,
  // the next one the form with a separate value.
  EXPECT_EQ(parse({"--seed=2147483646"}).seed, 2147483646);
  EXPECT_EQ(parse({"--seed", "5", "--seed", "9"}).seed, 9);  // the last one counts
  const CommandLine none = parse({"--batch"});
  EXPECT_FALSE(none.start || none.json || none.kdomain);
  const CommandLine cl = parse({"--start", "perturbation", "--json=out/result.json", "--kdomain", "0.1,3"});
  EXPECT_EQ(cl.start, kPerturbation);
  EXPECT_EQ(cl.json, "out/result.json");
  ASSERT_TRUE(cl.kdomain);
  // Exact comparison works because the text 0.1 and the literal 0.1 are both converted to the
  // nearest double.
  EXPECT_EQ(cl.kdomain->lo, 0.1);
  EXPECT_EQ(cl.kdomain->hi, 3.0);
  EXPECT_EQ(parse({"--start", "run/result.json", "--start", "other.json"}).start, "other.json");
  EXPECT_FALSE(cl.kdomain->automatic);
}

TEST(CommandLine, ReadsTheGlobalStartTheAutomaticDomainAndTheVerification) {
  const CommandLine none = parse({"--batch"});
  // Verification is on unless it is switched off, while its tolerance stays unset until one is
  // given.
  EXPECT_TRUE(none.verify);
  EXPECT_FALSE(none.verify_tolerance);
  const CommandLine cl =
      parse({"--start", "global", "--kdomain", "auto", "--no-verify", "--verify-tolerance", "0.01"});
  EXPECT_EQ(cl.start, kGlobal);
  ASSERT_TRUE(cl.kdomain);
  EXPECT_TRUE(cl.kdomain->automatic);
  EXPECT_FALSE(cl.verify);
  EXPECT_EQ(cl.verify_tolerance, 0.01);
}

// The messages of a command line that cannot be run, each one line.
TEST(CommandLine, ReadsTheImpulseResponsesWithOrWithoutTheirSettings) {
  EXPECT_FALSE(parse({"--batch"}).irf);
  // The expected values come from a default-constructed object, so the test still holds when the
  // defaults change.
  const irf::IrfOptions defaults;
  // The value of --irf is optional: at the end of the line, or before another option, the defaults
  // apply.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--irf"}, {"--irf", "--batch"}, {"--batch", "--irf", "--json", "r.json"}}) {
    const CommandLine cl = parse(args);
    ASSERT_TRUE(cl.irf);
    EXPECT_EQ(cl.irf->shock, defaults.shock);
    EXPECT_EQ(cl.irf->periods, defaults.periods);
    EXPECT_EQ(cl.irf->paths, defaults.paths);
  }
  // The argument after a bare --irf must still be read as an option of its own and not be
  // swallowed as the value.
  EXPECT_TRUE(parse({"--irf", "--batch"}).batch);
  const CommandLine two = parse({"--irf", "0.5,20"});
  EXPECT_EQ(two.irf->shock, 0.5);
  EXPECT_EQ(two.irf->periods, 20);
  // With two numbers only the shock and the periods are replaced, and the paths keep their
  // default.
  EXPECT_EQ(two.irf->paths, defaults.paths);
  const CommandLine three = parse({"--irf=2,12,300"});
  EXPECT_EQ(three.irf->shock, 2.0);
  EXPECT_EQ(three.irf->periods, 12);
  EXPECT_EQ(three.irf->paths, 300);
}

TEST(CommandLine, RejectsWhatItCannotRunWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A missing value and an empty one are different errors: "--seed" says that a seed must follow,
  // "--seed=" complains about the text "". A value may start with a dash, so "-3" is reported as
  // out of range and not as an unknown argument. Numbers must be used up to their last character,
  // which rejects "12x" and "2x", and 2147483647 is one above the largest seed.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown argument \"--frobnicate\" (see torvale --help)"},
      {{"run"}, "unknown argument \"run\" (see torvale --help)"},
      {{"--batch", "-x"}, "unknown argument \"-x\" (see torvale --help)"},
      {{"--seed"}, "--seed: a seed must follow"},
      {{"--seed", "0"}, "--seed: \"0\" is not a whole number from 1 to 2147483646"},
      {{"--seed", "2147483647"}, "--seed: \"2147483647\" is not a whole number from 1 to 2147483646"},
      {{"--seed", "12x"}, "--seed: \"12x\" is not a whole number from 1 to 2147483646"},
      {{"--seed="}, "--seed: \"\" is not a whole number from 1 to 2147483646"},
      {{"--seed", "-3"}, "--seed: \"-3\" is not a whole number from 1 to 2147483646"},
      {{"--batch=1"}, "unknown argument \"--batch=1\" (see torvale --help)"},
      {{"--start"}, "--start: global, perturbation or a file must follow"},
      {{"--start="}, "--start: the file name is empty"},
      {{"--json="}, "--json: the file name is empty"},
      {{"--irf", "1"}, "--irf: \"1\" is not SHOCK,PERIODS or SHOCK,PERIODS,PATHS"},
      {{"--irf", "x,40"},
       "--irf: \"x,40\" is not SHOCK,PERIODS or SHOCK,PERIODS,PATHS: the shock is no number"},
      {{"--irf", "1,40,1e3"},
       "--irf: \"1,40,1e3\" is not SHOCK,PERIODS or SHOCK,PERIODS,PATHS: the paths are no whole number"},
      {{"--irf", "0,40"},
       "--irf: \"0,40\" is not SHOCK,PERIODS or SHOCK,PERIODS,PATHS: shock: 0 is not inside (0, 10], the "
       "size "
       "of the extra innovation in its standard deviations"},
      {{"--irf", "1,0"},
       "--irf: \"1,0\" is not SHOCK,PERIODS or SHOCK,PERIODS,PATHS: periods: 0 is not a whole number from 1 "
       "to "
       "10000"},
      {{"--report"}, "--report: a file name must follow"},
      {{"--report="}, "--report: the file name is empty"},
      {{"--json"}, "--json: a file name must follow"},
      {{"--kdomain"}, "--kdomain: LO,HI or auto must follow"},
      {{"--verify-tolerance", "2"},
       "--verify-tolerance: \"2\" is not a relative difference inside (0, 1), such as 0.005 for half a "
       "percent"},
      {{"--verify-tolerance"}, "--verify-tolerance: a relative difference must follow"},
      {{"--kdomain", "0.1"},
       "--kdomain: \"0.1\" is not auto or two multiples LO,HI of the steady state with 0 < LO < 1 < HI"},
      {{"--kdomain", "0.5,0.9"},
       "--kdomain: \"0.5,0.9\" is not auto or two multiples LO,HI of the steady state with 0 < LO < 1 < HI"},
      {{"--kdomain", "0,2"},
       "--kdomain: \"0,2\" is not auto or two multiples LO,HI of the steady state with 0 < LO < 1 < HI"},
      {{"--kdomain", "0.2,inf"},
       "--kdomain: \"0.2,inf\" is not auto or two multiples LO,HI of the steady state with 0 < LO < 1 < HI"},
      {{"--kdomain", "0.2,2x"},
       "--kdomain: \"0.2,2x\" is not auto or two multiples LO,HI of the steady state with 0 < LO < 1 < HI"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.args), c.want);
}

}  // namespace
}  // namespace torvale::driver
