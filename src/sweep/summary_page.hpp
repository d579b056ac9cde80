#pragma once
// OUT/sweep.html: one self-contained page (no script, no request, figures
// inline) with the moments, the DM tails and the Euler errors against each
// swept key, and the table of the points.
#include <string>
#include <vector>

#include "sweep/collect.hpp"
#include "sweep/plan.hpp"

namespace torvale::sweep {

// Throws plot::PlotError when gnuplot cannot draw a figure.
std::string summary_page(const Plan& plan, const std::vector<Row>& rows);

}  // namespace torvale::sweep
