#pragma once
// What the solvers and the search report while they run: one record per
// event, handed to an observer. They draw nothing themselves; the driver's
// progress code decides what a user sees of it.

namespace torvale::solvers {

// FIXVMN's state at the points of an iteration where something is reported.
struct NewtonIteration {
  enum class Event {
    started,    // the start point is evaluated
    iterate,    // top of an iteration, at the current iterate
    jacobian,   // the Jacobian is formed
    direction,  // the Newton direction is solved for
    step,       // the line search has ended
  };
  Event event = Event::started;
  int iteration = 1;                   // counter from 1
  bool evaluation_failed = false;      // the last evaluation was flagged as failed
  double max_abs_f = 1.0;              // at the current iterate
  double half_sum_of_squares = 1.0;    // at the current iterate
  double max_relative_step = 1.0;      // of the last step taken
  double max_relative_gradient = 1.0;  // set from `direction` on
  double min_step = 0.0;               // set from `direction` on
  double step = 0.0;                   // set at `step`
};

// QUASINEWTON1 after the set-up and after each iteration's gradient.
struct QnIteration {
  enum class Event { started, iteration };
  Event event = Event::started;
  int iteration = 1;
  double max_relative_gradient = 0.0;  // at the new point
  double step = 0.0;                   // along the direction
  double value = 0.0;                  // the objective at the new point
};

// LevenbergMarquardt's records are LeastSquaresIteration (levenberg_marquardt.hpp).
struct LeastSquaresIteration;

// GSEARCH1's first population and generations.
struct SearchIteration {
  enum class Event {
    started,           // the populations are allocated
    member,            // a first-population member is about to be drawn
    redraw,            // a draw of that member was evaluated again, unscaled
    first_population,  // the first population is complete
    generation,        // a generation begins
    bred,              // a generation's new population is complete
  };
  Event event = Event::started;
  int member = 0;      // first-population member, from 1
  int attempt = 0;     // draws of that member so far (2 after the first redraw)
  int generation = 0;  // from 1
  int coefficients = 0;
  int population = 0;
  // first_population: statistics of the objective values.
  double minimum = 0.0, maximum = 0.0, standard_deviation = 0.0;
  // bred: the smallest and largest objective of the old and the new population.
  double old_best = 0.0, old_worst = 0.0, new_best = 0.0, new_worst = 0.0;
  int mutated_genes = 0;      // genes mutated in the generation's children
  int mutated_children = 0;   // children with at least one mutated gene
  int surviving_mutants = 0;  // mutated children that survived their family
};

// What an observer answers a record: let the solver go on, or stop it at
// the iterate it was told of (as Ceres' callbacks answer SOLVER_CONTINUE or
// SOLVER_ABORT). A stopped solver ends with Termination::stopped.
enum class Next { proceed, stop };

// Every method does nothing and lets the solver go on unless overridden, so
// an observer takes only what it needs and this class itself is the observer
// that takes nothing.
class IterationObserver {
 public:
  virtual ~IterationObserver() = default;
  virtual Next on(const NewtonIteration&) { return Next::proceed; }
  virtual Next on(const QnIteration&) { return Next::proceed; }
  virtual Next on(const SearchIteration&) { return Next::proceed; }
  virtual Next on(const LeastSquaresIteration&) { return Next::proceed; }
};

using NoObserver = IterationObserver;

}  // namespace torvale::solvers
