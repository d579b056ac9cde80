/*
 * Builds the HTML tables of the run report as strings, from the model state and the outcome
 * records, without changing either. Each public table function fills a local Table: the
 * constructor writes the opening tag and caption, head() and row() append markup, and str()
 * returns the finished text. Cells and captions go into the page as they are, so that they can
 * carry markup such as sub, code or a list; text from outside has to pass through escaped() before
 * it reaches a cell. Where a solver, basis or check has alternatives, the function first tests
 * which one the run used and reads only the figures that belong to it.
 */
#include "report/tables.hpp"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "model/basis.hpp"
#include "model/settings_table.hpp"
#include "report/format.hpp"
#include "report/slices.hpp"
#include "simulation/simulate.hpp"

namespace torvale::htmlreport {

namespace {

// A table of rows of cells; the first row of `head` cells is the header.
class Table {
 public:
  // text: the values are words, set flush left; otherwise numbers, flush right.
  Table(const std::string& id, const std::string& caption, bool text = false) {
    // The id and the caption are inserted unescaped; the coefficients caption relies on this for
    // its subscripts. No tbody is opened here, because a thead may still have to come before it.
    html_ = "<table id=\"" + id + "\"" + (text ? " class=\"text\"" : "") + ">\n<caption>" + caption +
            "</caption>\n";
  }
  // Has to come before any row, since it writes the thead and then opens the tbody that the rows
  // go into. Setting open_ keeps row() and group() from opening a second one.
  Table& head(const std::vector<std::string>& cells) {
    html_ += "<thead><tr>";
    for (const std::string& c : cells) html_ += "<th>" + c + "</th>";
    html_ += "</tr></thead>\n<tbody>\n";
    open_ = true;
    return *this;
  }
  // A row of cells: the first is a label, the others numbers.
  Table& row(const std::vector<std::string>& cells) {
    // A table without a header gets its tbody from its first row or group instead.
    if (!open_) {
      html_ += "<tbody>\n";
      open_ = true;
    }
    html_ += "<tr>";
    // The number of cells is not compared with the header's, so a caller passes empty strings for
    // columns it leaves blank.
    for (std::size_t i = 0; i < cells.size(); ++i)
      html_ += (i == 0 ? "<th scope=\"row\">" : "<td>") + cells[i] + (i == 0 ? "</th>" : "</td>");
    html_ += "</tr>\n";
    return *this;
  }
  // A row across all columns that opens a group of rows.
  Table& group(const std::string& title, int columns) {
    // The group may be the first thing in the body, so it makes the same check as row(). The
    // caller gives the column count, which has to match the header for the title to span the whole
    // table.
    if (!open_) {
      html_ += "<tbody>\n";
      open_ = true;
    }
    html_ += "<tr class=\"group\"><th colspan=\"" + std::to_string(columns) + "\">" + title + "</th></tr>\n";
    return *this;
  }
  // Closes the tbody unconditionally, so head(), row() or group() must have run before. The
  // closing tags go into the returned copy only and html_ stays as it was.
  std::string str() const { return html_ + "</tbody>\n</table>\n"; }

 private:
  // The markup so far, without the closing tags that str() adds.
  std::string html_;
  // True once the tbody tag has been written.
  bool open_ = false;
};

// Sets a settings key in code type. The name is not escaped, which suits the literal names and
// table entries passed here.
std::string key(std::string_view name) { return "<code>" + std::string(name) + "</code>"; }

// ms.complete picks the wording: a complete basis is described by one total degree, a tensor basis
// by its two sizes, degree1 in z and degree2 in ln k. The coefficient count is ms.ncoef in both
// cases.
std::string basis_text(const model::ModelState& ms) {
  if (ms.complete)
    return "complete polynomials of total degree " + std::to_string(ms.degree) + " (" +
           std::to_string(ms.ncoef) + " coefficients)";
  return "tensor product, " + std::to_string(ms.degree1) + " \u00d7 " + std::to_string(ms.degree2) +
         " Chebyshev polynomials in z and ln k (" + std::to_string(ms.ncoef) + " coefficients)";
}

// The counts are converted to double before dividing, as an integer division would turn a share
// such as 5 of 200 into 0 instead of 0.025. A total of zero gives a dash, for instance the tail
// shares when no path is valid.
std::string share_of(long long n, long long of) {
  return of > 0 ? percent(static_cast<double>(n) / static_cast<double>(of)) : "\u2013";
}

}  // namespace

// The text comes from the solver that ran. Erasing from one past the last non-blank character
// drops trailing spaces only; for a message of blanks alone the search returns npos, npos + 1
// wraps to 0, and the whole string is erased.
std::string termination_message(const results::SolveOutcome& s) {
  std::string m = s.least_squares() ? s.quasi_newton().message() : s.newton().message();
  m.erase(m.find_last_not_of(' ') + 1);  // the Newton texts are padded for the log
  return m;
}

// Statuses without a case of their own, 1 among them, share the default text.
std::string exit_meaning(int exit_status) {
  switch (exit_status) {
    case 0:
      return "the solver ended normally, the model was simulated and the solution passed its checks";
    case 2:
      return "the solver did not end normally; the model was not simulated";
    case 3:
      return "solved and simulated, but the solution failed a check";
    default:
      return "the run stopped on an error";
  }
}

std::string calibration_table(const model::ModelState& ms) {
  Table t("calibration", "Calibration");
  t.head({"Parameter", "Setting", "Value"});
  // The rows come from the settings list, so a setting added to the calibration group appears here
  // by itself. s->real is a pointer to a member of ModelState, and -> binds tighter than .*, so
  // the expression reads ms.*(s->real). Each setting in this group must therefore have that
  // pointer set.
  for (const model::Setting* s : model::kSettings)
    if (s->group == model::SettingGroup::calibration)
      t.row({std::string(s->meaning), key(s->name), fixed(ms.*s->real, 4)});
  // Derived values have no settings key, hence the empty middle cell. With ρ = 0.95 and σ = 0.01
  // this row shows 0.01/√0.0975 = 0.0320.
  t.row({"unconditional s.d. of z, \u03c3/\u221a(1\u2212\u03c1\u00b2)", "", fixed(unconditional_sd(ms), 4)});
  t.row({"steady-state capital k*", "", fixed(ms.kstar, 4)});
  return t.str();
}

std::string method_table(const model::ModelState& ms, const results::RunOutcome& outcome) {
  Table t("method", "Approximation, solution and simulation", true);
  t.head({"Item", "Setting", "Choice"});
  t.row({"policy", key("complete"), "\u03c8(z, k) = \u03b2 exp P(z, ln k), P on the " + basis_text(ms)});
  if (ms.lsq)
    t.row({"solution", key("lsq"),
           "least squares over " + std::to_string(ms.knodes) + " \u00d7 " + std::to_string(ms.znodes) +
               " nodes in k and z (" + key("knodes") + ", " + key("znodes") +
               "), quasi-Newton BFGS (QUASINEWTON1)"});
  else
    t.row({"solution", key("lsq"), "collocation at the Chebyshev nodes, Newton\u2013Raphson (FIXVMN)"});
  if (ms.mca)
    t.row({"expectation", key("mca"),
           "Tauchen's Markov chain with " + std::to_string(ms.nz) + " states (" + key("nz") + ")"});
  else
    t.row({"expectation", key("mca"), "Gauss\u2013Chebyshev quadrature over the normal innovation"});
  t.row({"domain of z", key("size"),
         "[" + fixed(ms.zmin, 4) + ", " + fixed(ms.zmax, 4) + "], \u00b1" + fixed(ms.size, 2) +
             " unconditional s.d."});
  // The bounds are given in levels and again as multiples of k*, so that the width of the domain
  // can be read without knowing the scale of capital.
  t.row({"domain of k", "",
         "[" + fixed(ms.kmin, 4) + ", " + fixed(ms.kmax, 4) + "], " + fixed(ms.kmin / ms.kstar, 2) + " to " +
             fixed(ms.kmax / ms.kstar, 2) + " k*"});
  // A continuation record takes precedence: the search result, or ParIni.txt, is named only when
  // there is none. c->from is text from outside this function and is therefore escaped.
  if (const auto& c = outcome.start.continuation)
    t.row({"starting coefficients", key("--start"),
           (c->perturbation ? std::string("first-order perturbation")
                            : "the stored solution " + escaped(c->from)) +
               ", continued in " + std::to_string(c->stages.size()) + " stages" +
               (c->reached ? std::string() : " that did not reach the settings' model")});
  else
    t.row({"starting coefficients", key("initialize"),
           outcome.start.search
               ? "genetic search (GSEARCH1), best value " + significant(outcome.start.search->best_value, 6) +
                     " after " + std::to_string(outcome.start.search->generations) + " generations"
               : std::string("read from ParIni.txt")});
  t.row({"simulated paths", key("nofs"), whole(ms.nofs)});
  t.row({"periods per path", key("nobs") + ", " + key("ta"),
         whole(ms.nobs) + " evaluated after " + whole(ms.ta) + " discarded"});
  // The constant counts once and each lag twice, for c and for z: 3 lags give 2·3 + 1 = 7 degrees
  // of freedom.
  t.row({"DM instruments", key("lags"),
         "a constant and " + std::to_string(ms.lags) + " lags of c and z (" +
             std::to_string(2 * ms.lags + 1) + " degrees of freedom)"});
  return t.str();
}

std::string termination_table(const results::RunOutcome& outcome, int exit_status) {
  const results::SolveOutcome& s = outcome.solve;
  Table t("termination", "Termination", true);
  t.head({"", "Value"});
  // The two solvers leave different summaries, so the accessor used must agree with
  // least_squares(). The labels differ too, as the figures of one have no counterpart in the
  // other.
  if (s.least_squares()) {
    const solvers::QnSummary& q = s.quasi_newton();
    t.row({"solver", "QUASINEWTON1 (least squares)"});
    t.row({"termination code", std::to_string(q.code())});
    t.row({"message", escaped(q.message())});
    t.row({"iterations", whole(q.iterations)});
    t.row({"largest relative gradient", significant(q.max_relative_gradient, 4)});
    t.row({"objective (integrated squared residual)", significant(q.value, 6)});
  } else {
    const solvers::NewtonSummary& n = s.newton();
    t.row({"solver", "FIXVMN (collocation)"});
    t.row({"termination code", std::to_string(n.code())});
    t.row({"message", escaped(termination_message(s))});
    t.row({"iterations", whole(n.iterations)});
    t.row({"max |f|", significant(n.max_abs_f, 4)});
    t.row({"max |dx/x| of the last step", significant(n.max_relative_step, 4)});
    t.row({"largest relative gradient", significant(n.max_relative_gradient, 4)});
    t.row({"f\u2032f/2", significant(n.half_sum_of_squares, 4)});
  }
  t.row({"run time", fixed(outcome.seconds, 2) + " s"});
  t.row({"exit status", std::to_string(exit_status) + ": " + exit_meaning(exit_status)});
  return t.str();
}

std::string accuracy_table(const results::AccuracyRecord& a) {
  Table t("accuracy", "Bases tried for the accuracy target", false);
  t.head({"basis", "coefficients", "largest Euler error at the economy's states",
          "against the global solution"});
  // A basis that was not solved has no error or difference to show, so its third cell says so and
  // its fourth is empty. The difference is a fraction: 0.0123 is printed as 1.230 %, with "within"
  // or "off by" chosen by tr.verified.
  for (const accuracy::Try& tr : a.tries) {
    const bool chosen = tr.basis == a.basis;
    t.row({escaped(tr.basis.text()) + (chosen ? " (chosen)" : ""), whole(tr.basis.count()),
           tr.solved ? significant(tr.euler_max, 2) : std::string("not solved"),
           !tr.solved ? std::string("")
                      : (tr.verified ? "within " : "off by ") + fixed(100.0 * tr.difference, 3) + " %"});
  }
  // The closing row puts its sentence in the third column and fills the others with empty cells to
  // keep the four columns.
  t.row({"target", "",
         significant(a.target, 2) + (a.reached ? ", reached: " : ", not reached: ") +
             significant(a.reached_error, 2) + " at the run's simulated states",
         ""});
  return t.str();
}

std::string check_table(const model::ModelState& ms, const results::CheckOutcome& c,
                        const verify::Verification* v, const results::GlobalRecord* g) {
  const diagnostics::CheckSummary& e = c.equilibrium;
  Table t("check", "Checks of the solution", true);
  t.head({"", "Value"});
  std::string result = c.passed() ? std::string("passed") : "failed";
  // The reasons become a list inside the result cell. This works because row() leaves markup
  // alone, and it is why each reason is escaped on its own.
  if (!c.passed()) {
    result += "<ul>";
    for (const std::string& f : diagnostics::texts(c.reasons)) result += "<li>" + escaped(f) + "</li>";
    result += "</ul>";
  }
  t.row({"result", result});
  t.row({"policy on the grid of the domain",
         e.policy_failures == 0 ? "finite and positive at all " + whole(e.grid.points) + " states"
                                : "not finite and positive at " + whole(e.policy_failures) + " of " +
                                      whole(e.grid.points) + " states"});
  // The order of the tests matters. left_at holds the period of a policy failure as well as that
  // of an exit from the domain, so policy_failed is asked first. A fixed point is looked at only
  // for a path that did neither, and NaN marks that none was found; it needs isnan because NaN
  // compares unequal to everything.
  const diagnostics::DeterministicPath& p = e.path;
  std::string path;
  if (p.policy_failed)
    path = "the policy fails in period " + std::to_string(p.left_at);
  else if (p.left_at > 0)
    path = "leaves the domain in period " + std::to_string(p.left_at) +
           " (k = " + fixed(p.last / ms.kstar, 3) + " k*)";
  else if (std::isnan(p.fixed_point))
    path = "settles at no fixed point";
  else
    path = "settles at k = " + fixed(p.fixed_point, 4) + " (" + fixed(p.fixed_point / ms.kstar, 4) +
           " k*), slope of k′(0, k) there " + fixed(p.slope, 4);
  t.row({"deterministic path from k* at z = 0", path});
  // Writes the same group of rows for either set of states. The errors are base-10 logarithms, so
  // -3.00 stands for an error of 0.001, or 0.1 % of consumption. The row for errors that cannot be
  // evaluated appears only when there are some.
  const auto errors = [&](const char* where, const diagnostics::EulerErrorStats& s) {
    t.group(std::string("Euler-equation errors ") + where + " (" + whole(s.points) + " states)", 2);
    t.row({"largest, log<sub>10</sub>", fixed(s.max_log10, 2)});
    t.row({"mean, log<sub>10</sub> (zero errors left out)", fixed(s.mean_log10, 2)});
    t.row({"states where investment is zero", whole(s.binding)});
    t.row({"states with zero error (binding, multiplier ≥ 0)", whole(s.zeros)});
    if (s.nonfinite > 0) t.row({"states where the error cannot be evaluated", whole(s.nonfinite)});
    t.row({"states with |error| above 10 %", whole(s.large)});
  };
  errors("on the grid of the domain", e.grid);
  // Without simulated points there are no statistics to show, so the group is left out.
  if (c.simulated.points > 0) errors("at the simulated states", c.simulated);
  t.group("Simulation", 2);
  t.row({"abandoned paths", whole(c.abandoned_paths) + " of " + whole(ms.nofs)});
  // v is null when the run made no verification, and the whole comparison is then omitted. g is
  // tested separately below, so either pointer may be given without the other.
  if (v) {
    const double sd_z = unconditional_sd(ms);
    // States are located in units of the model, z in unconditional standard deviations and k in
    // multiples of k*, which makes them comparable across calibrations.
    const auto where = [&](const verify::Difference& d) {
      return "z = " + fixed(d.z / sd_z, 2) + " sd, k = " + fixed(d.k / ms.kstar, 3) + " k*";
    };
    // A set without states gets no rows. The differences are fractions, so 0.0005 is printed as
    // 0.0500 %. Of the states where just one solution binds, binds_only counts those where it is
    // the run's own: 12 states with 9 of them leave 3 where only the global solution binds.
    const auto difference = [&](const char* set, const verify::Difference& d) {
      if (d.states == 0) return;
      t.row({std::string("consumption, ") + set + " (" + whole(d.states) + " states): largest",
             fixed(100.0 * d.max, 4) + " % at " + where(d)});
      t.row({"mean", fixed(100.0 * d.mean, 4) + " %"});
      if (d.binding_apart > 0)
        t.row({"states where only one of the two binds",
               whole(d.binding_apart) + " (" + whole(d.binds_only) + " where only the solution binds)"});
    };
    t.group("Against the global solution (tolerance " + fixed(100.0 * v->tolerance, 2) + " %)", 2);
    difference("at the simulated states of the central region", v->simulated);
    difference("at the simulated states beyond it, inside the domain", v->edge);
    difference("over the central region", v->central);
    if (v->chain)
      t.row({"the chain's solution against the AR(1) model's, largest",
             fixed(100.0 * v->chain->max, 4) + " %"});
    if (g && g->summary.solved())
      t.row({"global solution", whole(g->summary.z_points) + " × " + whole(g->summary.k_points) + " nodes, " +
                                    whole(g->summary.iterations) + " iterations"});
  }
  return t.str();
}

std::string simulation_table(const simulation::SimulationSummary& s) {
  Table t("paths", "Simulated paths");
  t.head({"", "Paths", "Share"});
  t.row({"simulated", whole(s.paths), ""});
  // Valid and abandoned paths are shares of all simulated paths, whereas the DM tails below are
  // shares of the valid ones.
  t.row({"valid (completed)", whole(s.valid_paths), share_of(s.valid_paths, s.paths)});
  t.row({"abandoned (policy not a number)", whole(s.abandoned), share_of(s.abandoned, s.paths)});
  // The first entry of kDmTails is quoted as the expected share for both tails.
  t.group("DM statistic, share of the valid paths (" + percent(simulation::kDmTails[0], 1) +
              " expected in each tail)",
          3);
  t.row({"in the lower tail", whole(s.lower_tail), share_of(s.lower_tail, s.valid_paths)});
  t.row({"in the upper tail", whole(s.upper_tail), share_of(s.upper_tail, s.valid_paths)});
  t.group("Paths that leave the domain", 3);
  // The signs are written as entities because cells are not escaped. These shares are again of all
  // simulated paths.
  t.row({"z &lt; z<sub>min</sub>", whole(s.z_below), share_of(s.z_below, s.paths)});
  t.row({"z &gt; z<sub>max</sub>", whole(s.z_above), share_of(s.z_above, s.paths)});
  t.row({"k &lt; k<sub>min</sub>", whole(s.k_below), share_of(s.k_below, s.paths)});
  t.row({"k &gt; k<sub>max</sub>", whole(s.k_above), share_of(s.k_above, s.paths)});
  return t.str();
}

std::string moments_table(const simulation::SimulationSummary& s) {
  Table t("moments", "Standard deviations over the evaluation window, averaged over the valid paths");
  t.head({"", "Standard deviation"});
  t.row({"consumption c", fixed(s.sd_consumption, 6)});
  t.row({"capital k", fixed(s.sd_capital, 6)});
  t.row({"productivity z", fixed(s.sd_shock, 6)});
  return t.str();
}

std::string coefficients_table(const model::ModelState& ms, const std::vector<double>& a) {
  // A vector shorter than the basis shows dashes in the missing positions instead of being read
  // past its end.
  const auto at = [&](std::size_t i) { return i < a.size() ? exact(a[i]) : std::string("\u2013"); };
  if (ms.complete) {
    Table t("coefficients", "Coefficients of P on the complete basis, in the order of ParIni.txt");
    t.head({"Position", "Degree in z", "Degree in ln k", "Coefficient"});
    // The basis itself enumerates its terms, handing over the zero-based position l and the
    // degrees p in z and q in ln k. Position is printed from 1, while the coefficient is looked up
    // at l.
    model::basis_of(ms).for_each_term([&](int l, int p, int q) {
      t.row({std::to_string(l + 1), std::to_string(p), std::to_string(q), at(static_cast<std::size_t>(l))});
    });
    return t.str();
  }
  // The caption's formula counts from 1 and the loops below from 0. With degree2 = 4, the cell i =
  // 3, j = 2 is position 2·4 + 2 = 10, which the loops reach as index 2·4 + 1 = 9.
  Table t(
      "coefficients",
      "Coefficients of P on the tensor basis: T<sub>i\u22121</sub>(z\u0303) T<sub>j\u22121</sub>(k\u0303) at "
      "position (i\u22121)\u00b7" +
          std::to_string(ms.degree2) + " + j of ParIni.txt");
  // The corner cell names both axes: rows run over the polynomials in z, columns over those in ln
  // k.
  std::vector<std::string> head{"i \\ j"};
  for (int j = 1; j <= ms.degree2; ++j) head.push_back(std::to_string(j));
  t.head(head);
  for (int i = 0; i < ms.degree1; ++i) {
    std::vector<std::string> row{std::to_string(i + 1)};
    // The coefficients are stored row by row, with the ln k index running fastest. Casting i first
    // makes the product a size_t, the type that at() compares with the vector's size.
    for (int j = 0; j < ms.degree2; ++j) row.push_back(at(static_cast<std::size_t>(i) * ms.degree2 + j));
    t.row(row);
  }
  return t.str();
}

}  // namespace torvale::htmlreport
