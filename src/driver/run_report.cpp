/*
 * Turns the outcome records of a run into text lines for the progress window, the log, or both.
 * The driver calls the public methods in the order of the stages: date, search if one ran, solve,
 * run time, simulation, settings. They compute next to nothing themselves, but they share the
 * console's cursor: a message at the top clears the window and places the cursor, and later notes
 * are placed relative to where it then stands. Calling them in another order would therefore
 * change the window's layout as well as the log's.
 */
#include "driver/run_report.hpp"

#include <cstddef>
#include <span>
#include <string>

#include "driver/startup.hpp"
#include "toolbox/clock.hpp"
#include "toolbox/report.hpp"

namespace torvale::driver {

using report::F;
using report::I;

void RunReport::window(const std::string& line) { console_.write_line(channel_, line); }

void RunReport::both(const std::string& line) {
  window(line);
  log_.write_line(line);
}

void RunReport::fresh_window() {
  console_.clear();
  console_.set_cursor(1, 2);
}

void RunReport::message_at_top(const std::string& line) {
  fresh_window();
  both(line);
}

void RunReport::date(const std::string& today) { log_.write_line(report::A(50, today)); }

void RunReport::search(const model::ModelState& ms, const std::vector<double>& coefficients,
                       const solvers::SearchSummary& summary) {
  // The window gets only the best value, while the log also gets the coefficients; the vector must
  // hold at least ncoef of them.
  fresh_window();
  window("Function value of best solution:" + F(15, 10, summary.best_value));
  log_.write_line("Solution from Search1:");
  // In both layouts the coefficients are printed in storage order.
  for (int l = 0; l < ms.ncoef; ++l) log_.write_line(F(10, 6, coefficients[static_cast<std::size_t>(l)]));
  log_.write_line("Function value of best solution:" + F(15, 10, summary.best_value));
}

// The termination message comes first because it clears the window; written after the statistics,
// it would wipe them.
void RunReport::solve(const model::ModelState& ms, const results::SolveOutcome& outcome) {
  termination(outcome);
  statistics(outcome);
  solution(ms, outcome.solution);
}

void RunReport::termination(const results::SolveOutcome& outcome) {
  using solvers::Termination;
  // The outcome holds the summary of one solver, so this test must come before either accessor is
  // used; statistics() branches the same way.
  if (outcome.least_squares()) {
    const solvers::QnSummary& s = outcome.quasi_newton();
    switch (s.termination) {
      case Termination::converged:
        message_at_top("Normal Termination from QuasiNewton");
        break;
      case Termination::line_search_failed:
        message_at_top("No further decrease of function value possible");
        break;
      case Termination::evaluation_failed:
        // Without a message the window is not cleared either, so the statistics start wherever the
        // cursor stands.
        break;  // no message
      default:
        message_at_top("Termination code from QN" + I(1, s.code()));
        break;
    }
  } else {
    const solvers::NewtonSummary& s = outcome.newton();
    message_at_top(s.termination == Termination::converged ? "Normal Termination from FixvMN" : s.message());
  }
}

void RunReport::statistics(const results::SolveOutcome& outcome) {
  if (outcome.least_squares()) {
    const solvers::QnSummary& s = outcome.quasi_newton();
    both("Max(RelGrad)       = " + F(15, 8, s.max_relative_gradient));
    both("Function Value     = " + F(15, 8, s.value));
    both("Iterations         = " + I(5, s.iterations));
  } else {
    const solvers::NewtonSummary& s = outcome.newton();
    both("Max(abs(fx))       = " + F(15, 8, s.max_abs_f));
    both("Max(|dx/x|)        = " + F(15, 8, s.max_relative_step));
    both("Max. Relgrad       = " + F(15, 8, s.max_relative_gradient));
    both("0.5*fx*fx          = " + F(15, 8, s.half_sum_of_squares));
    both("Iterations         = " + I(5, s.iterations));
  }
}

// Goes to the log only. par must hold ncoef values in the complete layout, and degree1 * degree2
// in the other.
void RunReport::solution(const model::ModelState& ms, const std::vector<double>& par) {
  log_.write_line("Solution:");
  if (ms.complete) {
    for (int l = 0; l < ms.ncoef; ++l) log_.write_line(F(10, 6, par[static_cast<std::size_t>(l)]));
  } else {
    const report::RealField f106{report::Kind::F, 10, 6};
    for (int i = 0; i < ms.degree1; ++i) {
      // One record per first index, a view into par without a copy: with degree2 = 4, record i = 2
      // starts at par[8] and ends at par[11].
      const std::span<const double> record(par.data() + static_cast<std::size_t>(i) * ms.degree2,
                                           static_cast<std::size_t>(ms.degree2));
      for (const std::string& line : report::repeat(5, f106, record)) log_.write_line(line);
    }
  }
}

void RunReport::run_time(double seconds) {
  // Starts from the current cursor, so it must follow the solve's statistics; moving one row down
  // sets the run time apart from them.
  const display::CursorRecord cur = console_.get_cursor();
  console_.set_cursor(cur.row + 1, cur.col);
  both("Run time=" + toolbox::ELAPSEDTIME(static_cast<float>(seconds)));
}

void RunReport::simulation_begins() {
  const display::CursorRecord cur = console_.get_cursor();
  // Only the row carries on from the run time's line; the column goes back to 2, where
  // fresh_window() puts it.
  console_.set_cursor(cur.row + 1, 2);
  window("Simulate the model. Please wait");
}

void RunReport::simulation(const simulation::SimulationSummary& s) {
  log_.write_line("Total valid Simulations:" + I(5, s.valid_paths));
  log_.write_line("in the lower tail      :" + I(5, s.lower_tail));
  log_.write_line("in the upper tail      :" + I(5, s.upper_tail));
  // With no valid path the shares are 0/0 and print as NaN.
  const double valid = static_cast<double>(s.valid_paths);
  // Shares are taken of the valid paths only: 5 of 200 in the lower tail print as 2.50.
  log_.write_line("Percentage in the lower tail:" +
                  F(6, 2, 100.0 * static_cast<double>(s.lower_tail) / valid));
  log_.write_line("Percentage in the upper tail:" +
                  F(6, 2, 100.0 * static_cast<double>(s.upper_tail) / valid));
  log_.write_line("z<zmin: " + I(3, s.z_below));
  log_.write_line("z>zmax: " + I(3, s.z_above));
  log_.write_line("k<kmin: " + I(3, s.k_below));
  log_.write_line("k>kmax: " + I(3, s.k_above));
  log_.write_line("Standard dev. of consumption= " + F(15, 10, s.sd_consumption));
  log_.write_line("Standard dev. of capital    = " + F(15, 10, s.sd_capital));
  log_.write_line(std::string("Stardard dev. of shock ") + '\t' + "   = " + F(15, 10, s.sd_shock));
}

// Reports ms as the run ended with it, so a domain or basis changed after Parameters.txt was read
// shows its new value.
void RunReport::settings(const model::ModelState& ms, bool chosen_basis) {
  for (const std::string& line : settings_report(ms, chosen_basis)) log_.write_line(line);
}

}  // namespace torvale::driver
