#pragma once
// The settings of Parameters.txt that a sweep may vary, with the words and
// units its table and figures use for them.
#include <optional>
#include <string_view>

namespace torvale::sweep {

enum class KeyKind { integer, real, logical };

struct KeyInfo {
  std::string_view name;  // as in Parameters.txt
  KeyKind kind;
  std::string_view label;  // axis label
  std::string_view unit;
};

// The key of Parameters.txt with this name; none for an unknown name.
std::optional<KeyInfo> find_key(std::string_view name);

}  // namespace torvale::sweep
