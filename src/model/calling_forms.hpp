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

// Batch forms: one routine at `count` points, point p at x + p n, each
// point's results into its own slots, the same as evaluating the points one
// after another in order (a batch may spread them over threads).
// System batch: m residuals of point p at f + p m, its status at status[p].
using SystemBatchFn =
    std::function<void(int m, int n, int count, const double* x, double* f, EvalStatus* status)>;
// Objective batch: the value of point p at values[p].
using ObjectiveBatchFn = std::function<void(int n, int count, const double* x, ObjectiveValue* values)>;

// Jacobian routine (n, x, J): the n x n Jacobian of a system at x,
// column-major, and whether the model flagged its evaluation as failed.
using JacobianFn = std::function<EvalStatus(int n, const double* x, double* J)>;

// The batches of a routine that evaluates one point at a time.
inline SystemBatchFn one_by_one(const SystemFn& fcn) {
  return [&fcn](int m, int n, int count, const double* x, double* f, EvalStatus* status) {
    for (int p = 0; p < count; ++p)
      status[p] = fcn(n, n, x + static_cast<long>(p) * n, f + static_cast<long>(p) * m);
  };
}
inline ObjectiveBatchFn one_by_one(const ObjectiveFn& F) {
  return [&F](int n, int count, const double* x, ObjectiveValue* values) {
    for (int p = 0; p < count; ++p) values[p] = F(n, x + static_cast<long>(p) * n);
  };
}

}  // namespace torvale::model
