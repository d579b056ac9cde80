#pragma once
// Gauss-Chebyshev quadrature over an interval and over a rectangle.
// Node i of n is u_i = cos((2i-1) pi / (2n)), largest first.
#include <string>

namespace torvale::toolbox {

// Reference form: the program takes its one-variable integrals on the node
// tables of model/innovation.hpp; the tests hold them against this.
// Integral of f over [ab[0], ab[1]] with n nodes; f is called once per node, in node order.
// f: any callable double(double). Defined inline below so the integrand is not an
// indirect call in the inner loop.
template <class Integrand>
double GC_INT1(Integrand&& f, const double ab[2], int n);

// Integral of f(x1, x2) over the box b (layout as chebyshev.hpp) with n[0] x n[1]
// nodes, variable 1 outer. Rewrites the trace file from its beginning with one
// line per node pair (3F15.10); stops at the first NaN value, whose line is the
// last one, and closes the file on every path.
template <class Integrand>
double GC_INT2(Integrand&& f, const double b[4], const int n[2], const std::string& trace_file);

}  // namespace torvale::toolbox

#include "toolbox/quadrature_impl.hpp"
