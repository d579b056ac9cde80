#include "toolbox/markov.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "numlib/distributions.hpp"

namespace torvale::toolbox {

void SEQAD(double a, double d, int n, double* x) {
  if (n < 1) return;
  x[0] = a;
  for (int i = 1; i < n; ++i) x[i] = x[i - 1] + d;
}

void tauchen_row(const double* z, int n, double mu, double sigma, TauchenSpacing spacing, double* p,
                 long stride) {
  const double first_half = (z[1] - z[0]) / 2.0;
  auto half = [&](int j) {  // 1-based point j >= 2
    return spacing == TauchenSpacing::first_interval ? first_half : (z[j - 1] - z[j - 2]) / 2.0;
  };
  p[0] = numlib::DNORDF((first_half + (z[0] - mu)) / sigma);
  for (int j = 2; j <= n - 1; ++j) {
    const double h = half(j);
    const double d = z[j - 1] - mu;
    p[(j - 1) * stride] = numlib::DNORDF((h + d) / sigma) - numlib::DNORDF((d - h) / sigma);
  }
  double sum = 0.0;
  for (int j = 1; j <= n - 1; ++j) sum = sum + p[(j - 1) * stride];
  p[(n - 1) * stride] = 1.0 - sum;
}

void MARKOVAR(double m, int n, double rho, double sigma, double* z, double* P) {
  if (n < 2) throw std::invalid_argument("MARKOVAR needs at least two states");
  const double sz = std::sqrt(sigma * sigma / (1.0 - rho * rho));  // unconditional sd of z
  const double zg = sz * m;
  const double h = zg * 2.0 / static_cast<double>(n - 1);
  SEQAD(-zg, h, n, z);
  // Row i of the column-major matrix starts at P[i - 1] with stride n.
  for (int i = 1; i <= n; ++i)
    tauchen_row(z, n, rho * z[i - 1], sigma, TauchenSpacing::each_interval, P + (i - 1), n);
}

void MARKOVTP(numlib::RandomStream& rng, int T, int n, const double* P, int i0, int* s) {
  if (T < 1) return;
  std::vector<double> u(static_cast<std::size_t>(T));
  MARKOVTP(rng, T, n, P, i0, s, u.data());
}

void MARKOVTP(numlib::RandomStream& rng, int T, int n, const double* P, int i0, int* s, double* u) {
  if (T < 1) return;
  rng.DRNUN(T, u);
  markov_path(T, n, P, i0, u, s);
}

void markov_path(int T, int n, const double* P, int i0, const double* u, int* s) {
  if (T < 1) return;
  auto at = [P, n](int i, int j) { return P[(j - 1) * n + (i - 1)]; };
  s[0] = i0;
  for (int t = 1; t <= T - 1; ++t) {
    const int i = s[t - 1];
    const double ut = u[t - 1];
    if (ut <= at(i, 1)) {
      s[t] = 1;
      continue;
    }
    // A draw above the row's last cumulative sum (a row that sums to less
    // than one) goes to the last state rather than leaving the entry unset.
    int next = n;
    double c = at(i, 1);
    for (int j = 2; j <= n; ++j) {
      const double prev = c;
      c = c + at(i, j);
      if (prev < ut && ut <= c) next = j;
    }
    s[t] = next;
  }
}

}  // namespace torvale::toolbox
