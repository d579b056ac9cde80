/*
 * Builds the texts of range errors by joining strings; nothing here tests a value against its
 * bounds, so the caller does that first.
 */
#include "toolbox/range_text.hpp"

#include <charconv>

namespace torvale::toolbox {

std::string shortest_text(double v) {
  char buf[32];
  // to_chars writes no NUL, so r.ptr marks the end; the longest result, such as
  // -2.2250738585072014e-308, takes 24 of the 32 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string interval_text(double low, double high, bool closed) {
  return std::string(closed ? "[" : "(") + shortest_text(low) + ", " + shortest_text(high) +
         (closed ? "]" : ")");
}

std::string below_text(std::string_view name, long long value, long long low, std::string_view why) {
  return std::string(name) + ": " + std::to_string(value) + " is below " + std::to_string(low) + ", " +
         std::string(why);
}

std::string above_text(std::string_view name, long long value, long long high, std::string_view why) {
  return std::string(name) + ": " + std::to_string(value) + " is above " + std::to_string(high) + ", " +
         std::string(why);
}

std::string outside_text(std::string_view name, double value, double low, double high, bool closed,
                         std::string_view what) {
  // Shortest round-trip digits keep a value just past a bound distinct from it: 1.0000000000000002
  // against [0, 1] does not print as 1.
  return std::string(name) + ": " + shortest_text(value) + " is outside " + interval_text(low, high, closed) +
         ", the range of " + std::string(what);
}

}  // namespace torvale::toolbox
