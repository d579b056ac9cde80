/*
 * Decides for each severity whether a raised error is printed, thrown as FatalError, both or
 * neither. The constructor fills two tables with the defaults, ERSET overwrites entries, and raise
 * consults them. The recorded code lasts only until the next raise or begin_operation, so a caller
 * that switched stopping off must read ERRCODE before its next library call.
 */
#include "numlib/errors.hpp"

#include <iostream>
#include <stdexcept>

namespace torvale::numlib {

namespace {

// Severities index the tables directly from 1, with slot 0 a filler, so print_ and stop_ need
// kSeverities + 1 entries.
constexpr int kSeverities = 5;

// Width of the longest severity name, so the messages line up.
constexpr const char* kSeverityName[kSeverities + 1] = {"", "NOTE", "ALERT", "WARNING", "FATAL", "TERMINAL"};
constexpr std::size_t kNameWidth = 8;

constexpr bool default_print(int s) { return s >= static_cast<int>(Severity::warning); }
constexpr bool default_stop(int s) { return s >= static_cast<int>(Severity::fatal); }

bool action(int value, bool fallback) {
  switch (value) {
    case 0:
      return false;
    case 1:
      return true;
    case 2:
      return fallback;
    default:
      throw std::invalid_argument("ERSET: an action must be 0 (off), 1 (on) or 2 (default)");
  }
}

}  // namespace

ErrorState::ErrorState() : out_(&std::cerr) {
  for (int s = 0; s <= kSeverities; ++s) {
    print_[s] = default_print(s);
    stop_[s] = default_stop(s);
  }
}

void ErrorState::ERSET(int severity, int print, int stop) {
  if (severity < 0 || severity > kSeverities) {
    throw std::invalid_argument("ERSET: the severity must be 0 (all) or 1 to 5");
  }
  // Validate both actions before changing anything.
  action(print, false);
  action(stop, false);
  const int first = severity == 0 ? 1 : severity;
  const int last = severity == 0 ? kSeverities : severity;
  // A 2 is resolved per severity: ERSET(0, 2, 0) prints from warning upwards again and stops on
  // nothing.
  for (int s = first; s <= last; ++s) {
    print_[s] = action(print, default_print(s));
    stop_[s] = action(stop, default_stop(s));
  }
}

void ErrorState::raise(Severity severity, int code, std::string_view routine, std::string_view message) {
  const int s = static_cast<int>(severity);
  if (s < 1 || s > kSeverities) throw std::invalid_argument("ErrorState::raise: unknown severity");
  // Recorded before the early return, so ERRCODE reports even an error that neither prints nor
  // stops.
  code_ = code;
  if (!print_[s] && !stop_[s]) return;

  std::string name = kSeverityName[s];
  name.resize(kNameWidth, ' ');
  std::string text = name + " ERROR " + std::to_string(code) + " from " + std::string(routine) + ".  " +
                     std::string(message);
  // Printed and flushed before the throw; a null stream silences the message but does not prevent
  // the stop.
  if (print_[s] && out_ != nullptr) *out_ << "*** " << text << '\n' << std::flush;
  if (stop_[s]) throw FatalError(code, text);
}

}  // namespace torvale::numlib
