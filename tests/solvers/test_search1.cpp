// The genetic search GA1: the entry check, stream order, selection,
// crossover, mutation, survival, elitism, its reports, and a run on the
// model's F3.
#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "solvers/mnr.hpp"
#include "solvers/search1.hpp"
#include "support/calibration.hpp"
#include "support/observer_recorder.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::solvers {
namespace {

// Every evaluation with its argument, in call order.
struct Evaluation {
  std::vector<double> x;
  double f;
};

template <class Fn>
model::ObjectiveFn recorded(std::vector<Evaluation>& log, Fn fn) {
  return [&log, fn](int n, const double* x) {
    const double f = fn(n, x);
    log.push_back({std::vector<double>(x, x + n), f});
    return f;
  };
}

using testing::ObserverRecorder;
using Event = SearchIteration::Event;

// What the search reported of itself.
struct Reports {
  ObserverRecorder rec;
  std::vector<SearchIteration> of(Event e) const { return ObserverRecorder::of(rec.search, e); }
  int redraws() const { return static_cast<int>(of(Event::redraw).size()); }
  // Per generation: the smallest objective of the old and the new population.
  std::vector<double> old_best() const {
    std::vector<double> v;
    for (const SearchIteration& it : of(Event::bred)) v.push_back(it.old_best);
    return v;
  }
  std::vector<double> new_best() const {
    std::vector<double> v;
    for (const SearchIteration& it : of(Event::bred)) v.push_back(it.new_best);
    return v;
  }
};

double quadratic(int n, const double* x) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += (x[i] - 0.5 * (i + 1)) * (x[i] - 0.5 * (i + 1));
  return s;
}

// Fails (-1) where x1 > 0.8: a sixth of the normal draws, and many children.
double quadratic_with_hole(int n, const double* x) { return x[0] > 0.8 ? -1.0 : quadratic(n, x); }
// The same hole returning NaN: no value either, so it must count as a failure.
double quadratic_with_nan_hole(int n, const double* x) {
  return x[0] > 0.8 ? std::numeric_limits<double>::quiet_NaN() : quadratic(n, x);
}

GaOptions options(int npop, int ngen) {
  GaOptions o;
  o.npop = npop;
  o.ngen = ngen;
  return o;
}

bool valid(double f) { return f >= 0.0; }

// ---------------------------------------------------------------- entry check

struct Rejection {
  int npop, ngen;
  const char* names;  // what the message must contain
  const char* value;
};

void PrintTo(const Rejection& c, std::ostream* os) { *os << "npop " << c.npop << ", ngen " << c.ngen; }

class Gsp1Rejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(Gsp1Rejection, SearchingRejectsWithTheSettingAndValue) {
  const Rejection& c = GetParam();
  // The entry check comes before anything else: no draw, no evaluation, no report.
  numlib::ShuffledStream rng(7);
  ObserverRecorder screen;
  int calls = 0;
  double x[2] = {0.0, 0.0};
  try {
    GSEARCH1(
        [&calls](int, const double*) {
          ++calls;
          return 1.0;
        },
        2, x, options(c.npop, c.ngen), rng, screen);
    FAIL() << "no rejection of npop " << c.npop << ", ngen " << c.ngen;
  } catch (const std::invalid_argument& e) {
    // The file is named where the options were read (the driver's GSP1.txt).
    const std::string m = e.what();
    EXPECT_EQ(m.find("GSP1.txt"), std::string::npos) << m;
    EXPECT_NE(m.find(c.names), std::string::npos) << m;
    EXPECT_NE(m.find(c.value), std::string::npos) << m;
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(rng.RNGET(), 7);
  EXPECT_TRUE(screen.empty());
}

INSTANTIATE_TEST_SUITE_P(BadSizes, Gsp1Rejection,
                         ::testing::Values(Rejection{7, 5, "npop", "7"}, Rejection{0, 5, "npop", "0"},
                                           Rejection{-1, 5, "npop", "-1"}, Rejection{4, 0, "ngen", "0"},
                                           Rejection{4, -3, "ngen", "-3"}));

// ------------------------------------------------------ evaluations, stream

// An observer's stop ends the search once the generation it is breeding is
// whole: its best member comes back, and the stream is where that left it.
TEST(GeneticSearch, StopsAfterTheGenerationItsObserverStopsIn) {
  ObserverRecorder stop;
  stop.stop_search = [](const SearchIteration& it) {
    return it.event == Event::generation && it.generation == 2;
  };
  numlib::ShuffledStream rng(2024);
  std::vector<Evaluation> evals;
  double x[3];
  const SearchSummary s = GSEARCH1(recorded(evals, quadratic), 3, x, options(6, 5), rng, stop);
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(s.generations, 2);
  EXPECT_EQ(s.evaluations, 6 + s.redraws + 2 * 6);
  EXPECT_EQ(s.best_value, quadratic(3, x));
  EXPECT_EQ(ObserverRecorder::count(stop.search, Event::bred), 2u);
}

TEST(GeneticSearch, EvaluatesNpopPlusRedrawsThenNpopPerGeneration) {
  struct Case {
    double (*f)(int, const double*);
    int npop, ngen;
  };
  int total_redraws = 0;
  long failed_children = 0;
  for (const Case c : {Case{quadratic, 6, 4}, Case{quadratic_with_hole, 10, 5},
                       Case{quadratic_with_hole, 2, 3}, Case{quadratic_with_nan_hole, 10, 5}}) {
    numlib::ShuffledStream rng(2024);
    Reports screen;
    std::vector<Evaluation> evals;
    double x[3];
    const SearchSummary s = GSEARCH1(recorded(evals, c.f), 3, x, options(c.npop, c.ngen), rng, screen.rec);
    const double fx = s.best_value;

    // Each member ends on its first valid draw.
    const int redraws = screen.redraws();
    EXPECT_EQ(s.redraws, redraws);
    EXPECT_EQ(s.evaluations, static_cast<long long>(evals.size()));
    EXPECT_EQ(s.generations, c.ngen);
    ASSERT_EQ(static_cast<int>(evals.size()), c.npop + redraws + c.npop * c.ngen);
    const int first = c.npop + redraws;
    const auto failed_first =
        std::count_if(evals.begin(), evals.begin() + first, [](const Evaluation& e) { return !valid(e.f); });
    EXPECT_EQ(failed_first, redraws);
    if (c.f != quadratic) {
      total_redraws += redraws;
      failed_children +=
          std::count_if(evals.begin() + first, evals.end(), [](const Evaluation& e) { return !valid(e.f); });
    }
    EXPECT_TRUE(valid(fx));
  }
  // The hole is hit both ways, and no failed child may reach the population
  // (fx would then be -1).
  EXPECT_GT(total_redraws, 0);
  EXPECT_GT(failed_children, 0);
}

TEST(GeneticSearch, RedrawsAreUnscaledAndNumberedFromTwo) {
  // Member 2's first draw fails, then its first redraw fails too.
  GaOptions o = options(4, 1);
  o.sigma = 1e-3;
  int call = 0;
  std::vector<Evaluation> evals;
  auto f = [&call](int, const double*) {
    ++call;
    return (call == 2 || call == 3) ? -1.0 : 1.0;
  };
  numlib::ShuffledStream rng(99);
  Reports screen;
  double x[2];
  GSEARCH1(recorded(evals, f), 2, x, o, rng, screen.rec);

  // A redraw is reported after its evaluation, and both stay within member 2.
  std::vector<std::string> order;
  for (const SearchIteration& it : screen.rec.search) {
    if (it.event == Event::member) order.push_back("member " + std::to_string(it.member));
    if (it.event == Event::redraw)
      order.push_back("redraw " + std::to_string(it.member) + "." + std::to_string(it.attempt));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"member 1", "member 2", "redraw 2.2", "redraw 2.3", "member 3",
                                             "member 4"}));

  // The first draws carry sigma, the redraws do not: replay the normals.
  numlib::ShuffledStream replay(99);
  for (int m = 0; m < 6; ++m) {
    double z[2];
    replay.DRNNOR(2, z);
    const double scale = (m == 2 || m == 3) ? 1.0 : o.sigma;
    EXPECT_EQ(evals[m].x[0], z[0] * scale) << "draw " << m + 1;
    EXPECT_EQ(evals[m].x[1], z[1] * scale) << "draw " << m + 1;
  }
}

TEST(GeneticSearch, RedrawCapEndsTheRunNamingTheMember) {
  struct Case {
    double bad;
    int good_calls;  // valid draws before every draw fails
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case c : {Case{-1.0, 0,
                            "genetic search: member 1 of the first population: no candidate with a "
                            "valid objective in 1000 draws"},
                       Case{nan, 2,
                            "genetic search: member 3 of the first population: no candidate with a "
                            "valid objective in 1000 draws"}}) {
    int calls = 0;
    auto f = [&calls, c](int, const double*) { return ++calls <= c.good_calls ? 1.0 : c.bad; };
    numlib::ShuffledStream rng(5);
    Reports screen;
    double x[2];
    try {
      GSEARCH1(f, 2, x, options(4, 2), rng, screen.rec);
      FAIL() << "no InputError";
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(calls, c.good_calls + kGaMaxDraws);
    ASSERT_GT(screen.redraws(), 0);
    EXPECT_EQ(screen.of(Event::redraw).back().attempt, 1000);
  }
}

TEST(GeneticSearch, FixedSeedGivesTheSameSearchAndAnotherSeedAnother) {
  auto run = [](int seed) {
    numlib::ShuffledStream rng(seed);
    NoObserver quiet;
    std::vector<Evaluation> evals;
    std::vector<double> x(4);
    const double fx =
        GSEARCH1(recorded(evals, quadratic_with_hole), 4, x.data(), options(8, 6), rng, quiet).best_value;
    std::vector<double> trail;
    for (const Evaluation& e : evals) {
      trail.insert(trail.end(), e.x.begin(), e.x.end());
      trail.push_back(e.f);
    }
    trail.insert(trail.end(), x.begin(), x.end());
    trail.push_back(fx);
    return trail;
  };
  const std::vector<double> a = run(31337);
  EXPECT_EQ(a, run(31337));
  EXPECT_NE(a, run(31338));
}

// A generation's children evaluated at once, spread over threads, leave the
// same search: the same evaluations, reports, result and stream.
TEST(GeneticSearch, ChildrenEvaluatedAsABatchOnThreadsGiveTheSameSearch) {
  struct Run {
    std::vector<double> x;
    SearchSummary s;
    std::vector<SearchIteration> reports;
    std::int32_t stream;
  };
  auto run = [](int threads) {
    numlib::ShuffledStream rng(4242);
    ObserverRecorder rec;
    Run r{std::vector<double>(4), {}, {}, 0};
    const model::ObjectiveFn f = quadratic_with_hole;
    const toolbox::Team team(threads, toolbox::Team::Load::ignored);
    const model::ObjectiveBatchFn batch = [&](int n, int count, const double* x, model::ObjectiveValue* v) {
      team.for_each(count, [&](int p, int) { v[p] = quadratic_with_hole(n, x + p * n); });
    };
    r.s =
        GSEARCH1(f, 4, r.x.data(), options(10, 7), rng, rec, threads > 0 ? batch : model::ObjectiveBatchFn{});
    r.reports = rec.search;
    r.stream = rng.RNGET();
    return r;
  };
  const Run one_by_one = run(0);
  for (const int threads : {1, 2, 7}) {
    const Run r = run(threads);
    EXPECT_EQ(r.x, one_by_one.x) << threads;
    EXPECT_EQ(r.s.best_value, one_by_one.s.best_value);
    EXPECT_EQ(r.s.evaluations, one_by_one.s.evaluations);
    EXPECT_EQ(r.stream, one_by_one.stream);
    ASSERT_EQ(r.reports.size(), one_by_one.reports.size());
    for (std::size_t i = 0; i < r.reports.size(); ++i) {
      EXPECT_EQ(r.reports[i].new_best, one_by_one.reports[i].new_best) << i;
      EXPECT_EQ(r.reports[i].surviving_mutants, one_by_one.reports[i].surviving_mutants) << i;
    }
  }
}

// --------------------------------------------- selection, crossover, mutation

// Replays generation 1 from the stream and the first population, and checks
// each child's genes exactly, and the mutation and survival counts. The first population comes from the
// recorded evaluations (the quadratic has no failures, so there are no redraws).
struct ReplayCase {
  const char* name;
  double probco, mu1;
  int ngen;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class Generation1Replay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Generation1Replay, ChildrenFollowTheStreamInItsOrder) {
  const ReplayCase& c = GetParam();
  const int n = 3, npop = 30, seed = 4242;
  GaOptions o = options(npop, c.ngen);
  o.probco = c.probco;
  o.mu1 = c.mu1;
  o.mu2 = 0.0;
  numlib::ShuffledStream rng(seed);
  std::vector<Evaluation> evals;
  double x[n];
  Reports screen;
  GSEARCH1(recorded(evals, quadratic), n, x, o, rng, screen.rec);
  ASSERT_EQ(static_cast<int>(evals.size()), npop * (1 + c.ngen));

  numlib::ShuffledStream s(seed);
  std::vector<double> skip(static_cast<std::size_t>(n) * npop);
  s.DRNNOR(n * npop, skip.data());  // the first population

  const double shrink = std::pow(1.0 - 1.0 / c.ngen, o.mu3);
  int kinds[4] = {0, 0, 0, 0};  // none, arithmetic, one point, uniform
  int mutated = 0, mutated_children = 0, survived_mutants = 0;
  for (int p = 0; p < npop / 2; ++p) {
    int pick[4];
    s.RNUND(4, npop, pick);
    std::stable_sort(pick, pick + 4, [&](int a, int b) { return evals[a - 1].f < evals[b - 1].f; });
    const std::vector<double>& p1 = evals[pick[0] - 1].x;
    const std::vector<double>& p2 = evals[pick[1] - 1].x;
    std::vector<double> c1 = p1, c2 = p2;
    double u;
    s.DRNUN(1, &u);
    int kind = 0;
    if (u <= o.probco) {
      s.RNUND(1, 3, &kind);
      if (kind == 1) {
        double lambda;
        s.DRNUN(1, &lambda);
        for (int i = 0; i < n; ++i) {
          c1[i] = lambda * p1[i] + (1.0 - lambda) * p2[i];
          c2[i] = lambda * p2[i] + (1.0 - lambda) * p1[i];
        }
      } else if (kind == 2) {
        int q;
        s.RNUND(1, n - 1, &q);
        for (int i = q; i < n; ++i) std::swap(c1[i], c2[i]);
      } else {
        for (int i = 0; i < n; ++i) {
          double v;
          s.DRNUN(1, &v);
          if (v > 0.5) std::swap(c1[i], c2[i]);
        }
      }
    }
    ++kinds[kind];
    int genes_hit[2] = {0, 0};
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<double>* child = ch == 0 ? &c1 : &c2;
      for (int i = 0; i < n; ++i) {
        double w;
        s.DRNUN(1, &w);
        if (w < o.mu1) {
          ++mutated;
          ++genes_hit[ch];
          double e, r[2];
          s.DRNNOR(1, &e);
          s.DRNUN(2, r);
          const double step = e * (1.0 - std::pow(r[1], shrink));
          (*child)[i] += r[0] > 0.5 ? step : -step;
        }
      }
    }
    EXPECT_EQ(evals[npop + 2 * p].x, c1) << c.name << ", pair " << p + 1 << ", kind " << kind;
    EXPECT_EQ(evals[npop + 2 * p + 1].x, c2) << c.name << ", pair " << p + 1 << ", kind " << kind;

    // The two best of parents and children survive; ties keep parents first.
    struct Member {
      double f;
      int mutated;  // -1 for a parent
    };
    Member fam[4] = {{evals[pick[0] - 1].f, -1},
                     {evals[pick[1] - 1].f, -1},
                     {quadratic(n, c1.data()), genes_hit[0]},
                     {quadratic(n, c2.data()), genes_hit[1]}};
    std::stable_sort(fam, fam + 4, [](const Member& a, const Member& b) { return a.f < b.f; });
    mutated_children += (genes_hit[0] > 0) + (genes_hit[1] > 0);
    survived_mutants += (fam[0].mutated > 0) + (fam[1].mutated > 0);
  }
  const std::vector<SearchIteration> bred = screen.of(Event::bred);
  ASSERT_FALSE(bred.empty());
  EXPECT_EQ(bred[0].mutated_genes, mutated);
  EXPECT_EQ(bred[0].mutated_children, mutated_children);
  EXPECT_EQ(bred[0].surviving_mutants, survived_mutants);
  EXPECT_EQ(bred[0].coefficients, n);
  EXPECT_EQ(bred[0].population, npop);
  if (c.probco >= 1.0) {
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
    EXPECT_GT(kinds[3], 0);
  }
  if (c.mu1 > 0.0) {
    EXPECT_GT(mutated, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operators, Generation1Replay,
    ::testing::Values(ReplayCase{"every pair crossed, no mutation", 1.0, 0.0, 1},
                      ReplayCase{"no crossover, every gene mutated, shrinking step", 0.0, 1.0, 3},
                      ReplayCase{"both, at the default rates", 0.95, 0.48, 4}),
    [](const auto& param_info) { return std::string("Case") + std::to_string(param_info.index); });

TEST(GeneticSearch, LastGenerationMutationsCountButLeaveGenesUnchanged) {
  // probco 0 and mu1 1: in the only (and last) generation every gene mutates
  // with a zero step, so every child is an exact copy of a tournament winner.
  GaOptions o = options(8, 1);
  o.probco = 0.0;
  o.mu1 = 1.0;
  o.mu2 = 0.0;
  numlib::ShuffledStream rng(8);
  std::vector<Evaluation> evals;
  Reports screen;
  double x[2];
  GSEARCH1(recorded(evals, quadratic), 2, x, o, rng, screen.rec);
  for (int c = 8; c < 16; ++c) {
    EXPECT_TRUE(
        std::any_of(evals.begin(), evals.begin() + 8, [&](const Evaluation& e) { return e.x == evals[c].x; }))
        << "child " << c - 7;
  }
  const std::vector<SearchIteration> bred = screen.of(Event::bred);
  ASSERT_EQ(bred.size(), 1u);
  EXPECT_EQ(bred[0].mutated_genes, 16);  // every gene of the 2 x 8 children
  EXPECT_EQ(bred[0].coefficients * bred[0].population, 16);
}

TEST(GeneticSearch, SingleGeneSearchNeedsNoCutPointAndConverges) {
  // With one gene a one-point crossover has no cut: the children copy their
  // parents and nothing is drawn for it.
  numlib::ShuffledStream rng(11);
  std::vector<Evaluation> evals;
  double x[1];
  NoObserver quiet;
  const double fx = GSEARCH1(recorded(evals, quadratic), 1, x, options(20, 30), rng, quiet).best_value;
  ASSERT_EQ(static_cast<int>(evals.size()), 20 * 31);
  double first_best = evals[0].f;
  for (int i = 1; i < 20; ++i) first_best = std::min(first_best, evals[i].f);
  EXPECT_LT(fx, 0.1 * first_best);
  EXPECT_EQ(fx, quadratic(1, x));
}

// ------------------------------------------------------ survival, elitism

// The best member is never lost: a child better than everything survives its
// family, and elitism restores a lost old best. So the returned member is the
// best valid evaluation of the whole search, also when the last generation
// lost the old best (the returned row is then the elitist copy).
TEST(GeneticSearch, ReturnsTheBestValidEvaluationOfTheWholeSearch) {
  int last_generation_elitism = 0;
  for (int seed = 1; seed <= 60; ++seed) {
    const int npop = seed % 3 == 0 ? 2 : 4;
    const int ngen = 1 + seed % 3;
    numlib::ShuffledStream rng(seed);
    Reports screen;
    std::vector<Evaluation> evals;
    double x[2];
    GaOptions o = options(npop, ngen);
    o.mu3 = 0.5;
    const double fx = GSEARCH1(recorded(evals, quadratic_with_hole), 2, x, o, rng, screen.rec).best_value;

    const int first = npop + screen.redraws();
    double first_best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < first; ++i)
      if (valid(evals[i].f)) first_best = std::min(first_best, evals[i].f);
    const auto best = std::min_element(
        evals.begin(), evals.end(),
        [](const Evaluation& a, const Evaluation& b) { return valid(a.f) && (!valid(b.f) || a.f < b.f); });
    EXPECT_LE(fx, first_best) << "seed " << seed;
    EXPECT_EQ(fx, best->f) << "seed " << seed;
    EXPECT_EQ(std::vector<double>(x, x + 2), best->x) << "seed " << seed;

    // Each generation's old best is the best of the one before, new or old.
    const std::vector<double> old_min = screen.old_best();
    const std::vector<double> new_min = screen.new_best();
    ASSERT_EQ(static_cast<int>(old_min.size()), ngen);
    for (int g = 1; g < ngen; ++g)
      EXPECT_EQ(old_min[g], std::min(old_min[g - 1], new_min[g - 1]))
          << "seed " << seed << ", generation " << g + 1;
    if (new_min.back() > old_min.back()) ++last_generation_elitism;
  }
  EXPECT_GT(last_generation_elitism, 0) << "no seed exercised the elitist copy in the last generation";
}

TEST(GeneticSearch, ImprovesOnTheFirstPopulationOfAConvexQuadratic) {
  numlib::ShuffledStream rng(1234);
  std::vector<Evaluation> evals;
  double x[3];
  NoObserver quiet;
  const double fx = GSEARCH1(recorded(evals, quadratic), 3, x, options(20, 40), rng, quiet).best_value;
  double first_best = evals[0].f;
  for (int i = 1; i < 20; ++i) first_best = std::min(first_best, evals[i].f);
  EXPECT_LT(fx, 0.1 * first_best);
  EXPECT_LT(fx, 1e-2);
  EXPECT_EQ(fx, quadratic(3, x));
}

// ---------------------------------------------------------------- model

TEST(GeneticSearchOnModel, CollocationFitnessEndsNoWorseThanTheFirstPopulation) {
  const model::ModelState ms = testing::quarterly_model(3, 3);
  model::EvalState es(ms);

  std::vector<Evaluation> evals;
  auto f3 = [&ms, &es](int n, const double* x) { return model::F3(ms, es, n, x); };
  numlib::ShuffledStream rng(20240601);
  Reports screen;
  std::vector<double> x(static_cast<std::size_t>(ms.ncoef));
  GaOptions o = options(10, 4);
  o.sigma = 0.1;
  const double fx = GSEARCH1(recorded(evals, f3), ms.ncoef, x.data(), o, rng, screen.rec).best_value;

  const int first = 10 + screen.redraws();
  ASSERT_EQ(static_cast<int>(evals.size()), first + 10 * 4);
  double first_best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < first; ++i)
    if (valid(evals[i].f)) first_best = std::min(first_best, evals[i].f);
  EXPECT_TRUE(valid(fx));
  EXPECT_LE(fx, first_best);
  EXPECT_EQ(fx, model::F3(ms, es, ms.ncoef, x.data()));  // fx is the fitness of x
}

// The closed-form model (log utility, full depreciation, annual) on the
// complete basis of degree 1, searched as a user would (npop 20, ngen 30):
// the member the search returns has a value at every collocation node, and
// Newton-Raphson from it reaches the closed-form policy.
TEST(GeneticSearchOnModel, ClosedFormModelSearchLeadsNewtonToTheExactPolicy) {
  const model::ModelState ms = testing::complete_model(1, testing::log_full_depreciation_annual());
  const std::vector<double> exact = testing::closed_form_coefficients(ms);
  for (int seed = 1; seed <= 6; ++seed) {
    model::EvalState es(ms);
    numlib::ShuffledStream rng(seed);
    NoObserver quiet;
    std::vector<double> start(3);
    GSEARCH1(model::search_fitness(ms, es), 3, start.data(), options(20, 30), rng, quiet);
    const model::SystemFn system = model::collocation_system(ms, es);
    double f[3];
    EXPECT_EQ(system(3, 3, start.data(), f), model::EvalStatus::ok) << "seed " << seed;
    for (double r : f) EXPECT_TRUE(std::isfinite(r)) << "seed " << seed;

    numlib::ErrorState err;
    double x[3];
    const NewtonSummary s = FIXVMN(3, start.data(), system, x, quiet);
    EXPECT_EQ(s.code(), 0) << "seed " << seed;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(x[i], exact[static_cast<std::size_t>(i)], 1e-7) << "seed " << seed;
  }
}

}  // namespace
}  // namespace torvale::solvers
