/*
 * Turns the text of a sweep file into a SweepSpec. read_sweep_file loads the bytes and hands them
 * to parse_sweep, which works line by line: it strips the comment, looks up the key, then checks
 * and converts the values. The size of the product is tested once all axes are known. The first
 * fault throws, so a caller never receives a partly filled spec.
 */
#include "sweep/sweep_file.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sweep/keys.hpp"
#include "sweep/sweep_error.hpp"
#include "toolbox/printable.hpp"

namespace torvale::sweep {
namespace {

// Strips spaces and tabs only; a carriage return has to be removed beforehand. The result is a
// view into the caller's text and lives no longer than it.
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
  // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "+"
  // fail.
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  // Integers stop here, so "2.0" and "1e3" are refused even though their values are whole.
  if (integer) return digits > 0 && i == t.size();
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  // Anything left over, as in "0.01x", makes the whole item invalid.
  return i == t.size();
}

}  // namespace

std::size_t SweepSpec::points() const {
  // Without axes the empty product would be 1, but no swept key means no points.
  std::size_t n = axes.empty() ? 0 : 1;
  for (const Axis& a : axes) n *= a.values.size();
  return n;
}

// The pointer leads into axes and is invalidated when that vector grows or is destroyed; an
// unknown key gives nullptr.
const Axis* SweepSpec::axis(std::string_view key) const {
  for (const Axis& a : axes) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

SweepSpec parse_sweep(std::string_view text, const std::string& file_name, const SweepFileOptions& options) {
  SweepSpec sweep;
  // Runs parallel to sweep.axes: entry a is the line that defined axis a, kept for the
  // duplicate-key message.
  std::vector<int> first_line;
  int line_no = 0;
  // A byte-order mark, as the settings files may start with one.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::istringstream in{std::string(text)};
  for (std::string raw; std::getline(in, raw);) {
    // Counted before blank lines are skipped, so messages match the line numbers of an editor.
    ++line_no;
    const std::string where = file_name + ": line " + std::to_string(line_no) + ": ";
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
      throw SweepError(where + "expected key=value,value,... but found " + toolbox::in_quotes(line));
    const std::string key(trim(line.substr(0, eq)));
    const auto info = find_key(key);
    if (!info)
      throw SweepError(where + "unknown key " + toolbox::in_quotes(key) +
                       " (not a setting of Parameters.txt)");
    if (info->kind == KeyKind::logical) {
      throw SweepError(where + key + " is a logical setting (T or F) and cannot be swept");
    }
    for (std::size_t a = 0; a < sweep.axes.size(); ++a) {
      if (sweep.axes[a].key == key) {
        throw SweepError(where + key + " listed twice (first on line " + std::to_string(first_line[a]) + ")");
      }
    }
    Axis axis{key, {}};
    // Only the first '=' splits the line; a second one stays in the value and fails the number
    // check.
    const std::string_view list = trim(line.substr(eq + 1));
    if (list.empty()) throw SweepError(where + key + ": empty list of values");
    const bool integer = info->kind == KeyKind::integer;
    // The bound is <= so that a trailing comma is noticed. For "1,2," p takes 0, 2 and 4, and the
    // last pass finds an empty item and throws; for "1,2" p ends at 4, past the size 3.
    for (std::size_t p = 0; p <= list.size();) {
      std::size_t comma = list.find(',', p);
      if (comma == std::string_view::npos) comma = list.size();
      const std::string item(trim(list.substr(p, comma - p)));
      p = comma + 1;
      if (item.empty()) throw SweepError(where + key + ": empty value in the list");
      double v = 0.0;
      bool ok = plain_number(item, integer);
      if (ok) {
        // from_chars does not accept a leading plus sign, which plain_number allows, so it is
        // stepped over.
        const char* b = item.data() + (item[0] == '+' ? 1 : 0);
        const auto r = std::from_chars(b, item.data() + item.size(), v);
        // The syntax check does not bound the size: 1e999 fails here as out of range, and
        // 2147483648 fails for an integer setting where int has 32 bits.
        ok = r.ec == std::errc() && std::isfinite(v) && (!integer || (v >= INT_MIN && v <= INT_MAX));
      }
      if (!ok) {
        throw SweepError(where + key + ": " + toolbox::in_quotes(item) + " is not " +
                         (integer ? "an integer" : "a number"));
      }
      // Compares numbers, not text, so 0.01 and 1e-2 count as the same value.
      for (const Value& seen : axis.values) {
        if (seen.number == v) throw SweepError(where + key + ": " + item + " listed twice");
      }
      axis.values.push_back({item, v});
    }
    sweep.axes.push_back(std::move(axis));
    first_line.push_back(line_no);
  }
  if (sweep.axes.empty()) throw SweepError(file_name + ": no key to sweep (lines like sigma=0.01,0.02)");
  // The product, counted so that it cannot overflow: past a million points
  // even --force does not help.
  constexpr std::size_t kNoMore = 1000000;
  std::size_t n = 1;
  std::string shape;
  for (const Axis& a : sweep.axes) {
    if (!shape.empty()) shape += " x ";
    shape += a.key + " " + std::to_string(a.values.size());
    // Multiplication stops once n passes the limit: 2000 x 2000 x 5 stays at 4000000 after the
    // second axis. The shape still lists every axis for the message.
    n = n > kNoMore ? n : n * a.values.size();
  }
  if (n > kNoMore)
    throw SweepError(file_name + ": more than " + std::to_string(kNoMore) + " points (" + shape + ")");
  if (n > options.max_points && !options.force) {
    throw SweepError(file_name + ": " + std::to_string(n) + " points (" + shape + ") exceed the maximum of " +
                     std::to_string(options.max_points) + "; --force runs them");
  }
  return sweep;
}

SweepSpec read_sweep_file(const std::filesystem::path& file, const SweepFileOptions& options) {
  // Binary mode keeps the bytes as they are; parse_sweep deals with the byte-order mark and
  // carriage returns itself.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SweepError(file.string() + ": cannot read the sweep file");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  return parse_sweep(text, file.string(), options);
}

}  // namespace torvale::sweep
