// QNP.txt and GSP1.txt: the settings of the minimiser and the search.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "driver/solver_settings.hpp"
#include "support/recording_box.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::driver {
namespace {

using solvers::GaOptions;
using solvers::QnOptions;
using testing::RecordingBox;
using testing::TempDir;

// ---------------------------------------------------------------- QNP.txt

TEST(ReadQnp, AbsentFileGivesTheComputedDefaultsSilently) {
  TempDir dir;
  RecordingBox box;
  // The path is valid but nothing has been written there, so each value below comes from the
  // reader and not from a file.
  const QnOptions opt = read_qnp(dir.file("QNP.txt"), box);
  EXPECT_EQ(opt.qn_gradtol, 6.055452284168465e-06);
  EXPECT_EQ(opt.qn_partol, 3.6668502365841075e-11);
  EXPECT_EQ(opt.qn_maxit, 500.0);
  EXPECT_TRUE(opt.qn_print);
  EXPECT_TRUE(opt.qn_global);
  EXPECT_TRUE(box.shown.empty());
  // Reading must not leave a file of defaults behind: a later read would then find one.
  EXPECT_FALSE(std::filesystem::exists(dir.file("QNP.txt")));
}

// The keys stand in another order than the one they are read in, with qn_global first. A tolerance
// of 0 is a setting and stays 0, while a negative one, here -5, is replaced by the default without
// a message. Both .false. and F count as false.
TEST(ReadQnp, ReadsEveryKeyAndKeepsAZeroTolerance) {
  TempDir dir;
  RecordingBox box;
  const std::string file =
      dir.write("QNP.txt", "qn_global=.false.\nqn_gradtol=0\nqn_partol=-5\nqn_maxit=25\nqn_print=F\n");
  const QnOptions opt = read_qnp(file, box);
  EXPECT_EQ(opt.qn_gradtol, 0.0);
  EXPECT_EQ(opt.qn_partol, 3.6668502365841075e-11);
  EXPECT_EQ(opt.qn_maxit, 25.0);
  EXPECT_FALSE(opt.qn_print);
  EXPECT_FALSE(opt.qn_global);
  EXPECT_TRUE(box.shown.empty());
}

TEST(ReadQnp, MissingKeysTakeTheNotFoundValuesInReadingOrder) {
  TempDir dir;
  RecordingBox box;
  const std::string file = dir.write("QNP.txt", "qn_gradtol=1e-4\nqn_print=F\n");
  const QnOptions opt = read_qnp(file, box);
  EXPECT_EQ(opt.qn_gradtol, 1e-4);
  EXPECT_EQ(opt.qn_partol, 3.6668502365841075e-11);  // -1, then the default
  EXPECT_EQ(opt.qn_maxit, 500.0);                    // -1, then the default, as for the tolerances
  EXPECT_FALSE(opt.qn_print);
  EXPECT_TRUE(opt.qn_global);
  // Only the missing keys are reported; qn_gradtol and qn_print are in the file. The message for
  // the logical key is worded differently, with a capital F in File and a blank before the
  // exclamation mark, and the comparison is exact.
  const std::vector<std::string> expected = {
      "Error: Variable qn_partol not found in file " + file + "!",
      "Error: Variable qn_maxit not found in file " + file + "!",
      "Error: Variable qn_global not found in File " + file + " !",
  };
  EXPECT_EQ(box.shown, expected);
}

// A continued solve asks for a fit to the basis' accuracy when QNP.txt is
// absent, and follows the file when there is one.
TEST(ContinuedQnOptions, TightGradientToleranceWithoutQnpTheFileOtherwise) {
  TempDir dir;
  RecordingBox box;
  // Starts from the plain defaults and changes the two tolerances, so the comparison also holds
  // the iteration limit, the printing and the global switch to their defaults.
  QnOptions want;
  want.qn_gradtol = 1e-10;
  want.qn_partol = 3.6668502365841075e-11;
  // Must come before the write below, which creates QNP.txt under this same path.
  const QnOptions none = continued_qn_options(dir.file("QNP.txt"), box);
  EXPECT_EQ(std::tie(none.qn_gradtol, none.qn_partol, none.qn_maxit, none.qn_print, none.qn_global),
            std::tie(want.qn_gradtol, want.qn_partol, want.qn_maxit, want.qn_print, want.qn_global));
  // The negative tolerances ask for the defaults, and the gradient then gets the usual 6.06e-06 of
  // read_qnp, not the 1e-10 of a continued solve: the tight value applies only when there is no
  // file.
  const std::string file =
      dir.write("QNP.txt", "qn_gradtol=-1\nqn_partol=-1\nqn_maxit=40\nqn_print=F\nqn_global=T\n");
  const QnOptions given = continued_qn_options(file, box);
  EXPECT_EQ(given.qn_gradtol, 6.055452284168465e-06);
  EXPECT_EQ(given.qn_maxit, 40.0);
  EXPECT_FALSE(given.qn_print);
  EXPECT_TRUE(box.shown.empty());
}

// ---------------------------------------------------------------- GSP1.txt

GaOptions options(int npop, int ngen) {
  GaOptions o;
  o.npop = npop;
  o.ngen = ngen;
  return o;
}

TEST(Gsp1Settings, AbsentFileKeepsDefaultsOrEarlierSettingsWithoutMessages) {
  TempDir dir;
  RecordingBox box;
  const GaOptions d = read_gsp1(dir.file("GSP1.txt"), box);
  EXPECT_EQ(d.npop, 50);
  EXPECT_EQ(d.ngen, 100);
  EXPECT_EQ(d.probco, 0.95);
  EXPECT_EQ(d.mu1, 0.15);
  EXPECT_EQ(d.mu2, 0.33);
  EXPECT_EQ(d.mu3, 2.0);
  EXPECT_EQ(d.sigma, 1.0);

  // The settings passed as third argument are what an absent file must give back. The values 10, 7
  // and 3.5 differ from the defaults 50, 100 and 2.0, so falling back to those would show.
  GaOptions earlier = options(10, 7);
  earlier.mu3 = 3.5;
  const GaOptions kept = read_gsp1(dir.file("GSP1.txt"), box, earlier);
  EXPECT_EQ(kept.npop, 10);
  EXPECT_EQ(kept.ngen, 7);
  EXPECT_EQ(kept.mu3, 3.5);
  EXPECT_TRUE(box.texts.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "GSP1.txt"));
}

TEST(Gsp1Settings, ReadsEveryKeyAndMissingRealsTakeTheNotFoundValue) {
  TempDir dir;
  RecordingBox box;
  // The word after ngen=5 checks that text behind a number is ignored.
  const std::string all = dir.write("GSP1.txt",
                                    "npop=20\nngen=5  generations\nprobco=0.8\nmu1=0.1\n"
                                    "mu2=0.2\nmu3=1.5\nsigma=0.25\n");
  const GaOptions o = read_gsp1(all, box);
  EXPECT_EQ(o.npop, 20);
  EXPECT_EQ(o.ngen, 5);
  EXPECT_EQ(o.probco, 0.8);
  EXPECT_EQ(o.mu1, 0.1);
  EXPECT_EQ(o.mu2, 0.2);
  EXPECT_EQ(o.mu3, 1.5);
  EXPECT_EQ(o.sigma, 0.25);
  EXPECT_TRUE(box.texts.empty());

  // The box is still empty here, so the messages compared below come from this second read alone.
  // The file has ngen before npop, which must not matter.
  const std::string part = dir.write("part.txt", "ngen=3\nnpop=4\nsigma=2\n");
  const GaOptions p = read_gsp1(part, box);
  EXPECT_EQ(p.npop, 4);
  EXPECT_EQ(p.ngen, 3);
  EXPECT_EQ(p.sigma, 2.0);
  // A missing real stays at -1 here, unlike in read_qnp, where a negative value gives way to the
  // default.
  EXPECT_EQ(p.probco, -1.0);
  EXPECT_EQ(p.mu1, -1.0);
  EXPECT_EQ(p.mu2, -1.0);
  EXPECT_EQ(p.mu3, -1.0);
  // One message per missing key, in the order the keys are read.
  const std::vector<std::string> expected = {
      "Variable probco not found in file " + part + "!", "Variable mu1 not found in file " + part + "!",
      "Variable mu2 not found in file " + part + "!", "Variable mu3 not found in file " + part + "!"};
  EXPECT_EQ(box.texts, expected);
}

// The test looks for names and value separately in the message, so its wording may change as long
// as both still appear.
struct Rejection {
  const char* file_text;  // GSP1.txt
  const char* names;      // what the message must contain
  const char* value;
};

// GoogleTest finds this by its name and parameter type and shows the file's text for a failed
// case; otherwise it would print the bytes of the struct.
void PrintTo(const Rejection& c, std::ostream* os) { *os << c.file_text; }

class Gsp1Rejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(Gsp1Rejection, ReadingRejectsWithTheFileTheSettingAndValue) {
  const Rejection& c = GetParam();
  TempDir dir;
  RecordingBox box;
  const std::string file = dir.write("GSP1.txt", c.file_text);
  try {
    read_gsp1(file, box);
    // Reached only when nothing was thrown. FAIL records the failure and returns from the test, so
    // the catch below is not involved.
    FAIL() << "no InputError for " << c.file_text;
  } catch (const InputError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find(file), std::string::npos) << m;
    EXPECT_NE(m.find(c.names), std::string::npos) << m;
    EXPECT_NE(m.find(c.value), std::string::npos) << m;
  }
}

// The size 7 is refused although it is positive, while 4 and 20 are accepted in the tests above.
// The ngen cases use npop=4 so that ngen is the only setting to object to.
INSTANTIATE_TEST_SUITE_P(
    BadSizes, Gsp1Rejection,
    ::testing::Values(Rejection{"npop=7\nngen=5\n", "npop", "7"}, Rejection{"npop=0\nngen=5\n", "npop", "0"},
                      Rejection{"ngen=5\n", "npop", "-1"},  // missing key: not-found value
                      Rejection{"npop=4\nngen=0\n", "ngen", "0"},
                      Rejection{"npop=4\nngen=-3\n", "ngen", "-3"}));

}  // namespace
}  // namespace torvale::driver
