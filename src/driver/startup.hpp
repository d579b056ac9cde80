#pragma once
// Start-up and closing of a run: the settings of Parameters.txt, the derived
// model state checked, the stored starting coefficients, and the settings
// report.
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "toolbox/settings.hpp"

namespace torvale::driver {

// Reads the settings in the order of their table (model/settings_table.hpp)
// and derives the sizes.
// A missing name shows its message and takes the not-found value. When the
// file cannot be opened, every lookup shows its "File not found" box and then
// the file and the system's reason stop the run; a file that holds none of
// the settings (an empty or a binary file) stops it too. empty, when given,
// receives the names whose value was empty ("nz=,"), which keep their
// initial value.
model::ModelState read_parameters(const std::string& file, toolbox::MessageBox& box,
                                  std::vector<std::string>* empty = nullptr);

// The settings of a run, before anything is written: read_parameters, the
// derived domain and the model's check of the settings, whose line, when
// they fail it, stops the run as an InputError naming the file.
model::ModelState load_parameters(const std::string& file, toolbox::MessageBox& box);

// The first ncoef numbers of ParIni.txt, in free form (blanks, commas, line ends).
std::vector<double> read_parini(const std::string& file, int ncoef);

// The settings report of the log, line by line.
std::vector<std::string> settings_report(const model::ModelState& ms, bool chosen_basis = false);

}  // namespace torvale::driver
