#pragma once
// A sample as a histogram scaled to a density (bar areas sum to one), so a
// probability density drawn over it is on the same scale.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "plot/figure.hpp"

namespace torvale::plot {

struct HistogramOptions {
  std::size_t bins = 30;
  std::optional<double> min = {};  // the binned range, the sample's extremes where unset;
  std::optional<double> max = {};  // values outside it are left out
};

// Non-finite values are left out; the density is over the values binned.
// A sample of one value gets one bar of unit width around it; an empty one
// no bars.
Bars density_histogram(std::span<const double> sample, const std::string& label,
                       const HistogramOptions& options = {});

}  // namespace torvale::plot
