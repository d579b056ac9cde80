#pragma once
// The calling forms through which the solvers see a model.
#include <functional>

namespace torvale::model {

// System routine (m, n, x, f): m equations f(1..m) of n unknowns x(1..n).
using SystemFn = std::function<void(int m, int n, const double* x, double* f)>;
// Objective routine (n, x) -> value.
using ObjectiveFn = std::function<double(int n, const double* x)>;

}  // namespace torvale::model
