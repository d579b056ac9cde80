// The ParIni.txt reader against an independent reading: the first byte of the
// input picks the number of coefficients (1 to 64), the rest is the file. The
// file is split into items at blanks, commas and line ends; each of the first
// ncoef items must read as strtod reads it, or stop the run naming its line
// and its coefficient; too few items must stop it too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/startup.hpp"
#include "fuzz/oracle.hpp"
#include "toolbox/input_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvale;
  if (size == 0) return 0;
  const int ncoef = 1 + data[0] % 64;
  const std::string file = fuzz::write_input("ParIni.txt", data + 1, size - 1);
  const std::string_view text =
      fuzz::after_mark(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  // The independent reading: the values, or the line and coefficient of the first bad item.
  std::vector<double> expected;
  long long bad_line = 0;  // line and coefficient of the first item that is not a number
  std::size_t bad_coef = 0;
  long long line = 1;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size() && bad_line == 0 && static_cast<int>(expected.size()) < ncoef;
       ++i) {
    const bool end = i == text.size() || std::string_view(" \t,\r\n").find(text[i]) != std::string_view::npos;
    if (!end) continue;
    if (i > begin) {
      const std::string_view item = text.substr(begin, i - begin);
      const fuzz::StrtodReading s = fuzz::strtod_reading(item);
      if (fuzz::real_syntax(item) && !s.overflow)
        expected.push_back(s.value);
      else
        bad_line = line, bad_coef = expected.size() + 1;
    }
    if (i < text.size() && text[i] == '\n') ++line;
    begin = i + 1;
  }

  std::vector<double> got;
  try {
    got = driver::read_parini(file, ncoef);
  } catch (const InputError& err) {
    const std::string msg = err.what();
    fuzz::check_printable(msg);
    if (bad_line != 0) {
      const std::string tail = "(coefficient " + std::to_string(bad_coef) + ")";
      if (msg.rfind(file + ": line " + std::to_string(bad_line) + ": ", 0) != 0)
        fuzz::finding("wrong line in: " + msg);
      if (msg.size() < tail.size() || msg.compare(msg.size() - tail.size(), tail.size(), tail) != 0)
        fuzz::finding("wrong coefficient in: " + msg);
    } else if (static_cast<int>(expected.size()) >= ncoef) {
      fuzz::finding("an error for a file that reads: " + msg);
    }
    return 0;
  }
  if (bad_line != 0 || static_cast<int>(expected.size()) < ncoef)
    fuzz::finding("no error for a file that cannot be read");
  if (got.size() != expected.size()) fuzz::finding("the count of coefficients differs");
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!fuzz::same_bits(got[i], expected[i]))
      fuzz::finding("coefficient " + std::to_string(i + 1) + " differs");
  return 0;
}
