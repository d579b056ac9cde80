/*
 * Builds one string from a setting's table entry: meaning, then name in brackets.
 */
#include "sweep/keys.hpp"

namespace torvale::sweep {

std::string axis_label(const model::Setting& key) {
  return std::string(key.meaning) + " (" + std::string(key.name) + ")";
}

}  // namespace torvale::sweep
