/*
 * Turns a sweep's run folders into one table and writes it as CSV and as a summary page. read_row
 * looks up one point's status and pulls its figures out of the parsed result through at, which
 * makes a missing number an empty optional rather than an error. Points that have not run or have
 * failed therefore still get a row, and sweep_csv leaves their cells blank.
 */
#include "sweep/collect.hpp"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "sweep/safety.hpp"
#include "sweep/summary_page.hpp"

namespace torvale::sweep {

using nlohmann::json;

// The order must match Row::fields(), since sweep_csv pairs header and cells by position alone.
const char* const kCsvColumns[13] = {
    "exit",    "code", "iterations", "seconds", "valid",           "dm_lower",        "dm_upper",
    "outside", "sd_c", "sd_k",       "sd_z",    "euler_max_log10", "euler_mean_log10"};

namespace {

// The number at a path of keys, none where a key is missing or the value
// is null (a number that does not exist for the run).
std::optional<double> at(const json& j, std::initializer_list<const char*> path) {
  const json* node = &j;
  for (const char* key : path) {
    if (!node->is_object() || !node->contains(key)) return std::nullopt;
    node = &(*node)[key];
  }
  // A boolean or a string also counts as none here.
  if (!node->is_number()) return std::nullopt;
  return node->get<double>();
}

// Without a precision argument to_chars gives the shortest text that reads back to the same
// double, whatever the locale, and that fits in 32 characters. Infinities and NaN become an empty
// cell.
std::string field(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return "";
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v);
  return std::string(buf, end);
}

}  // namespace

Row read_row(const std::filesystem::path& out, const Point& point) {
  Row r;
  // The row borrows the point, so the plan must outlive its rows.
  r.point = &point;
  const PointStatus s = point_status(out / point.folder);
  r.state = s.state;
  if (s.exit) r.exit = *s.exit;
  if (!s.result) return r;
  const json& j = *s.result;
  r.code = at(j, {"solver", "code"});
  r.iterations = at(j, {"solver", "iterations"});
  r.seconds = at(j, {"seconds"});
  r.valid = at(j, {"simulation", "valid"});
  r.dm_lower = at(j, {"simulation", "dm", "lower_share"});
  r.dm_upper = at(j, {"simulation", "dm", "upper_share"});
  double outside = 0.0;
  bool any = false;
  for (const char* k : {"z_below", "z_above", "k_below", "k_above"}) {
    if (const auto v = at(j, {"simulation", "outside", k})) outside += *v, any = true;
  }
  // The sum covers the shares that are present: 0.01 and 0.02 with two missing give 0.03. With all
  // four missing it stays none, not 0.
  if (any) r.outside = outside;
  r.sd_c = at(j, {"simulation", "sd", "consumption"});
  r.sd_k = at(j, {"simulation", "sd", "capital"});
  r.sd_z = at(j, {"simulation", "sd", "shock"});
  r.euler_max_log10 = at(j, {"euler_errors", "grid", "max_log10"});
  r.euler_mean_log10 = at(j, {"euler_errors", "grid", "mean_log10"});
  return r;
}

std::vector<Row> read_rows(const Plan& plan, const std::filesystem::path& out) {
  std::vector<Row> rows;
  for (const Point& p : plan.points) rows.push_back(read_row(out, p));
  return rows;
}

std::string sweep_csv(const Plan& plan, const std::vector<Row>& rows) {
  std::string s;
  for (const Axis& a : plan.sweep.axes) s += a.key + ",";
  for (const char* c : kCsvColumns) s += std::string(c) + ",";
  s += "folder\n";
  for (const Row& r : rows) {
    for (std::size_t a = 0; a < plan.sweep.axes.size(); ++a)
      s += plan.sweep.axes[a].values[r.point->value[a]].text + ",";
    for (const auto* v : r.fields()) {
      s += field(*v) + ",";
    }
    s += r.point->folder + "\n";
  }
  return s;
}

void collect(const Plan& plan, const std::filesystem::path& out) {
  const std::vector<Row> rows = read_rows(plan, out);
  // Written before the page is built, so the CSV is already there if drawing the figures throws.
  write_file(out / "sweep.csv", sweep_csv(plan, rows));
  write_file(out / "sweep.html", summary_page(plan, rows));
}

}  // namespace torvale::sweep
