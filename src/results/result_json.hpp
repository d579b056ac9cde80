#pragma once
// The result of a run as a JSON document: the settings, the basis and the
// domain, every coefficient (written so that it reads back bit for bit),
// how the solver ended, where the start came from and its continuation
// stages, the checks, the Euler errors and the simulation. Parts a run did
// not reach are null.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "irf/impulse_response.hpp"
#include "model/model_state.hpp"
#include "start/coefficient_map.hpp"
#include "start/continuation.hpp"
#include "verify/verification.hpp"

namespace torvale::results {

struct GlobalRecord;    // run_outcome.hpp
struct AccuracyRecord;  // run_outcome.hpp

inline constexpr const char* kFormat = "torvale-result";
inline constexpr int kVersion = 1;

struct SolverRecord {
  std::string name;  // "FIXVMN" or "QUASINEWTON1"
  int code = 0;
  std::string message;
  long long iterations = 0;
  std::vector<std::pair<std::string, nlohmann::json>>
      statistics;  // the named figures of the solver's summary
  // Whether the run went on with the solution (code 0, or a continued
  // least-squares fit kept at no further decrease).
  bool accepted = false;
};

struct StartRecord {
  std::string source;               // "ParIni.txt", "search", "global", "perturbation" or "file"
  std::optional<std::string> file;  // the stored solution a "file" start came from
  std::vector<start::StageRecord> stages;
};

struct CheckRecord {
  bool passed = true;
  std::vector<std::string> failed;
  std::string message;  // the line for standard error; empty when passed
  int abandoned_paths = 0;
};

struct EulerErrorRecord {
  double max_log10 = 0.0, mean_log10 = 0.0;
  long long points = 0;
};

struct SimulationRecord {
  int paths = 0, valid = 0, abandoned = 0;
  int lower_tail = 0, upper_tail = 0;
  int z_below = 0, z_above = 0, k_below = 0, k_above = 0;
  double sd_consumption = 0.0, sd_capital = 0.0, sd_shock = 0.0;  // as the log shows them
  // Over the valid paths only.
  double sd_valid_consumption = 0.0, sd_valid_capital = 0.0, sd_valid_shock = 0.0;
};

struct ResultDocument {
  std::string version;  // the program's
  int exit = 0;
  double seconds = 0.0;
  const model::ModelState* model = nullptr;  // settings, basis and domain
  std::vector<double> coefficients;          // model->ncoef, the layout of ParIni.txt
  SolverRecord solver;
  StartRecord start;
  std::optional<CheckRecord> checks;
  std::optional<EulerErrorRecord> euler_grid, euler_simulated;
  std::optional<SimulationRecord> simulation;
  const GlobalRecord* global = nullptr;                // when the run solved the model globally
  const verify::Verification* verification = nullptr;  // when the accepted solution was verified
  const AccuracyRecord* accuracy = nullptr;            // when the basis was chosen for an accuracy target
  // The impulse responses: the key "irf" only when the run asked for them
  // (null when it did not get so far), so that other documents keep their keys.
  bool irf_asked = false;
  const irf::ImpulseResponses* irf = nullptr;
};

nlohmann::json to_json(const ResultDocument& doc);

// Writes the document to `path` through a temporary file beside it that is
// renamed over it, so a reader never sees half a file. Throws InputError
// naming the file when it cannot be written.
void write_result(const std::string& path, const ResultDocument& doc);

// The JSON of one basis: {"kind": "tensor", "degree1", "degree2"} or {"kind": "complete", "degree"}.
nlohmann::json basis_json(const model::Basis& b);

// The JSON of impulse responses: the options, the seed and the paths, and
// per sign the responses period by period (non-finite figures null).
nlohmann::json irf_json(const irf::ImpulseResponses& r);

}  // namespace torvale::results
