#pragma once
// What each solver returns: how it ended and the figures at its last iterate.
#include <array>
#include <string>

namespace torvale::solvers {

// How a solve ended. Each solver reports its own subset and has its own code
// for each member (the numbers the log and --stats show).
enum class Termination {
  converged,           // Newton 0: max|f| below tolerance; quasi-Newton 0: relative gradient below tolerance
  evaluation_failed,   // Newton 1, quasi-Newton 1: the model could not evaluate the iterate
  jacobian_failed,     // Newton 2: the last evaluation of the Jacobian failed
  singular_jacobian,   // Newton 3: the Newton direction cannot be solved for
  line_search_failed,  // Newton 4, quasi-Newton 2: no acceptable step
  minimum_not_root,    // Newton 5: a failed line search at a minimum of f'f/2 that is no root
  iteration_limit,     // Newton 6, quasi-Newton 3: the solver's limit, or the caller's cap
  stopped,             // Newton 7, quasi-Newton 4: the caller's observer stopped it
};

// Texts of the Newton codes 0..7, each 50 characters, blank-padded.
extern const std::array<std::string, 8> termmsg;

struct NewtonSummary {
  Termination termination = Termination::evaluation_failed;
  double max_abs_f = 1.0;              // max |f_i| at the last iterate
  double max_relative_step = 1.0;      // PARTEST of the last step taken
  double max_relative_gradient = 1.0;  // GRADTEST at the last Jacobian
  double half_sum_of_squares = 1.0;    // f'f/2 at the last iterate
  int iterations = 1;                  // counter from 1: k accepted steps report k + 1
  long long residual_evaluations = 0;  // calls of the system routine

  int code() const;                    // 0..7
  const std::string& message() const;  // termmsg[code()]
};

struct QnSummary {
  // Figures the minimiser did not reach keep these values (a failed start
  // point writes none, an accepted start point no iteration count).
  Termination termination = Termination::evaluation_failed;
  double max_relative_gradient = 0.0;  // GRADTEST at the last gradient formed
  double value = 0.0;                  // the objective (see QUASINEWTON1 for which point)
  int iterations = 0;                  // counter from 1, raised after each completed iteration
  long long objective_evaluations = 0;

  int code() const;  // 0..4
  std::string message() const;
};

struct SearchSummary {
  double best_value = 0.0;    // objective of the vector returned
  int generations = 0;        // generations bred
  long long evaluations = 0;  // objective evaluations, redraws included
  int redraws = 0;            // first-population draws repeated for want of a value
  bool stopped = false;       // the observer stopped the search before its last generation

  std::string message() const;
};

}  // namespace torvale::solvers
