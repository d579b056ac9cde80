#pragma once
// A message box that keeps every message the settings readers show.
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/settings.hpp"

namespace torvale::testing {

class RecordingBox final : public toolbox::MessageBox {
 public:
  void show(std::string_view caption, std::string_view text) override {
    shown.push_back(std::string(caption) + ": " + std::string(text));
    texts.emplace_back(text);
  }
  std::vector<std::string> shown;  // "caption: text"
  std::vector<std::string> texts;  // the texts alone
};

}  // namespace torvale::testing
