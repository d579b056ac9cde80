/*
 * Turns each pair x, G(x) into the next iterate by subtracting from G(x) a least-squares mix of
 * its recent changes. Calls to next must follow the iteration's order, since each is differenced
 * against the one before. dg_ and df_ are rings of columns sharing one slot index; with no stored
 * column the result is plain G(x).
 */
#include "global/anderson.hpp"

#include <cstddef>

namespace torvale::global {

namespace {
// A residual this many times the best so far (in norm) ends the history.
constexpr double kRestartGrowth = 10.0;
}  // namespace

Anderson::Anderson(int n, int depth) : n_(n), depth_(depth < 0 ? 0 : depth) {
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::size_t d = static_cast<std::size_t>(depth_);
  last_g_.resize(nn);
  last_f_.resize(nn);
  dg_.resize(nn * d);
  df_.resize(nn * d);
  f_.resize(nn);
  cols_.resize(nn * d);
  gamma_.resize(d);
}

void Anderson::next(const double* x, const double* gx, double* out) {
  const std::size_t n = static_cast<std::size_t>(n_);
  double norm = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    f_[i] = gx[i] - x[i];
    norm += f_[i] * f_[i];
    out[i] = gx[i];
  }
  if (depth_ == 0) return;
  // Both sides are squared norms, hence the squared factor: with best_ at 4, a norm above 400
  // restarts.
  const bool restart = have_last_ && norm > kRestartGrowth * kRestartGrowth * best_;
  if (restart) stored_ = 0;
  if (have_last_ && !restart) {
    newest_ = (newest_ + 1) % depth_;
    double* dg = &dg_[static_cast<std::size_t>(newest_) * n];
    double* df = &df_[static_cast<std::size_t>(newest_) * n];
    for (std::size_t i = 0; i < n; ++i) {
      dg[i] = gx[i] - last_g_[i];
      df[i] = f_[i] - last_f_[i];
    }
    if (stored_ < depth_) ++stored_;
  }
  if (!have_last_ || norm < best_) best_ = norm;
  have_last_ = true;
  for (std::size_t i = 0; i < n; ++i) {
    last_g_[i] = gx[i];
    last_f_[i] = f_[i];
  }
  if (stored_ == 0) return;
  const auto slot = [&](int c) {
    // Column 0 is the oldest; adding depth_ keeps the dividend positive. At depth 3, full, with
    // newest_ 0, columns 0, 1, 2 map to slots 1, 2, 0.
    return static_cast<std::size_t>((newest_ - stored_ + 1 + c + depth_) % depth_);
  };
  for (int c = 0; c < stored_; ++c) {
    const double* df = &df_[slot(c) * n];
    double* col = &cols_[static_cast<std::size_t>(c) * n];
    for (std::size_t i = 0; i < n; ++i) col[i] = df[i];
  }
  // On failure out still holds G(x), and last_g_ and last_f_ remain for the next difference.
  if (!numlib::least_squares(n_, stored_, cols_.data(), f_.data(), gamma_.data(), work_)) {
    stored_ = 0;
    return;
  }
  for (int c = 0; c < stored_; ++c) {
    const double* dg = &dg_[slot(c) * n];
    const double g = gamma_[static_cast<std::size_t>(c)];
    for (std::size_t i = 0; i < n; ++i) out[i] -= g * dg[i];
  }
}

}  // namespace torvale::global
