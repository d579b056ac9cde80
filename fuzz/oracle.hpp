#pragma once
// What the fuzz targets compare the readers with: an independent reading of
// the same bytes, written without the readers' code, and the checks every
// error line must pass.
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace torvale::fuzz {

// Reports a finding and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

// The real syntax as a state machine: sign, digits with one optional point
// (at least one digit), then E or D, an optional sign and digits.
inline bool real_syntax(std::string_view t) {
  enum State { Start, Sign, Int, Point, Frac, Exp, ExpSign, ExpDigits };
  State s = Start;
  for (const char c : t) {
    const bool digit = c >= '0' && c <= '9';
    const bool sign = c == '+' || c == '-';
    const bool point = c == '.';
    const bool exp = c == 'e' || c == 'E' || c == 'd' || c == 'D';
    switch (s) {
      case Start:
        if (sign)
          s = Sign;
        else if (digit)
          s = Int;
        else if (point)
          s = Point;
        else
          return false;
        break;
      case Sign:
        if (digit)
          s = Int;
        else if (point)
          s = Point;
        else
          return false;
        break;
      case Int:
        if (digit) break;
        if (point)
          s = Frac;
        else if (exp)
          s = Exp;
        else
          return false;
        break;
      case Point:
        if (digit)
          s = Frac;
        else
          return false;
        break;
      case Frac:
        if (digit) break;
        if (exp)
          s = Exp;
        else
          return false;
        break;
      case Exp:
        if (sign)
          s = ExpSign;
        else if (digit)
          s = ExpDigits;
        else
          return false;
        break;
      case ExpSign:
        if (digit)
          s = ExpDigits;
        else
          return false;
        break;
      case ExpDigits:
        if (!digit) return false;
        break;
    }
  }
  return s == Int || s == Frac || s == ExpDigits;
}

// strtod's reading of a text of the real syntax, D read as E.
struct StrtodReading {
  double value;
  bool overflow;  // beyond the largest double: the reader must call it too large
};
inline StrtodReading strtod_reading(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c == 'd' || c == 'D') c = 'e';
  errno = 0;
  const double v = std::strtod(s.c_str(), nullptr);
  return {v, errno == ERANGE && std::isinf(v)};
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An error line must be one line of printable UTF-8: no control byte, no
// byte outside a well-formed sequence, no C1 control.
inline void check_printable(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x20 || b == 0x7f) finding("control byte in the error line: " + std::string(line));
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
    if (n == 0 || b > 0xf4 || b < 0xc2 || i + n > line.size()) finding("invalid UTF-8 in the error line");
    std::uint32_t cp = b & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(line[i + k]);
      if ((c & 0xc0) != 0x80) finding("invalid UTF-8 in the error line");
      cp = (cp << 6) | (c & 0x3f);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || (cp >= 0x80 && cp < 0xa0))
      finding("overlong, surrogate or C1 control in the error line");
    i += n;
  }
}

// The folder of this process's input files, removed when the process ends.
struct InputFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("torvale-fuzz-" + std::to_string(getpid()));
  InputFolder() { std::filesystem::create_directories(path); }
  ~InputFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A file for the readers to open, rewritten for each input.
inline std::string write_input(const char* name, const std::uint8_t* data, std::size_t size) {
  static const InputFolder folder;
  const std::string path = (folder.path / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// The text of a file after a UTF-8 byte-order mark at its start.
inline std::string_view after_mark(std::string_view text) {
  return text.substr(0, 3) == "\xef\xbb\xbf" ? text.substr(3) : text;
}

}  // namespace torvale::fuzz
