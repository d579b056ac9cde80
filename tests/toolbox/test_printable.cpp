#include "toolbox/printable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torvale::toolbox {
namespace {

using namespace std::string_literals;

TEST(InQuotes, ControlBytesAndInvalidUtf8AreEscapedAndTheTextStaysWhole) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"0.36", R"("0.36")"},
      // An escape sequence that would clear the screen, a NUL byte, DEL and the line ends.
      {"1\x1b[2J\x1b[H2", R"("1\x1b[2J\x1b[H2")"},
      {"1\0x3"s, R"("1\x00x3")"},
      {"a\x7f\r\n\tb", R"("a\x7f\x0d\x0a\x09b")"},
      // Well-formed UTF-8 stays; a C1 control (U+009B, a CSI), a lone continuation byte, a cut
      // sequence, an overlong form and a surrogate do not.
      {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xc2\x9b"
       "2J",
       R"("\xc2\x9b2J")"},
      {"\x80\xff", R"("\x80\xff")"},
      {"x\xe2\x82", R"("x\xe2\x82")"},
      {"\xc0\xaf\xed\xa0\x80", R"("\xc0\xaf\xed\xa0\x80")"},
      // The backslash and the quote, so that the text in quotes is unambiguous.
      {R"(a\x1b"b)", R"("a\\x1b\"b")"},
      // A right-to-left override would show the rest of the line backwards; a
      // line separator would break it.
      {"r\xe2\x80\xaelmth.exe", R"("r\u202elmth.exe")"},
      {"a\xe2\x80\xa8"
       "b\xe2\x81\xa6",
       R"("a\u2028b\u2066")"},
  };
  for (const auto& c : cases) EXPECT_EQ(in_quotes(c.text), c.shown);
}

// A whole message: the same escapes, quotes and backslashes kept, so that
// what in_quotes wrote passes through as it is.
TEST(OneLine, EscapesWhatBreaksOrReordersALineAndKeepsQuotedText) {
  EXPECT_EQ(one_line("r\n$(x)\x1b[31m \xe2\x80\xae \xff: cannot write"),
            R"(r\x0a$(x)\x1b[31m \u202e \xff: cannot write)");
  const std::string quoted = "Parameters.txt: setting nobs: " + in_quotes("1\x1b\"\\");
  EXPECT_EQ(one_line(quoted), quoted);
}

TEST(InQuotes, ALongTextIsShownUpToItsLimitWithItsLength) {
  const std::string text(kShownBytes + 100, '0');
  EXPECT_EQ(in_quotes(text), "\"" + std::string(kShownBytes, '0') + "\"... (356 bytes)");
  EXPECT_EQ(in_quotes(std::string(kShownBytes, '7')), "\"" + std::string(kShownBytes, '7') + "\"");
}

}  // namespace
}  // namespace torvale::toolbox
