/*
 * Turns the records of a finished run into one JSON document and writes it to a file. write_result
 * serialises what to_json returns; to_json takes the main body from parts_json and adds the
 * impulse responses on request. parts_json passes each record to a small builder that returns a
 * json value and keeps no state, so the builders can run in any order. As a rule an absent
 * optional record is written as null, which keeps its key in place. Some builders also need the
 * model state, for its steady state kstar or its shock parameters, to express figures in relative
 * units.
 */
#include "results/result_json.hpp"

#include <cmath>
#include <string>

#include "model/settings_table.hpp"
#include "results/run_outcome.hpp"
#include "toolbox/atomic_file.hpp"

namespace torvale::results {

using nlohmann::json;

namespace {

// A figure that may not exist (0/0, NaN moments, an infinite largest error): null then,
// as the file would hold it anyway.
json figure(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A number, or null where a record has none. nlohmann writes non-finite
// doubles as null and finite ones in the shortest form that reads back exactly.
// The settings: each of the table, null for the degrees of the other basis.
json settings_json(const model::ModelState& ms) {
  // is_read is asked before with_value, so a setting the model does not read is written as null
  // and its value is not fetched. Both arms are spelled as json because the conditional operator
  // needs one common type.
  json j = json::object();
  for (const model::Setting* s : model::kSettings)
    j[std::string(s->name)] = model::is_read(*s, ms)
                                  ? model::with_value(*s, ms, [](const auto& v) { return json(v); })
                                  : json(nullptr);
  return j;
}

json domain_json(const model::ModelState& ms) {
  // parse_stored_solution reads kdomain back and accepts only a pair with 0 < lo < hi, so its
  // length and order are part of the file format.
  return {{"zmin", ms.zmin}, {"zmax", ms.zmax}, {"kstar", ms.kstar},
          {"kmin", ms.kmin}, {"kmax", ms.kmax}, {"kdomain", json::array({ms.kdomain_lo, ms.kdomain_hi})}};
}

json stages_json(const std::vector<start::StageRecord>& stages) {
  // Begins as an array, so a run without stages gives [] and not null.
  json a = json::array();
  for (const start::StageRecord& s : stages)
    a.push_back({{"basis", basis_json(s.stage.basis)},
                 {"sigma", s.stage.sigma},
                 {"code", s.code},
                 {"iterations", s.iterations},
                 {"message", s.message}});
  return a;
}

json euler_json(const std::optional<EulerErrorRecord>& e) {
  if (!e) return nullptr;
  return {{"max_log10", figure(e->max_log10)}, {"mean_log10", figure(e->mean_log10)}, {"points", e->points}};
}

// The casts come before the division: 5 of 200 gives 0.025, where int division would give 0. With
// a whole of zero, 0/0 is NaN, which figure turns into null.
json share(int part, int whole) { return figure(static_cast<double>(part) / static_cast<double>(whole)); }

json simulation_json(const SimulationRecord& s) {
  // The tail shares are taken over the valid paths, not over all of them: with 100 paths, 80 valid
  // and 4 in the lower tail, lower_share is 0.05. With no valid path both shares are null.
  return {{"paths", s.paths},
          {"valid", s.valid},
          {"abandoned", s.abandoned},
          {"dm",
           {{"lower", s.lower_tail},
            {"upper", s.upper_tail},
            {"lower_share", share(s.lower_tail, s.valid)},
            {"upper_share", share(s.upper_tail, s.valid)}}},
          {"outside",
           {{"z_below", s.z_below}, {"z_above", s.z_above}, {"k_below", s.k_below}, {"k_above", s.k_above}}},
          {"sd",
           {{"consumption", figure(s.sd_consumption)},
            {"capital", figure(s.sd_capital)},
            {"shock", figure(s.sd_shock)}}},
          {"sd_valid",
           {{"consumption", figure(s.sd_valid_consumption)},
            {"capital", figure(s.sd_valid_capital)},
            {"shock", figure(s.sd_valid_shock)}}}};
}

json global_json(const global::GlobalSummary& g, double kstar) {
  json j = {{"solved", g.solved()},
            {"message", g.solved() ? json(nullptr) : json(g.message)},
            {"iterations", g.iterations},
            {"seconds", figure(g.seconds)}};
  // An unsolved model ends here with four keys, so a reader must look at "solved" before asking
  // for nodes, ranges or the ergodic figures.
  if (!g.solved()) return j;
  j["nodes"] = {{"z", g.z_points}, {"k", g.k_points}};
  // Capital is written in multiples of kstar: bounds 5 and 15 with kstar 10 give [0.5, 1.5].
  j["k_range"] = json::array({g.k_lo / kstar, g.k_hi / kstar});
  j["refined"] = g.refined;
  j["refinement_change"] = g.refined ? json(g.error_estimate) : json(nullptr);
  j["ergodic"] = {{"k_quantiles", json::array({g.ergodic.k_lo / kstar, g.ergodic.k_hi / kstar})},
                  {"binding_share", g.ergodic.binding_share}};
  return j;
}

json global_record_json(const model::ModelState& ms, const GlobalRecord& g) {
  json j = global_json(g.summary, ms.kstar);
  // The AR(1) summary is scaled by the same kstar as the main one, so the two ranges compare
  // directly. The kdomain below is already in multiples of it and is not divided again.
  j["ar1"] = g.ar1 ? global_json(*g.ar1, ms.kstar) : json(nullptr);
  j["kdomain"] = g.kdomain ? json::array({g.kdomain->first, g.kdomain->second}) : json(nullptr);
  j["kdomain_chosen_by_start"] = g.kdomain_chosen_by_start;
  // Left out when unset, unlike the null entries above, so a reader has to test for the key. The
  // star takes the stored bool, which may itself be false.
  if (g.binds_in_default) j["binds_in_default_domain"] = *g.binds_in_default;
  return j;
}

json accuracy_json(const AccuracyRecord& a) {
  json tried = json::array();
  for (const accuracy::Try& t : a.tries)
    tried.push_back({{"basis", basis_json(t.basis)},
                     {"solved", t.solved},
                     {"euler_max", figure(t.euler_max)},
                     {"verified", t.verified},
                     {"difference", figure(t.difference)}});
  // A basis without polynomials means none was chosen, and gives null.
  return {{"target", a.target},
          {"reached", a.reached},
          {"error", figure(a.reached_error)},
          {"basis", a.basis.count() > 0 ? basis_json(a.basis) : json(nullptr)},
          {"tried", tried}};
}

json difference_json(const model::ModelState& ms, const verify::Difference& d) {
  // The stationary standard deviation of an AR(1) process, which needs |rho| < 1. With sigma 0.06
  // and rho 0.8 it is 0.06 / 0.6 = 0.1, so a state at z = 0.2 is reported as z_sd 2.
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  return {{"max", figure(d.max)},
          {"mean", figure(d.mean)},
          {"states", d.states},
          {"where", d.states > 0 ? json({{"z_sd", d.z / sd_z}, {"k_kstar", d.k / ms.kstar}}) : json(nullptr)},
          {"binds", d.binds},
          {"global_binds", d.global_binds},
          {"binding_apart", d.binding_apart}};
}

json verification_json(const model::ModelState& ms, const verify::Verification& v) {
  return {{"tolerance", v.tolerance},
          {"passed", v.passed()},
          {"failed", diagnostics::texts(v.reasons)},
          {"simulated", difference_json(ms, v.simulated)},
          {"edge", difference_json(ms, v.edge)},
          {"outside_domain", v.outside_domain},
          {"central", difference_json(ms, v.central)},
          {"chain", v.chain ? difference_json(ms, *v.chain) : json(nullptr)}};
}

json series(const std::vector<double>& v) {
  // A non-finite entry stays in the list as null, since dropping it would shift the later figures
  // to the wrong period.
  json a = json::array();
  for (const double x : v) a.push_back(figure(x));
  return a;
}

json response_json(const irf::Response& r) {
  return {{"consumption", series(r.consumption)},
          {"capital", series(r.capital)},
          {"output", series(r.output)},
          {"investment", series(r.investment)},
          {"binding_share", series(r.binding_share)}};
}

}  // namespace

// Stands between the two unnamed namespaces because the header declares it. Inside one it would be
// a different function, and the declared one would have no definition.
json irf_json(const irf::ImpulseResponses& r) {
  return {
      {"shock", r.options.shock},
      {"periods", r.options.periods},
      {"paths", r.options.paths},
      {"burn_in", r.options.burn_in},
      {"seed", r.seed},
      {"valid_paths", r.valid_paths},
      {"abandoned", r.abandoned},
      {"positive", response_json(r.positive)},
      {"negative", response_json(r.negative)},
      {"base", {{"investment", series(r.base_investment)}, {"binding_share", series(r.base_binding_share)}}}};
}

json basis_json(const model::Basis& b) {
  // The kind decides which degree keys follow, and parse_stored_solution picks its keys the same
  // way. A change here needs the same change there.
  if (b.complete) return {{"kind", "complete"}, {"degree", b.degree}};
  return {{"kind", "tensor"}, {"degree1", b.degree1}, {"degree2", b.degree2}};
}

namespace {

// Every part but the impulse responses.
json parts_json(const ResultDocument& doc) {
  // doc.model has to be set by the caller: it is null by default and is dereferenced here at once.
  const model::ModelState& ms = *doc.model;
  json solver = {{"name", doc.solver.name},         {"code", doc.solver.code},
                 {"message", doc.solver.message},   {"iterations", doc.solver.iterations},
                 {"accepted", doc.solver.accepted}, {"statistics", json::object()}};
  // Assignment by key, so a name listed twice keeps its last value.
  for (const auto& [name, value] : doc.solver.statistics) solver["statistics"][name] = value;
  json checks = nullptr;
  if (doc.checks)
    checks = {{"passed", doc.checks->passed},
              {"failed", doc.checks->failed},
              {"message", doc.checks->message.empty() ? json(nullptr) : json(doc.checks->message)},
              {"abandoned_paths", doc.checks->abandoned_paths}};
  json euler = nullptr;
  // The whole entry is null only if both records are absent. With one present, the other is null
  // inside the object.
  if (doc.euler_grid || doc.euler_simulated)
    euler = {{"grid", euler_json(doc.euler_grid)}, {"simulated", euler_json(doc.euler_simulated)}};
  // A later start reads back format, version, basis, coefficients, domain.kdomain, and size and
  // sigma from the settings. Renaming one of these keys or changing its meaning breaks that
  // reading and calls for a new kVersion.
  return {{"format", kFormat},
          {"version", kVersion},
          {"torvale", doc.version},
          {"exit", doc.exit},
          {"seconds", figure(doc.seconds)},
          {"settings", settings_json(ms)},
          {"basis", basis_json(model::basis_of(ms))},
          {"domain", domain_json(ms)},
          {"coefficients", doc.coefficients},
          {"solver", solver},
          {"start",
           {{"source", doc.start.source},
            {"file", doc.start.file ? json(*doc.start.file) : json(nullptr)},
            {"stages", stages_json(doc.start.stages)}}},
          {"checks", checks},
          {"euler_errors", euler},
          {"simulation", doc.simulation ? simulation_json(*doc.simulation) : json(nullptr)},
          {"global", doc.global ? global_record_json(ms, *doc.global) : json(nullptr)},
          {"verification", doc.verification ? verification_json(ms, *doc.verification) : json(nullptr)},
          {"accuracy", doc.accuracy ? accuracy_json(*doc.accuracy) : json(nullptr)}};
}

}  // namespace

json to_json(const ResultDocument& doc) {
  json j = parts_json(doc);
  // irf_asked decides alone whether the key exists; a response set without it is not written.
  if (doc.irf_asked) j["irf"] = doc.irf ? irf_json(*doc.irf) : json(nullptr);
  return j;
}

void write_result(const std::string& path, const ResultDocument& doc) {
  // The text is complete before the file function is called, so an exception during serialisation,
  // such as for a string that is not UTF-8, leaves an existing result untouched.
  toolbox::write_file_atomically(path, to_json(doc).dump(2) + "\n", "the result");
}

}  // namespace torvale::results
