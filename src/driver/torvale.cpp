#include "driver/torvale.hpp"

#include <span>
#include <string>
#include <vector>

#include "driver/console_progress.hpp"
#include "driver/progress_window.hpp"
#include "driver/startup.hpp"
#include "model/eval_state.hpp"
#include "model/systems.hpp"
#include "simulation/simulate.hpp"
#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "solvers/search1.hpp"
#include "toolbox/clock.hpp"
#include "toolbox/markov.hpp"
#include "toolbox/report.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::driver {

namespace {

constexpr int kWindow = 10;  // channel of the progress window
constexpr const char* kParameters = "Parameters.txt";
constexpr const char* kParIni = "ParIni.txt";
constexpr const char* kLogFile = "LogFile.txt";
constexpr const char* kQnp = "QNP.txt";
constexpr const char* kGsp1 = "GSP1.txt";

// A report line that goes to both places: the window first, then the log.
struct Reporter {
  Console& console;
  toolbox::RunLog& log;
  void window(const std::string& line) { console.write_line(kWindow, line); }
  void both(const std::string& line) {
    window(line);
    log.write_line(line);
  }
  // A cleared window with the cursor at row 1, column 2.
  void fresh_window() {
    console.clear();
    console.set_cursor(1, 2);
  }
  void message_at_top(const std::string& line) {
    fresh_window();
    both(line);
  }
};

}  // namespace

int TORVALE(Console& console, numlib::RandomStream& rng, numlib::ErrorState& err, RunStats* figures) {
  using report::F;
  using report::I;

  // Steps 1 to 3. The arrays of the run are allocated here, before the
  // window and the log, so that a run too large for memory stops at once.
  model::ModelState ms = read_parameters(kParameters, console);
  const std::size_t ncoef_cells = ms.ncoef > 0 ? static_cast<std::size_t>(ms.ncoef) : 0;
  std::vector<double> par0(ncoef_cells, 0.0);
  std::vector<double> par(ncoef_cells, 0.0);
  simulation::SimPaths paths(ms);

  // Step 4.
  INITIALSETTINGS(console);
  MAKESMALLWINDOW(console, kWindow, "Program Progress", 2);
  toolbox::RunClock clock;
  clock.start();

  // Step 5.
  toolbox::RunLog log;
  log.open(kLogFile);
  log.write_line(report::A(50, toolbox::MYDATE()));
  Reporter out{console, log};

  // Step 6, and the settings with which nothing can be evaluated.
  ms.derive_domain();
  validate(ms, kParameters);

  // Step 7.
  if (ms.mca) {
    ms.zgrid.assign(ms.nz, 0.0);
    ms.ptrans.assign(static_cast<std::size_t>(ms.nz) * ms.nz, 0.0);
    toolbox::MARKOVAR(ms.size, ms.nz, ms.rho, ms.sigma, ms.zgrid.data(), ms.ptrans.data());
  }
  const model::ModelState& state = ms;  // read-only from here on
  const int ncoef = state.ncoef;

  double stats[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double fbest = 0.0;

  // Step 8.
  if (!state.initialize) par0 = read_parini(kParIni, ncoef);

  model::EvalState es(state);
  ConsoleProgress progress(console, &log);
  const model::SystemFn system = [&](int m, int n, const double* x, double* f) {
    if (state.complete)
      model::SYS1(state, es, m, n, x, f);
    else
      model::SYS2(state, es, m, n, x, f);
  };

  // Step 9.
  if (state.initialize) {
    const solvers::GaOptions ga = solvers::read_gsp1(kGsp1, console);
    const model::ObjectiveFn fitness = [&](int n, const double* x) {
      return state.lsq ? model::F2(state, es, n, x) : model::F3(state, es, n, x);
    };
    solvers::GSEARCH1(fitness, ncoef, par0.data(), fbest, ga, rng, progress);
    out.fresh_window();
    out.window("Function value of best solution:" + F(15, 10, fbest));
    log.write_line("Solution from Search1:");
    // In both layouts the coefficients are printed in storage order.
    for (int l = 0; l < ncoef; ++l) log.write_line(F(10, 6, par0[l]));
    log.write_line("Function value of best solution:" + F(15, 10, fbest));
  }

  // Step 10.
  if (state.lsq) {
    const solvers::QnOptions qn = solvers::read_qnp(kQnp, console);
    const model::ObjectiveFn objective = [&](int n, const double* x) { return model::F1(state, es, n, x); };
    solvers::QUASINEWTON1(objective, ncoef, par0.data(), par.data(), stats, es.errflag, qn, progress);
  } else {
    solvers::FIXVMN(ncoef, par0.data(), system, es.errflag, par.data(), stats, err, progress);
  }

  // Step 11.
  const double code = stats[0];
  const int whole = static_cast<int>(code);
  if (state.lsq) {
    if (code == 0.0)
      out.message_at_top("Normal Termination from QuasiNewton");
    else if (code == 2.0)
      out.message_at_top("No further decrease of function value possible");
    else if (code > 2.0)
      out.message_at_top("Termination code from QN" + I(1, whole));
  } else {
    if (code == 0.0)
      out.message_at_top("Normal Termination from FixvMN");
    else
      out.message_at_top(solvers::termmsg.at(whole));
  }

  // Step 12.
  if (state.lsq) {
    out.both("Max(RelGrad)       = " + F(15, 8, stats[1]));
    out.both("Function Value     = " + F(15, 8, stats[2]));
    out.both("Iterations         = " + I(5, static_cast<long long>(stats[3])));
  } else {
    out.both("Max(abs(fx))       = " + F(15, 8, stats[1]));
    out.both("Max(|dx/x|)        = " + F(15, 8, stats[2]));
    out.both("Max. Relgrad       = " + F(15, 8, stats[3]));
    out.both("0.5*fx*fx          = " + F(15, 8, stats[4]));
    out.both("Iterations         = " + I(5, static_cast<long long>(stats[5])));
  }

  // Step 13.
  log.write_line("Solution:");
  if (state.complete) {
    for (int l = 0; l < ncoef; ++l) log.write_line(F(10, 6, par[l]));
  } else {
    const report::RealField f106{report::Kind::F, 10, 6};
    for (int i = 0; i < state.degree1; ++i) {
      const std::span<const double> record(par.data() + static_cast<std::size_t>(i) * state.degree2,
                                           state.degree2);
      for (const std::string& line : report::repeat(5, f106, record)) log.write_line(line);
    }
  }

  // Step 14.
  const float seconds = clock.elapsed();
  const std::string elapsed = toolbox::ELAPSEDTIME(seconds);
  if (figures) {
    figures->code = code;
    figures->iterations = state.lsq ? stats[3] : stats[5];
    figures->residuals = es.residuals;
    figures->seconds = seconds;
  }
  CursorRecord cur = console.get_cursor();
  console.set_cursor(cur.row + 1, cur.col);
  out.both("Run time=" + elapsed);

  // Step 15.
  bool simulated = false;
  if (code == 0.0) {
    cur = console.get_cursor();
    console.set_cursor(cur.row + 1, 2);
    out.window("Simulate the model. Please wait");
    int tails[3] = {0, 0, 0};
    int outside[4] = {0, 0, 0, 0};
    double sd[3] = {0.0, 0.0, 0.0};
    simulation::SIMULATE(state, par.data(), rng, err, paths, tails, outside, sd);
    simulated = true;
    log.write_line("Total valid Simulations:" + I(5, tails[2]));
    log.write_line("in the lower tail      :" + I(5, tails[0]));
    log.write_line("in the upper tail      :" + I(5, tails[1]));
    // With no valid path the shares are 0/0 and print as NaN.
    log.write_line("Percentage in the lower tail:" +
                   F(6, 2, 100.0 * static_cast<double>(tails[0]) / static_cast<double>(tails[2])));
    log.write_line("Percentage in the upper tail:" +
                   F(6, 2, 100.0 * static_cast<double>(tails[1]) / static_cast<double>(tails[2])));
    log.write_line("z<zmin: " + I(3, outside[0]));
    log.write_line("z>zmax: " + I(3, outside[2]));
    log.write_line("k<kmin: " + I(3, outside[1]));
    log.write_line("k>kmax: " + I(3, outside[3]));
    log.write_line("Standard dev. of consumption= " + F(15, 10, sd[0]));
    log.write_line("Standard dev. of capital    = " + F(15, 10, sd[1]));
    log.write_line(std::string("Stardard dev. of shock ") + '\t' + "   = " + F(15, 10, sd[2]));
  }

  // Steps 16 and 17.
  for (const std::string& line : settings_report(state)) log.write_line(line);
  log.close();
  return simulated ? kExitNormal : kExitNoSolution;
}

}  // namespace torvale::driver
