#pragma once
// The report's figures as data for the plotting module: the policy across
// capital at three levels of productivity with the constraint, next period's
// capital, the Euler-equation errors across capital and at the simulated
// states, the DM statistics against their chi-square law, and simulated paths.
#include <span>
#include <vector>

#include "model/model_state.hpp"
#include "plot/figure.hpp"
#include "report/slices.hpp"
#include "simulation/path_records.hpp"
#include "verify/verification.hpp"

namespace torvale::htmlreport {

// Consumption c(z, k) with output y(z, k) (the constraint c <= y) along each
// slice, the capital where investment is zero shaded.
plot::Figure consumption_figure(const model::ModelState& ms, const std::vector<Slice>& slices);
// Next period's capital k'(z, k) with the 45-degree line and the floor (1 - delta) k.
plot::Figure capital_figure(const model::ModelState& ms, const std::vector<Slice>& slices);
// The change k'(z, k) - k with the zero line and the floor -delta k.
plot::Figure investment_figure(const model::ModelState& ms, const std::vector<Slice>& slices);
// log10 |Euler error| along each slice; exact zeros (the constraint binds
// with a non-negative multiplier) and errors that cannot be evaluated are gaps.
plot::Figure euler_slices_figure(const model::ModelState& ms, const std::vector<Slice>& slices);
// The relative difference of consumption from the global solution's along
// each slice, in percent, with the verification's tolerance; the capital
// where the solution's investment is zero shaded, and where the global
// solution's is, marked along the zero line.
plot::Figure verification_figure(const model::ModelState& ms, const std::vector<Slice>& slices,
                                 const std::vector<verify::DifferenceSlice>& differences, double tolerance);
// The density of log10 |Euler error| at the simulated states (the errors
// that are finite and not zero), with their mean and largest value marked.
plot::Figure euler_histogram_figure(std::span<const double> log10_errors);

// The DM statistics of the valid paths against the chi-square density with
// 2 lags + 1 degrees of freedom, the cut-offs of the two tails marked. The
// histogram covers [0, upper_end]; beyond() says how many statistics lie above.
struct DmRange {
  double upper_end = 0.0;
  long long beyond = 0;    // finite statistics above upper_end
  long long singular = 0;  // valid paths with a NaN statistic (singular DM matrix)
};
DmRange dm_range(const model::ModelState& ms, const simulation::PathRecords& records);
plot::Figure dm_figure(const model::ModelState& ms, const simulation::PathRecords& records);

// The kept windows of the valid paths among the first ones, over periods ta+lags .. .
plot::Figure consumption_paths_figure(const model::ModelState& ms, const simulation::PathRecords& records);
// The same for capital, with kmin, kmax and the steady state k*.
plot::Figure capital_paths_figure(const model::ModelState& ms, const simulation::PathRecords& records);

// The lower and upper DM cut-offs: chi-square quantiles of the DM tail probabilities.
struct DmCutoffs {
  double lower = 0.0;
  double upper = 0.0;
  int degrees_of_freedom = 0;
};
DmCutoffs dm_cutoffs(const model::ModelState& ms);

}  // namespace torvale::htmlreport
