// The model routines are the solvers' inner loop: once an evaluation state
// exists, no residual, system or fitness evaluation allocates.
#include <gtest/gtest.h>

#include <vector>

#include "model/eval_state.hpp"
#include "model/residual.hpp"
#include "model/systems.hpp"
#include "support/allocation_counter.hpp"
#include "support/calibration.hpp"

namespace torvale::model {
namespace {

TEST(ModelAllocation, EvaluationsDoNotAllocate) {
  for (bool mca : {false, true}) {
    const ModelState ms = testing::quarterly_model(6, 6, mca);
    EvalState es(ms);
    std::vector<double> x(static_cast<std::size_t>(ms.ncoef), 0.0), f(x.size());
    x[0] = testing::steady_state_log_psi(ms);
    x[1] = -1.0;
    const long long before = testing::allocations.load();
    double sum = 0.0;
    for (int i = 0; i < 10; ++i) {
      SYS2(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
      sum += F3(ms, es, ms.ncoef, x.data());
      sum += RESID(ms, es, 0.5 * ms.zmax, ms.kstar);
    }
    EXPECT_EQ(testing::allocations.load() - before, 0) << "mca " << mca;
    EXPECT_TRUE(sum == sum);  // the evaluations ran and gave numbers
  }
}

}  // namespace
}  // namespace torvale::model
