#pragma once
// The search for the smallest basis that meets an accuracy target: bases of
// the settings' kind in increasing size (tensor d x d, or complete degree d),
// each solved from the previous one's solution (the first, and any whose
// solve fails from there, from the global solution's fit), judged by the
// largest Euler-equation error at the economy's states and by the
// comparison with the global solution. It stops at the first basis that
// meets the target, at the largest basis the settings allow, or when three
// bases in a row bring the error no lower (a kink where the constraint
// binds limits what any global polynomial reaches). What a basis is solved
// and judged with is the caller's.
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/basis.hpp"
#include "model/model_state.hpp"

namespace torvale::accuracy {

struct AccuracyOptions {
  double target = 1e-6;  // largest unit-free Euler error allowed at the economy's states
  int max_coefficients = static_cast<int>(model::SizeLimits{}.coefficients);  // the settings' limit
  int patience = 3;  // bases in a row without a lower error before the search gives up
  // Empty when the options can be used, else the line that says which is out of its range.
  std::string validate() const;
};

// The bases of the kind of `settings`, smallest first: tensor d x d from 3,
// complete degree d from 2, up to max_coefficients coefficients.
std::vector<model::Basis> bases_to_try(const model::Basis& settings, int max_coefficients);

struct Try {
  model::Basis basis;
  bool solved = false;
  double euler_max = std::numeric_limits<double>::infinity();   // at the economy's states
  bool verified = false;                                        // within the verification's tolerance
  double difference = std::numeric_limits<double>::infinity();  // from the global solution, largest
  std::string failure;                                          // why it did not meet the target
};

struct SearchOutcome {
  std::vector<Try> tried;
  int chosen = -1;  // the try the run goes on with: the first that met the target, else the best
  bool reached = false;
  bool stopped = false;  // the caller's solver ran out of its work
};

// A try's solve: its coefficients when the solver accepted them. stop is set
// when the work the search may spend is gone.
using TrySolver = std::function<std::optional<std::vector<double>>(
    const model::Basis& basis, std::span<const double> start, bool& stop)>;
// The global solution fitted into a basis (empty when it cannot be).
using GlobalFit = std::function<std::vector<double>(const model::Basis& basis)>;
// A solved try's figures: euler_max, verified, difference.
using TryJudge = std::function<void(std::span<const double> coefficients, Try& t)>;

SearchOutcome search_basis(const model::Basis& settings, const AccuracyOptions& options, const GlobalFit& fit,
                           const TrySolver& solve, const TryJudge& judge);

// "8x8 tensor 3.2e-07" of every try, "; " between them.
std::string tried_text(const SearchOutcome& out);

}  // namespace torvale::accuracy
