// The genetic search GA1: settings, stream order, selection, crossover,
// mutation, survival, elitism, the screen, and a run on the model's F3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"
#include "numlib/random.hpp"
#include "solvers/search1.hpp"
#include "support/calibration.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/report.hpp"

namespace torvale::solvers {
namespace {

struct Line {
  int row, col;
  std::string text;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "(" << l.row << "," << l.col << ") \"" << l.text << "\"";
}

class RecordingProgress final : public Progress {
 public:
  std::vector<Line> lines;
  int clears = 0;
  bool text_before_clear = false;
  int logs = 0;

  void clear() override {
    ++clears;
    lines.clear();
  }
  void at(int row, int col, std::string_view text) override {
    if (clears == 0) text_before_clear = true;
    lines.push_back({row, col, std::string(text)});
  }
  void log(std::string_view) override { ++logs; }

  std::vector<std::string> texts_at(int row, int col) const {
    std::vector<std::string> out;
    for (const Line& l : lines)
      if (l.row == row && l.col == col) out.push_back(l.text);
    return out;
  }
};

class RecordingBox final : public toolbox::MessageBox {
 public:
  std::vector<std::string> texts;
  void show(std::string_view, std::string_view text) override { texts.emplace_back(text); }
};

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

// ---------------------------------------------------------------- settings

TEST(Gsp1Settings, AbsentFileKeepsDefaultsOrEarlierSettingsWithoutMessages) {
  testing::TempDir dir;
  RecordingBox box;
  const GaOptions d = read_gsp1(dir.file("GSP1.txt"), box);
  EXPECT_EQ(d.npop, 50);
  EXPECT_EQ(d.ngen, 100);
  EXPECT_EQ(d.probco, 0.95);
  EXPECT_EQ(d.mu1, 0.15);
  EXPECT_EQ(d.mu2, 0.33);
  EXPECT_EQ(d.mu3, 2.0);
  EXPECT_EQ(d.sigma, 1.0);

  GaOptions earlier = options(10, 7);
  earlier.mu3 = 3.5;
  const GaOptions kept = read_gsp1(dir.file("GSP1.txt"), box, earlier);
  EXPECT_EQ(kept.npop, 10);
  EXPECT_EQ(kept.ngen, 7);
  EXPECT_EQ(kept.mu3, 3.5);
  EXPECT_TRUE(box.texts.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "GSP1.txt"));
}

TEST(Gsp1Settings, ReadsEveryKeyAndMissingRealsTakeTheNotFoundValue) {
  testing::TempDir dir;
  RecordingBox box;
  const std::string all = dir.write("GSP1.txt",
                                    "npop=20\nngen=5  generations\nprobco=0.8\nmu1=0.1\n"
                                    "mu2=0.2\nmu3=1.5\nsigma=0.25\n");
  const GaOptions o = read_gsp1(all, box);
  EXPECT_EQ(o.npop, 20);
  EXPECT_EQ(o.ngen, 5);
  EXPECT_EQ(o.probco, 0.8);
  EXPECT_EQ(o.mu1, 0.1);
  EXPECT_EQ(o.mu2, 0.2);
  EXPECT_EQ(o.mu3, 1.5);
  EXPECT_EQ(o.sigma, 0.25);
  EXPECT_TRUE(box.texts.empty());

  const std::string part = dir.write("part.txt", "ngen=3\nnpop=4\nsigma=2\n");
  const GaOptions p = read_gsp1(part, box);
  EXPECT_EQ(p.npop, 4);
  EXPECT_EQ(p.ngen, 3);
  EXPECT_EQ(p.sigma, 2.0);
  EXPECT_EQ(p.probco, -1.0);
  EXPECT_EQ(p.mu1, -1.0);
  EXPECT_EQ(p.mu2, -1.0);
  EXPECT_EQ(p.mu3, -1.0);
  // One message per missing key, in the order the keys are read.
  const std::vector<std::string> expected = {
      "Variable probco not found in file " + part + "!", "Variable mu1 not found in file " + part + "!",
      "Variable mu2 not found in file " + part + "!", "Variable mu3 not found in file " + part + "!"};
  EXPECT_EQ(box.texts, expected);
}

struct Rejection {
  const char* file_text;  // GSP1.txt
  int npop, ngen;         // the same options given to GSEARCH1 directly
  const char* names;      // what the message must contain
  const char* value;
};

void PrintTo(const Rejection& c, std::ostream* os) { *os << "npop " << c.npop << ", ngen " << c.ngen; }

class Gsp1Rejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(Gsp1Rejection, ReadingAndSearchingRejectWithTheSettingAndValue) {
  const Rejection& c = GetParam();
  testing::TempDir dir;
  RecordingBox box;
  const std::string file = dir.write("GSP1.txt", c.file_text);
  try {
    read_gsp1(file, box);
    FAIL() << "no InputError for " << c.file_text;
  } catch (const InputError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find(file), std::string::npos) << m;
    EXPECT_NE(m.find(c.names), std::string::npos) << m;
    EXPECT_NE(m.find(c.value), std::string::npos) << m;
  }

  // The entry check comes before anything else: no draw, no evaluation, no screen.
  numlib::RandomStream rng(7);
  RecordingProgress screen;
  int calls = 0;
  double x[2] = {0.0, 0.0}, fx = 0.0;
  try {
    GSEARCH1(
        [&calls](int, const double*) {
          ++calls;
          return 1.0;
        },
        2, x, fx, options(c.npop, c.ngen), rng, screen);
    FAIL() << "no InputError for npop " << c.npop << ", ngen " << c.ngen;
  } catch (const InputError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("GSP1.txt"), std::string::npos) << m;
    EXPECT_NE(m.find(c.names), std::string::npos) << m;
    EXPECT_NE(m.find(c.value), std::string::npos) << m;
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(rng.option(), 1);
  EXPECT_EQ(rng.RNGET(), 7);
  EXPECT_EQ(screen.clears, 0);
  EXPECT_TRUE(screen.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(BadSizes, Gsp1Rejection,
                         ::testing::Values(Rejection{"npop=7\nngen=5\n", 7, 5, "npop", "7"},
                                           Rejection{"npop=0\nngen=5\n", 0, 5, "npop", "0"},
                                           Rejection{"ngen=5\n", -1, 5, "npop",
                                                     "-1"},  // missing key: not-found value
                                           Rejection{"npop=4\nngen=0\n", 4, 0, "ngen", "0"},
                                           Rejection{"npop=4\nngen=-3\n", 4, -3, "ngen", "-3"}));

// ------------------------------------------------------ evaluations, stream

TEST(GeneticSearch, EvaluatesNpopPlusRedrawsThenNpopPerGeneration) {
  struct Case {
    double (*f)(int, const double*);
    int npop, ngen;
  };
  int total_redraws = 0;
  long failed_children = 0;
  for (const Case c : {Case{quadratic, 6, 4}, Case{quadratic_with_hole, 10, 5},
                       Case{quadratic_with_hole, 2, 3}, Case{quadratic_with_nan_hole, 10, 5}}) {
    numlib::RandomStream rng(2024);
    RecordingProgress screen;
    std::vector<Evaluation> evals;
    double x[3], fx;
    GSEARCH1(recorded(evals, c.f), 3, x, fx, options(c.npop, c.ngen), rng, screen);

    // Each "J=" line is one redraw; each member ends on its first valid draw.
    const int redraws = static_cast<int>(screen.texts_at(2, 45).size());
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
    EXPECT_EQ(rng.option(), 4);
    EXPECT_EQ(screen.logs, 0);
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
  numlib::RandomStream rng(99);
  RecordingProgress screen;
  double x[2], fx;
  GSEARCH1(recorded(evals, f), 2, x, fx, o, rng, screen);

  EXPECT_EQ(screen.texts_at(2, 45), (std::vector<std::string>{"J=   2", "J=   3"}));
  // "J=" follows the evaluation of the redraw, and both stay within member 2.
  std::vector<std::string> order;
  for (const Line& l : screen.lines)
    if (l.row == 2 && l.col >= 33) order.push_back(l.text);
  EXPECT_EQ(order, (std::vector<std::string>{"Gene #:    1", "Gene #:    2", "J=   2", "J=   3",
                                             "Gene #:    3", "Gene #:    4"}));

  // The first draws carry sigma, the redraws do not: replay the normals.
  numlib::RandomStream replay(99);
  replay.RNOPT(4);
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
    numlib::RandomStream rng(5);
    RecordingProgress screen;
    double x[2], fx;
    try {
      GSEARCH1(f, 2, x, fx, options(4, 2), rng, screen);
      FAIL() << "no InputError";
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(calls, c.good_calls + kGaMaxDraws);
    EXPECT_EQ(screen.texts_at(2, 45).back(), "J=1000");
  }
}

TEST(GeneticSearch, FixedSeedGivesTheSameSearchAndAnotherSeedAnother) {
  auto run = [](int seed) {
    numlib::RandomStream rng(seed);
    NoProgress quiet;
    std::vector<Evaluation> evals;
    std::vector<double> x(4);
    double fx;
    GSEARCH1(recorded(evals, quadratic_with_hole), 4, x.data(), fx, options(8, 6), rng, quiet);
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
  numlib::RandomStream rng(seed);
  std::vector<Evaluation> evals;
  double x[n], fx;
  RecordingProgress screen;
  GSEARCH1(recorded(evals, quadratic), n, x, fx, o, rng, screen);
  ASSERT_EQ(static_cast<int>(evals.size()), npop * (1 + c.ngen));

  numlib::RandomStream s(seed);
  s.RNOPT(4);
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
  const double all_genes = n * npop;
  EXPECT_EQ(screen.texts_at(15, 1)[0], "Number of mutated elements: " + report::I(4, mutated));
  EXPECT_EQ(screen.texts_at(15, 35)[0], "fraction of total: " + report::F(6, 3, mutated / all_genes));
  EXPECT_EQ(screen.texts_at(16, 1)[0], "Number of survived mutants: " + report::I(4, survived_mutants));
  EXPECT_EQ(screen.texts_at(16, 35)[0],
            "fraction of total: " +
                report::F(6, 3, mutated_children > 0 ? double(survived_mutants) / mutated_children : 0.0));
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
  numlib::RandomStream rng(8);
  std::vector<Evaluation> evals;
  RecordingProgress screen;
  double x[2], fx;
  GSEARCH1(recorded(evals, quadratic), 2, x, fx, o, rng, screen);
  for (int c = 8; c < 16; ++c) {
    EXPECT_TRUE(
        std::any_of(evals.begin(), evals.begin() + 8, [&](const Evaluation& e) { return e.x == evals[c].x; }))
        << "child " << c - 7;
  }
  EXPECT_EQ(screen.texts_at(15, 1), std::vector<std::string>{"Number of mutated elements:   16"});
  EXPECT_EQ(screen.texts_at(15, 35), std::vector<std::string>{"fraction of total:  1.000"});
}

TEST(GeneticSearch, SingleGeneSearchNeedsNoCutPointAndConverges) {
  // With one gene a one-point crossover has no cut: the children copy their
  // parents and nothing is drawn for it.
  numlib::RandomStream rng(11);
  std::vector<Evaluation> evals;
  double x[1], fx;
  NoProgress quiet;
  GSEARCH1(recorded(evals, quadratic), 1, x, fx, options(20, 30), rng, quiet);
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
    numlib::RandomStream rng(seed);
    RecordingProgress screen;
    std::vector<Evaluation> evals;
    double x[2], fx;
    GaOptions o = options(npop, ngen);
    o.mu3 = 0.5;
    GSEARCH1(recorded(evals, quadratic_with_hole), 2, x, fx, o, rng, screen);

    const int first = npop + static_cast<int>(screen.texts_at(2, 45).size());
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
    const auto old_min = screen.texts_at(12, 15);
    const auto new_min = screen.texts_at(13, 15);
    ASSERT_EQ(static_cast<int>(old_min.size()), ngen);
    for (int g = 1; g < ngen; ++g)
      EXPECT_EQ(std::stod(old_min[g]), std::min(std::stod(old_min[g - 1]), std::stod(new_min[g - 1])))
          << "seed " << seed << ", generation " << g + 1;
    if (std::stod(new_min.back()) > std::stod(old_min.back())) ++last_generation_elitism;
  }
  EXPECT_GT(last_generation_elitism, 0) << "no seed exercised the elitist copy in the last generation";
}

TEST(GeneticSearch, ImprovesOnTheFirstPopulationOfAConvexQuadratic) {
  numlib::RandomStream rng(1234);
  std::vector<Evaluation> evals;
  double x[3], fx;
  NoProgress quiet;
  GSEARCH1(recorded(evals, quadratic), 3, x, fx, options(20, 40), rng, quiet);
  double first_best = evals[0].f;
  for (int i = 1; i < 20; ++i) first_best = std::min(first_best, evals[i].f);
  EXPECT_LT(fx, 0.1 * first_best);
  EXPECT_LT(fx, 1e-2);
  EXPECT_EQ(fx, quadratic(3, x));
}

// ---------------------------------------------------------------- screen

// Scripted objective values make the screen exact: first population 4, -1
// (redrawn), 1, 3, 2; every child 0.5, so every child survives.
TEST(GeneticSearchScreen, WritesEveryLineAtItsRowAndColumn) {
  GaOptions o = options(4, 1);
  o.probco = 0.0;
  o.mu1 = 1.0;
  o.mu2 = 0.0;
  const std::vector<double> script = {4.0, -1.0, 1.0, 3.0, 2.0};
  int call = 0;
  auto f = [&](int, const double*) { return call < 5 ? script[call++] : (++call, 0.5); };
  numlib::RandomStream rng(3);
  RecordingProgress screen;
  double x[2], fx;
  GSEARCH1(f, 2, x, fx, o, rng, screen);

  EXPECT_FALSE(screen.text_before_clear);
  EXPECT_EQ(screen.clears, 1);
  const std::vector<Line> expected = {
      {1, 1, " Algorithm GA1"},
      {2, 1, " Initialize first generation:"},
      {2, 33, "Gene #:    1"},
      {2, 33, "Gene #:    2"},
      {2, 45, "J=   2"},
      {2, 33, "Gene #:    3"},
      {2, 33, "Gene #:    4"},
      {5, 2, "Minimum:                     0.1000E+001"},
      {6, 2, "Maximum:                     0.4000E+001"},
      {7, 2, "Standard deviation:          0.1291E+001"},
      {9, 2, "Generation #:     1"},
      {11, 25, "Best:"},
      {11, 55, "Worst:"},
      {12, 2, "Old:"},
      {13, 2, "Joung:"},
      {12, 15, "            0.100000E+001"},
      {12, 45, "            0.400000E+001"},
      {13, 15, "            0.500000E+000"},
      {13, 45, "            0.500000E+000"},
      {15, 1, "Number of mutated elements:    8"},
      {15, 35, "fraction of total:  1.000"},
      {16, 1, "Number of survived mutants:    4"},
      {16, 35, "fraction of total:  1.000"},
  };
  EXPECT_EQ(screen.lines, expected);
  EXPECT_EQ(fx, 0.5);
}

TEST(GeneticSearchScreen, NoMutantsShowZeroFractions) {
  GaOptions o = options(4, 2);
  o.mu1 = 0.0;
  o.mu2 = 0.0;
  numlib::RandomStream rng(17);
  RecordingProgress screen;
  double x[2], fx;
  GSEARCH1(quadratic, 2, x, fx, o, rng, screen);
  const std::vector<std::string> none(2, "Number of mutated elements:    0");
  const std::vector<std::string> none_survived(2, "Number of survived mutants:    0");
  const std::vector<std::string> zero(4, "fraction of total:  0.000");
  EXPECT_EQ(screen.texts_at(15, 1), none);
  EXPECT_EQ(screen.texts_at(16, 1), none_survived);
  EXPECT_EQ(screen.texts_at(15, 35).size() + screen.texts_at(16, 35).size(), 4u);
  std::vector<std::string> fractions = screen.texts_at(15, 35);
  for (const std::string& t : screen.texts_at(16, 35)) fractions.push_back(t);
  EXPECT_EQ(fractions, zero);
  EXPECT_EQ(screen.texts_at(9, 2), (std::vector<std::string>{"Generation #:     1", "Generation #:     2"}));
}

// ---------------------------------------------------------------- model

TEST(GeneticSearchOnModel, CollocationFitnessEndsNoWorseThanTheFirstPopulation) {
  const model::ModelState ms = testing::quarterly_model(3, 3);
  model::EvalState es(ms);

  std::vector<Evaluation> evals;
  auto f3 = [&ms, &es](int n, const double* x) { return model::F3(ms, es, n, x); };
  numlib::RandomStream rng(20240601);
  RecordingProgress screen;
  std::vector<double> x(static_cast<std::size_t>(ms.ncoef));
  double fx;
  GaOptions o = options(10, 4);
  o.sigma = 0.1;
  GSEARCH1(recorded(evals, f3), ms.ncoef, x.data(), fx, o, rng, screen);

  const int first = 10 + static_cast<int>(screen.texts_at(2, 45).size());
  ASSERT_EQ(static_cast<int>(evals.size()), first + 10 * 4);
  double first_best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < first; ++i)
    if (valid(evals[i].f)) first_best = std::min(first_best, evals[i].f);
  EXPECT_TRUE(valid(fx));
  EXPECT_LE(fx, first_best);
  EXPECT_EQ(fx, model::F3(ms, es, ms.ncoef, x.data()));  // fx is the fitness of x
}

}  // namespace
}  // namespace torvale::solvers
