#pragma once
// Start-up and closing of a run: the settings of Parameters.txt, the derived
// model state, the checks that reject settings that cannot work, the stored
// starting coefficients, and the settings report.
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "toolbox/settings.hpp"

namespace torvale::driver {

// Reads the settings in their fixed order and derives the sizes.
// A missing name shows its message and takes the not-found value.
model::ModelState read_parameters(const std::string& file, toolbox::MessageBox& box);

// Rejects settings with which no evaluation can work, by throwing InputError
// with a line naming the setting and its value. Needs the derived domain.
void validate(const model::ModelState& ms, const std::string& file);

// The first ncoef numbers of ParIni.txt, in free form (blanks, commas, line ends).
std::vector<double> read_parini(const std::string& file, int ncoef);

// The settings report of the log, line by line.
std::vector<std::string> settings_report(const model::ModelState& ms);

}  // namespace torvale::driver
