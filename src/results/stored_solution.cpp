/*
 * Reads a stored result back and reduces it to what a new start needs: the basis, the
 * coefficients, sigma, the k domain and the scaled box. read_stored_solution collects the bytes
 * under a size bound and hands them to parse_stored_solution, which parses them while KeyTally
 * watches for repeated keys. Format and version are checked before the other entries, because the
 * meaning of those depends on them. Reader holds the file's name and turns a failed check into an
 * InputError that begins with it.
 */
#include "results/stored_solution.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "results/result_json.hpp"
#include "start/rescaling.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/printable.hpp"
#include "toolbox/text_file.hpp"

namespace torvale::results {

using nlohmann::json;

namespace {

// A value as the message shows it: ASCII only, and short.
std::string shown(const json& j) {
  // The last argument escapes non-ASCII characters, so the cut below cannot split one. A text of
  // 41 characters keeps 37 and gains three dots, 40 in all.
  std::string s = j.dump(-1, ' ', true);
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// Basis sizes beyond these are no solution a run could have stored.
constexpr long long kMaxPolynomials = 32767;
// A complete basis of degree d in two variables has (d+1)(d+2)/2 polynomials: degree 254 gives
// 32640, within the bound above, while 255 would give 32896.
constexpr long long kMaxCompleteDegree = 254;

// Checked access to the parsed document: each accessor tests the type before it converts, and
// otherwise ends in fail. The argument `where` is the dotted path for the message only; the lookup
// uses `key`.
class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}

  [[noreturn]] void fail(const std::string& what) const { throw InputError(name_ + ": " + what); }

  // The reference returned points into j, so the document must outlive it and stay unchanged
  // meanwhile.
  const json& member(const json& j, const char* key, const std::string& where) const {
    if (!j.is_object() || !j.contains(key)) fail("no \"" + where + "\"");
    return j.at(key);
  }

  double number(const json& j, const std::string& where) const {
    if (!j.is_number()) fail("\"" + where + "\" is not a number");
    return j.get<double>();
  }

  int whole(const json& j, const std::string& where, long long lo, long long hi) const {
    // A number written as 3.0 is parsed as floating point and is refused here.
    if (!j.is_number_integer()) fail("\"" + where + "\" is not a whole number");
    // Compared as unsigned first, because a value above the signed range, such as
    // 18446744073709551615, would become -1 in a long long. It is replaced by hi + 1, which the
    // range test then rejects. hi must not be negative.
    const bool beyond =
        j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(hi);
    const long long v = beyond ? hi + 1 : j.get<long long>();
    // The message quotes the file's own text, never the clamped value.
    if (v < lo || v > hi)
      fail("\"" + where + "\" is " + shown(j) + ", not from " + std::to_string(lo) + " to " +
           std::to_string(hi));
    return static_cast<int>(v);
  }

 private:
  std::string name_;
};

// The keys of the objects open at a point of the parse, each object's from
// its start in `keys`: an object's keys are sorted and compared once it
// closes, so a key given twice is found in n log n, never pairwise.
struct KeyTally {
  std::vector<std::string> keys;
  std::vector<std::size_t> starts;
  std::optional<std::string> twice;  // the first key found twice

  // Called by the parser at each event. In {"a": {"b": 1}, "b": 2} the inner object starts at
  // index 1, so its close compares only its own "b" and removes it; the outer "b" is then no
  // repeat. Returning true keeps the parsed value, so the callback only observes.
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        starts.push_back(keys.size());
        break;
      case json::parse_event_t::key:
        keys.push_back(parsed.get<std::string>());
        break;
      case json::parse_event_t::object_end: {
        const auto begin = keys.begin() + static_cast<std::ptrdiff_t>(starts.back());
        // Sorts only the tail that belongs to the closing object; the keys of the objects around
        // it lie before `begin` and keep their places.
        std::sort(begin, keys.end());
        const auto same = std::adjacent_find(begin, keys.end());
        if (same != keys.end() && !twice) twice = *same;
        keys.erase(begin, keys.end());
        starts.pop_back();
        break;
      }
      default:
        break;
    }
    return true;
  }
};

}  // namespace

StoredSolution parse_stored_solution(std::string_view text, const std::string& name) {
  const Reader r(name);
  json j;
  KeyTally tally;
  try {
    // Passed through std::ref because parse takes the callback as a std::function, which would
    // fill a copy and leave this tally empty.
    j = json::parse(text.begin(), text.end(), std::ref(tally));
  } catch (const json::parse_error& e) {
    r.fail("not JSON (a syntax error at byte " + std::to_string(e.byte) + ")");
  } catch (const json::out_of_range&) {
    r.fail("not JSON (a number beyond the range of a double)");
  }
  // JSON leaves open which of two values of a key counts; a result never has two.
  if (tally.twice) r.fail("the key " + toolbox::in_quotes(*tally.twice) + " appears twice in one object");
  // contains is tested before the index, since operator[] on a non-const object would insert a
  // missing key.
  if (!j.is_object() || !j.contains("format") || j["format"] != kFormat)
    r.fail(std::string("not a Torvale result (no \"format\": \"") + kFormat + "\")");
  const json& version = r.member(j, "version", "version");
  if (!version.is_number_integer() || version.get<long long>() != kVersion)
    r.fail("result version " + shown(version) + " is not the one this torvale reads (" +
           std::to_string(kVersion) + ")");

  StoredSolution s;
  const json& basis = r.member(j, "basis", "basis");
  const json& kind = r.member(basis, "kind", "basis.kind");
  // A kind that is not a string equals neither name and ends in the failure below, so it needs no
  // type test of its own.
  if (kind == "tensor") {
    s.basis = model::Basis::tensor(
        r.whole(r.member(basis, "degree1", "basis.degree1"), "basis.degree1", 2, kMaxPolynomials),
        r.whole(r.member(basis, "degree2", "basis.degree2"), "basis.degree2", 2, kMaxPolynomials));
  } else if (kind == "complete") {
    s.basis = model::Basis::complete_of(
        r.whole(r.member(basis, "degree", "basis.degree"), "basis.degree", 1, kMaxCompleteDegree));
  } else {
    r.fail("\"basis.kind\" is " + shown(kind) + ", not \"tensor\" or \"complete\"");
  }

  const json& coef = r.member(j, "coefficients", "coefficients");
  if (!coef.is_array()) r.fail("\"coefficients\" is not a list");
  const std::size_t count = static_cast<std::size_t>(s.basis.count());
  // The coefficients carry no labels, only their place in the list, so the count must match the
  // basis exactly.
  if (coef.size() != count)
    r.fail(std::to_string(coef.size()) + " coefficients, but its basis (" + s.basis.text() + ") has " +
           std::to_string(count));
  s.coefficients.reserve(coef.size());
  for (std::size_t i = 0; i < coef.size(); ++i) {
    // The message counts from one. A NaN coefficient was stored as null and is refused here.
    if (!coef[i].is_number()) r.fail("coefficient " + std::to_string(i + 1) + " is not a number");
    s.coefficients.push_back(coef[i].get<double>());
  }

  const json& settings = r.member(j, "settings", "settings");
  const double size = r.number(r.member(settings, "size", "settings.size"), "settings.size");
  s.sigma = r.number(r.member(settings, "sigma", "settings.sigma"), "settings.sigma");
  const json& kd = r.member(r.member(j, "domain", "domain"), "kdomain", "domain.kdomain");
  if (!kd.is_array() || kd.size() != 2) r.fail("\"domain.kdomain\" is not a pair of bounds");
  const double lo = r.number(kd[0], "domain.kdomain"), hi = r.number(kd[1], "domain.kdomain");
  // Written so that NaN fails.
  if (!(size > 0.0 && std::isfinite(size)) || !(lo > 0.0 && lo < hi && std::isfinite(hi)))
    r.fail("its domain (size " + std::to_string(size) + ", kdomain " + std::to_string(lo) + "," +
           std::to_string(hi) + ") has no width");
  // Comes after the width test, so the box is not computed from an empty or reversed interval.
  start::scaled_box(size, lo, hi, s.scaled_box);
  s.kdomain[0] = lo;
  s.kdomain[1] = hi;
  return s;
}

StoredSolution read_stored_solution(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing to a program the process may execute.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(path + ": cannot open the stored solution (" + std::strerror(errno) + ")");
  // Closes the descriptor on each way out, the throws below included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file examined is the one read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0)
    throw InputError(path + ": cannot read the stored solution (" + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) throw InputError(path + ": is a directory, not a stored solution");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode))
    throw InputError(path + ": a device, not a stored solution");
  // Refuses a large regular file before reading it. For a pipe st_size tells nothing of what will
  // come, so the loop has its own test.
  if (S_ISREG(st.st_mode) && st.st_size > kMaxStoredBytes)
    throw InputError(toolbox::too_large(path, kMaxStoredBytes, "a stored solution"));
  // A pipe is read up to the bound, a regular file that grows too.
  std::string text;
  if (S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    // A read may return fewer bytes than asked for, so only zero means the end. One interrupted by
    // a signal is tried again.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputError(path + ": cannot read the stored solution (" + std::strerror(errno) + ")");
    if (n == 0) break;
    // Tested before the append, so the text never grows past the bound; a file of exactly
    // kMaxStoredBytes is accepted.
    if (static_cast<std::int64_t>(text.size()) + n > kMaxStoredBytes)
      throw InputError(toolbox::too_large(path, kMaxStoredBytes, "a stored solution"));
    text.append(buf, static_cast<std::size_t>(n));
  }
  return parse_stored_solution(text, path);
}

}  // namespace torvale::results
