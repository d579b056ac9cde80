#pragma once
// Records what the driver's progress code sends to the window and the log.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "display/progress_sink.hpp"

namespace torvale::testing {

// A window line at its place.
struct Line {
  int row, col;
  std::string text;
  bool operator==(const Line&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "(" << l.row << "," << l.col << ") \"" << l.text << "\"";
}

class ProgressRecorder final : public display::ProgressSink {
 public:
  // Every call in order as one text: "clear", "at r,c|<line>", "log|<line>".
  std::vector<std::string> events;
  // The window lines since the last clear.
  std::vector<Line> lines;
  int clears = 0;
  int logs = 0;
  bool text_before_clear = false;

  void clear() override {
    events.emplace_back("clear");
    ++clears;
    lines.clear();
  }
  void at(int row, int col, std::string_view line) override {
    events.push_back("at " + std::to_string(row) + "," + std::to_string(col) + "|" + std::string(line));
    if (clears == 0) text_before_clear = true;
    lines.push_back({row, col, std::string(line)});
  }
  void log(std::string_view line) override {
    events.push_back("log|" + std::string(line));
    ++logs;
  }

  std::size_t count_prefix(std::string_view prefix) const {
    std::size_t k = 0;
    for (const auto& e : events)
      if (std::string_view(e).substr(0, prefix.size()) == prefix) ++k;
    return k;
  }
  std::vector<std::string> texts_at(int row, int col) const {
    std::vector<std::string> out;
    for (const Line& l : lines)
      if (l.row == row && l.col == col) out.push_back(l.text);
    return out;
  }
};

}  // namespace torvale::testing
