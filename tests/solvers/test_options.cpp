// The solvers' options: the defaults can be used, and options a solver
// cannot use are refused with the line naming them, before anything is
// evaluated.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "solvers/search1.hpp"

namespace torvale::solvers {
namespace {

// Checks that the default options of three solvers pass their own validation, for the quasi-Newton
// ones also after resolve_defaults, and that unusable options are refused. The refusals go through
// the real solver entry points, with functions that count their calls. Each must throw
// std::invalid_argument with the exact message while the counter still stands at zero.
TEST(SolverOptions, TheDefaultsCanBeUsed) {
  EXPECT_EQ(NewtonOptions{}.validate(), "");
  EXPECT_EQ(QnOptions{}.validate(), "");
  EXPECT_EQ(resolve_defaults(QnOptions{}).validate(), "");
  EXPECT_EQ(GaOptions{}.validate(), "");
}

TEST(SolverOptions, OptionsASolverCannotUseAreRefusedBeforeAnyEvaluation) {
  int calls = 0;
  const model::SystemFn system = [&](int, int, const double* x, double* f) {
    ++calls;
    f[0] = x[0] - 1.0;
    return model::EvalStatus::ok;
  };
  const model::ObjectiveFn objective = [&](int, const double* x) {
    ++calls;
    return model::ObjectiveValue((x[0] - 1.0) * (x[0] - 1.0));
  };
  double x0[1] = {0.0}, x[1] = {0.0};
  NoObserver quiet;
  QnOptions nan_tolerance;
  // A NaN compares false with everything, so a test for a negative tolerance, which asks for the
  // default, does not catch it; it needs a check of its own.
  nan_tolerance.qn_partol = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::function<void()> run;
    const char* line;
  };
  const Case cases[] = {
      {[&] { FIXVMN(1, x0, system, x, quiet, {}, NewtonOptions{-1}); },
       "FIXVMN: max_iterations: -1 is below 0, 0 leaves the solver's own limit"},
      {[&] { QUASINEWTON1(objective, 1, x0, x, nan_tolerance, quiet); },
       "QUASINEWTON1: setting qn_partol: nan is not a number, of which a negative one takes the default"},
  };
  for (const Case& c : cases) {
    calls = 0;
    try {
      c.run();
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.line);
    }
    EXPECT_EQ(calls, 0) << c.line;
  }
}

}  // namespace
}  // namespace torvale::solvers
