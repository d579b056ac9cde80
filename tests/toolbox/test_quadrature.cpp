#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/quadrature.hpp"
#include "toolbox/report.hpp"

namespace torvale::toolbox {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

std::string trace_line(double x1, double x2, double y) {
  return report::F(15, 10, x1) + report::F(15, 10, x2) + report::F(15, 10, y);
}

int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The rule is not exact for a constant: it gives c (b - a) (pi/2n) / sin(pi/2n).
TEST(Quadrature, Gcint1OfAConstant) {
  const double ab[2] = {-1.5, 2.5}, c = 3.0;
  for (int n : {1, 2, 5, 100}) {
    int calls = 0;
    const double v = GC_INT1(
        [&](double) {
          ++calls;
          return c;
        },
        ab, n);
    const double h = M_PI / (2.0 * n);
    EXPECT_NEAR(v, c * 4.0 * h / std::sin(h), 1e-14 * c * 4.0) << n;
    EXPECT_EQ(calls, n);
  }
}

// Node i of n is (cos((2i-1) pi/2n) + 1)(b - a)/2 + a, largest first; one node
// gives the midpoint and (b - a)(pi/2) f(midpoint).
TEST(Quadrature, Gcint1VisitsTheNodesLargestFirst) {
  const double ab[2] = {1.0, 4.0};
  std::vector<double> seen;
  GC_INT1(
      [&](double x) {
        seen.push_back(x);
        return 0.0;
      },
      ab, 7);
  ASSERT_EQ(seen.size(), 7u);
  for (int i = 1; i <= 7; ++i)
    EXPECT_NEAR(seen[static_cast<std::size_t>(i - 1)],
                (std::cos((2 * i - 1) * M_PI / 14.0) + 1.0) * 1.5 + 1.0, 1e-15);

  seen.clear();
  const double v = GC_INT1(
      [&](double x) {
        seen.push_back(x);
        return x * x;
      },
      ab, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0], 2.5, 1e-15);
  EXPECT_NEAR(v, 3.0 * M_PI / 2.0 * 6.25, 1e-13);
}

// The error of the rule falls with the square of the node spacing.
TEST(Quadrature, Gcint1ConvergesToTheIntegral) {
  const double ab[2] = {0.0, 1.0};
  const double exact = std::exp(1.0) - 1.0;
  const auto f = [](double x) { return std::exp(x); };
  EXPECT_NEAR(GC_INT1(f, ab, 50), exact, 5e-4);
  EXPECT_NEAR(GC_INT1(f, ab, 500), exact, 5e-6);
}

// GC_INT1 tests no value: a NaN integrand makes the integral NaN and every node is still visited.
TEST(Quadrature, Gcint1PropagatesNaN) {
  const double ab[2] = {0.0, 1.0};
  int calls = 0;
  const double v = GC_INT1([&](double) { return ++calls == 2 ? kNaN : 1.0; }, ab, 10);
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(calls, 10);
}

// One node pair: the midpoint of the box, weight (pi/2)^2 times the box area.
TEST(Quadrature, Gcint2TraceLineLayout) {
  torvale::testing::TempDir dir;
  const std::string path = dir.file("Test.txt");
  const double box[4] = {0.0, 10.0, 2.0, 14.0};
  const int n[2] = {1, 1};
  const double v = GC_INT2([](double x1, double x2) { return x1 + x2; }, box, n, path);
  EXPECT_NEAR(v, 26.0 * M_PI * M_PI, 1e-12);
  EXPECT_EQ(dir.read("Test.txt"), "   1.0000000000  12.0000000000  13.0000000000\r\n");
}

// n = (2, 3): six calls, variable 1 outer, one line each, the first at the
// largest node of both variables; the integral of a product is the product
// of the one-dimensional integrals.
TEST(Quadrature, Gcint2VisitsTheGridAndTracesEachNode) {
  torvale::testing::TempDir dir;
  const std::string path = dir.file("Test.txt");
  const double box[4] = {-1.0, 0.5, 3.0, 2.0};
  const int n[2] = {2, 3};
  const auto g = [](double x) { return 1.0 + 0.3 * x; };
  const auto h = [](double x) { return std::exp(-x); };
  std::vector<std::pair<double, double>> seen;
  const double v = GC_INT2(
      [&](double x1, double x2) {
        seen.emplace_back(x1, x2);
        return g(x1) * h(x2);
      },
      box, n, path);
  ASSERT_EQ(seen.size(), 6u);
  const double ab1[2] = {box[0], box[2]}, ab2[2] = {box[1], box[3]};
  std::vector<double> x1s, x2s;
  const double g_int = GC_INT1(
      [&](double x) {
        x1s.push_back(x);
        return g(x);
      },
      ab1, 2);
  const double h_int = GC_INT1(
      [&](double x) {
        x2s.push_back(x);
        return h(x);
      },
      ab2, 3);
  EXPECT_NEAR(v, g_int * h_int, 1e-14 * std::abs(v));
  const std::vector<std::string> lines = lines_of(dir.read("Test.txt"));
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t l = 0; l < 6; ++l) {
    EXPECT_EQ(seen[l].first, x1s[l / 3]);
    EXPECT_EQ(seen[l].second, x2s[l % 3]);
    EXPECT_EQ(lines[l], trace_line(seen[l].first, seen[l].second, g(seen[l].first) * h(seen[l].second)));
  }
}

// The first NaN value ends the integration: its line is the last one in the
// file, the file is closed, and the next integration rewrites it from the start.
TEST(Quadrature, Gcint2StopsAtNaNAndClosesTheTrace) {
  torvale::testing::TempDir dir;
  const std::string path = dir.file("Test.txt");
  const double box[4] = {0.0, 0.0, 1.0, 1.0};
  const int n[2] = {3, 3};
  const int fds = open_descriptors();
  int calls = 0;
  const double v = GC_INT2([&](double, double) { return ++calls == 4 ? kNaN : 1.0; }, box, n, path);
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(open_descriptors(), fds);
  std::vector<std::string> lines = lines_of(dir.read("Test.txt"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].substr(30), std::string(12, ' ') + "NaN");

  const int two[2] = {2, 2};
  const double w = GC_INT2([](double, double) { return 2.0; }, box, two, path);
  EXPECT_FALSE(std::isnan(w));
  lines = lines_of(dir.read("Test.txt"));
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) EXPECT_EQ(line.substr(30), "   2.0000000000");
}

// Integrates 1 over the unit square on nodes x nodes, tracing into trace:
// the integrand's calls and the error's text (empty: none).
struct Attempt {
  int calls = 0;
  std::string error;
};
Attempt integrate_ones(const std::string& trace, int nodes) {
  const double box[4] = {0.0, 0.0, 1.0, 1.0};
  const int n[2] = {nodes, nodes};
  Attempt a;
  try {
    GC_INT2(
        [&](double, double) {
          ++a.calls;
          return 1.0;
        },
        box, n, trace);
  } catch (const InputError& e) {
    a.error = e.what();
  }
  return a;
}

TEST(Quadrature, Gcint2NamesATraceFileItCannotOpen) {
  torvale::testing::TempDir dir;
  const std::string path = dir.file("missing/Test.txt");
  const Attempt a = integrate_ones(path, 1);
  ASSERT_FALSE(a.error.empty()) << "no error";
  EXPECT_NE(a.error.find(path), std::string::npos) << a.error;
  EXPECT_EQ(a.calls, 0);
}

// A trace that cannot be written stops the integration with an error naming
// the file and the reason, whether the loss shows on a line (a large grid
// fills the buffer) or only when the file is closed.
TEST(Quadrature, Gcint2ReportsATraceItCannotWrite) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const int nodes : {1, 200}) {
    const Attempt a = integrate_ones("/dev/full", nodes);
    EXPECT_EQ(a.error, "/dev/full: cannot write the trace file: No space left on device") << nodes;
    if (nodes > 1) {
      EXPECT_LT(a.calls, nodes * nodes) << "the integration goes on after the loss";
    }
  }
}

}  // namespace
}  // namespace torvale::toolbox
