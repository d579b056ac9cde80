#pragma once
// Template bodies of GC_INT1 and GC_INT2 (included by quadrature.hpp).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "numlib/distributions.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/report.hpp"

namespace torvale::toolbox {

namespace gc {

// Node i (1-based) of n on [-1, 1]: cos((2i - 1) pi / (2n)), largest first.
inline double node(int i, int n, double pi) {
  return std::cos(static_cast<double>(2 * i - 1) * pi / static_cast<double>(2 * n));
}
// A node u on [-1, 1] moved onto [a, b].
inline double on_interval(double u, double a, double b) { return (u + 1.0) * (b - a) * 0.5 + a; }
// The Gauss-Chebyshev weight sqrt(1 - u^2) that undoes the 1/sqrt(1 - u^2) of the rule.
inline double weight(double u) { return std::sqrt(1.0 - u * u); }

// The trace file of GC_INT2, closed on every way out of the integration. A
// line that cannot be written, or a close that fails (a full disk shows only
// when the buffer goes out), throws InputError naming the file and the reason.
class TraceFile {
 public:
  explicit TraceFile(const std::string& path) : path_(path), fp_(std::fopen(path.c_str(), "wb")) {
    if (fp_ == nullptr) fail("cannot open the trace file");
  }
  ~TraceFile() {
    if (fp_ != nullptr) std::fclose(fp_);  // leaving on an exception: that error is the one reported
  }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // One line 3F15.10 of x1, x2, y, formatted on the stack.
  void line(double x1, double x2, double y) {
    constexpr int kW = 15, kD = 10;
    char buf[3 * kW + 2];
    report::putF(buf, kW, kD, x1);
    report::putF(buf + kW, kW, kD, x2);
    report::putF(buf + 2 * kW, kW, kD, y);
    buf[3 * kW] = '\r';  // text lines end in CR LF, as in the run log
    buf[3 * kW + 1] = '\n';
    if (std::fwrite(buf, 1, sizeof buf, fp_) != sizeof buf) fail("cannot write the trace file");
  }

  void close() {
    std::FILE* fp = fp_;
    fp_ = nullptr;
    if (std::fclose(fp) != 0) fail("cannot write the trace file");
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    const int err = errno;
    throw InputError(path_ + ": " + what + ": " + (err != 0 ? std::strerror(err) : "write failed"));
  }

  const std::string& path_;  // GC_INT2's argument, which outlives the file
  std::FILE* fp_;
};

}  // namespace gc

template <class Integrand>
double GC_INT1(Integrand&& f, const double ab[2], int n) {
  const double pi = numlib::DCONST("pi");
  const double a = ab[0];
  const double b = ab[1];
  double s = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double u = gc::node(i, n, pi);
    const double x = gc::on_interval(u, a, b);
    s = s + f(x) * gc::weight(u);
  }
  return (b - a) * pi * s / static_cast<double>(2 * n);
}

// The grid, running sum and trace of GC_INT2, for integrations whose values
// are computed elsewhere (before, and in any order): add() takes them in
// node order, variable 1 outer. Without a trace file nothing is written.
class BoxSum {
 public:
  BoxSum(const double b[4], const int n[2], const std::string* trace_file)
      : b_(b), n_(n), pi_(numlib::DCONST("pi")) {
    if (trace_file != nullptr) trace_.emplace(*trace_file);
  }

  // Node i (1-based) of variable 1 and node j of variable 2.
  double x1(int i) const { return gc::on_interval(gc::node(i, n_[0], pi_), b_[0], b_[2]); }
  double x2(int j) const { return gc::on_interval(gc::node(j, n_[1], pi_), b_[1], b_[3]); }

  // The value at node (i, j); false at a NaN, which ends the integration
  // (its trace line is the last one).
  bool add(int i, int j, double y) {
    const double x2j = x2(j);
    if (trace_) trace_->line(x1(i), x2j, y);
    if (numlib::NANTEST(y)) return false;
    const double wu = gc::weight(gc::node(i, n_[0], pi_));
    const double wv = gc::weight(gc::node(j, n_[1], pi_));
    s_ = s_ + wv * y * wu;
    return true;
  }

  // Closes the trace; the integral of the values added.
  double finish() {
    if (trace_) trace_->close();
    return (b_[3] - b_[1]) * (b_[2] - b_[0]) * (pi_ * pi_) * s_ /
           (4.0 * static_cast<double>(n_[0]) * static_cast<double>(n_[1]));
  }

  // Closes the trace after a NaN.
  void stop() {
    if (trace_) trace_->close();
  }

 private:
  const double* b_;
  const int* n_;
  double pi_;
  double s_ = 0.0;
  std::optional<gc::TraceFile> trace_;
};

template <class Integrand>
double GC_INT2(Integrand&& f, const double b[4], const int n[2], const std::string& trace_file) {
  BoxSum sum(b, n, &trace_file);
  for (int i = 1; i <= n[0]; ++i) {
    const double x1 = sum.x1(i);
    for (int j = 1; j <= n[1]; ++j) {
      const double y = f(x1, sum.x2(j));
      if (!sum.add(i, j, y)) {
        sum.stop();
        return y;
      }
    }
  }
  return sum.finish();
}

}  // namespace torvale::toolbox
