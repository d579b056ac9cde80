#pragma once
// Template bodies of GC_INT1 and GC_INT2 (included by quadrature.hpp).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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

template <class Integrand>
double GC_INT2(Integrand&& f, const double b[4], const int n[2], const std::string& trace_file) {
  const double pi = numlib::DCONST("pi");
  gc::TraceFile trace(trace_file);
  double s = 0.0;
  for (int i = 1; i <= n[0]; ++i) {
    const double u = gc::node(i, n[0], pi);
    const double x1 = gc::on_interval(u, b[0], b[2]);
    const double wu = gc::weight(u);
    for (int j = 1; j <= n[1]; ++j) {
      // The nodes of variable 2 are recomputed per row: the same doubles as a
      // table, and no allocation.
      const double v = gc::node(j, n[1], pi);
      const double x2 = gc::on_interval(v, b[1], b[3]);
      const double y = f(x1, x2);
      trace.line(x1, x2, y);
      if (numlib::NANTEST(y)) {
        trace.close();
        return y;
      }
      s = s + gc::weight(v) * y * wu;
    }
  }
  trace.close();
  return (b[3] - b[1]) * (b[2] - b[0]) * (pi * pi) * s /
         (4.0 * static_cast<double>(n[0]) * static_cast<double>(n[1]));
}

}  // namespace torvale::toolbox
