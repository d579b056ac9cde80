#pragma once
// A run's outcome as the result document of --json, and the output that
// writes it.
#include <string>

#include "model/model_state.hpp"
#include "results/result_json.hpp"
#include "results/run_outcome.hpp"
#include "results/run_output.hpp"

namespace torvale::driver {

results::ResultDocument result_document(const model::ModelState& ms, const results::RunOutcome& outcome,
                                        int exit);

// --json FILE: the result document, written atomically.
class JsonOutput final : public results::RunOutput {
 public:
  explicit JsonOutput(std::string path) : path_(std::move(path)) {}
  void write(const results::FinishedRun& run) override;

 private:
  std::string path_;
};

}  // namespace torvale::driver
