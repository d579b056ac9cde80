// The model's own check of its settings: the line it gives, without a file's
// name, and a setting held to its range only where it counts.
#include <gtest/gtest.h>

#include <string>

#include "model/model_state.hpp"
#include "support/calibration.hpp"

namespace torvale::model {
namespace {

ModelState runnable() {
  ModelState ms = testing::tensor_model(4, 4);
  testing::set_window(ms, {10, 100, 50, 2});
  ms.knodes = 8;
  ms.znodes = 8;
  return ms;
}

TEST(ModelStateChecks, ARunnableModelGivesNoLine) { EXPECT_EQ(runnable().validate(), ""); }

// nz counts only with the chain, knodes and znodes only with least squares,
// each degree only with its basis.
TEST(ModelStateChecks, ASettingIsHeldToItsRangeOnlyWhereItCounts) {
  struct Case {
    const char* what;
    void (*change)(ModelState&);
    const char* line;  // empty: passes
  };
  const Case cases[] = {
      {"nz=1 without the chain", [](ModelState& ms) { ms.nz = 1; }, ""},
      {"nz=1 with the chain",
       [](ModelState& ms) {
         ms.nz = 1;
         ms.mca = true;
       },
       "setting nz: 1 is below 2, the smallest Markov chain"},
      {"knodes=0 with collocation", [](ModelState& ms) { ms.knodes = 0; }, ""},
      {"znodes=0 with least squares",
       [](ModelState& ms) {
         ms.znodes = 0;
         ms.lsq = true;
       },
       "setting znodes: 0 is below 1, the least-squares integral needs a node"},
      {"degree=0 on the tensor basis", [](ModelState& ms) { ms.degree = 0; }, ""},
      {"degree=0 on the complete basis",
       [](ModelState& ms) {
         ms.complete = true;
         ms.degree = 0;
         ms.derive_sizes();
       },
       "setting degree: 0 is below 1, the smallest degree of the complete basis"},
      {"degree1=1 on the complete basis of degree 1",
       [](ModelState& ms) {
         ms.complete = true;
         ms.degree = 1;
         ms.derive_sizes();
       },
       ""},
  };
  for (const Case& c : cases) {
    ModelState ms = runnable();
    c.change(ms);
    EXPECT_EQ(ms.validate(), c.line) << c.what;
  }
}

}  // namespace
}  // namespace torvale::model
