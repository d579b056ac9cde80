/*
 * Draws solver and search records as text at fixed places in the progress window. A started record
 * clears the window and writes the title; later records rewrite their own rows and leave the
 * others standing. Newton-Raphson records also go to the log, some of them only there. Each
 * callback returns proceed, so the display has no say in when a solver stops.
 */
#include "display/solver_progress.hpp"

#include <string>

#include "toolbox/report.hpp"

namespace torvale::display {

namespace {

using report::E;
using report::F;
using report::I;

// Turns a failure flag into a number for the integer format: 1 for a failed evaluation, 0 for a
// good one.
int flag(bool b) { return b ? 1 : 0; }

}  // namespace

solvers::Next SolverProgress::on(const solvers::NewtonIteration& it) {
  using Event = solvers::NewtonIteration::Event;
  switch (it.event) {
    case Event::started:
      sink_.clear();
      sink_.at(1, 1, report::free_form("Algorithm: modified Newton-Rhapson with line search"));
      break;
    case Event::iterate: {
      sink_.at(3, 2, "Iteration No.: " + I(4, it.iteration) + " FError=" + I(2, flag(it.evaluation_failed)));
      sink_.log("MNR-Iteration #: " + I(4, it.iteration) + " FError=" + I(2, flag(it.evaluation_failed)));
      // Built once and sent to both places, so the window and the log show the same figures.
      const std::string residuals = "max|fx|= " + E(15, 8, it.max_abs_f) +
                                    ", g(x)=" + E(15, 8, it.half_sum_of_squares) +
                                    " max|dx/x|=" + E(15, 8, it.max_relative_step);
      sink_.at(4, 2, residuals);
      sink_.log(residuals);
      break;
    }
    // This record and the direction record go to the log alone, so rows 3 to 5 of the window keep
    // their last values.
    case Event::jacobian:
      sink_.log("Error Code from F after call to CDFJAC " + I(2, flag(it.evaluation_failed)));
      break;
    case Event::direction:
      sink_.log("GradTest=" + F(15, 10, it.max_relative_gradient));
      sink_.log("MinStep =" + E(15, 4, it.min_step));
      break;
    case Event::step: {
      const std::string line = "Step= " + E(15, 8, it.step);
      sink_.at(5, 2, line);
      sink_.log(line);
      break;
    }
  }
  return solvers::Next::proceed;
}

solvers::Next SolverProgress::on(const solvers::QnIteration& it) {
  if (it.event == solvers::QnIteration::Event::started) {
    sink_.clear();
    sink_.at(1, 1, report::free_form("Algorithm Quasi Newton1"));
    return solvers::Next::proceed;
  }
  // Reached for every event other than started, so each such record must carry all four values.
  sink_.at(2, 1, "Iteration No. " + I(5, it.iteration));
  sink_.at(3, 1, "Max. Rel. Grad: " + F(20, 15, it.max_relative_gradient));
  sink_.at(4, 1, "Steplength:     " + F(20, 15, it.step));
  sink_.at(5, 1, "f(x):           " + F(20, 15, it.value));
  return solvers::Next::proceed;
}

solvers::Next SolverProgress::on(const solvers::SearchIteration& it) {
  using Event = solvers::SearchIteration::Event;
  switch (it.event) {
    case Event::started:
      sink_.clear();
      sink_.at(1, 1, report::free_form("Algorithm GA1"));
      sink_.at(2, 1, report::free_form("Initialize first generation:"));
      break;
    case Event::member:
      // The label takes 8 columns and the number 4, which fills columns 33 to 44; the redraw count
      // starts right after, at 45.
      sink_.at(2, 33, "Gene #: " + I(4, it.member));
      break;
    case Event::redraw:
      sink_.at(2, 45, "J=" + I(4, it.attempt));
      break;
    case Event::first_population:
      sink_.at(5, 2, "Minimum:            " + E(20, 4, 3, it.minimum));
      sink_.at(6, 2, "Maximum:            " + E(20, 4, 3, it.maximum));
      sink_.at(7, 2, "Standard deviation: " + E(20, 4, 3, it.standard_deviation));
      break;
    // Writes the labels of the table, which the bred record then fills: best values at column 15,
    // worst at 45, the old generation in row 12 and the new one in row 13.
    case Event::generation:
      sink_.at(9, 2, "Generation #: " + I(5, it.generation));
      sink_.at(11, 25, "Best:");
      sink_.at(11, 55, "Worst:");
      sink_.at(12, 2, "Old:");
      sink_.at(13, 2, "Joung:");
      break;
    case Event::bred: {
      sink_.at(12, 15, E(25, 6, 3, it.old_best));
      sink_.at(12, 45, E(25, 6, 3, it.old_worst));
      sink_.at(13, 15, E(25, 6, 3, it.new_best));
      sink_.at(13, 45, E(25, 6, 3, it.new_worst));
      // All genes of a population: 5 coefficients and 40 members make 200, so 10 mutated ones show
      // as 0.050. Multiplying as doubles keeps the product from overflowing an integer.
      const double genes = static_cast<double>(it.coefficients) * static_cast<double>(it.population);
      sink_.at(15, 1, "Number of mutated elements: " + I(4, it.mutated_genes));
      sink_.at(15, 35, "fraction of total: " + F(6, 3, it.mutated_genes / genes));
      sink_.at(16, 1, "Number of survived mutants: " + I(4, it.surviving_mutants));
      // No mutated child leaves no share to show: 0.
      const double survived =
          it.mutated_children > 0 ? static_cast<double>(it.surviving_mutants) / it.mutated_children : 0.0;
      // The share is of the mutated children, not of the genes: 3 survivors of 12 such children
      // show as 0.250.
      sink_.at(16, 35, "fraction of total: " + F(6, 3, survived));
      break;
    }
  }
  return solvers::Next::proceed;
}

}  // namespace torvale::display
