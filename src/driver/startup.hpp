#pragma once
// Start-up and closing of a run: the settings of Parameters.txt, the derived
// model state, the checks that reject settings that cannot work or mean
// nothing, the stored starting coefficients, and the settings report.
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "toolbox/settings.hpp"

namespace torvale::driver {

// The largest sizes a run takes. Beyond them its work or its output cannot
// sensibly finish; the README lists them with the times they stand for.
struct SizeLimits {
  std::int64_t coefficients = 900;       // ncoef: a 30 x 30 tensor basis, the complete basis of degree 40
  std::int64_t lsq_nodes = 100000;       // knodes * znodes: lines of Test.txt per least-squares evaluation
  std::int32_t markov_states = 1000;     // nz: the transition matrix has nz * nz entries
  std::int32_t paths = 1000000;          // nofs
  std::int32_t lags = 100;               // lags: 201 instruments in the accuracy test
  std::int64_t periods = 1000000000;     // nofs * ntot, and so the length of one path
  std::int64_t dm_steps = 100000000000;  // nofs * nobs * (2 lags + 1)^2, the accuracy test's multiply-adds
  std::int32_t obs_per_instrument = 10;  // nobs >= this * (2 lags + 1)
};

// Reads the settings in their fixed order and derives the sizes.
// A missing name shows its message and takes the not-found value. When the
// file cannot be opened, every lookup shows its "File not found" box and then
// the file and the system's reason stop the run; a file that holds none of
// the settings (an empty or a binary file) stops it too. empty, when given,
// receives the names whose value was empty ("nz=,"), which keep their
// initial value.
model::ModelState read_parameters(const std::string& file, toolbox::MessageBox& box,
                                  std::vector<std::string>* empty = nullptr);

// Rejects settings with which no evaluation can work, that have no economic
// meaning, or whose run cannot sensibly finish, by throwing InputError with a
// line naming the setting, its value and the range. Needs the derived domain.
// A setting named in empty is shown as empty instead of its initial value.
void validate(const model::ModelState& ms, const std::string& file,
              const std::vector<std::string>& empty = {}, const SizeLimits& limits = {});

// The settings of a run, before anything is written: read_parameters, the
// derived domain and validate.
model::ModelState load_parameters(const std::string& file, toolbox::MessageBox& box);

// The first ncoef numbers of ParIni.txt, in free form (blanks, commas, line ends).
std::vector<double> read_parini(const std::string& file, int ncoef);

// The settings report of the log, line by line.
std::vector<std::string> settings_report(const model::ModelState& ms, bool chosen_basis = false);

}  // namespace torvale::driver
