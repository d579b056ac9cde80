/*
 * Translates how a solve ended into its code and text. Newton texts are looked up in a table by
 * code, quasi-Newton texts are chosen from the termination directly, and the search reports only
 * its generation count.
 */
#include "solvers/summary.hpp"

#include <cstddef>

namespace torvale::solvers {

namespace {

constexpr std::size_t kTermmsgWidth = 50;

std::string padded(const char* text) {
  std::string s(text);
  // Fills with blanks up to 50 characters; a longer text would be cut to 50.
  s.resize(kTermmsgWidth, ' ');
  return s;
}

}  // namespace

// Indexed by NewtonSummary::code(), so the order here must follow the numbers in that switch.
const std::array<std::string, 8> termmsg = {
    padded("Normal Termination"),
    padded("Not able to evaluate F"),
    padded("Not able to evaluate Jacobian"),
    padded("Not able to solve for dx"),
    padded("Minimal step size in line search"),
    padded("Convergence to minimum"),
    padded("Maximum number of iterations exceeded"),
    padded("Stopped by the caller"),
};

int NewtonSummary::code() const {
  switch (termination) {
    case Termination::converged:
      return 0;
    case Termination::evaluation_failed:
      return 1;
    case Termination::jacobian_failed:
      return 2;
    case Termination::singular_jacobian:
      return 3;
    case Termination::line_search_failed:
      return 4;
    case Termination::minimum_not_root:
      return 5;
    case Termination::iteration_limit:
      return 6;
    case Termination::stopped:
      return 7;
  }
  // Reached only by a value outside the enumeration; 1 keeps the index in message() inside the
  // table.
  return 1;
}

const std::string& NewtonSummary::message() const { return termmsg[static_cast<std::size_t>(code())]; }

// The numbers differ from Newton's: a failed line search is 2 here and 4 there.
int QnSummary::code() const {
  switch (termination) {
    case Termination::converged:
      return 0;
    case Termination::line_search_failed:
      return 2;
    case Termination::iteration_limit:
      return 3;
    case Termination::stopped:
      return 4;
    // Takes evaluation_failed and also the endings only Newton has, such as singular_jacobian.
    default:
      return 1;
  }
}

std::string QnSummary::message() const {
  switch (termination) {
    case Termination::converged:
      return "Normal Termination";
    case Termination::line_search_failed:
      return "No further decrease of function value possible";
    case Termination::iteration_limit:
      return "Maximum number of iterations exceeded";
    case Termination::stopped:
      return "Stopped by the caller";
    default:
      return "Not able to evaluate F";
  }
}

std::string SearchSummary::message() const {
  return "Best member after " + std::to_string(generations) + " generations";
}

}  // namespace torvale::solvers
