#pragma once
// The one line an option's or a setting's check gives for a value outside
// its range, in the form every validate() writes: "NAME: VALUE is below LOW,
// WHY", "NAME: VALUE is above HIGH, WHY", "NAME: VALUE is outside (LOW,
// HIGH), the range of WHAT". NAME is what the reader knows the value by
// ("setting nz" for a line of a settings file, "tolerance" for an option).
#include <string>
#include <string_view>

namespace torvale::toolbox {

// The shortest text that reads back as v ("0.005", "1e+300", "inf", "nan").
std::string shortest_text(double v);

// "(low, high)", or "[low, high]" when closed.
std::string interval_text(double low, double high, bool closed);

std::string below_text(std::string_view name, long long value, long long low, std::string_view why);
std::string above_text(std::string_view name, long long value, long long high, std::string_view why);
std::string outside_text(std::string_view name, double value, double low, double high, bool closed,
                         std::string_view what);

// low < v < high, or low <= v <= high when closed; false for NaN.
constexpr bool inside(double v, double low, double high, bool closed) {
  return closed ? (v >= low && v <= high) : (v > low && v < high);
}

}  // namespace torvale::toolbox
