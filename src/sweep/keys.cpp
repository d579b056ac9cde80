/*
 * Holds the fixed table of settings that can be looked up by name, each with its value kind, axis
 * label and unit, and a linear search over it. A name outside the table yields an empty optional,
 * which leaves the caller to decide how to report it.
 */
#include "sweep/keys.hpp"

namespace torvale::sweep {
namespace {

// The strings are literals with static lifetime, so the views inside a KeyInfo copied out of this
// table stay valid. Names must be unique, because the search stops at the first match.
constexpr KeyInfo kKeys[] = {
    {"lsq", KeyKind::logical, "least squares", "T/F"},
    {"mca", KeyKind::logical, "Markov chain", "T/F"},
    {"complete", KeyKind::logical, "complete basis", "T/F"},
    {"initialize", KeyKind::logical, "genetic search", "T/F"},
    {"knodes", KeyKind::integer, "k nodes of the integral (knodes)", "nodes"},
    {"znodes", KeyKind::integer, "z nodes of the integral (znodes)", "nodes"},
    {"degree", KeyKind::integer, "degree of the complete basis (degree)", "1"},
    {"degree1", KeyKind::integer, "degree in z (degree1)", "1"},
    {"degree2", KeyKind::integer, "degree in ln k (degree2)", "1"},
    {"nobs", KeyKind::integer, "periods per path (nobs)", "periods"},
    {"nofs", KeyKind::integer, "simulated paths (nofs)", "paths"},
    {"ta", KeyKind::integer, "discarded periods (ta)", "periods"},
    {"lags", KeyKind::integer, "DM lags (lags)", "periods"},
    {"size", KeyKind::real, "half-width of the z domain (size)", "unconditional s.d."},
    {"nz", KeyKind::integer, "Markov states (nz)", "states"},
    {"alpha", KeyKind::real, "capital share α (alpha)", "1"},
    {"beta", KeyKind::real, "discount factor β (beta)", "1"},
    {"eta", KeyKind::real, "relative risk aversion η (eta)", "1"},
    {"delta", KeyKind::real, "depreciation rate δ (delta)", "per period"},
    {"rho", KeyKind::real, "autocorrelation of z ρ (rho)", "1"},
    {"sigma", KeyKind::real, "innovation s.d. σ (sigma)", "log units"},
};

}  // namespace

std::optional<KeyInfo> find_key(std::string_view name) {
  for (const KeyInfo& k : kKeys) {
    // The match is exact and case-sensitive: "sigma" is found, "Sigma" is not.
    if (k.name == name) return k;
  }
  return std::nullopt;
}

}  // namespace torvale::sweep
