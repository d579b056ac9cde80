// The estimate of a run's memory: it covers the heap whole runs really take
// at their peak, without being much larger, and a run that does not fit is
// told in one line naming the need, its largest part and the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <functional>

#include "display/console.hpp"
#include "driver/solver_settings.hpp"
#include "driver/startup.hpp"
#include "driver/torvale.hpp"
#include "memory/check.hpp"
#include "memory/need.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "results/run_output.hpp"
#include "results/verdict.hpp"
#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "solvers/search1.hpp"
#include "support/allocation_counter.hpp"
#include "support/recording_box.hpp"
#include "support/temp_dir.hpp"

namespace torvale::memory {
namespace {

namespace fs = std::filesystem;

// Replaces (or adds) the line "key=value" of a settings file.
void set(const testing::TempDir& dir, const std::string& file, const std::string& key,
         const std::string& value) {
  std::istringstream in(dir.read(file));
  std::string out, line;
  bool done = false;
  while (std::getline(in, line)) {
    if (!done && line.starts_with(key + "=")) {
      line = key + "=" + value;
      done = true;
    }
    out += line + "\n";
  }
  if (!done) out += key + "=" + value + "\n";
  dir.write(file, out);
}

// The working directory of a run, given back afterwards.
class InDir {
 public:
  explicit InDir(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
  ~InDir() { fs::current_path(old_); }
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;

 private:
  fs::path old_;
};

// Measured against estimated: the estimate covers what was measured (with
// room for the small objects beside the arrays, 1 MB at most here) and is
// not more than a tenth above it.
void expect_covers(double measured, double estimated) {
  EXPECT_LE(measured, estimated + 1.0e6)
      << bytes_text(measured) << " measured, " << bytes_text(estimated) << " estimated";
  EXPECT_GE(estimated, 0.9 * measured)
      << bytes_text(measured) << " measured, " << bytes_text(estimated) << " estimated";
}

struct RunCase {
  const char* name;
  const char* example;
  std::vector<std::pair<const char*, const char*>> parameters;
  int path_windows = 0;  // of an output that asks for path records
};

// An output that keeps path records, as the report does, and writes nothing.
class RecordsOutput final : public results::RunOutput {
 public:
  explicit RecordsOutput(int windows) : windows_(windows) {}
  int path_windows() const override { return windows_; }
  void write(const results::FinishedRun&) override {}

 private:
  int windows_;
};

// Each case makes one kind of the arrays a run holds the largest of it.
const RunCase kRuns[] = {
    {"a long path and many instruments",
     "tensor-collocation",
     {{"nobs", "300000"}, {"nofs", "2"}, {"lags", "10"}}},
    {"a large Markov chain and many z nodes",
     "complete-markov",
     {{"nz", "300"}, {"znodes", "5000"}, {"nofs", "20"}}},
};

TEST(MemoryNeed, EstimateCoversThePeakHeapOfARunAndLittleMore) {
  for (const RunCase& c : kRuns) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::copy(fs::path(TORVALE_EXAMPLES) / c.example, dir.path(), fs::copy_options::recursive);
    for (const auto& [k, v] : c.parameters) set(dir, "Parameters.txt", k, v);
    const InDir in(dir.path());

    testing::RecordingBox box;
    RunShape shape;
    shape.path_windows = c.path_windows;
    const MemoryNeed need = run_memory_need(driver::load_parameters("Parameters.txt", box), shape);
    ASSERT_NE(need.largest_part(), nullptr);
    EXPECT_GE(need.largest_part()->bytes, 1.0e7) << "the case does not make its arrays large";

    display::Console console(false);
    numlib::RandomStream rng;
    numlib::ErrorState err;
    const long long before = testing::restart_peak();
    RecordsOutput output(c.path_windows);
    EXPECT_EQ(driver::TORVALE(console, rng, err, nullptr, c.path_windows > 0 ? &output : nullptr),
              results::kExitNormal);
    expect_covers(static_cast<double>(testing::peak_bytes.load() - before), need.peak() - kSmallObjects);
  }
}

// The stages whose arrays grow with settings the runs above keep small: the
// search's populations with npop, the solvers' matrices with the basis. Each
// runs alone on an objective that costs nothing.
TEST(MemoryNeed, EstimateOfEachStageCoversItsSolver) {
  model::ModelState ms;
  ms.degree1 = ms.degree2 = 20;  // 400 coefficients
  ms.derive_sizes();
  const int n = ms.ncoef;
  std::vector<double> x0(static_cast<std::size_t>(n), 0.5), x(x0.size());
  const model::ObjectiveFn squares = [](int nn, const double* v) {
    double s = 0.0;
    for (int i = 0; i < nn; ++i) s += (v[i] - 1.0) * (v[i] - 1.0);
    return model::ObjectiveValue(s);
  };
  const model::SystemFn linear = [](int m, int, const double* v, double* f) {
    for (int i = 0; i < m; ++i) f[i] = 2.0 * v[i] - (i > 0 ? v[i - 1] : 0.0) - 1.0;
    return model::EvalStatus::ok;
  };
  const auto stage_bytes = [](const MemoryNeed& need, const char* name) {
    for (const Stage& s : need.stages())
      if (s.name == name) return s.bytes();
    ADD_FAILURE() << "no stage " << name;
    return 0.0;
  };
  const auto measure = [](const std::function<void()>& run) {
    const long long before = testing::restart_peak();
    run();
    return static_cast<double>(testing::peak_bytes.load() - before);
  };
  solvers::NoObserver quiet;
  {
    SCOPED_TRACE("genetic search");
    RunShape shape;
    shape.search = solvers::GaOptions{};
    shape.search->npop = 2000;
    shape.search->ngen = 1;
    numlib::ShuffledStream rng(7);
    const double measured =
        measure([&] { solvers::GSEARCH1(squares, n, x.data(), *shape.search, rng, quiet); });
    expect_covers(measured, stage_bytes(run_memory_need(ms, shape), "search"));
  }
  {
    SCOPED_TRACE("Newton-Raphson");
    numlib::ErrorState err;
    const double measured = measure([&] { solvers::FIXVMN(n, x0.data(), linear, x.data(), quiet); });
    expect_covers(measured, stage_bytes(run_memory_need(ms), "solve"));
  }
  {
    SCOPED_TRACE("quasi-Newton");
    ms.lsq = true;
    solvers::QnOptions opt;
    opt.qn_maxit = 3;
    const double measured =
        measure([&] { solvers::QUASINEWTON1(squares, n, x0.data(), x.data(), opt, quiet); });
    expect_covers(measured, stage_bytes(run_memory_need(ms), "solve"));
  }
}

TEST(MemoryNeed, PeakIsWhatIsHeldPlusTheLargestStage) {
  MemoryNeed need;
  need.hold("the path", 100.0);
  need.hold("the state", 50.0);
  need.add("search", "the populations", 30.0);
  need.add("simulation", "the normals", 40.0);
  need.add("simulation", "the regression", 80.0);
  need.add("solve", "the matrices", 110.0);
  EXPECT_DOUBLE_EQ(need.held_bytes(), 150.0);
  ASSERT_NE(need.largest_stage(), nullptr);
  EXPECT_EQ(need.largest_stage()->name, "simulation");
  EXPECT_DOUBLE_EQ(need.peak(), 270.0);
  ASSERT_NE(need.largest_part(), nullptr);
  EXPECT_EQ(need.largest_part()->what, "the path");  // the solve's 110 is not part of the peak

  EXPECT_DOUBLE_EQ(MemoryNeed().peak(), 0.0);
}

TEST(MemoryNeed, ThreadsEachHoldAnEvaluationState) {
  const model::ModelState ms = [] {
    testing::RecordingBox box;
    testing::TempDir dir;
    fs::copy(fs::path(TORVALE_EXAMPLES) / "complete-markov", dir.path(), fs::copy_options::recursive);
    return driver::load_parameters(dir.file("Parameters.txt"), box);
  }();
  RunShape one, four;
  four.threads = 4;
  // Each thread also holds a path and a DM regression of its own, and the
  // paths drawn together; an evaluation state each at the least.
  EXPECT_GE(run_memory_need(ms, four).peak() - run_memory_need(ms, one).peak(),
            3.0 * evaluation_state_bytes(ms));
}

TEST(MemoryNeed, ShortfallNamesTheNeedItsLargestPartAndTheLimit) {
  MemoryNeed need;
  need.hold("the simulated path: nobs+ta+lags+1 = 4000103 periods", 128.0e6);
  need.add("simulation", "the DM regression: nobs=4000000 observations of 2*lags+1 = 5 instruments", 224.0e6);
  MemoryRoom room{374.0e6, "under its address-space limit (ulimit -v: 400 MB, 26.2 MB in use)"};
  EXPECT_EQ(shortfall(need, room), std::nullopt);
  room.bytes = 300.0e6;
  EXPECT_EQ(shortfall(need, room),
            "the run needs about 352 MB of memory at its peak (224 MB of it for the DM regression: "
            "nobs=4000000 observations of 2*lags+1 = 5 instruments), more than the 300 MB this process may "
            "use under its address-space limit (ulimit -v: 400 MB, 26.2 MB in use)");
  EXPECT_EQ(shortfall(need, MemoryRoom{}), std::nullopt);  // no limit known
}

TEST(MemoryNeed, BytesInDecimalUnitsWithThreeDigits) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0 bytes"},    {999.0, "999 bytes"}, {999.6, "1 kB"},   {1500.0, "1.5 kB"},   {26.2e6, "26.2 MB"},
      {393.4e6, "393 MB"}, {1.0e9, "1 GB"},      {4.2e13, "42 TB"}, {1.7e22, "17000 EB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(bytes_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace torvale::memory
