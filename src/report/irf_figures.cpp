/*
 * Builds the figures of the impulse responses from an irf::ImpulseResponses. irf_figure is called
 * once per sign and draws that sign's four responses, but reads both signs to find the y range.
 * irf_binding_figure compares the share of binding paths without the shock and after each one.
 * Both take their lines and their time axis from the small helpers at the top, which count periods
 * from zero.
 */
#include "report/irf_figures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/format.hpp"

namespace torvale::htmlreport {

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 420;

std::vector<double> periods(std::size_t n) {
  std::vector<double> t(n);
  // Period 0 is the period of the shock, so three values stand at 0, 1 and 2.
  for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<double>(i);
  return t;
}

plot::Series line(std::string label, const std::vector<double>& y, const char* color, bool dashed = false) {
  // x is derived from the length of y, so the two always match.
  plot::Series s{std::move(label), periods(y.size()), y, plot::Style::lines, color};
  s.dashed = dashed;
  return s;
}

plot::Axis period_axis(std::size_t n) {
  // 41 periods give an axis from 0 to 40; with one value or none the axis still runs from 0 to 1
  // and keeps a width.
  return {"periods after the shock", "quarters or years, as the calibration", 0.0,
          static_cast<double>(n > 1 ? n - 1 : 1)};
}

}  // namespace

plot::Figure irf_figure(const irf::ImpulseResponses& r, bool positive) {
  const irf::Response& s = positive ? r.positive : r.negative;
  plot::Figure f;
  f.id = positive ? "irf-positive" : "irf-negative";
  f.title = std::string(positive ? "A positive" : "A negative") + " shock of " + fixed(r.options.shock, 2) +
            " s.d.";
  f.width = kWidth;
  f.height = kHeight;
  f.x = period_axis(s.consumption.size());
  f.y = {"response", "percent of the base path"};
  // One y range for both signs, so that the two figures compare at a glance.
  double lo = 0.0, hi = 0.0;
  // lo and hi start at zero, so the zero line is inside the range even when all the responses have
  // one sign.
  for (const irf::Response* side : {&r.positive, &r.negative})
    for (const std::vector<double>* v :
         {&side->consumption, &side->capital, &side->output, &side->investment})
      for (const double x : *v)
        if (std::isfinite(x)) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
  // Responses from -1 to 4 get a margin of 0.2 at each end. If none differs from zero, the margin
  // is 1 and the axis runs from -1 to 1.
  const double pad = hi > lo ? 0.04 * (hi - lo) : 1.0;
  f.y.min = lo - pad;
  f.y.max = hi + pad;
  f.series.push_back(line("", {0.0, 0.0}, "#7f7f7f", true));
  // line() has put the two points at periods 0 and 1; this stretches them over the whole axis.
  f.series.back().x = {0.0, f.x.max.value_or(1.0)};
  f.series.push_back(line("consumption", s.consumption, "#1f77b4"));
  f.series.push_back(line("capital", s.capital, "#ff7f0e"));
  f.series.push_back(line("output", s.output, "#2ca02c"));
  f.series.push_back(line("gross investment", s.investment, "#d62728"));
  f.key = positive ? plot::KeyPlace::top_right : plot::KeyPlace::bottom_right;
  return f;
}

plot::Figure irf_binding_figure(const irf::ImpulseResponses& r) {
  plot::Figure f;
  f.id = "irf-binding";
  f.title = "Paths on which investment is zero";
  f.width = kWidth;
  f.height = kHeight;
  f.x = period_axis(r.base_binding_share.size());
  double top = 0.0;
  for (const std::vector<double>* v :
       {&r.base_binding_share, &r.positive.binding_share, &r.negative.binding_share})
    for (const double x : *v)
      if (std::isfinite(x)) top = std::max(top, x);
  // A largest share of 0.3 gives an axis up to 0.33, and 0.95 is capped at 1 because a share
  // cannot exceed it. When no path ever binds, the full scale is shown instead of an axis of no
  // height.
  f.y = {"share of the paths", "1", 0.0, top > 0.0 ? std::min(1.0, 1.1 * top) : 1.0};
  f.series.push_back(line("without the shock", r.base_binding_share, "#1a1a1a", true));
  f.series.push_back(line("after the positive shock", r.positive.binding_share, "#b2182b"));
  f.series.push_back(line("after the negative shock", r.negative.binding_share, "#2166ac"));
  f.key = plot::KeyPlace::top_right;
  return f;
}

}  // namespace torvale::htmlreport
