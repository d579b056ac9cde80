#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cli.hpp"
#include "driver/startup.hpp"
#include "simulation/simulate.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::driver {
namespace {

struct RecordingBox : toolbox::MessageBox {
  std::vector<std::string> texts;
  void show(std::string_view caption, std::string_view text) override {
    EXPECT_EQ(caption, "Error");
    texts.emplace_back(text);
  }
};

const char* kBase =
    "lsq=F\nmca=F\ninitialize=F\nknodes=8\nznodes=8\n"
    "nobs=100\nnofs=10\nta=50\nlags=2\nsize=3\nnz=9\n"
    "alpha=0.36\nbeta=0.99\neta=2.0\ndelta=0.025\nrho=0.95\nsigma=0.0072\n";

model::ModelState load(const std::string& extra, RecordingBox& box, testing::TempDir& dir) {
  const std::string file = dir.write("Parameters.txt", extra + kBase);
  model::ModelState ms = read_parameters(file, box);
  ms.derive_domain();
  return ms;
}

TEST(Startup, CompleteBasisReadsOnlyDegreeAndSizesTheTriangle) {
  for (auto [degree, ncoef] : {std::pair{1, 3}, {2, 6}, {3, 10}}) {
    testing::TempDir dir;
    RecordingBox box;
    const model::ModelState ms = load("complete=T\ndegree=" + std::to_string(degree) + "\n", box, dir);
    EXPECT_TRUE(box.texts.empty()) << box.texts.front();
    EXPECT_EQ(ms.ncoef, ncoef);
    EXPECT_EQ(ms.degree1, degree);
    EXPECT_EQ(ms.degree2, degree);
  }
}

TEST(Startup, TensorBasisReadsBothDegreesAndNotDegree) {
  testing::TempDir dir;
  RecordingBox box;
  const model::ModelState ms = load("complete=F\ndegree1=4\ndegree2=3\n", box, dir);
  EXPECT_TRUE(box.texts.empty());
  EXPECT_EQ(ms.ncoef, 12);
  EXPECT_EQ(ms.ntot, 153);  // nobs + ta + lags + 1
  EXPECT_EQ(simulation::SimPaths(ms).ksim.size(), 154u);
}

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
  ms.rho = 0.0;
  ms.derive_domain();
  EXPECT_DOUBLE_EQ(ms.zmax, 3 * 0.0072);
  EXPECT_EQ(ms.zmin, -ms.zmax);
  EXPECT_EQ(ms.kmin, 0.2 * ms.kstar);
  EXPECT_EQ(ms.kmax, 2.0 * ms.kstar);
  EXPECT_NO_THROW(validate(ms, "Parameters.txt"));
}

TEST(Startup, SettingsThatCannotWorkAreRejectedNamingTheSetting) {
  struct Case {
    std::string lines;  // put before the base lines, so they win
    std::string expected;
  };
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
      {"complete=F\ndegree1=3\ndegree2=3\nrho=1\n", "settings size, sigma, rho: the z domain"},
      {"complete=F\ndegree1=3\ndegree2=3\nsigma=0\n", "settings size, sigma, rho: the z domain"},
      {"complete=F\ndegree1=3\ndegree2=3\nsize=-1\n", "settings size, sigma, rho: the z domain"},
      {"complete=F\ndegree1=3\ndegree2=3\nbeta=-1\n", "settings alpha, beta, delta: the steady-state"},
      {"complete=F\ndegree1=3\ndegree2=3\nalpha=1\n", "settings alpha, beta, delta: the steady-state"},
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
    const model::ModelState ms = load(c.lines, box, dir);
    try {
      validate(ms, "Parameters.txt");
      ADD_FAILURE() << "accepted: " << c.lines;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Parameters.txt: " + c.expected, 0), 0u) << e.what();
    }
  }
}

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
}

TEST(CommandLine, FlagsAndTheirErrors) {
  auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "torvale");
    return parse_command_line(static_cast<int>(args.size()), args.data());
  };
  EXPECT_FALSE(parse({}).seed.has_value());
  EXPECT_FALSE(parse({}).batch);
  EXPECT_EQ(*parse({"--seed", "42"}).seed, 42);
  EXPECT_EQ(*parse({"--seed=7", "--batch"}).seed, 7);
  EXPECT_TRUE(parse({"--batch"}).batch);
  EXPECT_TRUE(parse({"--stats"}).stats);
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  for (std::vector<const char*> bad : {std::vector<const char*>{"--seed"},
                                       {"--seed", "x"},
                                       {"--seed", "0"},
                                       {"--seed", "99999999999"},
                                       {"--fast"},
                                       {"Parameters.txt"}})
    EXPECT_THROW(parse(bad), InputError);
}

}  // namespace
}  // namespace torvale::driver
