/*
 * Builds the sweep's HTML page as one string: counts of the points by state, figures against the
 * swept keys and a table of all rows. panel_figure turns one entry of kPanels and one axis into a
 * figure; summary_page collects those figures, has them drawn in one call and places the results
 * by position. A row's point holds, for each axis, an index into that axis's values, so rows and
 * plan must belong together. Text from the plan goes through escape_html where it enters the page.
 */
#include "sweep/summary_page.hpp"

#include <cmath>
#include <iterator>
#include <map>
#include <string_view>

#include "plot/gnuplot.hpp"
#include "plot/inline_svg.hpp"
#include "sweep/keys.hpp"

namespace torvale::sweep {
namespace {

using plot::escape_html;

// The pointer to member lets panel_figure read any of these columns of a Row with the same code.
struct Metric {
  std::optional<double> Row::*field;
  const char* label;  // in the key of the figure
};

// A kind of figure, drawn once for each axis with two or more values; a NAN reference means no
// horizontal line.
struct Panel {
  const char* id;
  const char* title;  // "... against <key label>"
  const char* y_label;
  const char* y_unit;
  std::vector<Metric> metrics;
  double reference = NAN;  // a horizontal line, where the panel has one
  const char* reference_label = "";
};

const Panel kPanels[] = {
    {"sdc",
     "Standard deviation of consumption",
     "s.d. of consumption c",
     "units of output",
     {{&Row::sd_c, "sd_c"}}},
    {"sdk", "Standard deviation of capital", "s.d. of capital k", "units of output", {{&Row::sd_k, "sd_k"}}},
    {"sdz",
     "Standard deviation of the shock",
     "s.d. of log productivity z",
     "log units",
     {{&Row::sd_z, "sd_z"}}},
    {"dm",
     "DM statistic: share of paths in each 2.5 % tail",
     "share of valid paths",
     "1",
     {{&Row::dm_lower, "lower tail"}, {&Row::dm_upper, "upper tail"}},
     0.025,
     "2.5 % (an accurate solution)"},
    {"euler",
     "Euler-equation errors on the grid",
     "log10 of the unit-free error",
     "log10",
     {{&Row::euler_max_log10, "max"}, {&Row::euler_mean_log10, "mean"}}},
};

// A missing or non-finite value gives an empty cell; 0.0123456789 becomes 0.0123457.
std::string number(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", *v);
  return buf;
}

// The figure of one panel against one swept key: a line per combination of
// the other keys' values (up to eight; beyond, the points alone).
plot::Figure panel_figure(const Plan& plan, const std::vector<Row>& rows, std::size_t along,
                          const Panel& panel) {
  const Axis& axis = plan.sweep.axes[along];
  // Used below without a null test, so the axis key must be a known setting; parse_sweep refuses
  // others.
  const model::Setting* key = model::find_setting(axis.key);
  plot::Figure f;
  f.id = std::string(panel.id) + "-" + axis.key;
  f.title = std::string(panel.title) + " against " + axis.key;
  f.x = {axis_label(*key), std::string(key->unit)};
  f.y = {panel.y_label, panel.y_unit};
  f.key = plot::KeyPlace::outside;
  f.pad = true;
  f.width = 700;
  f.height = 380;

  std::map<std::vector<std::size_t>, std::vector<const Row*>> groups;
  for (const Row& r : rows) {
    std::vector<std::size_t> others = r.point->value;
    // With this index set to 0, rows that differ only along this axis share a map key. For axes of
    // 3 and 2 values and along 0, the points {0,1}, {1,1} and {2,1} all go to {0,1}.
    others[along] = 0;
    groups[others].push_back(&r);
  }
  const bool lines = groups.size() <= 8;
  // The single group gets an empty key, so others must not be indexed when lines is false.
  if (!lines)
    groups = {{{}, [&] {
                 std::vector<const Row*> all;
                 for (const Row& r : rows) all.push_back(&r);
                 return all;
               }()}};
  for (std::size_t m = 0; m < panel.metrics.size(); ++m) {
    // Restarted for each metric, so a combination keeps its colour from one metric to the next and
    // the dashes set the first metric apart.
    std::size_t g = 0;
    for (const auto& [others, members] : groups) {
      plot::Series s;
      std::string label = panel.metrics.size() > 1 ? panel.metrics[m].label : "";
      // A part of the label appears only where it tells series apart: "lower tail, sigma=0.01"
      // with two metrics and several groups, nothing with one of each.
      if (lines && groups.size() > 1) {
        std::string rest;
        for (std::size_t a = 0; a < plan.sweep.axes.size(); ++a) {
          if (a == along) continue;
          if (!rest.empty()) rest += ", ";
          rest += plan.sweep.axes[a].key + "=" + plan.sweep.axes[a].values[others[a]].text;
        }
        label += (label.empty() ? "" : ", ") + rest;
      }
      s.label = label;
      std::vector<const Row*> sorted = members;
      // Values stand in the order of the sweep file; unsorted, a list such as 0.03,0.01,0.02 would
      // make the line run back and forth.
      std::sort(sorted.begin(), sorted.end(), [&](const Row* a, const Row* b) {
        return axis.values[a->point->value[along]].number < axis.values[b->point->value[along]].number;
      });
      for (const Row* r : sorted) {
        s.x.push_back(axis.values[r->point->value[along]].number);
        const auto& v = (*r).*(panel.metrics[m].field);
        // NAN stands in for a missing value, to keep x and y the same length.
        s.y.push_back(v ? *v : NAN);
      }
      s.style = lines ? plot::Style::lines_points : plot::Style::points;
      s.dashed = m > 0;
      s.color = plot::kPalette[g++ % std::size(plot::kPalette)];
      f.series.push_back(std::move(s));
    }
  }
  if (std::isfinite(panel.reference)) {
    double lo = axis.values.front().number, hi = lo;
    for (const Value& v : axis.values) lo = std::min(lo, v.number), hi = std::max(hi, v.number);
    f.series.push_back({panel.reference_label,
                        {lo, hi},
                        {panel.reference, panel.reference},
                        plot::Style::lines,
                        "#636363",
                        true,
                        1.0});
  }
  return f;
}

const char* state_name(PointState s) {
  // Without a default label, a compiler can warn when a state has no case here.
  switch (s) {
    case PointState::done:
      return "done";
    case PointState::failed:
      return "failed";
    case PointState::pending:
      return "not run";
  }
  return "";
}

}  // namespace

std::string summary_page(const Plan& plan, const std::vector<Row>& rows) {
  std::size_t done = 0, failed = 0;
  for (const Row& r : rows) {
    done += r.state == PointState::done;
    failed += r.state == PointState::failed;
  }
  std::string shape, options;
  for (const Axis& a : plan.sweep.axes)
    shape += (shape.empty() ? "" : " × ") + a.key + " (" + std::to_string(a.values.size()) + ")";
  for (const std::string& a : plan.torvale_args) options += (options.empty() ? "" : " ") + a;

  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Torvale sweep</title>\n"
       "<style>\nbody{font-family:sans-serif;margin:1.5em 2em;color:#222}\n"
       "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}\n"
       "svg{max-width:100%;height:auto;display:block}\n"
       ".panels{display:flex;flex-wrap:wrap;gap:0 1.5em}figure{flex:0 1 700px;margin:.8em 0}\n"
       "table{border-collapse:collapse;font-size:.85em}td,th{border:1px solid #ccc;padding:2px "
       "6px;text-align:right}\n"
       "th{background:#f0f0f0}dt{font-weight:bold;float:left;width:9em}dd{margin-left:10em}\n"
       ".failed{background:#fde0dc}.pending{background:#fff5cc}\n</style>\n</head>\n<body>\n";
  h += "<h1>Torvale sweep</h1>\n<dl>\n";
  h += "<dt>Base folder</dt><dd>" + escape_html(plan.base.string()) + "</dd>\n";
  h += "<dt>Swept</dt><dd>" + escape_html(shape) +
       (plan.chain ? ", chained along " + escape_html(*plan.chain) : "") + "</dd>\n";
  // The "not run" count is what remains after done and failed, so a further state would be counted
  // there.
  h += "<dt>Points</dt><dd>" + std::to_string(rows.size()) + ": " + std::to_string(done) + " done, " +
       std::to_string(failed) + " failed, " + std::to_string(rows.size() - done - failed) + " not run</dd>\n";
  h += "<dt>torvale options</dt><dd>--batch --start " + escape_html(plan.start) + " --json result.json" +
       (options.empty() ? std::string() : " " + escape_html(options)) + "</dd>\n</dl>\n";

  // A page's figures drawn by a few gnuplot programs at once.
  std::vector<plot::Figure> figures;
  for (std::size_t a = 0; a < plan.sweep.axes.size(); ++a) {
    // An axis with a single value has nothing to plot against. The loop that places the figures
    // repeats this test, and both must agree: with 3, 1 and 2 values, entries 0 to 4 of svgs
    // belong to the first axis and 5 to 9 to the third.
    if (plan.sweep.axes[a].values.size() < 2) continue;
    for (const Panel& panel : kPanels) figures.push_back(panel_figure(plan, rows, a, panel));
  }
  // The placing below relies on one result per figure, in the same order.
  const std::vector<std::string> svgs = plot::render_svgs(figures);
  std::size_t next = 0;
  for (std::size_t a = 0; a < plan.sweep.axes.size(); ++a) {
    if (plan.sweep.axes[a].values.size() < 2) continue;
    h += "<h2>Against " + escape_html(plan.sweep.axes[a].key) + "</h2>\n<div class=\"panels\">\n";
    for (std::size_t p = 0; p < std::size(kPanels); ++p) h += "<figure>" + svgs[next++] + "</figure>\n";
    h += "</div>\n";
  }

  h += "<h2>Points</h2>\n<table>\n<tr>";
  for (const Axis& a : plan.sweep.axes) h += "<th>" + escape_html(a.key) + "</th>";
  // Headings and cells are matched by position alone, so kCsvColumns and Row::fields() must keep
  // the same order and length.
  for (const char* c : kCsvColumns) h += std::string("<th>") + c + "</th>";
  h += "<th>folder</th></tr>\n";
  for (const Row& r : rows) {
    h += std::string("<tr class=\"") +
         (r.state == PointState::done     ? "done"
          : r.state == PointState::failed ? "failed"
                                          : "pending") +
         "\" title=\"" + state_name(r.state) + "\">";
    for (std::size_t a = 0; a < plan.sweep.axes.size(); ++a) {
      h += "<td>" + escape_html(plan.sweep.axes[a].values[r.point->value[a]].text) + "</td>";
    }
    for (const auto* v : r.fields()) {
      h += "<td>" + number(*v) + "</td>";
    }
    h += "<td>" + escape_html(r.point->folder) + "</td></tr>\n";
  }
  h += "</table>\n</body>\n</html>\n";
  return h;
}

}  // namespace torvale::sweep
