#pragma once
// The settings of Parameters.txt that a sweep may name (the table of
// model/settings_table.hpp), with the words its figures use for them.
#include <string>

#include "model/settings_table.hpp"

namespace torvale::sweep {

// A swept setting's axis label: its meaning and its name, "capital share α (alpha)".
std::string axis_label(const model::Setting& key);

}  // namespace torvale::sweep
