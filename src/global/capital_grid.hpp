#pragma once
// The nodes of capital: uniform in ln k between two bounds.
#include <cmath>

namespace torvale::global {

struct CapitalGrid {
  double x0 = 0.0;  // ln k of the first node
  double h = 0.0;   // step in ln k
  int n = 0;

  static CapitalGrid between(double klo, double khi, int n) {
    const double a = std::log(klo), b = std::log(khi);
    return {a, (b - a) / (n - 1), n};
  }
  double x(int m) const { return x0 + m * h; }
  double k(int m) const { return std::exp(x(m)); }
  double klo() const { return std::exp(x0); }
  double khi() const { return std::exp(x(n - 1)); }
};

}  // namespace torvale::global
