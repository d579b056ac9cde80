/*
 * Bins the finite values of a sample in two passes, one for the range and one for the counts, then
 * divides each count by the number binned times the bar width.
 */
#include "plot/histogram.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace torvale::plot {

Bars density_histogram(std::span<const double> sample, const std::string& label,
                       const HistogramOptions& options) {
  if (options.bins == 0) throw std::invalid_argument("density_histogram: no bins");
  Bars bars;
  bars.label = label;
  double lo = INFINITY, hi = -INFINITY;
  for (double v : sample) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (options.min) lo = *options.min;
  if (options.max) hi = *options.max;
  // The negated test also catches a NaN bound and a given minimum above the maximum.
  if (!(lo <= hi)) return bars;  // nothing finite to bin
  std::size_t bins = options.bins;
  // Equal bounds would make the width zero: a sample of only 3s is binned over 2.5 to 3.5.
  if (lo == hi) {
    bins = 1;
    lo -= 0.5;
    hi += 0.5;
  }
  const double width = (hi - lo) / static_cast<double>(bins);
  std::vector<double> counts(bins, 0.0);
  double binned = 0.0;
  for (double v : sample) {
    if (!std::isfinite(v) || v < lo || v > hi) continue;
    auto i = static_cast<std::size_t>((v - lo) / width);
    // Over 0 to 1 with 40 bins, v = 1 gives index 40, which is clamped to 39.
    counts[std::min(i, bins - 1)] += 1.0;  // the top edge belongs to the last bin
    binned += 1.0;
  }
  if (binned == 0.0) return bars;
  bars.width = width;
  for (std::size_t i = 0; i < bins; ++i) {
    bars.x.push_back(lo + (static_cast<double>(i) + 0.5) * width);
    bars.y.push_back(counts[i] / (binned * width));
  }
  return bars;
}

}  // namespace torvale::plot
