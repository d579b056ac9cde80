#include "solvers/search1.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "numlib/sort.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/range_text.hpp"
#include "toolbox/stats.hpp"

namespace torvale::solvers {

namespace {

constexpr int kFamily = 4;     // tournament size and family size
constexpr double kHalf = 0.5;  // coin of the uniform crossover and of the mutation sign

// Crossover kinds, drawn uniformly from 1..3.
constexpr int kArithmetic = 1;
constexpr int kOnePoint = 2;
constexpr int kKinds = 3;

// A candidate counts only with an objective value that is not negative. A NaN
// has no value either: letting it in would put a member into the population
// that every comparison passes over.
bool valid(double f) { return f >= 0.0; }

// Column-major matrix with `rows` rows: element (r, c), both 0-based.
struct Matrix {
  int rows = 0;
  std::vector<double> v;
  Matrix(int r, int c) : rows(r), v(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), 0.0) {}
  double& operator()(int r, int c) { return v[static_cast<std::size_t>(c) * rows + r]; }
  double operator()(int r, int c) const { return v[static_cast<std::size_t>(c) * rows + r]; }
  const double* column(int c) const { return v.data() + static_cast<std::size_t>(c) * rows; }
};

// Work space of one search, allocated once per call.
struct Search {
  const model::ObjectiveFn& F;
  const model::ObjectiveBatchFn& batch;  // the children of a generation at once
  const int n;
  const GaOptions& opt;
  numlib::ShuffledStream& rng;
  IterationObserver& observer;
  SearchSummary summary;
  SearchIteration report;

  Matrix oldpop, newpop;       // npop x (n+1): genes, objective
  Matrix family, sorted;       // 4 x (n+3): genes, objective, origin, mutated genes
  std::vector<double> p1, p2;  // n+1: genes, objective
  std::vector<double> c1, c2;  // n+2: genes, objective, mutated genes
  // A generation's pairs, bred before any child is evaluated: pair q's
  // parents and children are rows 2q and 2q + 1; genes holds the children's
  // genes one after another, values their objectives.
  Matrix parents, children;
  std::vector<double> genes;
  std::vector<model::ObjectiveValue> values;
  int pick[kFamily] = {};
  int perm[kFamily] = {};

  // Counters of the current generation.
  int mutated_genes = 0;
  int mutated_children = 0;
  int surviving_mutants = 0;

  Search(const model::ObjectiveFn& f, const model::ObjectiveBatchFn& b, int nn, const GaOptions& o,
         numlib::ShuffledStream& r, IterationObserver& obs)
      : F(f),
        batch(b),
        n(nn),
        opt(o),
        rng(r),
        observer(obs),
        oldpop(o.npop, nn + 1),
        newpop(o.npop, nn + 1),
        family(kFamily, nn + 3),
        sorted(kFamily, nn + 3),
        p1(static_cast<std::size_t>(nn) + 1),
        p2(static_cast<std::size_t>(nn) + 1),
        c1(static_cast<std::size_t>(nn) + 2),
        c2(static_cast<std::size_t>(nn) + 2),
        parents(o.npop, nn + 1),
        children(o.npop, nn + 2),
        genes(static_cast<std::size_t>(o.npop) * static_cast<std::size_t>(nn)),
        values(static_cast<std::size_t>(o.npop), 0.0) {
    report.coefficients = nn;
    report.population = o.npop;
  }

  int obj() const { return n; }  // objective column of the populations and the family
  int origin() const { return n + 1; }
  int mutcount() const { return n + 2; }

  double evaluate(const double* x) {
    ++summary.evaluations;
    return F(n, x).value;
  }
  // A stop answered to any record ends the search at the next whole population.
  void notify(SearchIteration::Event e) {
    report.event = e;
    if (observer.on(report) == Next::stop) summary.stopped = true;
  }

  void first_population(double* x, double& fx);
  void generation(int gen, int& best_row);

  void order_family() {
    numlib::DSORTQX('A', kFamily, family.column(obj()), 1, perm);
    for (int c = 0; c < n + 3; ++c)
      for (int r = 0; r < kFamily; ++r) sorted(r, c) = family(perm[r] - 1, c);
    std::swap(family, sorted);
  }
  void crossover();
  int mutate(std::vector<double>& c, double prob, double shrink);
  void family_row(int r, const std::vector<double>& member, double from, double count) {
    for (int i = 0; i <= n; ++i) family(r, i) = member[static_cast<std::size_t>(i)];
    family(r, origin()) = from;
    family(r, mutcount()) = count;
  }
};

void Search::first_population(double* x, double& fx) {
  for (int m = 0; m < opt.npop; ++m) {
    report.member = m + 1;
    report.attempt = 1;
    notify(SearchIteration::Event::member);
    rng.DRNNOR(n, x);
    for (int i = 0; i < n; ++i) x[i] *= opt.sigma;
    fx = evaluate(x);
    // Redraws are plain standard normals, not scaled by sigma.
    int attempt = 1;
    while (!valid(fx)) {
      if (attempt == kGaMaxDraws) {
        throw InputError("genetic search: member " + std::to_string(m + 1) +
                         " of the first population: no candidate with a valid objective in " +
                         std::to_string(kGaMaxDraws) + " draws");
      }
      ++attempt;
      ++summary.redraws;
      rng.DRNNOR(n, x);
      fx = evaluate(x);
      report.attempt = attempt;
      notify(SearchIteration::Event::redraw);
    }
    for (int i = 0; i < n; ++i) oldpop(m, i) = x[i];
    oldpop(m, obj()) = fx;
  }
}

void Search::crossover() {
  double u;
  rng.DRNUN(1, &u);
  if (u > opt.probco) {
    std::copy(p1.begin(), p1.end(), c1.begin());
    std::copy(p2.begin(), p2.end(), c2.begin());
    return;
  }
  int kind;
  rng.RNUND(1, kKinds, &kind);
  if (kind == kArithmetic) {
    double lambda;
    rng.DRNUN(1, &lambda);
    for (int i = 0; i < n; ++i) {
      c1[i] = lambda * p1[i] + (1.0 - lambda) * p2[i];
      c2[i] = lambda * p2[i] + (1.0 - lambda) * p1[i];
    }
  } else if (kind == kOnePoint) {
    // With one gene there is no cut point inside the vector: the children
    // copy their parents, and no cut is drawn.
    int cut = 0;
    if (n > 1) rng.RNUND(1, n - 1, &cut);
    for (int i = 0; i < n; ++i) {
      const bool head = n == 1 || i < cut;
      c1[i] = head ? p1[i] : p2[i];
      c2[i] = head ? p2[i] : p1[i];
    }
  } else {
    for (int i = 0; i < n; ++i) {
      double v;
      rng.DRNUN(1, &v);
      const bool swap = v > kHalf;
      c1[i] = swap ? p2[i] : p1[i];
      c2[i] = swap ? p1[i] : p2[i];
    }
  }
}

// Non-uniform mutation: the step e (1 - r2^shrink) has shrink = (1 - gen/ngen)^mu3,
// so it is about e (1 - r2) early on and 0 in the last generation.
int Search::mutate(std::vector<double>& c, double prob, double shrink) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    double w;
    rng.DRNUN(1, &w);
    if (w < prob) {
      ++count;
      double e, r[2];
      rng.DRNNOR(1, &e);
      rng.DRNUN(2, r);
      const double step = e * (1.0 - std::pow(r[1], shrink));
      c[i] = r[0] > kHalf ? c[i] + step : c[i] - step;
    }
  }
  c[static_cast<std::size_t>(n) + 1] = count;
  if (count > 0) ++mutated_children;
  return count;
}

// Breeds newpop from oldpop and leaves the next population in oldpop;
// best_row is its best member.
void Search::generation(int gen, int& best_row) {
  mutated_genes = 0;
  mutated_children = 0;
  surviving_mutants = 0;
  report.generation = gen;
  notify(SearchIteration::Event::generation);

  const double prob = opt.mu1 + opt.mu2 / gen;
  const double shrink = std::pow(1.0 - static_cast<double>(gen) / opt.ngen, opt.mu3);
  const int nobj = obj();

  // Every random number of the generation first, pair by pair in the order
  // of the stream: the tournament, the crossover, the mutations of both
  // children. Tournaments read only the old population, so no pair needs
  // another pair's children.
  for (int s = 0; s < opt.npop; s += 2) {
    // Tournament of four, drawn with repetition; the two best become parents.
    rng.RNUND(kFamily, opt.npop, pick);
    for (int r = 0; r < kFamily; ++r) {
      for (int i = 0; i <= n; ++i) family(r, i) = oldpop(pick[r] - 1, i);
      family(r, origin()) = 0.0;
      family(r, mutcount()) = 0.0;
    }
    order_family();
    for (int i = 0; i <= n; ++i) {
      p1[i] = family(0, i);
      p2[i] = family(1, i);
    }

    crossover();
    mutated_genes += mutate(c1, prob, shrink);
    mutated_genes += mutate(c2, prob, shrink);
    for (int i = 0; i <= n; ++i) {
      parents(s, i) = p1[i];
      parents(s + 1, i) = p2[i];
    }
    for (int i = 0; i < n + 2; ++i) {
      children(s, i) = c1[i];
      children(s + 1, i) = c2[i];
    }
    for (int i = 0; i < n; ++i) {
      genes[static_cast<std::size_t>(s) * n + i] = c1[i];
      genes[static_cast<std::size_t>(s + 1) * n + i] = c2[i];
    }
  }

  summary.evaluations += opt.npop;
  batch(n, opt.npop, genes.data(), values.data());

  for (int s = 0; s < opt.npop; s += 2) {
    for (int i = 0; i <= n; ++i) {
      p1[i] = parents(s, i);
      p2[i] = parents(s + 1, i);
    }
    for (int i = 0; i < n + 2; ++i) {
      c1[i] = children(s, i);
      c2[i] = children(s + 1, i);
    }
    c1[nobj] = values[static_cast<std::size_t>(s)].value;
    c2[nobj] = values[static_cast<std::size_t>(s) + 1].value;

    family_row(0, p1, 0.0, 0.0);
    family_row(1, p2, 0.0, 0.0);
    family_row(2, c1, 1.0, c1[nobj + 1]);
    family_row(3, c2, 1.0, c2[nobj + 1]);
    order_family();

    // Failed children sort first (negative) or last (NaN); the two parents
    // are valid, so rows k and k+1 are the two best valid members.
    int k = 0;
    while (!valid(family(k, nobj))) ++k;
    for (int r = k; r < k + 2; ++r) {
      if (family(r, origin()) > 0.0 && family(r, mutcount()) > 0.0) ++surviving_mutants;
      const int row = s + (r - k);
      for (int i = 0; i <= n; ++i) newpop(row, i) = family(r, i);
    }
  }

  const int old_min = numlib::IXMIN(opt.npop, oldpop.column(nobj), 1) - 1;
  const int old_max = numlib::IXMAX(opt.npop, oldpop.column(nobj), 1) - 1;
  const int new_min = numlib::IXMIN(opt.npop, newpop.column(nobj), 1) - 1;
  const int new_max = numlib::IXMAX(opt.npop, newpop.column(nobj), 1) - 1;

  report.old_best = oldpop(old_min, nobj);
  report.old_worst = oldpop(old_max, nobj);
  report.new_best = newpop(new_min, nobj);
  report.new_worst = newpop(new_max, nobj);
  report.mutated_genes = mutated_genes;
  report.mutated_children = mutated_children;
  report.surviving_mutants = surviving_mutants;
  notify(SearchIteration::Event::bred);

  // Elitism: when the old best was lost, it replaces the new worst, and it is
  // then the best of the next population.
  best_row = new_min;
  if (newpop(new_min, nobj) > oldpop(old_min, nobj)) {
    for (int i = 0; i <= n; ++i) newpop(new_max, i) = oldpop(old_min, i);
    best_row = new_max;
  }
  std::swap(oldpop, newpop);
}

}  // namespace

std::string GaOptions::validate() const {
  if (npop < 2) return toolbox::below_text("setting npop", npop, 2, "the population breeds in pairs");
  if (npop % 2 != 0)
    return "setting npop: " + std::to_string(npop) + " is odd, the population breeds in pairs";
  if (ngen < 1) return toolbox::below_text("setting ngen", ngen, 1, "the search needs a generation");
  return {};
}

SearchSummary GSEARCH1(const model::ObjectiveFn& F, int n, double* x, const GaOptions& opt,
                       numlib::ShuffledStream& rng, IterationObserver& observer,
                       const model::ObjectiveBatchFn& batch) {
  if (const std::string why = opt.validate(); !why.empty()) throw std::invalid_argument("GSEARCH1: " + why);
  if (n < 1) throw std::invalid_argument("GSEARCH1: the number of coefficients must be at least 1");

  const model::ObjectiveBatchFn one_by_one = model::one_by_one(F);
  Search ga(F, batch ? batch : one_by_one, n, opt, rng, observer);
  ga.notify(SearchIteration::Event::started);

  double fx = 0.0;
  ga.first_population(x, fx);
  double gastats[4];
  toolbox::MYSTAT(opt.npop, ga.oldpop.column(ga.obj()), gastats);
  ga.report.minimum = gastats[0];
  ga.report.maximum = gastats[1];
  ga.report.standard_deviation = gastats[3];
  ga.notify(SearchIteration::Event::first_population);

  // The best of the first population, should the search stop before it breeds.
  int best = numlib::IXMIN(opt.npop, ga.oldpop.column(ga.obj()), 1) - 1;
  for (int gen = 1; gen <= opt.ngen && !ga.summary.stopped; ++gen) {
    ga.generation(gen, best);
    ga.summary.generations = gen;
  }

  for (int i = 0; i < n; ++i) x[i] = ga.oldpop(best, i);
  ga.summary.best_value = ga.oldpop(best, ga.obj());
  return ga.summary;
}

}  // namespace torvale::solvers
