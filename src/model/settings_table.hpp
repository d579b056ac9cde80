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

// Each setting by its name: setting::alpha.
namespace setting {

using K = SettingKind;
using U = SettingUse;
using G = SettingGroup;
using M = ModelState;

// clang-format off
inline constexpr Setting lsq{.name = "lsq", .kind = K::logical, .use = U::always, .group = G::method,
    .meaning = "least squares", .unit = "T/F", .logical = &M::lsq};
inline constexpr Setting mca{.name = "mca", .kind = K::logical, .use = U::always, .group = G::method,
    .meaning = "Markov chain", .unit = "T/F", .logical = &M::mca};
inline constexpr Setting complete{.name = "complete", .kind = K::logical, .use = U::always, .group = G::method,
    .meaning = "complete basis", .unit = "T/F", .logical = &M::complete};
inline constexpr Setting initialize{.name = "initialize", .kind = K::logical, .use = U::always, .group = G::method,
    .meaning = "genetic search", .unit = "T/F", .logical = &M::initialize};
inline constexpr Setting knodes{.name = "knodes", .kind = K::integer, .use = U::least_squares, .group = G::integral,
    .meaning = "k nodes of the integral", .unit = "nodes", .integer = &M::knodes,
    .least = 1, .least_why = "the least-squares integral needs a node"};
inline constexpr Setting znodes{.name = "znodes", .kind = K::integer, .use = U::least_squares, .group = G::integral,
    .meaning = "z nodes of the integral", .unit = "nodes", .integer = &M::znodes,
    .least = 1, .least_why = "the least-squares integral needs a node"};
inline constexpr Setting degree{.name = "degree", .kind = K::integer, .use = U::complete_basis, .group = G::basis,
    .meaning = "degree of the complete basis", .unit = "1", .integer = &M::degree,
    .least = 1, .least_why = "the smallest degree of the complete basis"};
inline constexpr Setting degree1{.name = "degree1", .kind = K::integer, .use = U::tensor_basis, .group = G::basis,
    .meaning = "degree in z", .unit = "1", .integer = &M::degree1,
    .least = 2, .least_why = "the smallest number of polynomials of the tensor basis"};
inline constexpr Setting degree2{.name = "degree2", .kind = K::integer, .use = U::tensor_basis, .group = G::basis,
    .meaning = "degree in ln k", .unit = "1", .integer = &M::degree2,
    .least = 2, .least_why = "the smallest number of polynomials of the tensor basis"};
inline constexpr Setting nobs{.name = "nobs", .kind = K::integer, .use = U::always, .group = G::simulation,
    .meaning = "periods per path", .unit = "periods", .integer = &M::nobs,
    .least = 2, .least_why = "a standard deviation needs two observations"};
inline constexpr Setting nofs{.name = "nofs", .kind = K::integer, .use = U::always, .group = G::simulation,
    .meaning = "simulated paths", .unit = "paths", .integer = &M::nofs,
    .least = 1, .least_why = "there must be a path to simulate",
    .most = 1000000, .most_why = "the most paths a run simulates"};
inline constexpr Setting ta{.name = "ta", .kind = K::integer, .use = U::always, .group = G::simulation,
    .meaning = "discarded periods", .unit = "periods", .integer = &M::ta,
    .least = 1, .least_why = "the accuracy test reads the period before the evaluation window"};
inline constexpr Setting lags{.name = "lags", .kind = K::integer, .use = U::always, .group = G::simulation,
    .meaning = "DM lags", .unit = "periods", .integer = &M::lags,
    .least = 0, .least_why = "a number of lags cannot be negative",
    .most = 100, .most_why = "the most lags of the accuracy test"};
inline constexpr Setting size{.name = "size", .kind = K::real, .use = U::always, .group = G::domain,
    .meaning = "half-width of the z domain", .unit = "unconditional s.d.", .real = &M::size};
inline constexpr Setting nz{.name = "nz", .kind = K::integer, .use = U::markov_chain, .group = G::chain,
    .meaning = "Markov states", .unit = "states", .integer = &M::nz,
    .least = 2, .least_why = "the smallest Markov chain", .most = 1000, .most_why = "the largest Markov chain"};
inline constexpr Setting alpha{.name = "alpha", .kind = K::real, .use = U::always, .group = G::calibration,
    .meaning = "capital share \u03b1", .unit = "1", .real = &M::alpha,
    .low = 0.0, .high = 1.0, .range_of = "a capital share"};
inline constexpr Setting beta{.name = "beta", .kind = K::real, .use = U::always, .group = G::calibration,
    .meaning = "discount factor \u03b2", .unit = "1", .real = &M::beta,
    .low = 0.0, .high = 1.0, .range_of = "a discount factor"};
inline constexpr Setting eta{.name = "eta", .kind = K::real, .use = U::always, .group = G::calibration,
    .meaning = "relative risk aversion \u03b7", .unit = "1", .real = &M::eta,
    .low = 0.0, .high = kUnbounded, .range_of = "the curvature of utility"};
inline constexpr Setting delta{.name = "delta", .kind = K::real, .use = U::always, .group = G::calibration,
    .meaning = "depreciation rate \u03b4", .unit = "per period", .real = &M::delta,
    .low = 0.0, .high = 1.0, .closed = true, .range_of = "a depreciation rate"};
inline constexpr Setting rho{.name = "rho", .kind = K::real, .use = U::always, .group = G::calibration,
    .meaning = "autocorrelation of z, \u03c1", .unit = "1", .real = &M::rho,
    .low = -1.0, .high = 1.0, .range_of = "a stationary autocorrelation"};
// Its range is the z domain's, with size and rho.
inline constexpr Setting sigma{.name = "sigma", .kind = K::real, .use = U::always, .group = G::calibration,
    .meaning = "s.d. of the innovation, \u03c3", .unit = "log units", .real = &M::sigma};
// clang-format on

}  // namespace setting

// The settings in the order Parameters.txt is read.
inline constexpr const Setting* kSettings[] = {
    &setting::lsq,    &setting::mca,    &setting::complete, &setting::initialize, &setting::knodes,
    &setting::znodes, &setting::degree, &setting::degree1,  &setting::degree2,    &setting::nobs,
    &setting::nofs,   &setting::ta,     &setting::lags,     &setting::size,       &setting::nz,
    &setting::alpha,  &setting::beta,   &setting::eta,      &setting::delta,      &setting::rho,
    &setting::sigma,
};

// The setting of that name; null for a name that is none.
inline const Setting* find_setting(std::string_view name) {
  for (const Setting* s : kSettings)
    if (s->name == name) return s;
  return nullptr;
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
