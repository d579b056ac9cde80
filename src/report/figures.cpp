/*
 * Turns policy slices, verification differences and simulation records into plot::Figure values
 * and leaves the drawing to the plotting module. Figures over capital go through slice_figure,
 * which sets the axes, fits the y range and adds the strips and one line per slice; callers then
 * append their own reference lines. Figures over time go through paths_figure in the same manner.
 * The two histogram figures are assembled directly, and the DM one takes its cut-offs and range
 * from dm_cutoffs and dm_range. Slices, their rows of values and their colours are matched by
 * index alone, so their order must agree throughout.
 */
#include "report/figures.hpp"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "numlib/distributions.hpp"
#include "plot/histogram.hpp"
#include "report/format.hpp"
#include "simulation/simulate.hpp"

namespace torvale::htmlreport {

namespace {

// Stands in for a value that has no logarithm, so that a series keeps its length and its points
// stay aligned with their capital values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Low productivity blue, the mean near black, high productivity red: apart
// for readers with red-green colour blindness and in greyscale print.
const char* slice_color(std::size_t i) {
  static const char* const colors[] = {"#2166ac", "#1a1a1a", "#b2182b", "#4d9221", "#762a83"};
  // The colours repeat after five slices: slice 5 gets the colour of slice 0.
  return colors[i % 5];
}

constexpr int kWidth = 560;
constexpr int kHeight = 420;

plot::Figure frame(const char* id, std::string title) {
  plot::Figure f;
  f.id = id;
  f.title = std::move(title);
  f.width = kWidth;
  f.height = kHeight;
  return f;
}

const plot::Axis kCapitalAxis{"capital k", "units of output"};
const plot::Axis kErrorAxis{"log10 |1 − c̃/c|", "unit-free error"};

// "z = -2 s.d.", "z = 0", "z = +2 s.d.": the values are in the captions.
std::string slice_label(const Slice& s) {
  if (s.multiple == 0) return "z = 0";
  // fixed() brings the minus sign itself, so only positive multiples need a sign put in front: 2
  // becomes "+2", while -2 is left as it comes.
  std::string m = fixed(s.multiple, 0);
  if (s.multiple > 0) m = "+" + m;
  return "z = " + m + " s.d.";
}

// The lowest and highest finite value over several series.
struct Extent {
  // The bounds start inverted, so the first finite value added becomes both the lowest and the
  // highest.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(const std::vector<double>& v) {
    for (double x : v) {
      // A NaN or an infinity would spoil the range for the whole axis, so such values are passed
      // over.
      if (!std::isfinite(x)) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  // With nothing finite added, lo is still +infinity and hi -infinity, and the test fails; one
  // value gives lo == hi, which is not empty.
  bool empty() const { return !(lo <= hi); }
};

// Fixes the y range a little beyond the data, closer than gnuplot's tics would.
void fit_y(plot::Figure& f, const Extent& s) {
  // Without finite data the range stays unset, since infinite limits would be of no use to an
  // axis.
  if (s.empty()) return;
  // Values from 1 to 3 get a margin of 0.04 * 2 = 0.08 at each end. Where all values are equal the
  // spread is zero and the margin comes from their size: 0.1 around 2, and 0.001 around 0, so the
  // range never collapses to a point.
  const double pad = s.hi > s.lo ? 0.04 * (s.hi - s.lo) : std::max(1e-3, 0.05 * std::fabs(s.hi));
  f.y.min = s.lo - pad;
  f.y.max = s.hi + pad;
}

// For each slice, the capital where investment is zero, shaded in the
// slice's colour across the plot: one strip per run of binding states, each
// reaching half a grid step beyond its states, so a single one still shows.
// The first strip of a slice carries its entry in the key.
void binding_strips(plot::Figure& f, const std::vector<Slice>& slices) {
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Slice& s = slices[i];
    const std::size_t n = s.k.size();
    bool labelled = false;
    for (std::size_t j = 0; j < n; ++j) {
      // s.binding must be as long as s.k, since both are read with the same index.
      if (!s.binding[j]) continue;
      std::size_t last = j;
      while (last + 1 < n && s.binding[last + 1]) ++last;
      plot::Span strip;
      // substr(4) cuts the leading "z = ", giving "no investment, +2 s.d."; for the zero slice the
      // whole "z = 0" is kept, as a bare "0" would say little. Later strips of the slice get an
      // empty label.
      strip.label =
          labelled ? "" : "no investment, " + (s.multiple == 0 ? slice_label(s) : slice_label(s).substr(4));
      // With capital at 1, 2, 3 and 4 and only the state at 2 binding, the strip runs from 1.5 to
      // 2.5. At the first or last grid point there is no neighbour to average with, so the strip
      // ends on the point itself.
      strip.from = j > 0 ? 0.5 * (s.k[j - 1] + s.k[j]) : s.k[j];
      strip.to = last + 1 < n ? 0.5 * (s.k[last] + s.k[last + 1]) : s.k[last];
      strip.color = slice_color(i);
      strip.opacity = 0.14;
      f.spans.push_back(std::move(strip));
      labelled = true;
      // Moves to the end of the run; the loop's own increment then steps past it, so that a run
      // gives one strip and not one per state.
      j = last;
    }
  }
}

// Keeps one output for each input, because callers pair the result with s.k by position; dropping
// the zeros would shift the rest of the curve.
std::vector<double> log10_abs(const std::vector<double>& v) {
  std::vector<double> out;
  out.reserve(v.size());
  // The zero test is needed besides isfinite: zero is finite, but its logarithm is minus infinity.
  // An error of -0.001 gives -3, the sign being lost on purpose of the absolute value.
  for (double e : v) out.push_back(std::isfinite(e) && e != 0.0 ? std::log10(std::fabs(e)) : kNaN);
  return out;
}

// Period numbers of the evaluation window, 1-based: ta+lags .. ta+lags+nobs-1.
std::vector<double> window_periods(const model::ModelState& ms, int length) {
  std::vector<double> t;
  // With ta = 100, lags = 2 and length = 3 the periods are 102, 103 and 104.
  for (int i = 0; i < length; ++i) t.push_back(static_cast<double>(ms.ta + ms.lags + i));
  return t;
}

// The kept windows of the valid paths among the first ones, over the
// periods of the evaluation window.
plot::Figure paths_figure(const char* id, std::string title, plot::Axis y, const model::ModelState& ms,
                          const simulation::PathRecords& r, const std::vector<double>& values) {
  plot::Figure f = frame(id, std::move(title));
  f.x = {"period t", "periods"};
  f.y = std::move(y);
  const std::vector<double> t = window_periods(ms, r.length);
  // Skipped paths keep their number and colour: if path 2 is not valid, the lines are still named
  // path 1, path 3 and so on.
  for (int p = 0; p < r.kept; ++p) {
    if (!r.valid[static_cast<std::size_t>(p)]) continue;
    // values holds the paths one after another, r.length entries each, with the invalid ones still
    // taking up their place. Path p = 2 with length 50 starts at entry 100, so values needs at
    // least kept * length entries.
    const auto from = values.begin() + static_cast<std::ptrdiff_t>(p) * r.length;
    plot::Series s{"path " + std::to_string(p + 1), t, std::vector<double>(from, from + r.length)};
    s.color = plot::kPalette[static_cast<std::size_t>(p) % 8];
    s.width = 1.0;
    f.series.push_back(std::move(s));
  }
  f.x.min = ms.ta + ms.lags;
  // The last period is min + length - 1. A window of one period would give an axis of no width, so
  // the axis is kept at least one period wide.
  f.x.max = *f.x.min + std::max(r.length - 1, 1);
  f.key = plot::KeyPlace::below;
  return f;
}

// The histogram's outline as a step line over its bars, down to zero at both ends.
plot::Series outline(const plot::Bars& b) {
  plot::Series s;
  s.color = "#404040";
  s.width = 1.0;
  // front() and back() below need at least one bar; without any, the outline stays a series with
  // no points.
  if (b.x.empty()) return s;
  // b.x holds the centres of the bars, so the edges lie half a width to either side. Centres 1 and
  // 2 with width 1 and heights 3 and 5 give (0.5, 0), (0.5, 3), (1.5, 3), (1.5, 5), (2.5, 5),
  // (2.5, 0).
  const double half = 0.5 * b.width;
  s.x.push_back(b.x.front() - half);
  s.y.push_back(0.0);
  for (std::size_t i = 0; i < b.x.size(); ++i) {
    s.x.push_back(b.x[i] - half);
    s.y.push_back(b.y[i]);
    s.x.push_back(b.x[i] + half);
    s.y.push_back(b.y[i]);
  }
  s.x.push_back(b.x.back() + half);
  s.y.push_back(0.0);
  return s;
}

// A grey reference line from (x0, y0) to (x1, y1), or in the colour given.
plot::Series reference(std::string label, double x0, double y0, double x1, double y1, bool dashed,
                       const char* color = "#7f7f7f") {
  plot::Series s{std::move(label), {x0, x1}, {y0, y1}};
  s.color = color;
  s.dashed = dashed;
  s.width = 1.0;
  return s;
}

// A figure across the k domain with one line per slice (values[i] along
// slices[i]), its y range fitted to them and to `extra`, and the strips of
// capital where investment is zero.
plot::Figure slice_figure(const char* id, std::string title, plot::Axis y, const model::ModelState& ms,
                          const std::vector<Slice>& slices, const std::vector<std::vector<double>>& values,
                          const std::vector<double>& extra = {}) {
  plot::Figure f = frame(id, std::move(title));
  f.x = kCapitalAxis;
  f.x.min = ms.kmin;
  f.x.max = ms.kmax;
  f.y = std::move(y);
  Extent span;
  for (const std::vector<double>& v : values) span.add(v);
  // extra takes part in the range only and is never drawn here; callers use it to make room for
  // lines they append afterwards.
  span.add(extra);
  fit_y(f, span);
  binding_strips(f, slices);
  // values needs a row for each slice, as values[i] is read without a check, and the row must
  // follow slices[i].k point for point because the two become the x and y of one line.
  for (std::size_t i = 0; i < slices.size(); ++i)
    f.series.push_back({slice_label(slices[i]), slices[i].k, values[i], plot::Style::lines, slice_color(i)});
  f.key = plot::KeyPlace::below;
  return f;
}

}  // namespace

plot::Figure consumption_figure(const model::ModelState& ms, const std::vector<Slice>& slices) {
  std::vector<std::vector<double>> c;
  std::vector<double> extra;
  for (const Slice& s : slices) {
    c.push_back(s.consumption);
    // Output goes into the y range together with consumption, since the dashed lines added below
    // are not seen by slice_figure.
    extra.insert(extra.end(), s.output.begin(), s.output.end());
  }
  plot::Figure f = slice_figure("consumption", "Consumption policy c(z, k) and output y",
                                {"consumption c, output y", "units of output"}, ms, slices, c, extra);
  // Output in the slices' colours, dashed; one entry in the key for all three.
  for (std::size_t i = 0; i < slices.size(); ++i) {
    plot::Series y{i == 0 ? "output y (dashed)" : "",
                   slices[i].k,
                   slices[i].output,
                   plot::Style::lines,
                   slice_color(i),
                   true};
    y.width = 1.0;
    f.series.push_back(std::move(y));
  }
  return f;
}

plot::Figure capital_figure(const model::ModelState& ms, const std::vector<Slice>& slices) {
  std::vector<std::vector<double>> kp;
  for (const Slice& s : slices) kp.push_back(s.next_capital);
  // The 45° line runs from (kmin, kmin) to (kmax, kmax), so both ends are handed over for the y
  // range.
  plot::Figure f =
      slice_figure("next-capital", "Next-period capital k′(z, k)",
                   {"next-period capital k′", "units of output"}, ms, slices, kp, {ms.kmin, ms.kmax});
  // The share of capital left after depreciation: with delta = 0.1 the floor runs from 0.9 kmin to
  // 0.9 kmax.
  const double keep = 1.0 - ms.delta;
  f.series.push_back(reference("45° line", ms.kmin, ms.kmin, ms.kmax, ms.kmax, false));
  f.series.push_back(
      reference("(1 − δ)k, no investment", ms.kmin, keep * ms.kmin, ms.kmax, keep * ms.kmax, true));
  return f;
}

plot::Figure investment_figure(const model::ModelState& ms, const std::vector<Slice>& slices) {
  std::vector<std::vector<double>> change;
  for (const Slice& s : slices) {
    std::vector<double> d;
    // Capital falling from 10 to 9.5 gives -0.5. With delta = 0.05 that lies exactly on the floor
    // -0.05 * 10, where gross investment is zero.
    for (std::size_t j = 0; j < s.k.size(); ++j) d.push_back(s.next_capital[j] - s.k[j]);
    change.push_back(std::move(d));
  }
  // The floor is a line through the origin, so over a positive domain its lowest point is at kmax;
  // with that point and zero in the range both reference lines fit.
  plot::Figure f = slice_figure("net-investment", "Change in capital k′ − k", {"k′ − k", "units of output"},
                                ms, slices, change, {0.0, -ms.delta * ms.kmax});
  f.series.push_back(reference("k′ = k", ms.kmin, 0.0, ms.kmax, 0.0, false));
  f.series.push_back(
      reference("−δk, no investment", ms.kmin, -ms.delta * ms.kmin, ms.kmax, -ms.delta * ms.kmax, true));
  return f;
}

plot::Figure euler_slices_figure(const model::ModelState& ms, const std::vector<Slice>& slices) {
  std::vector<std::vector<double>> logs;
  for (const Slice& s : slices) logs.push_back(log10_abs(s.error));
  return slice_figure("euler-slices", "Euler-equation errors across capital", kErrorAxis, ms, slices, logs);
}

plot::Figure verification_figure(const model::ModelState& ms, const std::vector<Slice>& slices,
                                 const std::vector<verify::DifferenceSlice>& differences, double tolerance) {
  std::vector<std::vector<double>> pct;
  for (const verify::DifferenceSlice& d : differences) {
    std::vector<double> v;
    // From a share to percent: a difference of 0.002 is plotted as 0.2. The tolerance below is
    // scaled likewise, so the two stay comparable.
    for (const double x : d.difference) v.push_back(100.0 * x);
    pct.push_back(std::move(v));
  }
  const double t = 100.0 * tolerance;
  // The differences are drawn over slices[i].k, so each DifferenceSlice must stand at the same
  // index and on the same capital points as its slice.
  plot::Figure f = slice_figure("verification", "Consumption against the global solution",
                                {"c / c_global − 1", "percent"}, ms, slices, pct, {-t, t});
  f.series.push_back(reference("tolerance", ms.kmin, t, ms.kmax, t, true));
  // The lower line has an empty label, so that the pair is named once.
  f.series.push_back(reference("", ms.kmin, -t, ms.kmax, -t, true));
  for (std::size_t i = 0; i < differences.size(); ++i) {
    plot::Series marks{i == 0 ? "global solution binds" : "", {}, {}, plot::Style::points, slice_color(i)};
    for (std::size_t j = 0; j < differences[i].k.size(); ++j)
      if (differences[i].global_binds[j]) {
        marks.x.push_back(differences[i].k[j]);
        marks.y.push_back(0.0);
      }
    if (!marks.x.empty()) f.series.push_back(std::move(marks));
  }
  return f;
}

plot::Figure euler_histogram_figure(std::span<const double> log10_errors) {
  plot::Figure f = frame("euler-simulated", "Euler-equation errors at the simulated states");
  f.x = kErrorAxis;
  f.y = {"density", "per unit of log10"};
  // The bars go in first, because the outline is computed from f.bars.back().
  f.bars.push_back(plot::density_histogram(log10_errors, "simulated states", {.bins = 40}));
  f.series.push_back(outline(f.bars.back()));
  // Mean and largest value are taken over the logarithms: -6, -5 and -4 give a mean of -5 and a
  // maximum of -4, which belongs to the largest error.
  double sum = 0.0, max = -std::numeric_limits<double>::infinity();
  long long n = 0;
  for (double v : log10_errors) {
    if (!std::isfinite(v)) continue;
    sum = sum + v;
    max = std::max(max, v);
    ++n;
  }
  // With no finite error the mean would divide by zero and max would still be minus infinity, so
  // no marker is set.
  if (n > 0) {
    f.markers.push_back({sum / static_cast<double>(n), "mean", "#2166ac"});
    f.markers.push_back({max, "max", "#b2182b"});
  }
  f.key = plot::KeyPlace::none;
  return f;
}

DmCutoffs dm_cutoffs(const model::ModelState& ms) {
  DmCutoffs c;
  // Three lags give 7 degrees of freedom. dm_range builds its law from the same expression, and
  // the two have to change together.
  c.degrees_of_freedom = 2 * ms.lags + 1;
  const double m = static_cast<double>(c.degrees_of_freedom);
  c.lower = numlib::DCHIIN(simulation::kDmTails[0], m);
  c.upper = numlib::DCHIIN(simulation::kDmTails[1], m);
  return c;
}

DmRange dm_range(const model::ModelState& ms, const simulation::PathRecords& records) {
  DmRange r;
  std::vector<double> finite;
  for (std::size_t p = 0; p < records.dm.size(); ++p) {
    if (!records.valid[p]) continue;
    // A valid path without a finite statistic is counted as singular and kept out of the sort,
    // where a NaN would break the ordering that std::sort requires.
    if (std::isfinite(records.dm[p]))
      finite.push_back(records.dm[p]);
    else
      ++r.singular;
  }
  // Up to the 99.9 % point of the law, or further to hold 99 % of the
  // statistics, so that a spurious solution's far tail does not squeeze
  // the law into the first bar.
  const boost::math::chi_squared law(static_cast<double>(2 * ms.lags + 1));
  r.upper_end = boost::math::quantile(law, 0.999);
  if (!finite.empty()) {
    std::sort(finite.begin(), finite.end());
    // The index is cut down to a whole number: with 1000 statistics it is 0.99 * 999 = 989.01, so
    // 989, and at most ten values lie above that one.
    const auto at = static_cast<std::size_t>(0.99 * static_cast<double>(finite.size() - 1));
    r.upper_end = std::max(r.upper_end, finite[at]);
    // upper_bound finds the first value greater than upper_end, so a statistic equal to the end
    // counts as inside. It relies on the sort above.
    r.beyond = finite.end() - std::upper_bound(finite.begin(), finite.end(), r.upper_end);
  }
  return r;
}

plot::Figure dm_figure(const model::ModelState& ms, const simulation::PathRecords& records) {
  const DmCutoffs cut = dm_cutoffs(ms);
  const DmRange range = dm_range(ms, records);
  plot::Figure f = frame("dm", "DM statistics of the simulated paths");
  f.x = {"DM statistic", "unit-free"};
  f.x.min = 0.0;
  f.x.max = range.upper_end;
  f.y = {"density", "per unit of the statistic"};
  std::vector<double> sample;
  for (std::size_t p = 0; p < records.dm.size(); ++p)
    if (records.valid[p]) sample.push_back(records.dm[p]);
  f.bars.push_back(
      plot::density_histogram(sample, "valid paths", {.bins = 40, .min = 0.0, .max = range.upper_end}));
  f.series.push_back(outline(f.bars.back()));
  const boost::math::chi_squared law(static_cast<double>(cut.degrees_of_freedom));
  std::vector<double> x, d;
  // The curve starts one step to the right of zero, because with one degree of freedom the density
  // grows without bound there. With upper_end = 20 the step is 0.05.
  for (int i = 1; i <= 400; ++i) {
    x.push_back(range.upper_end * i / 400.0);
    d.push_back(boost::math::pdf(law, x.back()));
  }
  f.series.push_back({"chi-square, " + std::to_string(cut.degrees_of_freedom) + " degrees of freedom", x, d,
                      plot::Style::lines, "#b2182b"});
  // The labels are fixed text while the positions come from simulation::kDmTails; a change of
  // those probabilities needs a change here.
  f.markers.push_back({cut.lower, "2.5 %", "#2166ac"});
  f.markers.push_back({cut.upper, "97.5 %", "#2166ac"});
  f.key = plot::KeyPlace::below;
  return f;
}

plot::Figure consumption_paths_figure(const model::ModelState& ms, const simulation::PathRecords& records) {
  return paths_figure("consumption-paths", "Simulated consumption", {"consumption c", "units of output"}, ms,
                      records, records.consumption);
}

plot::Figure capital_paths_figure(const model::ModelState& ms, const simulation::PathRecords& records) {
  plot::Figure f = paths_figure("capital-paths", "Simulated capital and the domain of k",
                                {"capital k", "units of output"}, ms, records, records.capital);
  // Both limits can be read without a test because paths_figure has just set them; the reference
  // lines then span exactly the plotted periods.
  const double t0 = *f.x.min, t1 = *f.x.max;
  f.series.push_back(reference("kmax", t0, ms.kmax, t1, ms.kmax, true, "#b2182b"));
  f.series.push_back(reference("k*", t0, ms.kstar, t1, ms.kstar, false));
  f.series.push_back(reference("kmin", t0, ms.kmin, t1, ms.kmin, true, "#b2182b"));
  return f;
}

}  // namespace torvale::htmlreport
