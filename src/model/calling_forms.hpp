#pragma once
// The calling forms through which the solvers see a model. An evaluation
// reports, besides its numbers, whether the model flagged it as failed.
#include <functional>

namespace torvale::model {

enum class EvalStatus { ok, failed };

inline bool failed(EvalStatus s) { return s == EvalStatus::failed; }
inline EvalStatus status_of(bool failure) { return failure ? EvalStatus::failed : EvalStatus::ok; }

// System routine (m, n, x, f): m equations f(1..m) of n unknowns x(1..n).
using SystemFn = std::function<EvalStatus(int m, int n, const double* x, double* f)>;

// The value of an objective routine. An objective that never flags a failure
// may return a plain double.
struct ObjectiveValue {
  ObjectiveValue(double v, EvalStatus s = EvalStatus::ok) : value(v), status(s) {}  // NOLINT: implicit
  double value;
  EvalStatus status;
};

// Objective routine (n, x) -> value.
using ObjectiveFn = std::function<ObjectiveValue(int n, const double* x)>;

}  // namespace torvale::model
