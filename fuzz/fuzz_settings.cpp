// The settings readers against an independent reading of the same file: for
// each setting of Parameters.txt the first line that begins with name=, its
// first item, and strtod or strtoll for the value. Then the whole start-up
// check of the settings, whose error line must be printable.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/startup.hpp"
#include "fuzz/oracle.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/settings.hpp"

namespace {

using namespace torvale;

// Keeps each message instead of showing it, so that check_lookup can count them: one for a missing
// setting, none otherwise.
struct CountingBox : toolbox::MessageBox {
  std::vector<std::string> texts;
  void show(std::string_view, std::string_view text) override { texts.emplace_back(text); }
};

enum class Kind { Real, Integer, Logical };

// What the independent reading expects of one lookup.
struct Expected {
  // Missing is the default, so expect can return an untouched Expected when no line matches. The
  // three values below count only when the outcome is Value.
  enum { Value, Empty, Missing, Error } outcome = Missing;
  double real = 0.0;
  std::int32_t integer = 0;
  bool logical = false;
};

// An empty string fails, which is what rejects an item that is a sign alone.
bool all_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == s.npos; }

Expected expect(std::string_view text, std::string_view name, Kind kind) {
  // The = is part of the key, so degree does not match the line degree1=6.
  const std::string key = std::string(name) + "=";
  std::optional<std::string_view> value_text;
  const std::string_view body = fuzz::after_mark(text);
  // The first match ends the loop, so later lines with the same name are ignored. A last line
  // without a newline is still read.
  for (std::size_t pos = 0; pos < body.size() && !value_text;) {
    const std::size_t nl = body.find('\n', pos);
    std::string_view line = body.substr(pos, nl == body.npos ? body.npos : nl - pos);
    pos = nl == body.npos ? body.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The cut comes after the carriage return is dropped and counts the name too: an item that
    // crosses character 256 is judged by the part before it.
    line = line.substr(0, 256);
    if (line.substr(0, key.size()) == key) value_text = line.substr(key.size());
  }
  Expected e;
  if (!value_text) return e;
  const std::size_t i = value_text->find_first_not_of(" \t");
  // Nothing but blanks after the = is an error, while a separator as the first item, as in "nz=
  // ,5", is Empty and leaves the caller's variable alone. In "nz=9/2" the item is 9.
  if (i == std::string_view::npos) return {Expected::Error};
  if ((*value_text)[i] == ',' || (*value_text)[i] == '/') return {Expected::Empty};
  const std::size_t j = value_text->find_first_of(" \t,/", i);
  const std::string_view item = value_text->substr(i, j == value_text->npos ? value_text->npos : j - i);
  // Each case below must earn Value; a break before that leaves the outcome at Error.
  e.outcome = Expected::Error;
  switch (kind) {
    case Kind::Real:
      if (fuzz::real_syntax(item) && !fuzz::strtod_reading(item).overflow) {
        e.outcome = Expected::Value;
        e.real = fuzz::strtod_reading(item).value;
      }
      break;
    case Kind::Integer: {
      // The item holds at least one character here, so item[0] exists. Only one sign is taken off:
      // "+-5" leaves "-5", which is not all digits.
      const std::string_view digits = item.substr(item[0] == '+' || item[0] == '-' ? 1 : 0);
      if (!all_digits(digits)) break;
      // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
      // reject a good number. 2147483648 passes strtoll and fails the 32-bit range test.
      errno = 0;
      const long long v = std::strtoll(std::string(item).c_str(), nullptr, 10);
      if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) break;
      e.outcome = Expected::Value;
      e.integer = static_cast<std::int32_t>(v);
      break;
    }
    case Kind::Logical: {
      // One leading dot is optional and the first letter decides; after it only letters and dots
      // may follow. ".TRUE." and "Tx" are true, "T1" is an error.
      const std::string_view rest = item.substr(item[0] == '.' ? 1 : 0);
      if (rest.empty() || std::string_view("TtFf").find(rest[0]) == std::string_view::npos) break;
      bool tail_ok = true;
      for (const char c : rest.substr(1))
        tail_ok = tail_ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.');
      if (!tail_ok) break;
      e.outcome = Expected::Value;
      e.logical = rest[0] == 'T' || rest[0] == 't';
      break;
    }
  }
  return e;
}

void check_lookup(const std::string& file, std::string_view text, const char* name, Kind kind) {
  const Expected e = expect(text, name, kind);
  CountingBox box;
  // Start values that no file can give, to see whether the reader wrote them.
  double d = 0.125;
  std::int32_t n = 77;
  bool l = false;
  toolbox::Lookup got{};
  try {
    switch (kind) {
      case Kind::Real:
        got = toolbox::GETD(name, file, d, box);
        break;
      case Kind::Integer:
        got = toolbox::GETI(name, file, n, box);
        break;
      case Kind::Logical:
        got = toolbox::GETL(name, file, l, box);
        break;
    }
  } catch (const InputError& err) {
    const std::string msg = err.what();
    fuzz::check_printable(msg);
    if (e.outcome != Expected::Error)
      fuzz::finding(std::string(name) + ": an error the reading does not expect: " + msg);
    // rfind with position 0 tests for a prefix: the message must begin with the file and the
    // setting.
    if (msg.rfind(file + ": setting " + name + ": ", 0) != 0)
      fuzz::finding("the error line does not name the setting");
    // A lookup that threw returned no result, so the comparisons below do not apply.
    return;
  }
  const bool missing = e.outcome == Expected::Missing;
  if (e.outcome == Expected::Error)
    fuzz::finding(std::string(name) + ": no error for a value that cannot be read");
  if ((got == toolbox::Lookup::Missing) != missing || box.texts.size() != (missing ? 1u : 0u))
    fuzz::finding(std::string(name) + ": found and missing disagree");
  if ((got == toolbox::Lookup::Empty) != (e.outcome == Expected::Empty))
    fuzz::finding(std::string(name) + ": an empty item is not told as one");
  const bool unchanged = e.outcome == Expected::Empty;
  // A missing setting must store -1, or true for a logical; an empty item must leave the start
  // value.
  switch (kind) {
    case Kind::Real:
      if (!fuzz::same_bits(d, missing ? -1.0 : unchanged ? 0.125 : e.real))
        fuzz::finding(std::string(name) + ": real differs");
      break;
    case Kind::Integer:
      if (n != (missing ? -1 : unchanged ? 77 : e.integer))
        fuzz::finding(std::string(name) + ": integer differs");
      break;
    case Kind::Logical:
      if (l != (missing ? true : unchanged ? false : e.logical))
        fuzz::finding(std::string(name) + ": logical differs");
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = fuzz::write_input("Parameters.txt", data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The kind picks both the reader called and the rule in expect. The loop below looks for name=
  // anywhere in the text, so "beta=0.99" also triggers a lookup of eta, expected Missing as no
  // line begins with it. nobs is looked up on every input, even an empty one.
  static const std::pair<const char*, Kind> settings[] = {
      {"lsq", Kind::Logical},        {"mca", Kind::Logical},     {"complete", Kind::Logical},
      {"initialize", Kind::Logical}, {"knodes", Kind::Integer},  {"znodes", Kind::Integer},
      {"degree", Kind::Integer},     {"degree1", Kind::Integer}, {"degree2", Kind::Integer},
      {"nobs", Kind::Integer},       {"nofs", Kind::Integer},    {"ta", Kind::Integer},
      {"lags", Kind::Integer},       {"size", Kind::Real},       {"nz", Kind::Integer},
      {"alpha", Kind::Real},         {"beta", Kind::Real},       {"eta", Kind::Real},
      {"delta", Kind::Real},         {"rho", Kind::Real},        {"sigma", Kind::Real}};
  // Each lookup scans the file again: the names the text holds, and one it may not.
  for (const auto& [name, kind] : settings)
    if (text.find(std::string(name) + "=") != std::string_view::npos || std::string_view(name) == "nobs")
      check_lookup(file, text, name, kind);
  CountingBox box;
  // An InputError is an accepted outcome here; an exception of another type is not caught and ends
  // the run.
  try {
    driver::load_parameters(file, box);
  } catch (const InputError& err) {
    fuzz::check_printable(err.what());
  }
  return 0;
}
