/*
 * Builds the one-line text of a run's progress from a snapshot of its activity and the elapsed
 * seconds. The line grows from left to right: an optional stage, the phase with its count, then
 * the time. Nothing is kept between calls.
 */
#include "display/activity.hpp"

#include <cmath>
#include <cstdio>

namespace torvale::display {

namespace {

std::string of(const Activity& a) {
  // A total of 0 is open: count 12 gives "12", and with total 100 "12 of 100".
  return std::to_string(a.count) + (a.total > 0 ? " of " + std::to_string(a.total) : std::string());
}

std::string elapsed(double seconds) {
  // Negative, NaN and infinite times count as 0; casting a non-finite double to an integer would
  // be undefined.
  const long long s = seconds > 0.0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
  char buf[48];
  // Fractions of a second are dropped: 59.9 shows as 0:59, and 3725 as 1:02:05.
  if (s < 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

}  // namespace

std::string activity_text(const Activity& a, double seconds) {
  std::string line = "torvale: ";
  if (a.stage > 0) line += "stage " + std::to_string(a.stage) + ": ";
  switch (a.phase) {
    case Activity::Phase::starting:
      line += "starting";
      break;
    case Activity::Phase::search:
      line +=
          a.first_population ? "search: first population, member " + of(a) : "search: generation " + of(a);
      break;
    case Activity::Phase::solve:
      line += std::string("solve: ") + a.method + " iteration " + of(a);
      break;
    case Activity::Phase::check:
      line += "check of the solution";
      break;
    case Activity::Phase::simulation:
      line += "simulation: " + std::to_string(a.count) + " valid paths" +
              (a.total > 0 ? " of " + std::to_string(a.total) : std::string());
      break;
  }
  return line + ", " + elapsed(seconds) + " elapsed";
}

}  // namespace torvale::display
