#pragma once
// Two solutions of examples/collocation-search that FIXVMN accepts with
// "Normal Termination": the equilibrium and a spurious root. Each is the
// solution of `torvale --batch --seed N` in that folder (seed 101: the
// equilibrium, which 28 of the seeds 101..140 reach; seed 113: the spurious
// root that 7 of them reach, with nearly every path in the upper DM tail
// and capital above kmax on 426 of 1000 paths), taken at full precision
// from the same search and solver run by a program linking the libraries;
// the log shows them to 6 decimals.
#include <vector>

#include "model/model_state.hpp"
#include "support/calibration.hpp"

namespace torvale::testing {

// The example's model: complete basis of degree 2, annual calibration.
inline model::ModelState collocation_search_model() {
  Calibration c;
  c.alpha = 0.36;
  c.beta = 0.96;
  c.eta = 2.0;
  c.delta = 0.1;
  c.rho = 0.9;
  c.sigma = 0.02;
  return complete_model(2, c);
}

inline const std::vector<double> kCollocationSearchEquilibrium = {
    -0.044511945078250868, -0.16269843470510884, -0.0011552155496150083,
    -0.98833107121226338,  0.035852653370646644, -0.022888788053746594};

inline const std::vector<double> kCollocationSearchSpuriousRoot = {-0.89882646634392693, 1.6679299776896059,
                                                                   -0.24153452913390416, 0.60126605500230268,
                                                                   -0.57856338360228654, 0.19149904500857143};

}  // namespace torvale::testing
