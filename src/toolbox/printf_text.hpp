#pragma once
// A number in a printf format, for the lines on standard error and the
// check's words ("%.2g", "%.1f %%").
#include <cstdio>
#include <string>

namespace torvale::toolbox {

inline std::string printf_text(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace torvale::toolbox
