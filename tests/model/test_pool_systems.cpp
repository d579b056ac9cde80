// The calling forms over a pool give the one-state forms' values, statuses,
// trace files and residual counts bit for bit, whatever the threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/eval_pool.hpp"
#include "model/pool_systems.hpp"
#include "model/systems.hpp"
#include "support/calibration.hpp"
#include "support/temp_dir.hpp"

namespace torvale::model {
namespace {

using testing::Calibration;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// P = c0 + az z~ (+ small terms), failing nowhere for az = 0. With
// az = -400 and c0 = -300 the quadrature fails at the states of high z
// (next period's policy underflows where z~' > 1.11), with az = +400 at
// those of low z; the chain's z' stay inside the domain, and c0 = -500 makes
// the current policy underflow at one end instead.
std::vector<double> coefficients(const ModelState& ms, double c0, double az) {
  std::vector<double> a(static_cast<std::size_t>(ms.ncoef));
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.01 * std::sin(1.3 * static_cast<double>(i) + 0.2);
  a[0] = c0;
  // T1(z~) T0(k~): position degree2 in the tensor layout, 1 in the complete one.
  a[static_cast<std::size_t>(ms.complete ? 1 : ms.degree2)] = az;
  return a;
}

struct Setup {
  const char* name;
  bool complete;
  bool mca;
  double c0;
};

class PoolSystems : public ::testing::TestWithParam<Setup> {
 protected:
  ModelState model(const std::string& trace) const {
    Calibration c;
    c.mca = GetParam().mca;
    ModelState ms = GetParam().complete ? testing::complete_model(3, c) : testing::tensor_model(4, 3, c);
    ms.lsq = true;  // sizes the grid scratch; the forms do not look at it otherwise
    ms.znodes = 4;
    ms.knodes = 5;
    ms.trace_file = trace;
    return ms;
  }
};

TEST_P(PoolSystems, CollocationResidualsAndJacobianPointsAsOneState) {
  const ModelState ms = model("unused");
  for (const double az : {0.0, -400.0, 400.0}) {
    const std::vector<double> x = coefficients(ms, GetParam().c0 * (az != 0.0), az);
    EvalState es(ms);
    std::vector<double> f1(x.size());
    const EvalStatus s1 = collocation_system(ms, es)(ms.ncoef, ms.ncoef, x.data(), f1.data());
    for (const int threads : {1, 2, 7}) {
      const toolbox::Team team(threads, toolbox::Team::Load::ignored);
      EvalPool pool(ms, team);
      std::vector<double> f(x.size());
      EXPECT_EQ(collocation_system(ms, pool)(ms.ncoef, ms.ncoef, x.data(), f.data()), s1)
          << az << " " << threads;
      for (std::size_t i = 0; i < f.size(); ++i) EXPECT_TRUE(same_bits(f[i], f1[i])) << az << " " << i;
      // Three points at once, the middle one x itself.
      std::vector<double> points;
      for (const double shift : {0.01, 0.0, -0.02})
        for (double v : x) points.push_back(v + shift);
      std::vector<double> fb(points.size());
      EvalStatus status[3];
      collocation_batch(ms, pool)(ms.ncoef, ms.ncoef, 3, points.data(), fb.data(), status);
      EXPECT_EQ(status[1], s1);
      for (std::size_t i = 0; i < f.size(); ++i) EXPECT_TRUE(same_bits(fb[f.size() + i], f1[i])) << i;
      EXPECT_EQ(pool.residuals(), 4 * ms.ncoef);
    }
  }
}

TEST_P(PoolSystems, LeastSquaresObjectiveAndFitnessAsOneState) {
  testing::TempDir dir;
  const ModelState ms = model(dir.file("Test.txt"));
  for (const double az : {0.0, -400.0, 400.0}) {
    const std::vector<double> x = coefficients(ms, GetParam().c0 * (az != 0.0), az);
    EvalState es(ms);
    const ObjectiveValue v1 = least_squares_objective(ms, es)(ms.ncoef, x.data());
    const std::string trace1 = dir.read("Test.txt");
    const long long count1 = es.residuals;
    const ObjectiveValue w1 = search_fitness(ms, es)(ms.ncoef, x.data());
    for (const int threads : {1, 2, 7}) {
      const toolbox::Team team(threads, toolbox::Team::Load::ignored);
      EvalPool pool(ms, team);
      std::remove(ms.trace_file.c_str());
      const ObjectiveValue v = least_squares_objective(ms, pool)(ms.ncoef, x.data());
      EXPECT_TRUE(same_bits(v.value, v1.value)) << az << " " << threads;
      EXPECT_EQ(v.status, v1.status);
      EXPECT_EQ(dir.read("Test.txt"), trace1);
      EXPECT_EQ(pool.residuals(), count1);
      const ObjectiveValue w = search_fitness(ms, pool)(ms.ncoef, x.data());
      EXPECT_TRUE(same_bits(w.value, w1.value));
      EXPECT_EQ(w.status, w1.status);
    }
  }
}

// A generation's children: the values of F2 (F3 without lsq) one by one, and
// the trace of the last one.
TEST_P(PoolSystems, FitnessBatchAsOneStateOneByOne) {
  testing::TempDir dir;
  for (const bool lsq : {true, false}) {
    ModelState ms = model(dir.file("Test.txt"));
    ms.lsq = lsq;
    std::vector<double> points;
    for (const double az : {-400.0, 0.0, 400.0, 0.0})
      for (double v : coefficients(ms, GetParam().c0 * (az != 0.0), az)) points.push_back(v);
    const int count = 4;
    EvalState es(ms);
    std::vector<ObjectiveValue> v1(count, 0.0);
    one_by_one(search_fitness(ms, es))(ms.ncoef, count, points.data(), v1.data());
    const std::string trace1 = dir.read("Test.txt");
    for (const int threads : {1, 2, 7}) {
      const toolbox::Team team(threads, toolbox::Team::Load::ignored);
      EvalPool pool(ms, team);
      std::remove(ms.trace_file.c_str());
      std::vector<ObjectiveValue> v(count, 0.0);
      search_fitness_batch(ms, pool)(ms.ncoef, count, points.data(), v.data());
      for (int p = 0; p < count; ++p) {
        EXPECT_TRUE(same_bits(v[p].value, v1[p].value)) << lsq << " " << threads << " " << p;
        EXPECT_EQ(v[p].status, v1[p].status);
      }
      if (lsq) {
        EXPECT_EQ(dir.read("Test.txt"), trace1) << threads;
      }
      EXPECT_EQ(pool.residuals(), es.residuals);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, PoolSystems,
                         ::testing::Values(Setup{"TensorQuadrature", false, false, -300.0},
                                           Setup{"CompleteMarkov", true, true, -500.0}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace torvale::model
