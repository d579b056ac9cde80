// The number reader against strtod. The input is split into items at blanks,
// commas and line ends, as ParIni.txt is, and every item is checked.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/oracle.hpp"
#include "toolbox/free_form.hpp"

namespace {

void check(std::string_view item) {
  using namespace torvale;
  double v = 0.0;
  const toolbox::RealItem r = toolbox::read_real(item, v);
  if (!fuzz::real_syntax(item)) {
    if (r != toolbox::RealItem::NotANumber) fuzz::finding("accepted outside the syntax");
    return;
  }
  const fuzz::StrtodReading s = fuzz::strtod_reading(item);
  if (s.overflow) {
    if (r != toolbox::RealItem::TooLarge) fuzz::finding("strtod overflows, the reader does not");
  } else if (r != toolbox::RealItem::Ok) {
    fuzz::finding("strtod reads a value, the reader rejects the text");
  } else if (!torvale::fuzz::same_bits(v, s.value)) {
    fuzz::finding("the value differs from strtod's");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && std::string_view(" \t,\r\n").find(text[i]) == std::string_view::npos) continue;
    if (i > begin) check(text.substr(begin, i - begin));
    begin = i + 1;
  }
  if (text.empty()) check(text);
  return 0;
}
