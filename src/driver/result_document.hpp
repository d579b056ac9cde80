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

// --json FILE: the result document, written atomically. It states the exit
// status, so it is formed when the run's records are handed over and saved
// only once nothing else the program does can fail: save() sets the status
// the process ends with.
class JsonOutput final : public results::RunOutput {
 public:
  explicit JsonOutput(std::string path) : path_(std::move(path)) {}
  void write(const results::FinishedRun& run) override;
  // False when the run handed over no records (it stopped on an error).
  bool formed() const { return !document_.is_null(); }
  // Throws InputError naming the file when it cannot be written.
  void save(int exit);

 private:
  std::string path_;
  nlohmann::json document_;
};

}  // namespace torvale::driver
