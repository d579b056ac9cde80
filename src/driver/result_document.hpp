#pragma once
// A run's outcome as the result document of --json, and the output that
// writes it.
#include <string>

#include "driver/run_outcome.hpp"
#include "driver/run_output.hpp"
#include "model/model_state.hpp"
#include "results/result_json.hpp"

namespace torvale::driver {

results::ResultDocument result_document(const model::ModelState& ms, const RunOutcome& outcome, int exit);

// --json FILE: the result document, written atomically.
class JsonOutput final : public RunOutput {
 public:
  explicit JsonOutput(std::string path) : path_(std::move(path)) {}
  void write(const FinishedRun& run) override;

 private:
  std::string path_;
};

}  // namespace torvale::driver
