#include "driver/startup.hpp"

#include "model/basis.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "toolbox/free_form.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/printable.hpp"
#include "toolbox/report.hpp"
#include "toolbox/text_file.hpp"

namespace torvale::driver {

using toolbox::GETD;
using toolbox::GETI;
using toolbox::GETL;

namespace {

[[noreturn]] void reject(const std::string& file, const std::string& what) {
  throw InputError(file + ": " + what);
}

// Tallies what the lookups of a settings file met.
struct Tally {
  int found = 0;  // with a value or with an empty item
  bool no_file = false;
  std::vector<std::string> empty;

  void note(std::string_view name, toolbox::Lookup l) {
    if (l == toolbox::Lookup::Found || l == toolbox::Lookup::Empty) ++found;
    if (l == toolbox::Lookup::Empty) empty.emplace_back(name);
    if (l == toolbox::Lookup::NoFile) no_file = true;
  }
};

// The line that ends a read of a settings file with nothing in it.
[[noreturn]] void reject_unusable(const std::string& file, const Tally& t) {
  toolbox::TextFile in;
  if (t.no_file) {
    if (!in.open(file)) {
      const int err = errno;
      reject(file, std::string("cannot open the settings file: ") + std::strerror(err));
    }
    reject(file, "the settings file could not be opened while it was read");
  }
  const bool nothing = !in.open(file) || in.get() == EOF;
  reject(file, nothing ? "the file is empty: none of the settings was found"
                       : "none of the settings was found: no line begins with a setting's name and "
                         "\"=\", such as \"alpha=\"");
}

}  // namespace

model::ModelState read_parameters(const std::string& file, toolbox::MessageBox& box,
                                  std::vector<std::string>* empty) {
  model::ModelState ms;
  Tally t;
  const auto logical = [&](const char* name, bool& v) { t.note(name, GETL(name, file, v, box)); };
  const auto integer = [&](const char* name, std::int32_t& v) { t.note(name, GETI(name, file, v, box)); };
  const auto real = [&](const char* name, double& v) { t.note(name, GETD(name, file, v, box)); };
  // The switches and the nodes of the least-squares integral.
  logical("lsq", ms.lsq);
  logical("mca", ms.mca);
  logical("complete", ms.complete);
  logical("initialize", ms.initialize);
  integer("knodes", ms.knodes);
  integer("znodes", ms.znodes);
  // Only the degree setting of the chosen basis is read.
  if (ms.complete) {
    integer("degree", ms.degree);
  } else {
    integer("degree1", ms.degree1);
    integer("degree2", ms.degree2);
  }
  // The simulation, the shock and the economy.
  integer("nobs", ms.nobs);
  integer("nofs", ms.nofs);
  integer("ta", ms.ta);
  integer("lags", ms.lags);
  real("size", ms.size);
  integer("nz", ms.nz);
  real("alpha", ms.alpha);
  real("beta", ms.beta);
  real("eta", ms.eta);
  real("delta", ms.delta);
  real("rho", ms.rho);
  real("sigma", ms.sigma);
  // The boxes have told of each setting; a file without any ends the run here
  // instead of in a check of a value nobody wrote.
  if (t.no_file || t.found == 0) reject_unusable(file, t);
  ms.derive_sizes();
  if (empty) *empty = t.empty;
  return ms;
}

namespace {

// Shortest text that reads back as v.
std::string num(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The checks of validate, with the file to name and the settings whose value was empty.
class Checks {
 public:
  Checks(const std::string& file, const std::vector<std::string>& empty) : file_(file), empty_(empty) {}

  [[noreturn]] void fail(const std::string& what) const { reject(file_, what); }

  bool is_empty(const char* name) const {
    return std::find(empty_.begin(), empty_.end(), name) != empty_.end();
  }
  // name=value for the messages that name several settings.
  std::string shown(const char* name, double v) const {
    return std::string(name) + "=" + (is_empty(name) ? "(empty)" : num(v));
  }

  void at_least(const char* name, long long value, long long low, const char* why) const {
    if (value >= low) return;
    const std::string bound = std::to_string(low);
    if (is_empty(name))
      fail(std::string("setting ") + name + ": the value is empty, not a number of at least " + bound + " (" +
           why + ")");
    fail(std::string("setting ") + name + ": " + std::to_string(value) + " is below " + bound + ", " + why);
  }
  void at_most(const char* name, long long value, long long high, const char* why) const {
    if (value <= high) return;
    fail(std::string("setting ") + name + ": " + std::to_string(value) + " is above " + std::to_string(high) +
         ", " + why);
  }
  // low < v < high, or low <= v <= high when closed; written so that NaN fails.
  void within(const char* name, double v, double low, double high, bool closed, const char* what) const {
    if (closed ? (v >= low && v <= high) : (v > low && v < high)) return;
    std::string range(closed ? "[" : "(");
    range += num(low) + ", " + num(high) + (closed ? "]" : ")");
    if (is_empty(name))
      fail(std::string("setting ") + name + ": the value is empty, not a number in " + range +
           ", the range of " + what);
    fail(std::string("setting ") + name + ": " + num(v) + " is outside " + range + ", the range of " + what);
  }

 private:
  const std::string& file_;
  const std::vector<std::string>& empty_;
};

}  // namespace

void validate(const model::ModelState& ms, const std::string& file, const std::vector<std::string>& empty,
              const SizeLimits& limits) {
  const Checks c(file, empty);
  // The basis.
  if (ms.complete) {
    c.at_least("degree", ms.degree, 1, "the smallest degree of the complete basis");
  } else {
    c.at_least("degree1", ms.degree1, 2, "the smallest number of polynomials of the tensor basis");
    c.at_least("degree2", ms.degree2, 2, "the smallest number of polynomials of the tensor basis");
  }
  if (ms.ncoef_wide() > limits.coefficients)
    c.fail(std::string(ms.complete ? "setting degree: " : "settings degree1, degree2: ") +
           std::to_string(ms.ncoef_wide()) + " coefficients are more than " +
           std::to_string(limits.coefficients) + ", the most a run solves for");
  // The expectation and the least-squares integral.
  if (ms.mca) {
    c.at_least("nz", ms.nz, 2, "the smallest Markov chain");
    c.at_most("nz", ms.nz, limits.markov_states, "the largest Markov chain");
  }
  if (ms.lsq) {
    c.at_least("knodes", ms.knodes, 1, "the least-squares integral needs a node");
    c.at_least("znodes", ms.znodes, 1, "the least-squares integral needs a node");
    const std::int64_t nodes = static_cast<std::int64_t>(ms.knodes) * ms.znodes;
    if (nodes > limits.lsq_nodes)
      c.fail("settings knodes, znodes: " + std::to_string(nodes) +
             " nodes of the least-squares integral are more than " + std::to_string(limits.lsq_nodes) +
             " (each evaluation writes a line per node to " + ms.trace_file + ")");
  }
  // The simulation and the accuracy test.
  c.at_least("ta", ms.ta, 1, "the accuracy test reads the period before the evaluation window");
  c.at_least("lags", ms.lags, 0, "a number of lags cannot be negative");
  c.at_most("lags", ms.lags, limits.lags, "the most lags of the accuracy test");
  c.at_least("nofs", ms.nofs, 1, "there must be a path to simulate");
  c.at_most("nofs", ms.nofs, limits.paths, "the most paths a run simulates");
  c.at_least("nobs", ms.nobs, 2, "a standard deviation needs two observations");
  const std::int64_t instruments = 2 * static_cast<std::int64_t>(ms.lags) + 1;
  const std::int64_t least_obs = limits.obs_per_instrument * instruments;
  if (ms.nobs < least_obs)
    c.fail("setting nobs: " + std::to_string(ms.nobs) + " is below " + std::to_string(least_obs) + ", " +
           std::to_string(limits.obs_per_instrument) + " observations for each of the " +
           std::to_string(instruments) +
           " instruments of the accuracy test (2*lags+1 with lags=" + std::to_string(ms.lags) + ")");
  if (ms.ntot_wide() > limits.periods)
    c.fail("settings nobs, ta, lags: a path of " + std::to_string(ms.ntot_wide()) +
           " periods is longer than " + std::to_string(limits.periods));
  // Both products stay far inside 64 bits: nofs <= 1e6, ntot <= 1e9, instruments <= 201.
  const std::int64_t periods = static_cast<std::int64_t>(ms.nofs) * ms.ntot_wide();
  if (periods > limits.periods)
    c.fail("settings nofs, nobs, ta, lags: " + std::to_string(ms.nofs) + " paths of " +
           std::to_string(ms.ntot_wide()) + " periods are " + std::to_string(periods) +
           " simulated periods, more than " + std::to_string(limits.periods));
  const std::int64_t steps = static_cast<std::int64_t>(ms.nofs) * ms.nobs * instruments * instruments;
  if (steps > limits.dm_steps)
    c.fail("settings nofs, nobs, lags: the accuracy test of " + std::to_string(ms.nofs) + " paths of " +
           std::to_string(ms.nobs) + " observations on " + std::to_string(instruments) +
           " instruments takes " + std::to_string(steps) + " multiply-adds, more than " +
           std::to_string(limits.dm_steps));
  // The economy.
  c.within("alpha", ms.alpha, 0.0, 1.0, false, "a capital share");
  c.within("beta", ms.beta, 0.0, 1.0, false, "a discount factor");
  c.within("delta", ms.delta, 0.0, 1.0, true, "a depreciation rate");
  c.within("eta", ms.eta, 0.0, std::numeric_limits<double>::infinity(), false, "the curvature of utility");
  c.within("rho", ms.rho, -1.0, 1.0, false, "a stationary autocorrelation");
  // Written so that NaN fails every test.
  if (!(std::isfinite(ms.zmin) && std::isfinite(ms.zmax) && ms.zmax > ms.zmin))
    c.fail("settings size, sigma, rho: the z domain [" + num(ms.zmin) + ", " + num(ms.zmax) +
           "] is not a finite interval of positive width (" + c.shown("size", ms.size) + ", " +
           c.shown("sigma", ms.sigma) + ", " + c.shown("rho", ms.rho) + ")");
  if (!(std::isfinite(ms.kstar) && ms.kstar > 0.0 && std::isfinite(ms.chebbox[1]) &&
        std::isfinite(ms.chebbox[3])))
    c.fail("settings alpha, beta, delta: the steady-state capital stock " + num(ms.kstar) +
           " is not finite and positive (" + c.shown("alpha", ms.alpha) + ", " + c.shown("beta", ms.beta) +
           ", " + c.shown("delta", ms.delta) + ")");
}

model::ModelState load_parameters(const std::string& file, toolbox::MessageBox& box) {
  std::vector<std::string> empty;
  model::ModelState ms = read_parameters(file, box, &empty);
  ms.derive_domain();
  validate(ms, file, empty);
  return ms;
}

namespace {

bool is_separator(int c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// The longest item of ParIni.txt that is read as a number; a longer one is
// rejected without being held in memory whole.
constexpr std::size_t kLongestItem = std::size_t{1} << 20;

}  // namespace

std::vector<double> read_parini(const std::string& file, int ncoef) {
  toolbox::TextFile in;
  if (!in.open(file)) {
    const int err = errno;
    reject(file, std::string("cannot open the starting coefficients (") + std::strerror(err) + ")");
  }
  std::vector<double> par0;
  par0.reserve(ncoef > 0 ? static_cast<std::size_t>(ncoef) : 0);
  std::string item;
  long long line = 1;
  int c = in.get();
  while (static_cast<int>(par0.size()) < ncoef && c != EOF) {
    if (is_separator(c)) {
      if (c == '\n') ++line;
      c = in.get();
      continue;
    }
    item.clear();
    std::size_t length = 0;
    for (; c != EOF && !is_separator(c); c = in.get(), ++length)
      if (length < kLongestItem) item.push_back(static_cast<char>(c));
    const std::string where = "line " + std::to_string(line) + ": ";
    const std::string which = " (coefficient " + std::to_string(par0.size() + 1) + ")";
    if (length > kLongestItem)
      reject(file, where + "an item of " + std::to_string(length) + " bytes is longer than the " +
                       std::to_string(kLongestItem) + " of the longest number read, " +
                       toolbox::in_quotes(item) + which);
    double v = 0.0;
    const toolbox::RealItem read = toolbox::read_real(item, v);
    if (read != toolbox::RealItem::Ok)
      reject(file, where + toolbox::in_quotes(item) + " is " +
                       (read == toolbox::RealItem::TooLarge ? "too large for a double" : "not a number") +
                       which);
    par0.push_back(v);
  }
  if (static_cast<int>(par0.size()) < ncoef)
    reject(file, "holds " + std::to_string(par0.size()) + " numbers, but " + std::to_string(ncoef) +
                     " starting coefficients are needed");
  return par0;
}

std::vector<std::string> settings_report(const model::ModelState& ms, bool chosen_basis) {
  using report::F;
  using report::I;
  using report::L;
  std::vector<std::string> r = {
      "Parameters of the model:",     "alpha=  " + F(7, 3, ms.alpha),    "beta =  " + F(7, 3, ms.beta),
      "eta  =  " + F(7, 3, ms.eta),   "delta=  " + F(7, 3, ms.delta),    "rho  =  " + F(7, 3, ms.rho),
      "sigma=  " + F(7, 4, ms.sigma), "Parameters of the simulations:",  "complete =  " + L(1, ms.complete),
      "mca      =  " + L(1, ms.mca),  "size     =  " + F(7, 3, ms.size), "nobs=  " + I(6, ms.nobs),
      "ta  =  " + I(6, ms.ta),        "lags=  " + I(6, ms.lags),         "nofs=  " + I(8, ms.nofs),
  };
  // The k domain only when --kdomain moved it, so a default run's report stays as it was.
  if (ms.kdomain_lo != model::kDefaultKDomainLo || ms.kdomain_hi != model::kDefaultKDomainHi)
    r.insert(r.begin() + 11 /* after size */,
             "kdomain  =  " + F(7, 3, ms.kdomain_lo) + F(7, 3, ms.kdomain_hi));
  // The basis a run chose for its accuracy target, after complete: no other run has the line.
  if (chosen_basis) r.insert(r.begin() + 9, "basis    =  " + model::basis_of(ms).text());
  if (ms.lsq) {
    r.push_back("knodes=" + I(4, ms.knodes));
    r.push_back("znodes=" + I(4, ms.znodes));
  }
  return r;
}

}  // namespace torvale::driver
