#include "driver/startup.hpp"

#include "model/basis.hpp"

#include <cerrno>
#include <cstring>

#include "model/settings_table.hpp"
#include "toolbox/free_form.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/printable.hpp"
#include "toolbox/report.hpp"
#include "toolbox/text_file.hpp"

namespace torvale::driver {

namespace {

[[noreturn]] void reject(const std::string& file, const std::string& what) {
  throw InputError(file + ": " + what);
}

// Tallies what the lookups of a settings file met.
struct Tally {
  int found = 0;  // with a value or with an empty item
  bool no_file = false;
  std::vector<std::string> empty;

  // An empty item counts as found, because the name did stand in the file. A lookup that met no
  // such name changes nothing here, so found stays 0 when the file holds none of the settings.
  void note(std::string_view name, toolbox::Lookup l) {
    if (l == toolbox::Lookup::Found || l == toolbox::Lookup::Empty) ++found;
    if (l == toolbox::Lookup::Empty) empty.emplace_back(name);
    if (l == toolbox::Lookup::NoFile) no_file = true;
  }
};

// The line that ends a read of a settings file with nothing in it.
[[noreturn]] void reject_unusable(const std::string& file, const Tally& t) {
  // The lookups report only that there was no file, so the file is opened again here to learn the
  // system's reason.
  toolbox::TextFile in;
  if (t.no_file) {
    if (!in.open(file)) {
      // Saved at once, since building the message may change errno.
      const int err = errno;
      reject(file, std::string("cannot open the settings file: ") + std::strerror(err));
    }
    // The file opens now although a lookup could not open it, so there is no system reason left to
    // give.
    reject(file, "the settings file could not be opened while it was read");
  }
  // One byte is enough to tell an empty file from one that has content but no setting.
  const bool nothing = !in.open(file) || in.get() == EOF;
  reject(file, nothing ? "the file is empty: none of the settings was found"
                       : "none of the settings was found: no line begins with a setting's name and "
                         "\"=\", such as \"alpha=\"");
}

// The reader of a setting's kind.
toolbox::Lookup lookup(std::string_view name, const std::string& file, bool& v, toolbox::MessageBox& box) {
  return toolbox::GETL(name, file, v, box);
}
toolbox::Lookup lookup(std::string_view name, const std::string& file, std::int32_t& v,
                       toolbox::MessageBox& box) {
  return toolbox::GETI(name, file, v, box);
}
toolbox::Lookup lookup(std::string_view name, const std::string& file, double& v, toolbox::MessageBox& box) {
  return toolbox::GETD(name, file, v, box);
}

}  // namespace

model::ModelState read_parameters(const std::string& file, toolbox::MessageBox& box,
                                  std::vector<std::string>* empty) {
  model::ModelState ms;
  Tally t;
  // In the table's order; of the degrees only those of the chosen basis.
  for (const model::Setting* s : model::kSettings) {
    if (!model::is_read(*s, ms)) continue;
    t.note(s->name, model::with_value(*s, ms, [&](auto& v) { return lookup(s->name, file, v, box); }));
  }
  // The boxes have told of each setting; a file without any ends the run here
  // instead of in a check of a value nobody wrote.
  if (t.no_file || t.found == 0) reject_unusable(file, t);
  ms.derive_sizes();
  if (empty) *empty = t.empty;
  return ms;
}

model::ModelState load_parameters(const std::string& file, toolbox::MessageBox& box) {
  std::vector<std::string> empty;
  model::ModelState ms = read_parameters(file, box, &empty);
  ms.derive_domain();
  if (const std::string why = ms.validate(empty); !why.empty()) reject(file, why);
  return ms;
}

namespace {

// The carriage return is included, so files with either kind of line end read alike.
bool is_separator(int c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// The longest item of ParIni.txt that is read as a number; a longer one is
// rejected without being held in memory whole.
constexpr std::size_t kLongestItem = std::size_t{1} << 20;

}  // namespace

// c holds the next unread character throughout. Reading stops once ncoef numbers are stored, so
// whatever follows them in the file is neither read nor checked.
std::vector<double> read_parini(const std::string& file, int ncoef) {
  toolbox::TextFile in;
  if (!in.open(file)) {
    const int err = errno;
    reject(file, std::string("cannot open the starting coefficients (") + std::strerror(err) + ")");
  }
  std::vector<double> par0;
  // A negative ncoef would turn into a huge size, so it reserves nothing; the loop below then does
  // not run and the result is empty.
  par0.reserve(ncoef > 0 ? static_cast<std::size_t>(ncoef) : 0);
  std::string item;
  long long line = 1;
  int c = in.get();
  while (static_cast<int>(par0.size()) < ncoef && c != EOF) {
    // A run of separators is skipped as a whole, so "1,,2" gives two numbers and no empty item
    // between them.
    if (is_separator(c)) {
      if (c == '\n') ++line;
      c = in.get();
      continue;
    }
    item.clear();
    std::size_t length = 0;
    // length counts the whole item while the stored text stops at the limit, so the message can
    // give the true length. The loop leaves the closing separator in c, so a line end is counted
    // later and line still names the line of this item.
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
    // Both failures stop the read, so a bad item cannot shift the later coefficients to wrong
    // places.
    if (read != toolbox::RealItem::Ok)
      reject(file, where + toolbox::in_quotes(item) + " is " +
                       (read == toolbox::RealItem::TooLarge ? "too large for a double" : "not a number") +
                       which);
    par0.push_back(v);
  }
  // Reached with too few numbers only when the file has ended.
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
