/*
 * Feeds small settings files, coefficient files and argument lists to the driver's readers, and
 * compares the values, message texts and error lines that come back. Settings tests write
 * Parameters.txt into a temporary directory, with the lines under test placed ahead of a common
 * base. A missing setting is reported through a message box and reading goes on, whereas input
 * that cannot be used ends in an InputError whose text is checked. Reading, deriving the domain
 * and validating are separate steps: read_parameters fills the model state, derive_domain computes
 * the bounds from it, and validate returns a complaint or an empty string. load_parameters is the
 * entry that turns such a complaint into an exception.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/cli.hpp"
#include "driver/startup.hpp"
#include "simulation/simulate.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::driver {
namespace {

// Keeps the messages in the order they are shown, so that a test can count them or demand that
// there were none. The caption is checked on each call, which makes a wrong one fail whichever
// test triggered it.
struct RecordingBox : toolbox::MessageBox {
  std::vector<std::string> texts;
  void show(std::string_view caption, std::string_view text) override {
    EXPECT_EQ(caption, "Error");
    // The text arrives as a view, so it is copied into a string that stays valid after the call
    // returns.
    texts.emplace_back(text);
  }
};

// Seventeen settings that work together, without complete, degree, degree1 and degree2: the choice
// of basis is left to each test. A test overrides a value by writing its own line before these,
// because the first line found for a setting is the one that counts. Adding or removing a setting
// here also shifts the message counts expected further down.
const char* kBase =
    "lsq=F\nmca=F\ninitialize=F\nknodes=8\nznodes=8\n"
    "nobs=100\nnofs=10\nta=50\nlags=2\nsize=3\nnz=9\n"
    "alpha=0.36\nbeta=0.99\neta=2.0\ndelta=0.025\nrho=0.95\nsigma=0.0072\n";

// Goes as far as the derived domain but does not validate, so a caller that cares whether the
// settings are acceptable must call validate itself. The box belongs to the caller, who can look
// at the messages afterwards.
model::ModelState load(const std::string& extra, RecordingBox& box, testing::TempDir& dir) {
  const std::string file = dir.write("Parameters.txt", extra + kBase);
  model::ModelState ms = read_parameters(file, box);
  ms.derive_domain();
  return ms;
}

// A complete basis of degree d has (d+1)(d+2)/2 terms: 3 for degree 1, 6 for degree 2, 10 for
// degree 3. The file names neither degree1 nor degree2, so looking them up would leave messages in
// the box; both members are filled from degree instead.
TEST(Startup, CompleteBasisReadsOnlyDegreeAndSizesTheTriangle) {
  for (auto [degree, ncoef] : {std::pair{1, 3}, {2, 6}, {3, 10}}) {
    testing::TempDir dir;
    RecordingBox box;
    const model::ModelState ms = load("complete=T\ndegree=" + std::to_string(degree) + "\n", box, dir);
    // The streamed operand is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(box.texts.empty()) << box.texts.front();
    EXPECT_EQ(ms.ncoef, ncoef);
    EXPECT_EQ(ms.degree1, degree);
    EXPECT_EQ(ms.degree2, degree);
  }
}

// The tensor basis has degree1 * degree2 = 4 * 3 = 12 coefficients. The file has no degree line,
// and the empty box shows that none was looked for.
TEST(Startup, TensorBasisReadsBothDegreesAndNotDegree) {
  testing::TempDir dir;
  RecordingBox box;
  const model::ModelState ms = load("complete=F\ndegree1=4\ndegree2=3\n", box, dir);
  EXPECT_TRUE(box.texts.empty());
  EXPECT_EQ(ms.ncoef, 12);
  // With the base settings this is 100 + 50 + 2 + 1 = 153.
  EXPECT_EQ(ms.ntot, 153);  // nobs + ta + lags + 1
  // The capital path holds one element more than there are periods, 154 against 153.
  EXPECT_EQ(simulation::SimPaths(ms).ksim.size(), 154u);
}

// Each setting of the file lands in its own member, whatever the file's order.
TEST(Startup, EachSettingIsReadIntoItsOwnPlace) {
  testing::TempDir dir;
  RecordingBox box;
  // The lines run in the reverse of the base's order and the numbers all differ, so a reader that
  // relied on position or stored a value in a neighbouring member would fail. The degree=9 line is
  // there to be ignored.
  const std::string file = dir.write("Parameters.txt",
                                     "sigma=0.0123\nrho=0.91\ndelta=0.031\neta=2.5\nbeta=0.97\nalpha=0.33\n"
                                     "nz=7\nsize=2.5\nlags=3\nta=41\nnofs=12\nnobs=111\ndegree2=6\n"
                                     "degree1=5\ndegree=9\nznodes=13\nknodes=14\ninitialize=T\ncomplete=F\n"
                                     "mca=T\nlsq=T\n");
  std::vector<std::string> empty;
  // The optional third argument collects settings whose value is empty; here each has one, so the
  // list must stay empty.
  const model::ModelState ms = read_parameters(file, box, &empty);
  EXPECT_TRUE(box.texts.empty());
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(ms.lsq && ms.mca && !ms.complete && ms.initialize);
  EXPECT_EQ(ms.knodes, 14);
  EXPECT_EQ(ms.znodes, 13);
  EXPECT_EQ(ms.degree, 0);  // not read for the tensor basis
  EXPECT_EQ(ms.degree1, 5);
  EXPECT_EQ(ms.degree2, 6);
  EXPECT_EQ(ms.nobs, 111);
  EXPECT_EQ(ms.nofs, 12);
  EXPECT_EQ(ms.ta, 41);
  EXPECT_EQ(ms.lags, 3);
  EXPECT_EQ(ms.size, 2.5);
  EXPECT_EQ(ms.nz, 7);
  EXPECT_EQ(ms.alpha, 0.33);
  EXPECT_EQ(ms.beta, 0.97);
  EXPECT_EQ(ms.eta, 2.5);
  EXPECT_EQ(ms.delta, 0.031);
  EXPECT_EQ(ms.rho, 0.91);
  EXPECT_EQ(ms.sigma, 0.0123);
}

// Reading does not stop at a missing setting: it takes -1 and carries on with the arithmetic,
// hence 4 * -1 = -4 coefficients. Such a state must not be used for sizing before it has been
// validated.
TEST(Startup, MissingSettingShowsItsMessageAndTakesTheNotFoundValue) {
  testing::TempDir dir;
  RecordingBox box;
  const std::string file = dir.write("Parameters.txt", "complete=F\ndegree1=4\n" + std::string(kBase));
  const model::ModelState ms = read_parameters(file, box);
  ASSERT_EQ(box.texts.size(), 1u);
  EXPECT_EQ(box.texts[0], "Variable degree2 not found in File " + file + " !");
  EXPECT_EQ(ms.degree2, -1);
  EXPECT_EQ(ms.ncoef, -4);
}

TEST(Startup, DomainFollowsTheCalibration) {
  testing::TempDir dir;
  RecordingBox box;
  model::ModelState ms = load("complete=F\ndegree1=4\ndegree2=3\n", box, dir);
  // With no autocorrelation the half-width of the z domain is just size * sigma, 3 * 0.0072 =
  // 0.0216. The load above derived the domain for rho=0.95, so it has to be derived again after
  // the change.
  ms.rho = 0.0;
  ms.derive_domain();
  EXPECT_DOUBLE_EQ(ms.zmax, 3 * 0.0072);
  EXPECT_EQ(ms.zmin, -ms.zmax);
  EXPECT_EQ(ms.kmin, 0.2 * ms.kstar);
  EXPECT_EQ(ms.kmax, 2.0 * ms.kstar);
  EXPECT_EQ(ms.validate(), "");
}

// Covers one broken rule per case: lower limits, open and closed ranges, limits on work, and sizes
// beyond 32-bit integers. The message has to name the setting or the group of settings at fault.
TEST(Startup, SettingsThatCannotWorkAreRejectedNamingTheSetting) {
  struct Case {
    std::string lines;  // put before the base lines, so they win
    // Only the beginning of the message after the file name, so a case can leave out the
    // explanation that another case already spells out.
    std::string expected;
  };
  // The large numbers follow from the settings. Degree 41 gives 42 * 43 / 2 = 903 coefficients. A
  // path of 1000000 observations has 1000000 + 50 + 2 + 1 = 1000053 periods. With lags=100 there
  // are 201 instruments, and 1000 * 10000 * 201 * 201 = 404010000000. The product 65536 * 65536 is
  // 2^32, which would wrap to 0 in 32 bits, so the messages can show these counts only if they are
  // computed in a wider type.
  const std::vector<Case> cases = {
      {"complete=T\ndegree=0\n", "setting degree: 0 is below 1"},
      {"complete=F\ndegree1=1\ndegree2=3\n", "setting degree1: 1 is below 2"},
      {"complete=F\ndegree1=3\ndegree2=1\n", "setting degree2: 1 is below 2"},
      {"complete=F\ndegree1=3\ndegree2=3\nmca=T\nnz=1\n", "setting nz: 1 is below 2"},
      {"complete=F\ndegree1=3\ndegree2=3\nlsq=T\nknodes=0\n", "setting knodes: 0 is below 1"},
      {"complete=F\ndegree1=3\ndegree2=3\nlsq=T\nznodes=0\n", "setting znodes: 0 is below 1"},
      {"complete=F\ndegree1=3\ndegree2=3\nta=0\n", "setting ta: 0 is below 1"},
      {"complete=F\ndegree1=3\ndegree2=3\nlags=-1\n", "setting lags: -1 is below 0"},
      {"complete=F\ndegree1=3\ndegree2=3\nnofs=0\n", "setting nofs: 0 is below 1"},
      {"complete=F\ndegree1=3\ndegree2=3\nnobs=1\n", "setting nobs: 1 is below 2"},
      {"complete=F\ndegree1=3\ndegree2=3\nsize=1e300\nsigma=1e300\n",
       "settings size, sigma, rho: the z domain"},
      {"complete=F\ndegree1=3\ndegree2=3\nsigma=0\n", "settings size, sigma, rho: the z domain"},
      {"complete=F\ndegree1=3\ndegree2=3\nsize=-1\n", "settings size, sigma, rho: the z domain"},
      {"complete=F\ndegree1=3\ndegree2=3\nalpha=0.999999\n", "settings alpha, beta, delta: the steady-state"},
      // Settings without economic meaning.
      {"complete=F\ndegree1=3\ndegree2=3\neta=-1\n",
       "setting eta: -1 is outside (0, inf), the range of the curvature of utility"},
      {"complete=F\ndegree1=3\ndegree2=3\neta=0\n", "setting eta: 0 is outside (0, inf)"},
      {"complete=F\ndegree1=3\ndegree2=3\nbeta=1\n",
       "setting beta: 1 is outside (0, 1), the range of a discount factor"},
      {"complete=F\ndegree1=3\ndegree2=3\nbeta=1.01\n", "setting beta: 1.01 is outside (0, 1)"},
      {"complete=F\ndegree1=3\ndegree2=3\nbeta=-1\n", "setting beta: -1 is outside (0, 1)"},
      {"complete=F\ndegree1=3\ndegree2=3\ndelta=-0.1\n",
       "setting delta: -0.1 is outside [0, 1], the range of a depreciation rate"},
      {"complete=F\ndegree1=3\ndegree2=3\ndelta=1.5\n", "setting delta: 1.5 is outside [0, 1]"},
      {"complete=F\ndegree1=3\ndegree2=3\nalpha=0\n",
       "setting alpha: 0 is outside (0, 1), the range of a capital share"},
      {"complete=F\ndegree1=3\ndegree2=3\nalpha=1\n", "setting alpha: 1 is outside (0, 1)"},
      {"complete=F\ndegree1=3\ndegree2=3\nrho=1\n",
       "setting rho: 1 is outside (-1, 1), the range of a stationary autocorrelation"},
      {"complete=F\ndegree1=3\ndegree2=3\nrho=-1\n", "setting rho: -1 is outside (-1, 1)"},
      // Too few observations for the accuracy test's regression.
      {"complete=F\ndegree1=3\ndegree2=3\nnobs=2\nlags=2\n",
       "setting nobs: 2 is below 50, 10 observations for each of the 5 instruments of the accuracy test "
       "(2*lags+1 with lags=2)"},
      {"complete=F\ndegree1=3\ndegree2=3\nnobs=9\nlags=0\n", "setting nobs: 9 is below 10"},
      // Work or output that cannot sensibly finish.
      {"complete=F\ndegree1=50\ndegree2=50\n",
       "settings degree1, degree2: 2500 coefficients are more than 900, the most a run solves for"},
      {"complete=T\ndegree=41\n", "setting degree: 903 coefficients are more than 900"},
      {"complete=F\ndegree1=3\ndegree2=3\nlsq=T\nknodes=100000\nznodes=100000\n",
       "settings knodes, znodes: 10000000000 nodes of the least-squares integral are more than 100000 (each "
       "evaluation writes a line per node to Test.txt)"},
      {"complete=F\ndegree1=3\ndegree2=3\nmca=T\nnz=1001\n",
       "setting nz: 1001 is above 1000, the largest Markov chain"},
      {"complete=F\ndegree1=3\ndegree2=3\nlags=1000\nnobs=30000\n",
       "setting lags: 1000 is above 100, the most lags of the accuracy test"},
      {"complete=F\ndegree1=3\ndegree2=3\nnofs=2000000000\n",
       "setting nofs: 2000000000 is above 1000000, the most paths a run simulates"},
      {"complete=F\ndegree1=3\ndegree2=3\nnofs=1000\nnobs=1000000\n",
       "settings nofs, nobs, ta, lags: 1000 paths of 1000053 periods are 1000053000 simulated periods, more "
       "than 1000000000"},
      {"complete=F\ndegree1=3\ndegree2=3\nnofs=1000\nnobs=10000\nlags=100\n",
       "settings nofs, nobs, lags: the accuracy test of 1000 paths of 10000 observations on 201 instruments "
       "takes 404010000000 multiply-adds, more than 100000000000"},
      // Sizes past the 32-bit integers of the run.
      {"complete=F\ndegree1=65536\ndegree2=65536\n", "settings degree1, degree2: 4294967296 coefficients"},
      {"complete=F\ndegree1=50000\ndegree2=50000\n", "settings degree1, degree2: 2500000000 coefficients"},
      {"complete=T\ndegree=65536\n", "setting degree: 2147581953 coefficients"},
      {"complete=F\ndegree1=3\ndegree2=3\nnobs=2147483000\nta=1000\n",
       "settings nobs, ta, lags: a path of 2147484003 periods"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    RecordingBox box;
    const std::string file = dir.write("Parameters.txt", c.lines + kBase);
    try {
      load_parameters(file, box);
      // Records a failure without throwing, so an accepted case is named and the loop goes on to
      // the next one.
      ADD_FAILURE() << "accepted: " << c.lines;
    } catch (const InputError& e) {
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind(file + ": " + c.expected, 0), 0u) << e.what();
    }
  }
}

// The accepted side of the limits: 30 * 30 and 2 * 450 are exactly 900 coefficients, 1000 * 100
// exactly 100000 nodes, and 2010 observations exactly 10 for each of 201 instruments. Degree 40
// gives 861 coefficients, the last count below the limit since 41 gives 903. A million paths of
// 900 + 53 periods make 953000000, under the limit of 1000000000.
TEST(Startup, SettingsAtTheEdgesOfTheirRangesAreAccepted) {
  for (const std::string lines : {
           "complete=F\ndegree1=30\ndegree2=30\n",
           "complete=T\ndegree=40\n",
           "complete=F\ndegree1=2\ndegree2=450\n",
           "complete=F\ndegree1=3\ndegree2=3\nlsq=T\nmca=T\nknodes=1000\nznodes=100\nnz=1000\n",
           "complete=F\ndegree1=3\ndegree2=3\ndelta=0\n",
           "complete=F\ndegree1=3\ndegree2=3\ndelta=1\nbeta=0.0001\nalpha=0.0001\nrho=-0.9999\neta=1e-6\n",
           "complete=F\ndegree1=3\ndegree2=3\nnobs=50\nlags=2\n",
           "complete=F\ndegree1=3\ndegree2=3\nnobs=2010\nlags=100\nnofs=100\n",
           "complete=F\ndegree1=3\ndegree2=3\nnofs=1000000\nnobs=900\n",
       }) {
    testing::TempDir dir;
    RecordingBox box;
    const model::ModelState ms = load(lines, box, dir);
    EXPECT_EQ(ms.validate(), "") << lines;
  }
}

// A lone comma after the equals sign counts as a value that is present but empty, which differs
// from a missing setting. An empty sigma enters the domain as 0, giving [-0, 0], yet the message
// still prints it as (empty) rather than as a number. The whole text is compared here, not just
// its beginning.
TEST(Startup, AnEmptyValueIsReportedAsEmpty) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mca=T\nnz=,\n",
       "setting nz: the value is empty, not a number of at least 2 (the smallest Markov chain)"},
      {"beta=,\n",
       "setting beta: the value is empty, not a number in (0, 1), the range of a discount factor"},
      {"sigma=,\n",
       "settings size, sigma, rho: the z domain [-0, 0] is not a finite interval of positive width "
       "(size=3, sigma=(empty), rho=0.95)"},
  };
  for (const auto& [lines, expected] : cases) {
    testing::TempDir dir;
    RecordingBox box;
    const std::string file =
        dir.write("Parameters.txt", "complete=F\ndegree1=3\ndegree2=3\n" + lines + kBase);
    try {
      load_parameters(file, box);
      ADD_FAILURE() << "accepted: " << lines;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), file + ": " + expected);
    }
  }
}

TEST(Startup, AParametersFileWithoutSettingsEndsWithALineThatSaysWhy) {
  testing::TempDir dir;
  const std::string missing = dir.file("Parameters.txt");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", "the file is empty: none of the settings was found"},
      {"\xef\xbb\xbf", "the file is empty: none of the settings was found"},
      {"\x7f"
       "ELF\x02\x01\x01\0\0\0\n\x89PNG\r\n",
       "none of the settings was found: no line begins with a setting's name and \"=\", such as \"alpha=\""},
  };
  for (const auto& [content, expected] : cases) {
    // A fresh box for each case, so that the count below belongs to one read alone.
    RecordingBox box;
    const std::string file = dir.write("Parameters.txt", content == "empty" ? "" : content);
    try {
      read_parameters(file, box);
      ADD_FAILURE() << "accepted: " << content;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), file + ": " + expected);
    }
    // The messages are shown before the exception leaves read_parameters, so they can still be
    // counted here. The total is the seventeen base settings plus complete and degree.
    EXPECT_EQ(box.texts.size(), 19u);  // every setting was reported missing; complete=T reads one degree
  }
  // The cases above wrote to this same path, so the file must be removed before the last part can
  // test one that does not exist.
  std::filesystem::remove(missing);
  RecordingBox box;
  try {
    read_parameters(missing, box);
    ADD_FAILURE() << "accepted a missing file";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": cannot open the settings file: No such file or directory");
  }
  // Twenty lookups, each answered with the same text, come before the exception: the base's
  // seventeen, complete and both tensor degrees.
  EXPECT_EQ(box.texts, std::vector<std::string>(20, "File not found"));
}

TEST(Startup, AByteOrderMarkDoesNotHideTheFirstSetting) {
  testing::TempDir dir;
  RecordingBox box;
  // The byte order mark is a literal of its own because a hexadecimal escape takes in every hex
  // digit that follows; joined to the next literal, the c of complete would become part of the
  // last escape. The coefficient file below needs the same split before its 1.
  const std::string file = dir.write("Parameters.txt",
                                     "\xef\xbb\xbf"
                                     "complete=F\ndegree1=4\ndegree2=3\n" +
                                         std::string(kBase));
  const model::ModelState ms = read_parameters(file, box);
  EXPECT_TRUE(box.texts.empty());
  EXPECT_FALSE(ms.complete);
  EXPECT_EQ(ms.ncoef, 12);
  const std::string parini = dir.write("ParIni.txt",
                                       "\xef\xbb\xbf"
                                       "1.5 2\n");
  EXPECT_EQ(read_parini(parini, 2), (std::vector<double>{1.5, 2.0}));
}

// The same state is reported twice with only lsq changed, so the two node lines at the end depend
// on that flag alone. The widths and decimals are part of what is pinned, for instance four
// decimals for sigma against three for the other parameters.
TEST(Startup, SettingsReportListsTheNodesOnlyOnTheLeastSquaresPath) {
  testing::TempDir dir;
  RecordingBox box;
  model::ModelState ms = load("complete=T\ndegree=3\n", box, dir);
  const std::vector<std::string> collocation = {
      "Parameters of the model:",
      "alpha=    0.360",
      "beta =    0.990",
      "eta  =    2.000",
      "delta=    0.025",
      "rho  =    0.950",
      "sigma=   0.0072",
      "Parameters of the simulations:",
      "complete =  T",
      "mca      =  F",
      "size     =    3.000",
      "nobs=     100",
      "ta  =      50",
      "lags=       2",
      "nofs=        10",
  };
  EXPECT_EQ(settings_report(ms), collocation);
  ms.lsq = true;
  std::vector<std::string> lsq = collocation;
  lsq.push_back("knodes=   8");
  lsq.push_back("znodes=   8");
  EXPECT_EQ(settings_report(ms), lsq);
}

// Blanks, commas, line ends and carriage returns all separate numbers, empty lines are skipped,
// and D works as an exponent letter, so 3D-1 is 0.3. Reading stops once six numbers are found: the
// 7 is left over, and the word after it raises no error.
TEST(Startup, StartingCoefficientsAreReadInFreeForm) {
  testing::TempDir dir;
  const std::string file = dir.write("ParIni.txt", "  1.5, -2\n\n3D-1 4.0e+1,5\r\n6 7 not-read\n");
  EXPECT_EQ(read_parini(file, 6), (std::vector<double>{1.5, -2.0, 0.3, 40.0, 5.0, 6.0}));
}

TEST(Startup, StartingCoefficientsThatCannotBeReadStopTheRun) {
  testing::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 2", "holds 2 numbers, but 3 starting coefficients are needed"},
      {"1 x2 3", "line 1: \"x2\" is not a number (coefficient 2)"},
      {"1\n2\n3.5.1", "line 3: \"3.5.1\" is not a number (coefficient 3)"},
      {"1 nan 3", "line 1: \"nan\" is not a number (coefficient 2)"},
      {"1 1D999 3", "line 1: \"1D999\" is too large for a double (coefficient 2)"},
      // Hostile bytes are escaped, and the line keeps its closing quote and the coefficient.
      {"1 \x1b[2J\x1b[3J 3", "line 1: \"\\x1b[2J\\x1b[3J\" is not a number (coefficient 2)"},
      {std::string("1\n2 4\0\xc3\x28 3", 10), "line 2: \"4\\x00\\xc3(\" is not a number (coefficient 3)"},
      // A number of 100 013 characters near 10^999899998 is read, and too large.
      {"0." + std::string(100001, '0') + "1e1000000000",
       "line 1: \"0." + std::string(254, '0') +
           "\"... (100015 bytes) is too large for a double (coefficient 1)"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string file = dir.write("ParIni.txt", text);
    try {
      read_parini(file, 3);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), file + ": " + expected);
    }
  }
  try {
    read_parini(dir.file("missing.txt"), 3);
    ADD_FAILURE();
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos);
  }
  // A directory can be opened for reading on Linux and fails only at the first read, so it gets a
  // different message from a missing file.
  std::filesystem::create_directory(dir.path() / "Coefficients");
  try {
    read_parini(dir.file("Coefficients"), 3);
    ADD_FAILURE();
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), dir.file("Coefficients") + ": cannot read the file: Is a directory");
  }
}

TEST(CommandLine, FlagsAndTheirErrors) {
  // Takes the arguments by value and puts a program name in front, as argv[0] would be, so the
  // cases list only what a user types after the command.
  auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "torvale");
    return parse_command_line(static_cast<int>(args.size()), args.data());
  };
  // Seed and threads are optional values: leaving them out is distinct from any number given, and
  // a test must know one is set before dereferencing it.
  EXPECT_FALSE(parse({}).seed.has_value());
  EXPECT_FALSE(parse({}).batch);
  EXPECT_EQ(*parse({"--seed", "42"}).seed, 42);
  EXPECT_EQ(*parse({"--seed=7", "--batch"}).seed, 7);
  EXPECT_TRUE(parse({"--batch"}).batch);
  EXPECT_TRUE(parse({"--stats"}).stats);
  EXPECT_TRUE(parse({"--progress"}).progress);
  EXPECT_FALSE(parse({}).progress);
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  EXPECT_FALSE(parse({}).fast);
  EXPECT_TRUE(parse({"--fast"}).fast);
  EXPECT_FALSE(parse({}).threads.has_value());
  EXPECT_EQ(*parse({"--threads", "7"}).threads, 7);
  EXPECT_EQ(*parse({"--threads=1"}).threads, 1);
  // Covers a missing value, text that is not a number, values outside the range, and a stray file
  // name. --faster begins with the valid --fast and is still refused, so flags have to match in
  // full. The first element is typed out because the element type of the list is deduced from it.
  for (std::vector<const char*> bad : {std::vector<const char*>{"--seed"},
                                       {"--seed", "x"},
                                       {"--seed", "0"},
                                       {"--seed", "99999999999"},
                                       {"--faster"},
                                       {"--threads", "0"},
                                       {"--threads=x"},
                                       {"Parameters.txt"}})
    EXPECT_THROW(parse(bad), InputError);
}

TEST(CommandLine, ErrorLinesQuoteArgumentsWithTheirControlBytesEscaped) {
  // Returns the error text, or a fixed phrase if parsing succeeds, so that an accepted argument
  // shows up as a plain mismatch in the comparison.
  const auto error_of = [](std::vector<const char*> args) {
    args.insert(args.begin(), "torvale");
    try {
      parse_command_line(static_cast<int>(args.size()), args.data());
    } catch (const InputError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // The doubled backslashes in the expected texts stand for single ones: the control byte comes
  // out as the four visible characters \x1b, and a quote inside the argument gets a backslash so
  // that it does not look like the closing one. The byte 0xff is escaped in the same way.
  EXPECT_EQ(error_of({"--fa\x1b[2Jst"}), "unknown argument \"--fa\\x1b[2Jst\" (see torvale --help)");
  EXPECT_EQ(error_of({"--seed", "4\"2"}), "--seed: \"4\\\"2\" is not a whole number from 1 to 2147483646");
  EXPECT_EQ(error_of({"--seed=\xff"}), "--seed: \"\\xff\" is not a whole number from 1 to 2147483646");
}

}  // namespace
}  // namespace torvale::driver
