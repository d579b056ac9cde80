/*
 * Translates solver records, completed paths and the run's own phase calls into updates of the
 * status line's activity. Entering a phase replaces method, count and total together; the records
 * that follow mostly move only the count. The stage is set separately and outlasts phase changes.
 * The solver callbacks return proceed, so this observer does not stop a solver.
 */
#include "display/run_progress.hpp"

namespace torvale::display {

namespace {
constexpr const char* kNewton = "Newton-Raphson";
constexpr const char* kQuasiNewton = "quasi-Newton";
}  // namespace

// One update sets every field except the stage, so a count is not shown with another phase's
// total. The method is stored as a bare pointer and must outlive its use by the line; the callers
// here pass string constants.
void RunProgress::phase(Activity::Phase p, const char* method, long long count, long long total) {
  line_.update([&](Activity& a) {
    a.phase = p;
    a.method = method;
    a.first_population = false;
    a.count = count;
    a.total = total;
  });
}

solvers::Next RunProgress::on(const solvers::NewtonIteration& it) {
  using Event = solvers::NewtonIteration::Event;
  if (it.event == Event::started) phase(Activity::Phase::solve, kNewton, 0, 0);
  if (it.event == Event::iterate) line_.update([&](Activity& a) { a.count = it.iteration; });
  return solvers::Next::proceed;
}

solvers::Next RunProgress::on(const solvers::QnIteration& it) {
  if (it.event == solvers::QnIteration::Event::started)
    phase(Activity::Phase::solve, kQuasiNewton, 0, 0);
  else
    line_.update([&](Activity& a) { a.count = it.iteration; });
  return solvers::Next::proceed;
}

solvers::Next RunProgress::on(const solvers::SearchIteration& it) {
  using Event = solvers::SearchIteration::Event;
  switch (it.event) {
    case Event::started:
      phase(Activity::Phase::search, "", 0, it.population);
      // Has to follow the call above, which resets the flag to false.
      line_.update([](Activity& a) { a.first_population = true; });
      break;
    case Event::member:
      line_.update([&](Activity& a) { a.count = it.member; });
      break;
    case Event::generation:
      // This also ends the first population, so the text moves from members of the population to
      // generations of the search.
      phase(Activity::Phase::search, "", it.generation, generations_);
      break;
    default:
      break;
  }
  return solvers::Next::proceed;
}

void RunProgress::completed(const simulation::SimPaths&) {
  // Adds to the count instead of setting it, so it relies on simulation_begins having put it to 0.
  line_.update([](Activity& a) { ++a.count; });
}

void RunProgress::search_begins() { phase(Activity::Phase::search, "", 0, generations_); }

void RunProgress::solve_begins(bool least_squares) {
  phase(Activity::Phase::solve, least_squares ? kQuasiNewton : kNewton, 0, 0);
}

void RunProgress::check_begins() { phase(Activity::Phase::check, "", 0, 0); }

void RunProgress::simulation_begins() { phase(Activity::Phase::simulation, "", 0, paths_); }

void RunProgress::stage_begins(int stage) {
  line_.update([&](Activity& a) { a.stage = stage; });
}

}  // namespace torvale::display
