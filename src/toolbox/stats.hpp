#pragma once
// Small statistics routines.

namespace torvale::toolbox {

// Smallest and largest of x(1..n), n >= 1, found by one scan from x(1) that
// moves only on a strict improvement (so a later NaN is never taken).
struct Extremes {
  double lo, hi;
};
Extremes extremes(int n, const double* x);

// Sample standard deviation of x(1..n), two passes, divisor n-1; NaN for n < 2.
double STDEV(int n, const double* x);
// STDEV of three series of n values at once: sd[s] is the very double
// STDEV(n, x[s]) gives, the three sums advancing side by side.
void STDEV3(int n, const double* const x[3], double sd[3]);

// s(1) min, s(2) max (scans from x(1), strict improvement), s(3) mean, s(4) sample sd.
// With no values at all every entry is NaN.
void MYSTAT(int n, const double* x, double s[4]);

}  // namespace torvale::toolbox
