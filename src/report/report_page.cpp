/*
 * Writes the report of a finished run as one HTML page with its figures embedded as SVG.
 * report_page first collects the figures in a vector, has them rendered in one call, and then
 * joins the sections, which find their drawings by position in the result; the order of collection
 * is therefore part of the contract with the section functions. ReportFile starts the gnuplot
 * processes when a run starts, holds back a failure to do so, and in write() either throws it or
 * renders the page and stores it.
 */
#include "report/report_page.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/euler_errors.hpp"
#include "report/figures.hpp"
#include "report/format.hpp"
#include "report/irf_figures.hpp"
#include "report/slices.hpp"
#include "report/tables.hpp"
#include "toolbox/atomic_file.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::htmlreport {

namespace {

// Paper-like typography: a serif text face, booktabs rules, figures two to a row.
constexpr std::string_view kStyle = R"(
body{font-family:"Latin Modern Roman","CMU Serif",Georgia,"Times New Roman",serif;color:#111;background:#fff;
 max-width:1180px;margin:2em auto;padding:0 1.5em;line-height:1.45;counter-reset:figure table}
h1{font-size:1.6em;font-weight:normal;margin:0 0 .2em}
h2{font-size:1.25em;font-weight:normal;border-bottom:1px solid #999;padding-bottom:.15em;margin-top:2em}
p.meta{color:#555;margin:0}
p.note{border-left:3px solid #b2182b;padding:.3em .8em;background:#fbf3f3}
.tables{display:flex;flex-wrap:wrap;gap:1.5em 3em;align-items:flex-start}
table{border-collapse:collapse;border-top:2px solid #111;border-bottom:2px solid #111;margin:.5em 0 1em;
 font-variant-numeric:tabular-nums}
caption{caption-side:top;text-align:left;font-style:italic;padding-bottom:.3em}
caption::before{counter-increment:table;content:"Table " counter(table) ". ";font-style:normal;font-weight:bold}
thead th{border-bottom:1px solid #111;text-align:left;font-weight:normal;font-style:italic}
th,td{padding:.15em .8em;vertical-align:top}
th[scope=row]{text-align:left;font-weight:normal}
td{text-align:right}
table.text td{text-align:left}
tr.group th{text-align:left;font-style:italic;font-weight:normal;padding-top:.6em;border-bottom:1px solid #ccc}
td ul{margin:.2em 0;padding-left:1.2em;text-align:left}
code{font-size:.9em}
.figures{display:grid;grid-template-columns:repeat(auto-fill,minmax(540px,1fr));gap:1.2em 2em}
figure{margin:0}
figure svg{width:100%;height:auto;display:block}
figcaption{font-size:.92em;color:#222;margin-top:.2em}
figcaption::before{counter-increment:figure;content:"Figure " counter(figure) ". ";font-weight:bold}
details summary{cursor:pointer;color:#333}
#coefficients td{font-family:monospace;font-size:.85em}
)";

// Both arguments go into the page as they are, since captions carry markup such as sub and sup;
// plain text from outside must pass through escaped() first.
std::string figure_html(const std::string& svg, const std::string& caption) {
  return "<figure>" + svg + "<figcaption>" + caption + "</figcaption></figure>\n";
}

// log10 |error| at each state, leaving out the exact zeros and the errors
// that cannot be evaluated; counts both.
struct SimulatedErrors {
  // Its size plus zeros plus nonfinite equals the number of states examined.
  std::vector<double> log10;
  long long zeros = 0;
  long long nonfinite = 0;
};
SimulatedErrors simulated_errors(const model::ModelState& ms, const double* coef,
                                 std::span<const diagnostics::State> states) {
  SimulatedErrors out;
  // With no states there is nothing to evaluate, so the evaluator is not built at all.
  if (states.empty()) return out;
  diagnostics::EulerErrorEvaluator ev(ms, coef);
  out.log10.reserve(states.size());
  for (const diagnostics::State& s : states) {
    const double e = ev.at(s.z, s.k).error;
    // The order of the tests matters only in that both come before the logarithm: log10 of zero is
    // minus infinity, and a NaN would pass the comparison with zero unnoticed.
    if (!std::isfinite(e))
      ++out.nonfinite;
    else if (e == 0.0)
      ++out.zeros;
    else
      out.log10.push_back(std::log10(std::fabs(e)));
  }
  return out;
}

// "1 path has", "2 paths have".
std::string counted(long long n, const std::string& one, const std::string& many) {
  std::string s = whole(n);
  s += ' ';
  // Only exactly one takes the singular; zero reads as many, "0 paths have".
  s += n == 1 ? one : many;
  return s;
}

// What the shading of the slices shows, or that there is none to show.
std::string slices_note(const std::vector<Slice>& slices) {
  bool binding = false, evaluated = false;
  for (const Slice& s : slices) {
    for (unsigned char b : s.binding) binding = binding || b;
    // One finite consumption value on any slice is enough for the policy to count as evaluated.
    for (double c : s.consumption) evaluated = evaluated || std::isfinite(c);
  }
  // This case comes first, because without it a policy that failed everywhere could be reported as
  // having positive investment everywhere.
  if (!evaluated) return " The policy cannot be evaluated at any state of the slices.";
  if (binding) return " Shaded: capital at which investment is zero along the slice of that colour.";
  return " Investment is positive everywhere along the three slices.";
}

std::string slices_phrase(const model::ModelState& ms) {
  return "at z = \u22122, 0 and +2 unconditional standard deviations (\u03c3<sub>z</sub> = " +
         fixed(unconditional_sd(ms), 4) + ")";
}

}  // namespace

namespace {

std::string head(const model::ModelState& ms) {
  // The two flags of the model state choose the wording of the title independently, for example
  // "tensor basis, least squares".
  return cat("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n",
             "<title>Torvale report: ", ms.complete ? "complete" : "tensor", " basis, ",
             ms.lsq ? "least squares" : "collocation", "</title>\n<style>", kStyle, "</style>\n</head>\n");
}

std::string header(const results::FinishedRun& run, const PageOptions& options) {
  const results::RunOutcome& out = run.outcome;
  std::string date = run.date;
  // Cuts trailing blanks. If the date is blank throughout, find_last_not_of returns npos, adding 1
  // wraps it to 0, and the whole string is erased.
  date.erase(date.find_last_not_of(' ') + 1);
  std::string h = cat("<header>\n<h1>Stochastic growth with irreversible investment: solution report</h1>\n",
                      "<p class=\"meta\">", escaped(options.program), " \u00b7 run of ", escaped(date),
                      " \u00b7 exit status ", std::to_string(run.exit_status), ": ",
                      exit_meaning(run.exit_status), "</p>\n");
  // At most one note appears: a solver that did not end normally is reported first, and a failed
  // check only for an accepted outcome.
  if (!out.accepted()) {
    h += cat(
        "<p class=\"note\">The solver did not end normally (code ", std::to_string(out.solve.code()), ": ",
        escaped(termination_message(out.solve)),
        "). The figures show its last iterate, which is not a solution; the model was not simulated.</p>\n");
  } else if (out.check && !out.check->passed()) {
    h += cat("<p class=\"note\">The solution failed a check (Table 4): ", escaped(out.check->message()),
             ".</p>\n");
  }
  return h + "</header>\n";
}

std::string settings_section(const results::FinishedRun& run) {
  return cat("<section id=\"settings\">\n<h2>1 Settings</h2>\n<div class=\"tables\">\n",
             calibration_table(run.ms), method_table(run.ms, run.outcome), "</div>\n</section>\n");
}

// The policy's figures are svg[0..3].
std::string solution_section(const results::FinishedRun& run, const std::vector<Slice>& slices,
                             const std::vector<std::string>& svg, int verification_svg) {
  const model::ModelState& ms = run.ms;
  const results::RunOutcome& out = run.outcome;
  // The div of tables stays open across the optional tables below and is closed just before the
  // figures begin.
  std::string h = cat("<section id=\"solution\">\n<h2>2 Solution</h2>\n<div class=\"tables\">\n",
                      termination_table(out, run.exit_status));
  if (out.accuracy) h += accuracy_table(*out.accuracy);
  // The verification and the global solution are optional on their own, so each is handed over as
  // a pointer that is null when it is absent.
  if (out.check)
    h += check_table(ms, *out.check, out.verification ? &*out.verification : nullptr,
                     out.global ? &*out.global : nullptr);
  h += "</div>\n<div class=\"figures\">\n";
  h += figure_html(svg[0],
                   cat("Consumption c(z, k) = min(\u03c8<sup>\u22121/\u03b7</sup>, y) across the k domain ",
                       slices_phrase(ms),
                       "; dashed, output y = e<sup>z</sup>k<sup>\u03b1</sup>, the upper bound of "
                       "consumption.",
                       slices_note(slices)));
  h += figure_html(svg[1],
                   "Next-period capital k\u2032(z, k) on the same slices with the 45\u00b0 line (where a "
                   "curve crosses it, capital is stationary at that z) and the floor (1\u2212\u03b4)k at "
                   "which gross investment is zero.");
  // "Figure 2" is literal text, whereas the numbers themselves come from a counter in the style
  // sheet. It holds because svg[1] is the second figure on the page; a figure placed before it
  // would call for a new number here.
  h += figure_html(svg[2],
                   "The change in capital k\u2032 \u2212 k of Figure 2, drawn against zero and against "
                   "\u2212\u03b4k, the change when gross investment is zero.");
  // Stays empty without a check, and the caption then simply ends after the sentence on the gaps.
  std::string grid;
  if (out.check) {
    const diagnostics::EulerErrorStats& g = out.check->equilibrium.grid;
    grid = cat(" Over the even grid of the domain (", whole(g.points), " states): largest ",
               fixed(g.max_log10, 2), ", mean ", fixed(g.mean_log10, 2), ".");
  }
  // The wording follows ms.mca, so the caption names the way the expectation was taken for this
  // model.
  h += figure_html(svg[3],
                   cat("Unit-free Euler-equation error log<sub>10</sub>|1 \u2212 c\u0303/c| on the same "
                       "slices, c\u0303 from the Euler equation with the expectation taken ",
                       ms.mca ? "over the Markov chain's transition"
                              : "by 16-node Gauss\u2013Hermite quadrature of the innovation",
                       " and next period's policy from the solution. Gaps: zero error, where investment "
                       "is zero and the multiplier is not negative.",
                       grid));
  // -1 means that no verification figure was drawn. A valid index also guarantees that
  // out.verification holds a value, because report_page sets the index only in that case.
  if (verification_svg >= 0) {
    const verify::Verification& v = *out.verification;
    h += figure_html(svg[static_cast<std::size_t>(verification_svg)],
                     cat("Consumption of the solution against the global solution of the same model (time "
                         "iteration on a grid of the states, independent of the basis) on the same slices, "
                         "in percent; dashed, the verification's tolerance of ",
                         fixed(100.0 * v.tolerance, 2),
                         " %. Points on the zero line: capital where the global solution's investment is "
                         "zero; shaded, where the solution's is."));
  }
  return h + "</div>\n</section>\n";
}

// The simulation's figures are svg[4..7].
std::string simulation_section(const results::FinishedRun& run, const SimulatedErrors& errors,
                               const std::vector<std::string>& svg) {
  const model::ModelState& ms = run.ms;
  const results::RunOutcome& out = run.outcome;
  // The dereferences here, and those of out.check below, rest on the caller: report_page enters
  // this section only when the simulation, the paths and the check are all present.
  const simulation::SimulationSummary& s = *out.simulation;
  const simulation::PathRecords& r = *out.paths;
  std::string h = cat("<section id=\"simulation\">\n<h2>3 Simulation</h2>\n<div class=\"tables\">\n",
                      simulation_table(s), moments_table(s), "</div>\n<div class=\"figures\">\n");

  // Gathers up to two sentences, each with its own leading blank, so the caption reads well with
  // both, one or neither.
  std::string left_out;
  if (errors.zeros > 0)
    left_out += cat(" ", whole(errors.zeros),
                    " states with zero error (investment zero, multiplier not negative) are left out.");
  if (errors.nonfinite > 0)
    left_out += cat(" At ", whole(errors.nonfinite), " states the error cannot be evaluated.");
  // The total counts all the simulated states, including those that left_out then reports as
  // missing from the histogram.
  h += figure_html(svg[4], cat("Density of log<sub>10</sub>|1 \u2212 c\u0303/c| at ",
                               whole(static_cast<long long>(out.simulated_states.size())),
                               " simulated states (evenly spaced among the periods after the burn-in of the "
                               "valid paths); dashed, their mean (",
                               fixed(out.check->simulated.mean_log10, 2), ") and largest value (",
                               fixed(out.check->simulated.max_log10, 2), ").", left_out));

  // Computed again from the same inputs as in dm_figure, so the numbers in the text agree with the
  // markers and the range of the drawing.
  const DmCutoffs cut = dm_cutoffs(ms);
  const DmRange range = dm_range(ms, r);
  // The expected count is rounded to a whole number: 1000 valid paths give 25 in each tail.
  std::string dm =
      cat("DM statistics of the ", whole(s.valid_paths),
          " valid paths against the \u03c7\u00b2 density with ", std::to_string(cut.degrees_of_freedom),
          " degrees of freedom, which they follow under an accurate solution. Dashed: the 2.5 % and "
          "97.5 % quantiles, ",
          fixed(cut.lower, 2), " and ", fixed(cut.upper, 2), ", that bound the tails (", whole(s.lower_tail),
          " and ", whole(s.upper_tail), " paths; 2.5 % of the paths, ", fixed(0.025 * s.valid_paths, 0),
          ", expected in each).");
  if (range.beyond > 0)
    dm += cat(" ", counted(range.beyond, "statistic lies", "statistics lie"), " beyond the plotted range.");
  if (range.singular > 0)
    dm += cat(" ", counted(range.singular, "path has", "paths have"), " no statistic (singular DM matrix).");
  h += figure_html(svg[5], dm);

  int shown = 0;
  // The comparison adds 0 or 1 per path. With 10 kept paths of which 8 are valid, the caption says
  // that 2 were abandoned.
  for (int p = 0; p < r.kept; ++p) shown += r.valid[static_cast<std::size_t>(p)] != 0;
  std::string which = cat("the first ", std::to_string(r.kept), " paths");
  if (shown < r.kept) which += cat(" (", std::to_string(r.kept - shown), " abandoned, not drawn)");
  // The phrase is shared by the captions of consumption and capital, which are drawn from the same
  // paths and periods.
  which += cat(", over the periods of the evaluation window (after ", whole(ms.ta), " discarded and ",
               std::to_string(ms.lags), " for the lags)");
  h += figure_html(svg[6], cat("Consumption on ", which, "."));
  h += figure_html(svg[7],
                   "Capital on the same paths, with the bounds k<sub>min</sub> and k<sub>max</sub> of "
                   "the domain and the steady state k*.");
  return h + "</div>\n</section>\n";
}

// The responses' figures are svg[first], svg[first + 1] and svg[first + 2].
std::string irf_section(const irf::ImpulseResponses& r, const std::vector<std::string>& svg,
                        std::size_t first) {
  // Empty when no path was abandoned, so the sentence runs on without a bracket.
  std::string lost;
  if (r.abandoned > 0)
    lost = cat(" (", counted(r.abandoned, "path", "paths"), " where the policy failed left out)");
  // The shock's size is printed with two decimals, as in the titles that irf_figure sets, so text
  // and figures show the same number.
  std::string h = cat(
      "<section id=\"irf\">\n<h2>4 Impulse responses</h2>\n<p>From ", whole(r.valid_paths), " paths", lost,
      " drawn from the ergodic set (", whole(r.options.burn_in), " periods from the steady state, seed ",
      std::to_string(r.seed), "), each followed with and without an extra innovation of ",
      fixed(r.options.shock, 2),
      " standard deviations in period 0 and the same innovations after it: the mean of 100 (ln "
      "x<sub>shocked</sub> \u2212 ln x<sub>base</sub>) for consumption, capital (at the start of the period) "
      "and output, and for gross investment the mean difference in percent of the mean base investment. "
      "Investment cannot fall below zero, so a negative shock is met by less investment only as far as the "
      "constraint lets it.</p>\n<div class=\"figures\">\n");
  // The three positions follow the order in which report_page adds the figures: positive,
  // negative, binding. Swapping two there would put them under the wrong captions.
  h += figure_html(svg[first], "The responses to the positive shock.");
  h += figure_html(svg[first + 1], "The responses to the negative shock, on the same scale.");
  h += figure_html(svg[first + 2],
                   "The share of the paths on which gross investment is zero (the constraint binds), period "
                   "by period: without the shock (dashed) and after each shock.");
  return h + "</div>\n</section>\n";
}

std::string appendix(const results::FinishedRun& run) {
  // The details element is open from the start, so the coefficients are visible unless the reader
  // folds them away.
  return cat(
      "<section id=\"appendix\">\n<h2>Appendix: coefficients</h2>\n",
      "<p>P(z, ln k) = \u03a3 a<sub>ij</sub> T<sub>i</sub>(z\u0303) T<sub>j</sub>(k\u0303), with z\u0303 and "
      "k\u0303 the maps of z and ln k onto [\u22121, 1]. Each coefficient is written so that it reads back "
      "bit for bit.</p>\n<details open>\n<summary>",
      std::to_string(run.ms.ncoef), " coefficients</summary>\n",
      coefficients_table(run.ms, run.outcome.solve.solution), "</details>\n</section>\n");
}

}  // namespace

std::string report_page(const results::FinishedRun& run, const PageOptions& options,
                        std::span<plot::GnuplotProgram> programs) {
  const model::ModelState& ms = run.ms;
  const results::RunOutcome& out = run.outcome;
  // Points into the run's own vector, so it is valid only as long as run is alive and its solution
  // is not resized.
  const double* coef = out.solve.solution.data();
  // All three are needed together, since the simulation section reads each of them; if one is
  // missing, both its figures and its text are left out.
  const bool simulated = out.simulation.has_value() && out.paths.has_value() && out.check.has_value();

  // Every figure first, so that gnuplot is started once for the page.
  const std::vector<Slice> slices = policy_slices(ms, coef);
  // These four take the places 0 to 3 that solution_section reads by number; a new figure must not
  // be put among or before them.
  std::vector<plot::Figure> figures = {consumption_figure(ms, slices), capital_figure(ms, slices),
                                       investment_figure(ms, slices), euler_slices_figure(ms, slices)};
  SimulatedErrors errors;
  if (simulated) {
    // The result is kept beyond the histogram, because the caption later needs the counts of zero
    // and non-finite errors.
    errors = simulated_errors(ms, coef, out.simulated_states);
    figures.push_back(euler_histogram_figure(errors.log10));
    figures.push_back(dm_figure(ms, *out.paths));
    figures.push_back(consumption_paths_figure(ms, *out.paths));
    figures.push_back(capital_paths_figure(ms, *out.paths));
  }
  // After the simulation's four, whose places are fixed.
  int verification_svg = -1;
  if (out.verification && !out.verification_slices.empty()) {
    figures.push_back(verification_figure(ms, slices, out.verification_slices, out.verification->tolerance));
    // The position depends on what came before: 8 after a simulation, 4 without one. It is
    // therefore recorded and not assumed.
    verification_svg = static_cast<int>(figures.size()) - 1;
  }
  std::size_t irf_svg = 0;
  if (out.irf) {
    // Taken before the three figures are added, so it is the index of the first: 9 when both a
    // simulation and a verification precede it. It is used only when out.irf has a value.
    irf_svg = figures.size();
    figures.push_back(irf_figure(*out.irf, true));
    figures.push_back(irf_figure(*out.irf, false));
    figures.push_back(irf_binding_figure(*out.irf));
  }
  // With no running programs the renderer gets the options instead. Either way the sections count
  // on svg[i] being the drawing of figures[i].
  const std::vector<std::string> svg =
      programs.empty() ? plot::render_svgs(figures, options.gnuplot) : plot::render_svgs(figures, programs);

  std::string h = cat(head(ms), "<body>\n", header(run, options), settings_section(run),
                      solution_section(run, slices, svg, verification_svg));
  // The same conditions that decided which figures were added decide here which sections follow,
  // so no section looks for a drawing that was not made.
  if (simulated) h += simulation_section(run, errors, svg);
  if (out.irf) h += irf_section(*out.irf, svg, irf_svg);
  return cat(h, appendix(run), "</body>\n</html>\n");
}

void ReportFile::run_starts(const model::ModelState& /*ms*/) {
  // The page has eight figures at most.
  const int n = std::min(std::max(options_.gnuplot.processes, 1), 8);
  try {
    for (int i = 0; i < n; ++i) programs_.emplace_back(options_.gnuplot);
  } catch (const plot::PlotError& e) {
    // Drops the programs that did start, so that a partial set is never used. The reason is stored
    // and not thrown, which lets the run go on; write() reports it.
    programs_.clear();
    start_failure_ = e.what();
  }
}

void ReportFile::write(const results::FinishedRun& run) {
  // Builds the exception without throwing it, so both failure paths share one wording and the
  // throw stays visible where it happens.
  const auto failed = [&](const std::string& why) {
    return InputError(path_ + ": cannot draw the report's figures: " + why);
  };
  // Comes before any drawing, because programs_ is empty after a failed start and report_page
  // would otherwise take that as a request to use the options.
  if (!start_failure_.empty()) throw failed(start_failure_);
  std::string page;
  try {
    // Only a PlotError is turned into an InputError; other exceptions leave write() unchanged.
    page = report_page(run, options_, programs_);
  } catch (const plot::PlotError& e) {
    throw failed(e.what());
  }
  // Reached only when the whole page is in memory, so a failure in drawing leaves the file at
  // path_ untouched.
  toolbox::write_file_atomically(path_, page, "the report");
}

}  // namespace torvale::htmlreport
