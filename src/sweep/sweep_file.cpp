/*
 * Turns the key=value,value,... lines of a sweep file into a SweepSpec with one Axis per such
 * line, in the file's order. parse_sweep works in two passes: first for keys and list lengths,
 * whose product is checked against the limits, then for the values themselves. The first pass
 * keeps the lists as views into the text, while the result holds its own copies. The first fault
 * found is thrown as SweepError, so no partial spec is returned.
 */
#include "sweep/sweep_file.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "model/settings_table.hpp"
#include "sweep/safety.hpp"
#include "sweep/sweep_error.hpp"
#include "toolbox/printable.hpp"

namespace torvale::sweep {
namespace {

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A plain decimal number, as Parameters.txt holds them: sign, digits with a
// point, an exponent. No hexadecimal, inf or nan.
bool plain_number(std::string_view t, bool integer) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  // A whole number in another form, such as 10.0 or 1e3, is refused here.
  if (integer) return digits > 0 && i == t.size();
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // One digit on either side of the point is enough: 5. and .5 pass, a lone point does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == t.size();
}

}  // namespace

std::size_t SweepSpec::points() const {
  // No axis means no points, where an empty product would give 1. The product is not guarded here;
  // parse_sweep keeps it within a million.
  std::size_t n = axes.empty() ? 0 : 1;
  for (const Axis& a : axes) n *= a.values.size();
  return n;
}

const Axis* SweepSpec::axis(std::string_view key) const {
  for (const Axis& a : axes) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

SweepSpec parse_sweep(std::string_view text, const std::string& file_name, const SweepFileOptions& options) {
  // First the keys and the sizes of their lists, so that the count of points
  // is known (and refused) before any value is read.
  struct Line {
    int number;
    std::string key;
    std::string_view list;
    std::size_t items;
  };
  std::vector<Line> lines;
  // A byte-order mark, as the settings files may start with one.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int line_no = 0;
  for (std::size_t p = 0; p < text.size();) {
    std::size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(p, e - p);
    p = e + 1;
    ++line_no;
    const std::string where = file_name + ": line " + std::to_string(line_no) + ": ";
    // trim leaves a carriage return alone, so the one of a CRLF line end goes first.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
      throw SweepError(where + "expected key=value,value,... but found " + toolbox::in_quotes(line));
    const std::string key(trim(line.substr(0, eq)));
    const model::Setting* info = model::find_setting(key);
    if (!info)
      throw SweepError(where + "unknown key " + toolbox::in_quotes(key) +
                       " (not a setting of Parameters.txt)");
    if (info->kind == model::SettingKind::logical) {
      throw SweepError(where + key + " is a logical setting (T or F) and cannot be swept");
    }
    for (const Line& seen : lines) {
      if (seen.key == key) {
        throw SweepError(where + key + " listed twice (first on line " + std::to_string(seen.number) + ")");
      }
    }
    const std::string_view list = trim(line.substr(eq + 1));
    if (list.empty()) throw SweepError(where + key + ": empty list of values");
    // Commas plus one, empty items included: 1,,2 counts as 3 and is refused in the second pass.
    const auto items = static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
    lines.push_back({line_no, key, list, items});
  }
  if (lines.empty()) throw SweepError(file_name + ": no key to sweep (lines like sigma=0.01,0.02)");
  // The product, counted so that it cannot overflow: past a million points
  // even --force does not help.
  constexpr std::size_t kNoMore = 1000000;
  std::size_t n = 1;
  std::string shape;
  for (const Line& l : lines) {
    if (!shape.empty()) shape += " x ";
    shape += l.key + " " + std::to_string(l.items);
    // Both factors are at most a million when multiplied, so the product is at most 10^12 and fits
    // 64 bits. Once above the limit, n stays there: 2000 x 1000 gives 2000000, and the next key
    // sets it to 1000001.
    n = n > kNoMore || l.items > kNoMore ? kNoMore + 1 : n * l.items;
  }
  if (n > kNoMore)
    throw SweepError(file_name + ": more than " + std::to_string(kNoMore) + " points (" + shape + ")");
  if (n > options.max_points && !options.force) {
    throw SweepError(file_name + ": " + std::to_string(n) + " points (" + shape + ") exceed the maximum of " +
                     std::to_string(options.max_points) + "; --force runs them");
  }

  SweepSpec sweep;
  for (const Line& l : lines) {
    const std::string where = file_name + ": line " + std::to_string(l.number) + ": ";
    const bool integer = model::find_setting(l.key)->kind == model::SettingKind::integer;
    Axis axis{l.key, {}};
    axis.values.reserve(l.items);
    // The <= lets a trailing comma show: for "1,2," p reaches 4, the size, and the empty item
    // there is refused.
    for (std::size_t p = 0; p <= l.list.size();) {
      std::size_t comma = l.list.find(',', p);
      if (comma == std::string_view::npos) comma = l.list.size();
      const std::string item(trim(l.list.substr(p, comma - p)));
      p = comma + 1;
      if (item.empty()) throw SweepError(where + l.key + ": empty value in the list");
      double v = 0.0;
      bool ok = plain_number(item, integer);
      if (ok) {
        // from_chars takes no leading plus sign; plain_number has already ruled out a second sign
        // behind it.
        const char* b = item.data() + (item[0] == '+' ? 1 : 0);
        const auto r = std::from_chars(b, item.data() + item.size(), v);
        // 1e999 passes plain_number but is out of range here. An integer is read as a double,
        // which holds each int exactly, and must fit int.
        ok = r.ec == std::errc() && std::isfinite(v) && (!integer || (v >= INT_MIN && v <= INT_MAX));
      }
      if (!ok) {
        throw SweepError(where + l.key + ": " + toolbox::in_quotes(item) + " is not " +
                         (integer ? "an integer" : "a number"));
      }
      // The text is kept as written, because prepare_folder passes it on for Parameters.txt, not
      // the number.
      axis.values.push_back({item, v});
    }
    // A value listed twice, found by sorting: the one listed second (of the
    // earliest such pair) is named.
    std::vector<std::size_t> order(axis.values.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Equal numbers become neighbours, in the order they were listed, however they are spelled.
    // For 0.2,0.1,0.20,0.1 the order is 1,3,0,2; the later ones of the pairs are 3 and 2, so the
    // message names entry 2, "0.20".
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const double x = axis.values[a].number, y = axis.values[b].number;
      return x < y || (x == y && a < b);
    });
    std::size_t second = order.size();
    for (std::size_t k = 1; k < order.size(); ++k)
      if (axis.values[order[k]].number == axis.values[order[k - 1]].number)
        second = std::min(second, order[k]);
    if (second < order.size())
      throw SweepError(where + l.key + ": " + axis.values[second].text + " listed twice");
    sweep.axes.push_back(std::move(axis));
  }
  return sweep;
}

// The default of read_bounded applies, so a pipe is accepted as well as a regular file.
SweepSpec read_sweep_file(const std::filesystem::path& file, const SweepFileOptions& options) {
  return parse_sweep(read_bounded(file, kMaxSweepFileBytes, "a sweep file"), file.string(), options);
}

}  // namespace torvale::sweep
