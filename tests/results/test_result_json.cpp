/*
 * Checks a run's result as JSON in two ways. One writes a ResultDocument to a file with
 * write_result, reads it back with read_stored_solution and compares the two. The other turns the
 * document into JSON in memory with to_json and compares keys and values. The tests start from the
 * same small document, built around a model state, and add records to it to see null entries fill
 * in. The document points to its model state, and to its impulse responses if it has them, so both
 * must outlive each conversion or write.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "results/result_json.hpp"
#include "results/stored_solution.hpp"
#include "start/rescaling.hpp"
#include "support/calibration.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::results {
namespace {

using nlohmann::json;

// Doubles that stress a decimal round trip: random bit patterns over the
// whole exponent range, subnormals, signed zero, the extremes.
std::vector<double> awkward_doubles(std::size_t n) {
  // Twelve fixed values come first, so even a short list holds some. Two are not what they look
  // like: 5e-324 * 3 is the third smallest subnormal, and 9007199254740993.0 is 2^53 + 1, which no
  // double holds, so it is stored as 9007199254740992.
  std::vector<double> v = {-0.0,
                           0.1,
                           1.0 / 3.0,
                           -2.0 / 3.0,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           5e-324 * 3,
                           9007199254740993.0,
                           1e23,
                           -1.6157680123456789};
  // The seed is fixed and the standard fixes this generator's output, so a failing coefficient
  // comes back on the next run.
  std::mt19937_64 gen(2024);
  while (v.size() < n) {
    const double d = std::bit_cast<double>(gen());
    // A random pattern with all exponent bits set is an infinity or a NaN. JSON has no number for
    // either, so they are dropped and the loop draws again.
    if (std::isfinite(d)) v.push_back(d);
  }
  // Cuts the list when n is below twelve: a 2x2 tensor basis gets just -0.0, 0.1, 1/3 and -2/3.
  v.resize(n);
  return v;
}

// Fills in a run with a solver record and one start stage, but leaves the checks, Euler errors,
// simulation and responses unset, which the tests below rely on. The document keeps the address of
// `ms`, so never pass a temporary that dies before the document is used.
ResultDocument document(const model::ModelState& ms) {
  ResultDocument doc;
  doc.version = "0.1.0";
  doc.exit = 2;
  doc.seconds = 0.41;
  doc.model = &ms;
  doc.coefficients = awkward_doubles(static_cast<std::size_t>(ms.ncoef));
  doc.solver = {"FIXVMN", 4, "Minimal step size in line search", 17, {{"max_abs_f", 0.25}}};
  doc.start.source = "perturbation";
  doc.start.stages.push_back(
      {{model::Basis::tensor(4, 4), 0.04, false}, true, 0, 5, "Normal Termination", {}});
  return doc;
}

// Every coefficient reads back as the very double that was written, and the
// basis and the scaled box come back with it.
TEST(ResultJson, CoefficientsReadBackBitForBit) {
  testing::TempDir dir;
  // The list behind this loop lives until the loop ends, so the pointer that `doc` keeps to `ms`
  // stays valid in each pass.
  for (const model::ModelState& ms : {testing::tensor_model(12, 9), testing::complete_model(7)}) {
    const ResultDocument doc = document(ms);
    const std::string file = dir.file("result.json");
    // Both passes use the same file name, so the second write must replace an existing result.
    // That is why one entry is expected in the folder at the end.
    write_result(file, doc);
    const StoredSolution s = read_stored_solution(file);
    EXPECT_EQ(s.basis, model::basis_of(ms));
    // Stops the test on a wrong count, since the loop below indexes both lists by the size of one.
    ASSERT_EQ(s.coefficients.size(), doc.coefficients.size());
    for (std::size_t i = 0; i < s.coefficients.size(); ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(s.coefficients[i]),
                std::bit_cast<std::uint64_t>(doc.coefficients[i]))
          << "coefficient " << i + 1 << ": " << doc.coefficients[i];
    double box[4];
    start::scaled_box(ms, box);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.scaled_box[i], box[i]);
    EXPECT_EQ(s.sigma, ms.sigma);
  }
  // Only the result is left in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Returns the keys as a set, so a comparison fails on a missing key as well as on an extra one. A
// null value has no items and gives an empty set.
std::set<std::string> keys(const json& j) {
  std::set<std::string> k;
  for (const auto& [key, value] : j.items()) k.insert(key);
  return k;
}

// The keys of the shared contract, all present; what a run did not reach is null.
TEST(ResultJson, HoldsEveryKeyOfTheContract) {
  model::ModelState ms = testing::complete_model(5);
  ms.kdomain_lo = 0.1;
  ms.kdomain_hi = 3.0;
  ms.derive_domain();
  ResultDocument doc = document(ms);
  json j = to_json(doc);
  EXPECT_EQ(keys(j), (std::set<std::string>{"format", "version", "torvale", "exit", "seconds", "settings",
                                            "basis", "domain", "coefficients", "solver", "start", "checks",
                                            "euler_errors", "simulation", "global", "verification",
                                            "accuracy"}));
  EXPECT_EQ(j["format"], "torvale-result");
  // The number of the file format, not doc.version, which is the text "0.1.0" here.
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["basis"], json({{"kind", "complete"}, {"degree", 5}}));
  EXPECT_EQ(j["settings"]["degree"], 5);
  EXPECT_TRUE(j["settings"]["degree1"].is_null());
  // A fixed count: adding or removing a setting means changing this number too.
  EXPECT_EQ(keys(j["settings"]).size(), 21u);
  EXPECT_EQ(j["domain"]["kdomain"], json({0.1, 3.0}));
  EXPECT_EQ(j["domain"]["kmax"], ms.kmax);
  EXPECT_EQ(j["solver"]["statistics"]["max_abs_f"], 0.25);
  // nlohmann reads a brace list as an object when each element is a pair that starts with a
  // string, and otherwise as an array. The extra pair of braces after "stages" therefore makes a
  // list holding one stage object.
  EXPECT_EQ(j["start"], json({{"source", "perturbation"},
                              {"file", nullptr},
                              {"stages",
                               {{{"basis", {{"kind", "tensor"}, {"degree1", 4}, {"degree2", 4}}},
                                 {"sigma", 0.04},
                                 {"code", 0},
                                 {"iterations", 5},
                                 {"message", "Normal Termination"}}}}}));
  EXPECT_TRUE(j["checks"].is_null());
  EXPECT_TRUE(j["euler_errors"].is_null());
  EXPECT_TRUE(j["simulation"].is_null());

  doc.checks = CheckRecord{false, {"the deterministic path leaves the domain"}, "check failed: ...", 0};
  // Sets the grid errors alone, so "euler_errors" becomes an object whose "simulated" part is
  // still null.
  doc.euler_grid = EulerErrorRecord{-4.1, -5.3, 10000};
  // The values go in by position: 3, 4, 5 and 6 are the counts below and above the domain in z,
  // then in k. The NaNs stand for shares and moments, and must come out as null.
  doc.simulation = SimulationRecord{1000, 0, 1000, 0, 0, 3, 4, 5, 6, NAN, NAN, NAN, NAN, NAN, NAN};
  // `j` is a snapshot, so the document has to be converted again to show the records just added.
  j = to_json(doc);
  EXPECT_EQ(j["checks"]["failed"], json({"the deterministic path leaves the domain"}));
  EXPECT_EQ(j["euler_errors"]["grid"], json({{"max_log10", -4.1}, {"mean_log10", -5.3}, {"points", 10000}}));
  EXPECT_TRUE(j["euler_errors"]["simulated"].is_null());
  EXPECT_EQ(j["simulation"]["outside"],
            json({{"z_below", 3}, {"z_above", 4}, {"k_below", 5}, {"k_above", 6}}));
  // No valid path: shares and moments do not exist.
  EXPECT_TRUE(j["simulation"]["dm"]["lower_share"].is_null());
  EXPECT_TRUE(j["simulation"]["sd"]["consumption"].is_null());
}

// The responses only in a document that asked for them: null when the run
// did not get so far, and otherwise every period of both signs.
TEST(ResultJson, ImpulseResponsesOnlyWhenAsked) {
  const model::ModelState ms = testing::tensor_model(4, 4);
  ResultDocument doc = document(ms);
  EXPECT_FALSE(to_json(doc).contains("irf"));
  doc.irf_asked = true;
  // Asked for but not computed: the key is there and its value is null, unlike the document above,
  // which has no such key.
  EXPECT_TRUE(to_json(doc)["irf"].is_null());
  irf::ImpulseResponses r;
  r.options.periods = 3;
  r.seed = 17;
  r.valid_paths = 999;
  r.abandoned = 1;
  // Order matters here too: the first series is read back as consumption and the fourth as
  // investment. The NaN in investment's third period must become null without disturbing its
  // neighbours.
  r.positive = {{0.5, 0.4, 0.3}, {0.0, 0.1, 0.2}, {0.5, 0.45, 0.4}, {2.0, 1.5, NAN}, {0.0, 0.0, 0.1}};
  r.negative = r.positive;
  r.base_binding_share = {0.0, 0.0, 0.05};
  r.base_investment = {0.1, 0.1, 0.1};
  doc.irf = &r;
  // Copies the "irf" part out, because the document returned by to_json is gone at the end of this
  // statement.
  const json j = to_json(doc)["irf"];
  EXPECT_EQ(keys(j), (std::set<std::string>{"shock", "periods", "paths", "burn_in", "seed", "valid_paths",
                                            "abandoned", "positive", "negative", "base"}));
  EXPECT_EQ(j["seed"], 17);
  EXPECT_EQ(j["positive"]["consumption"], json({0.5, 0.4, 0.3}));
  EXPECT_EQ(j["positive"]["investment"], json({2.0, 1.5, nullptr}));  // a figure that does not exist
  EXPECT_EQ(j["base"]["binding_share"], json({0.0, 0.0, 0.05}));
}

TEST(ResultJson, AFileThatCannotBeWrittenIsNamed) {
  testing::TempDir dir;
  const model::ModelState ms = testing::tensor_model(2, 2);
  // The folder is never created, so the file cannot be opened and the system's own reason ends the
  // message.
  const std::string file = dir.file("no-such-folder/result.json");
  try {
    write_result(file, document(ms));
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), file + ": cannot write the result: No such file or directory");
  }
}

}  // namespace
}  // namespace torvale::results
