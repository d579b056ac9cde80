#pragma once
// Real-coded genetic search for starting coefficients.
#include <string>

#include "model/calling_forms.hpp"
#include "numlib/random.hpp"
#include "solvers/progress.hpp"
#include "toolbox/settings.hpp"

namespace torvale::solvers {

struct GaOptions {
  int npop = 50;        // population size; even
  int ngen = 100;       // generations; at least 1
  double probco = 0.95; // probability that a pair is crossed
  double mu1 = 0.15;    // constant part of the per-gene mutation probability
  double mu2 = 0.33;    // part divided by the generation number
  double mu3 = 2.0;     // shape of the shrinking mutation step
  double sigma = 1.0;   // sd of the first population's genes
};

// Reads GSP1.txt (the given path) when it exists. Throws InputError for an
// odd npop, npop < 2 or ngen < 1.
GaOptions read_gsp1(const std::string& file, toolbox::MessageBox& box);

// F < 0 marks a candidate without a value. x (n) and fx receive the best member.
void GSEARCH1(const model::ObjectiveFn& F, int n, double* x, double& fx, const GaOptions& opt,
              numlib::RandomStream& rng, Progress& progress);

}  // namespace torvale::solvers
