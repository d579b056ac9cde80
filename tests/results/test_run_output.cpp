// Several outputs of one run: each is told when the run starts (so that
// what it needs starts with the run) and written in the order it was added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/run_output.hpp"

namespace torvale::results {
namespace {

struct Recorder final : RunOutput {
  Recorder(std::vector<std::string>& log, std::string name, int windows)
      : log_(log), name_(std::move(name)), windows_(windows) {}
  int path_windows() const override { return windows_; }
  void run_starts(const model::ModelState&) override { log_.push_back(name_ + " starts"); }
  void write(const FinishedRun&) override { log_.push_back(name_ + " written"); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  int windows_;
};

TEST(RunOutputs, EachOutputIsToldOfTheStartAndWrittenInItsOrder) {
  std::vector<std::string> log;
  Recorder json(log, "json", 0), report(log, "report", 8);
  RunOutputs outputs;
  outputs.add(json);
  outputs.add(report);
  EXPECT_EQ(outputs.path_windows(), 8);
  const model::ModelState ms;
  outputs.run_starts(ms);
  const RunOutcome outcome;
  outputs.write({ms, outcome, "", 0});
  EXPECT_EQ(log,
            (std::vector<std::string>{"json starts", "report starts", "json written", "report written"}));
}

}  // namespace
}  // namespace torvale::results
