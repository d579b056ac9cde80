#include "driver/pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "driver/solver_settings.hpp"
#include "driver/startup.hpp"
#include "fast/jacobian.hpp"
#include "fast/node_residuals.hpp"
#include "fast/path.hpp"
#include "fast/residual.hpp"
#include "memory/check.hpp"
#include "memory/room.hpp"
#include "model/economy.hpp"
#include "model/policy.hpp"
#include "model/pool_systems.hpp"
#include "model/systems.hpp"
#include "simulation/simulate.hpp"
#include "solvers/jacobian.hpp"
#include "solvers/levenberg_marquardt.hpp"
#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "solvers/search1.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::driver {

namespace {
// A negative count would convert to a huge std::size_t, so it becomes zero and the arrays sized by
// it stay empty.
std::size_t cells(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

}  // namespace

Workers::Workers(const model::ModelState& ms, int threads, bool fast_kernel)
    : own_team_(std::in_place, threads),
      team(*own_team_),
      pool(ms, team),
      fast(fast_kernel),
      resid(fast_kernel ? fast::residual : model::residual) {
  if (fast && !fast::fits(ms))
    throw InputError("--fast: the basis has more than 256 polynomials in a variable");
}

Workers::Workers(const model::ModelState& ms, const toolbox::Team& shared, bool fast_kernel)
    : team(shared), pool(ms, team), fast(fast_kernel), resid(fast_kernel ? fast::residual : model::residual) {
  if (fast && !fast::fits(ms))
    throw InputError("--fast: the basis has more than 256 polynomials in a variable");
}

RunArrays::RunArrays(const model::ModelState& ms, int path_windows)
    : start(cells(ms.ncoef), 0.0), solution(cells(ms.ncoef), 0.0), paths(ms) {
  if (path_windows > 0) records.emplace(ms, path_windows);
}

model::ModelState load_settings(const RunFiles& files, toolbox::MessageBox& box) {
  return load_parameters(files.parameters, box);
}

// An empty result also tells find_start to read stored coefficients instead of searching.
std::optional<solvers::GaOptions> search_settings(const model::ModelState& ms, const RunFiles& files,
                                                  toolbox::MessageBox& box) {
  if (!ms.initialize) return std::nullopt;
  return read_gsp1(files.gsp1, box);
}

// Allocates none of the run's arrays itself, so a run that is too large can be refused before they
// exist. The error names the parameter file because the model's settings come from it.
void check_memory(const model::ModelState& ms, const memory::RunShape& shape, const RunFiles& files) {
  const auto line =
      memory::shortfall(memory::run_memory_need(ms, shape), memory::room_of(memory::read_memory_facts()));
  if (line) throw InputError(files.parameters + ": " + *line);
}

void define_model(model::ModelState& ms) { ms.derive_chain(); }

results::StartOutcome find_start(const model::ModelState& ms, Workers& workers,
                                 std::vector<double> coefficients,
                                 const std::optional<solvers::GaOptions>& search, const RunFiles& files,
                                 numlib::ShuffledStream* rng, solvers::IterationObserver& observer) {
  results::StartOutcome out;
  if (!search || rng == nullptr) {
    out.coefficients = read_parini(files.parini, ms.ncoef);
    return out;
  }
  out.coefficients = std::move(coefficients);
  out.search = solvers::GSEARCH1(model::search_fitness(ms, workers.pool, workers.resid), ms.ncoef,
                                 out.coefficients.data(), *search, *rng, observer,
                                 model::search_fitness_batch(ms, workers.pool, workers.resid));
  return out;
}

results::SolveOutcome solve(const model::ModelState& ms, Workers& workers, const std::vector<double>& start,
                            std::vector<double> solution, const RunFiles& files, toolbox::MessageBox& box,
                            solvers::IterationObserver& observer) {
  const solvers::QnOptions qn = ms.lsq ? read_qnp(files.qnp, box) : solvers::QnOptions{};
  results::SolveOutcome out{solvers::NewtonSummary{}, std::move(solution)};
  solve_into(ms, workers, start, qn, observer, out);
  return out;
}

double marginal_utility_scale(const model::ModelState& ms) {
  const model::Economy econ(ms);
  const double cstar = std::pow(ms.kstar, ms.alpha) - ms.delta * ms.kstar;
  return econ.marginal_utility(cstar);
}

namespace {

// The solvers' stopping tests are absolute, on residuals in units of
// marginal utility. Where marginal utility is far below one (high risk
// aversion with consumption above one: 5e-12 at the steady state for alpha
// .55 and eta 10, 1e-31 for eta 50), Newton's 1e-8 accepts an iterate that
// is off by a percent, and the least-squares objective, of that scale
// squared, passes the minimiser's tests at its start. Such a solve goes on
// from where it stopped, Newton on each residual divided by psi at its state,
// least squares on the objective divided by the steady state's scale
// squared. Every shipped example's residuals are far below a millionth of
// psi at every node, and its scale above 0.05.
constexpr double kRelativeResidual = 1e-6;  // Newton: largest residual as a share of marginal utility there
constexpr double kSmallScale = 1e-2;        // least squares: scales below it are minimised again
constexpr int kRelativeSteps = 50;          // Newton steps on the residuals relative to psi

// Whether Newton's residuals, largest max_abs_f, are below kRelativeResidual
// of the policy's psi (marginal utility net of the multiplier) at every
// collocation state; weight gets 1 / psi there, or 1 where psi fails.
bool residuals_small_on_their_scale(const model::ModelState& ms, const std::vector<double>& x,
                                    double max_abs_f, std::vector<double>& weight) {
  std::vector<double> z(weight.size()), k(weight.size());
  model::collocation_states(ms, z.data(), k.data());
  double smallest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < weight.size(); ++i) {
    bool flag = false;
    const double psi = model::GETPSI(ms, x.data(), z[i], k[i], flag);
    const bool usable = std::isfinite(psi) && psi > 0.0;
    weight[i] = usable ? 1.0 / psi : 1.0;
    if (usable) smallest = std::min(smallest, psi);
  }
  return !(max_abs_f > kRelativeResidual * smallest);
}

model::SystemFn weighted(model::SystemFn f, const std::vector<double>& w) {
  return [f = std::move(f), &w](int m, int n, const double* x, double* r) {
    const model::EvalStatus s = f(m, n, x, r);
    for (int i = 0; i < m; ++i) r[i] *= w[static_cast<std::size_t>(i)];
    return s;
  };
}

// The Jacobian of the weighted system: row i times w[i] (column-major).
model::JacobianFn weighted(model::JacobianFn J, const std::vector<double>& w) {
  if (!J) return J;
  return [J = std::move(J), &w](int n, const double* x, double* out) {
    const model::EvalStatus s = J(n, x, out);
    for (int col = 0; col < n; ++col)
      for (int i = 0; i < n; ++i) out[static_cast<long>(col) * n + i] *= w[static_cast<std::size_t>(i)];
    return s;
  };
}

}  // namespace

namespace {

// Levenberg-Marquardt's records shown as the quasi-Newton minimiser's.
class LeastSquaresAsQn final : public solvers::IterationObserver {
 public:
  explicit LeastSquaresAsQn(solvers::IterationObserver& to) : to_(to) {}
  solvers::Next on(const solvers::LeastSquaresIteration& it) override {
    solvers::QnIteration q;
    if (it.iteration == 1 && to_.on(q) == solvers::Next::stop) return solvers::Next::stop;
    q.event = solvers::QnIteration::Event::iteration;
    q.iteration = it.iteration;
    q.max_relative_gradient = it.max_relative_gradient;
    q.step = 1.0;
    q.value = it.value;
    return to_.on(q);
  }

 private:
  solvers::IterationObserver& to_;
};

// Levenberg-Marquardt's outcome in the quasi-Newton minimiser's terms, its
// value the objective itself at the solution (which also writes the trace
// of the integral, as the minimiser's last evaluation does).
solvers::QnSummary gauss_newton(const model::ModelState& ms, Workers& workers,
                                const std::vector<double>& start, const solvers::QnOptions& qn,
                                solvers::IterationObserver& observer, double* x) {
  solvers::LevenbergMarquardtOptions opt;
  if (qn.qn_maxit > 0) opt.max_iterations = std::min(opt.max_iterations, qn.qn_maxit);
  LeastSquaresAsQn shown(observer);
  const solvers::LevenbergMarquardtSummary lm = solvers::LevenbergMarquardt(
      fast::node_residuals(ms, workers.pool, workers.resid), start.data(), x, opt, shown);
  solvers::QnSummary s;
  switch (lm.termination) {
    case solvers::Termination::converged:
    case solvers::Termination::line_search_failed:
    case solvers::Termination::iteration_limit:
    case solvers::Termination::stopped:
      s.termination = lm.termination;
      break;
    default:
      s.termination = solvers::Termination::evaluation_failed;
      break;
  }
  s.max_relative_gradient = lm.max_relative_gradient;
  s.iterations = lm.iterations;
  s.objective_evaluations = lm.residual_evaluations + 1;
  const model::ObjectiveValue v =
      model::least_squares_objective(ms, workers.pool, workers.resid)(ms.ncoef, x);
  s.value = v.value;
  return s;
}

}  // namespace

bool gauss_newton_takes(const model::ModelState& ms) {
  return ms.lsq && fast::fits(ms) && ms.ncoef > 0 &&
         static_cast<long long>(ms.znodes) * ms.knodes >= ms.ncoef;
}

void solve_into(const model::ModelState& ms, Workers& workers, const std::vector<double>& start,
                const solvers::QnOptions& qn, solvers::IterationObserver& observer,
                results::SolveOutcome& out, const solvers::NewtonOptions& newton_options,
                LeastSquaresMethod method) {
  const double scale = marginal_utility_scale(ms);
  if (method == LeastSquaresMethod::gauss_newton && gauss_newton_takes(ms)) {
    out.summary = gauss_newton(ms, workers, start, qn, observer, out.solution.data());
  } else if (ms.lsq) {
    const model::ObjectiveFn F = model::least_squares_objective(ms, workers.pool, workers.resid);
    solvers::QnSummary first =
        solvers::QUASINEWTON1(F, ms.ncoef, start.data(), out.solution.data(), qn, observer);
    if (scale < kSmallScale && first.termination != solvers::Termination::stopped &&
        first.termination != solvers::Termination::evaluation_failed) {
      const double inv2 = 1.0 / (scale * scale);
      const model::ObjectiveFn Fs = [&F, inv2](int n, const double* x) {
        model::ObjectiveValue v = F(n, x);
        v.value *= inv2;
        return v;
      };
      const std::vector<double> from = out.solution;
      solvers::QnSummary second =
          solvers::QUASINEWTON1(Fs, ms.ncoef, from.data(), out.solution.data(), qn, observer);
      second.iterations += first.iterations;
      second.objective_evaluations += first.objective_evaluations;
      first = second;
    }
    out.summary = first;
  } else {
    const model::SystemBatchFn columns = model::collocation_batch(ms, workers.pool, workers.resid);
    // The spread differences evaluate the system at the 2n points the
    // serial CDJAC would, so they count as its 2n calls.
    long long spread_points = 0;
    const model::JacobianFn differences = [&columns, &spread_points](int n, const double* x, double* J) {
      spread_points += 2LL * n;
      return solvers::CDJAC(n, n, x, columns, J);
    };
    // The analytic Jacobian only where it is used.
    const model::JacobianFn jacobian = workers.fast ? fast::collocation_jacobian(ms, workers.pool)
                                       : workers.team.size() > 1 ? differences
                                                                 : model::JacobianFn{};
    const model::SystemFn system = model::collocation_system(ms, workers.pool, workers.resid);
    solvers::NewtonSummary newton = solvers::FIXVMN(ms.ncoef, start.data(), system, out.solution.data(),
                                                    observer, jacobian, newton_options);
    if (newton.code() == 0) {
      // Each residual against the marginal utility at its own state: the
      // scale of marginal utility varies across the states as c^-eta, by
      // orders of magnitude at high risk aversion, so one scale for all would
      // leave some residuals unseen and blow others up to rounding.
      std::vector<double> weight(static_cast<std::size_t>(ms.ncoef));
      if (residuals_small_on_their_scale(ms, out.solution, newton.max_abs_f, weight) == false) {
        const std::vector<double> from = out.solution;
        // From an iterate that solved the system absolutely, a root on the
        // model's scale is a few steps away where there is one.
        solvers::NewtonOptions more = newton_options;
        more.max_iterations = more.max_iterations > 0
                                  ? std::clamp(more.max_iterations - newton.iterations, 1, kRelativeSteps)
                                  : kRelativeSteps;
        solvers::NewtonSummary again =
            solvers::FIXVMN(ms.ncoef, from.data(), weighted(system, weight), out.solution.data(), observer,
                            weighted(jacobian, weight), more);
        again.iterations += newton.iterations - 1;
        again.residual_evaluations += newton.residual_evaluations;
        newton = again;
      }
    }
    newton.residual_evaluations += spread_points;
    out.summary = newton;
  }
}

results::CheckOutcome check(const model::ModelState& ms, const results::SolveOutcome& solved,
                            const toolbox::Team& team) {
  results::CheckOutcome out;
  out.equilibrium = diagnostics::check_equilibrium(ms, solved.solution.data(), team);
  out.reasons = out.equilibrium.reasons;
  return out;
}

// Pass the flag Workers was built with, because simulate chooses its path arithmetic by
// workers.fast.
int paths_side_by_side(bool fast) { return fast ? fast::FastPath::kLanes : simulation::PolicyPath::kLanes; }

namespace {

template <class Stream>
simulation::SimulationSummary simulate_with(const model::ModelState& ms, const Workers& workers,
                                            const results::SolveOutcome& solved, Stream& rng,
                                            numlib::ErrorState& err, simulation::SimPaths& paths,
                                            simulation::PathObserver* observer,
                                            simulation::PathRecords* records) {
  if (!workers.fast)
    return simulation::SIMULATE(ms, solved.solution.data(), rng, err, paths, workers.team, observer, records);
  const fast::FastPath arithmetic(ms, solved.solution.data());
  return simulation::SIMULATE(ms, solved.solution.data(), rng, err, paths, workers.team, observer, records,
                              &arithmetic);
}

}  // namespace

simulation::SimulationSummary simulate(const model::ModelState& ms, const Workers& workers,
                                       const results::SolveOutcome& solved, numlib::RandomStream& rng,
                                       numlib::ErrorState& err, simulation::SimPaths& paths,
                                       simulation::PathObserver* observer, simulation::PathRecords* records) {
  return simulate_with(ms, workers, solved, rng, err, paths, observer, records);
}

simulation::SimulationSummary simulate(const model::ModelState& ms, const Workers& workers,
                                       const results::SolveOutcome& solved, numlib::ShuffledStream& rng,
                                       numlib::ErrorState& err, simulation::SimPaths& paths,
                                       simulation::PathObserver* observer, simulation::PathRecords* records) {
  return simulate_with(ms, workers, solved, rng, err, paths, observer, records);
}

void check_simulation(const model::ModelState& ms, const results::SolveOutcome& solved,
                      const simulation::SimulationSummary& sim, std::span<const diagnostics::State> states,
                      diagnostics::Origin origin, results::CheckOutcome& check, const toolbox::Team& team) {
  diagnostics::EulerErrorTeam ev(ms, solved.solution.data(), team);
  diagnostics::EulerErrorTally tally;
  const diagnostics::CheckOptions opt;
  long long missed = 0;
  for (const diagnostics::EulerError& e : ev.at(states)) {
    tally.add(e);
    if (std::fabs(e.error) > opt.visited_error) ++missed;
  }
  check.simulated = tally.stats();
  check.origin = origin;
  if (check.equilibrium.passed())
    if (const auto visited = diagnostics::judge_visited_errors(missed, check.simulated.points, opt))
      check.reasons.push_back(*visited);
  check.abandoned_paths = sim.abandoned;
  if (sim.abandoned > 0 || sim.valid_paths == 0)
    check.reasons.push_back({.failure = diagnostics::Failure::paths_lost,
                             .count = sim.abandoned,
                             .of = ms.nofs,
                             .none_valid = sim.valid_paths == 0});
  if (origin == diagnostics::Origin::continued)
    check.add(diagnostics::judge_continued_errors(check.simulated, check.equilibrium.grid, opt));
}

}  // namespace torvale::driver
