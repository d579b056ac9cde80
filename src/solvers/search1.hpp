#pragma once
// Real-coded genetic search for starting coefficients (GA1): a random first
// population, tournaments of four, arithmetic / one-point / uniform crossover,
// a non-uniform mutation whose step shrinks over the generations, survival of
// the two best of each family of two parents and two children, and an
// elitist guard for the best member.
#include <string>

#include "model/calling_forms.hpp"
#include "numlib/random.hpp"
#include "solvers/observer.hpp"
#include "solvers/summary.hpp"

namespace torvale::solvers {

struct GaOptions {
  int npop = 50;         // population size; even
  int ngen = 100;        // generations; at least 1
  double probco = 0.95;  // probability that a pair is crossed
  double mu1 = 0.15;     // constant part of the per-gene mutation probability
  double mu2 = 0.33;     // part divided by the generation number
  double mu3 = 2.0;      // shape of the shrinking mutation step
  double sigma = 1.0;    // sd of the first population's genes
  // Empty when the search can run with them, else the line that says which
  // setting of GSP1.txt is out of its range ("setting npop: 7 is odd, ...").
  std::string validate() const;
};

// A first-population member is redrawn at most this many times in all (the
// first draw included) before the search gives up.
inline constexpr int kGaMaxDraws = 1000;

// F(n, x) < 0 (or not a number) marks a candidate without a value; the
// failure status of F is not looked at. On return x (n) holds the best member
// of the final population and the summary its value. Every random number
// comes from rng, the shuffled generator. An observer that answers Next::stop
// ends the search once the population it is breeding is whole. Throws
// std::invalid_argument for options that fail validate() and InputError when a
// first-population member finds no valid candidate in kGaMaxDraws draws. A generation breeds all its children
// before it evaluates any (the search draws nothing while it evaluates), and
// evaluates them through `batch` when given, otherwise one by one with F.
SearchSummary GSEARCH1(const model::ObjectiveFn& F, int n, double* x, const GaOptions& opt,
                       numlib::ShuffledStream& rng, IterationObserver& observer,
                       const model::ObjectiveBatchFn& batch = {});

}  // namespace torvale::solvers
