#pragma once
// The 21 settings of Parameters.txt, once: each one's name, type, where the
// model state holds it, when it is read and when it counts, its range and
// what it means. The reader of the file, the model's checks, the JSON, the
// report and the sweep's keys take them from here, in the order of the
// table, which is the order the file is read in.
#include <cstdint>
#include <limits>
#include <string_view>

#include "model/model_state.hpp"

namespace torvale::model {

enum class SettingKind { logical, integer, real };

// When a setting is read and when its value counts.
enum class SettingUse {
  always,
  complete_basis,  // read and used only with complete=T
  tensor_basis,    // read and used only with complete=F
  least_squares,   // read always, used with lsq=T
  markov_chain,    // read always, used with mca=T
};

// What a setting is about: the report's tables take a group each.
enum class SettingGroup { method, integral, basis, simulation, domain, chain, calibration };

struct Setting {
  std::string_view name;  // as in Parameters.txt
  SettingKind kind;
  SettingUse use;
  SettingGroup group;
  std::string_view meaning;  // in words, for the report and the sweep's axes
  std::string_view unit;
  // Where the model state holds it: the member of its kind.
  bool ModelState::*logical = nullptr;
  std::int32_t ModelState::*integer = nullptr;
  double ModelState::*real = nullptr;
  // An integer's range: at least `least` (why: least_why) and at most `most`
  // (why: most_why); a bound without a why is not checked.
  std::int64_t least = 0;
  std::string_view least_why = {};
  std::int64_t most = 0;
  std::string_view most_why = {};
  // A real's range: (low, high), or [low, high] when closed, the range of
  // `range_of`; none without range_of (the domain's checks judge it).
  double low = 0.0, high = 0.0;
  bool closed = false;
  std::string_view range_of = {};
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// clang-format off
inline constexpr Setting kSettings[] = {
    {.name = "lsq", .kind = SettingKind::logical, .use = SettingUse::always, .group = SettingGroup::method,
     .meaning = "least squares", .unit = "T/F", .logical = &ModelState::lsq},
    {.name = "mca", .kind = SettingKind::logical, .use = SettingUse::always, .group = SettingGroup::method,
     .meaning = "Markov chain", .unit = "T/F", .logical = &ModelState::mca},
    {.name = "complete", .kind = SettingKind::logical, .use = SettingUse::always, .group = SettingGroup::method,
     .meaning = "complete basis", .unit = "T/F", .logical = &ModelState::complete},
    {.name = "initialize", .kind = SettingKind::logical, .use = SettingUse::always, .group = SettingGroup::method,
     .meaning = "genetic search", .unit = "T/F", .logical = &ModelState::initialize},
    {.name = "knodes", .kind = SettingKind::integer, .use = SettingUse::least_squares,
     .group = SettingGroup::integral, .meaning = "k nodes of the integral", .unit = "nodes",
     .integer = &ModelState::knodes, .least = 1, .least_why = "the least-squares integral needs a node"},
    {.name = "znodes", .kind = SettingKind::integer, .use = SettingUse::least_squares,
     .group = SettingGroup::integral, .meaning = "z nodes of the integral", .unit = "nodes",
     .integer = &ModelState::znodes, .least = 1, .least_why = "the least-squares integral needs a node"},
    {.name = "degree", .kind = SettingKind::integer, .use = SettingUse::complete_basis,
     .group = SettingGroup::basis, .meaning = "degree of the complete basis", .unit = "1",
     .integer = &ModelState::degree, .least = 1, .least_why = "the smallest degree of the complete basis"},
    {.name = "degree1", .kind = SettingKind::integer, .use = SettingUse::tensor_basis,
     .group = SettingGroup::basis, .meaning = "degree in z", .unit = "1", .integer = &ModelState::degree1,
     .least = 2, .least_why = "the smallest number of polynomials of the tensor basis"},
    {.name = "degree2", .kind = SettingKind::integer, .use = SettingUse::tensor_basis,
     .group = SettingGroup::basis, .meaning = "degree in ln k", .unit = "1", .integer = &ModelState::degree2,
     .least = 2, .least_why = "the smallest number of polynomials of the tensor basis"},
    {.name = "nobs", .kind = SettingKind::integer, .use = SettingUse::always, .group = SettingGroup::simulation,
     .meaning = "periods per path", .unit = "periods", .integer = &ModelState::nobs, .least = 2,
     .least_why = "a standard deviation needs two observations"},
    {.name = "nofs", .kind = SettingKind::integer, .use = SettingUse::always, .group = SettingGroup::simulation,
     .meaning = "simulated paths", .unit = "paths", .integer = &ModelState::nofs, .least = 1,
     .least_why = "there must be a path to simulate", .most = 1000000,
     .most_why = "the most paths a run simulates"},
    {.name = "ta", .kind = SettingKind::integer, .use = SettingUse::always, .group = SettingGroup::simulation,
     .meaning = "discarded periods", .unit = "periods", .integer = &ModelState::ta, .least = 1,
     .least_why = "the accuracy test reads the period before the evaluation window"},
    {.name = "lags", .kind = SettingKind::integer, .use = SettingUse::always, .group = SettingGroup::simulation,
     .meaning = "DM lags", .unit = "periods", .integer = &ModelState::lags, .least = 0,
     .least_why = "a number of lags cannot be negative", .most = 100,
     .most_why = "the most lags of the accuracy test"},
    {.name = "size", .kind = SettingKind::real, .use = SettingUse::always, .group = SettingGroup::domain,
     .meaning = "half-width of the z domain", .unit = "unconditional s.d.", .real = &ModelState::size},
    {.name = "nz", .kind = SettingKind::integer, .use = SettingUse::markov_chain, .group = SettingGroup::chain,
     .meaning = "Markov states", .unit = "states", .integer = &ModelState::nz, .least = 2,
     .least_why = "the smallest Markov chain", .most = 1000, .most_why = "the largest Markov chain"},
    {.name = "alpha", .kind = SettingKind::real, .use = SettingUse::always, .group = SettingGroup::calibration,
     .meaning = "capital share \u03b1", .unit = "1", .real = &ModelState::alpha, .low = 0.0, .high = 1.0,
     .range_of = "a capital share"},
    {.name = "beta", .kind = SettingKind::real, .use = SettingUse::always, .group = SettingGroup::calibration,
     .meaning = "discount factor \u03b2", .unit = "1", .real = &ModelState::beta, .low = 0.0, .high = 1.0,
     .range_of = "a discount factor"},
    {.name = "eta", .kind = SettingKind::real, .use = SettingUse::always, .group = SettingGroup::calibration,
     .meaning = "relative risk aversion \u03b7", .unit = "1", .real = &ModelState::eta, .low = 0.0,
     .high = kUnbounded, .range_of = "the curvature of utility"},
    {.name = "delta", .kind = SettingKind::real, .use = SettingUse::always, .group = SettingGroup::calibration,
     .meaning = "depreciation rate \u03b4", .unit = "per period", .real = &ModelState::delta, .low = 0.0,
     .high = 1.0, .closed = true, .range_of = "a depreciation rate"},
    {.name = "rho", .kind = SettingKind::real, .use = SettingUse::always, .group = SettingGroup::calibration,
     .meaning = "autocorrelation of z, \u03c1", .unit = "1", .real = &ModelState::rho, .low = -1.0, .high = 1.0,
     .range_of = "a stationary autocorrelation"},
    {.name = "sigma", .kind = SettingKind::real, .use = SettingUse::always, .group = SettingGroup::calibration,
     .meaning = "s.d. of the innovation, \u03c3", .unit = "log units", .real = &ModelState::sigma},
};
// clang-format on

// The setting of that name; null for a name that is none.
constexpr const Setting* find_setting(std::string_view name) {
  for (const Setting& s : kSettings)
    if (s.name == name) return &s;
  return nullptr;
}

// The setting of a name written in the code: a name that is none does not compile.
consteval const Setting& setting(std::string_view name) {
  const Setting* s = find_setting(name);
  if (s == nullptr) throw "no setting of that name";
  return *s;
}

// Whether the file is read for the setting, given the settings read before
// it: a basis' degrees only for that basis.
constexpr bool is_read(const Setting& s, const ModelState& ms) {
  if (s.use == SettingUse::complete_basis) return ms.complete;
  if (s.use == SettingUse::tensor_basis) return !ms.complete;
  return true;
}

// Whether the setting's value counts for the settings' model.
constexpr bool is_used(const Setting& s, const ModelState& ms) {
  if (s.use == SettingUse::least_squares) return ms.lsq;
  if (s.use == SettingUse::markov_chain) return ms.mca;
  return is_read(s, ms);
}

// Calls f with the model state's member of the setting (bool&, std::int32_t& or double&).
template <class State, class F>
constexpr decltype(auto) with_value(const Setting& s, State& ms, F&& f) {
  switch (s.kind) {
    case SettingKind::logical:
      return f(ms.*s.logical);
    case SettingKind::integer:
      return f(ms.*s.integer);
    case SettingKind::real:
      break;
  }
  return f(ms.*s.real);
}

}  // namespace torvale::model
