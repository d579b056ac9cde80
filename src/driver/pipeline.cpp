#include "driver/pipeline.hpp"

#include <cstddef>
#include <utility>

#include "driver/solver_settings.hpp"
#include "driver/startup.hpp"
#include "model/systems.hpp"
#include "simulation/simulate.hpp"
#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "solvers/search1.hpp"
#include "toolbox/markov.hpp"

namespace torvale::driver {

namespace {
std::size_t cells(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
}  // namespace

RunArrays::RunArrays(const model::ModelState& ms)
    : start(cells(ms.ncoef), 0.0), solution(cells(ms.ncoef), 0.0), paths(ms) {}

model::ModelState load_settings(const RunFiles& files, toolbox::MessageBox& box) {
  return read_parameters(files.parameters, box);
}

void define_model(model::ModelState& ms, const RunFiles& files) {
  ms.derive_domain();
  validate(ms, files.parameters);
  if (ms.mca) {
    ms.zgrid.assign(ms.nz, 0.0);
    ms.ptrans.assign(static_cast<std::size_t>(ms.nz) * ms.nz, 0.0);
    toolbox::MARKOVAR(ms.size, ms.nz, ms.rho, ms.sigma, ms.zgrid.data(), ms.ptrans.data());
  }
}

StartOutcome find_start(const model::ModelState& ms, model::EvalState& es, std::vector<double> coefficients,
                        const RunFiles& files, toolbox::MessageBox& box, numlib::RandomStream& rng,
                        solvers::IterationObserver& observer) {
  StartOutcome out;
  if (!ms.initialize) {
    out.coefficients = read_parini(files.parini, ms.ncoef);
    return out;
  }
  out.coefficients = std::move(coefficients);
  const solvers::GaOptions ga = read_gsp1(files.gsp1, box);
  out.search =
      solvers::GSEARCH1(model::search_fitness(ms, es), ms.ncoef, out.coefficients.data(), ga, rng, observer);
  return out;
}

SolveOutcome solve(const model::ModelState& ms, model::EvalState& es, const std::vector<double>& start,
                   std::vector<double> solution, const RunFiles& files, toolbox::MessageBox& box,
                   numlib::ErrorState& err, solvers::IterationObserver& observer) {
  SolveOutcome out{solvers::NewtonSummary{}, std::move(solution)};
  if (ms.lsq) {
    const solvers::QnOptions qn = read_qnp(files.qnp, box);
    out.summary = solvers::QUASINEWTON1(model::least_squares_objective(ms, es), ms.ncoef, start.data(),
                                        out.solution.data(), qn, observer);
  } else {
    out.summary = solvers::FIXVMN(ms.ncoef, start.data(), model::collocation_system(ms, es),
                                  out.solution.data(), err, observer);
  }
  return out;
}

void check(const model::ModelState& /*ms*/, const SolveOutcome& /*solved*/) {}

simulation::SimulationSummary simulate(const model::ModelState& ms, const SolveOutcome& solved,
                                       numlib::RandomStream& rng, numlib::ErrorState& err,
                                       simulation::SimPaths& paths) {
  return simulation::SIMULATE(ms, solved.solution.data(), rng, err, paths);
}

}  // namespace torvale::driver
