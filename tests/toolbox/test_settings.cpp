/*
 * Writes small settings files of name=value lines and reads them back through GETD, GETI and GETL,
 * for reals, integers and logicals. A lookup can end in three ways: a status with the caller's
 * variable set or left alone, a message in the box passed in, or an InputError. Missing names and
 * missing files go to the box, while unreadable values and failed reads throw. The tests therefore
 * check the variable, the recorded messages and the exception text together, because a lookup that
 * takes the wrong way out may still leave a plausible value.
 */
#include "toolbox/settings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::toolbox {
namespace {

namespace fs = std::filesystem;

// Stands in for a real message box, so that tests can count and compare messages without a user.
// It copies both views into strings because the text they point to may be gone after the call.
class RecordingBox : public MessageBox {
 public:
  void show(std::string_view caption, std::string_view text) override {
    shown.emplace_back(std::string(caption), std::string(text));
  }
  std::vector<std::pair<std::string, std::string>> shown;
};

class SettingsTest : public ::testing::Test {
 protected:
  // Writes the settings file byte for byte and returns its path.
  std::string file(const std::string& content, const char* name = "Parameters.txt") const {
    // The table tests call this once per case under the same name, so they rely on a write
    // replacing the previous content.
    return dir_.write(name, content);
  }

  // GoogleTest builds a new fixture for each test, so no file or message carries over from one
  // test to the next. Within a test, messages add up until cleared.
  torvale::testing::TempDir dir_;
  RecordingBox box;
};

TEST_F(SettingsTest, RealsInEveryFreeFormSpelling) {
  const struct {
    const char* content;
    double expected;
  } cases[] = {
      {"alpha=0.36", 0.36},
      {"alpha=0.36\n", 0.36},
      {"alpha=0.36  capital share", 0.36},
      {"alpha=   0.36", 0.36},
      {"alpha=\t0.36", 0.36},
      {"alpha=-1", -1.0},
      {"alpha=+.5", 0.5},
      {"alpha=5.", 5.0},
      {"alpha=2.5e-3", 2.5e-3},
      {"alpha=2.5E+3", 2.5e3},
      {"alpha=1D-8", 1e-8},
      {"alpha=1.5d2", 150.0},
      {"alpha=0.36,0.5", 0.36},
      {"alpha=0.36/", 0.36},
      {"alpha=1e-400", 0.0},  // below the smallest double
      {"alpha=0.1000000000000000055511151231257827", 0.1},
      // Windows line ends.
      {"beta=0.99\r\nalpha=0.36\r\n", 0.36},
      // The first matching line wins, later ones are not read.
      {"alpha=0.36\nalpha=0.95\nalpha=junk\n", 0.36},
      // Other names, blank lines and free text stand side by side.
      {"Model settings\n\nalphas=3\nalpha1=2\nalpha=0.25\n", 0.25},
  };
  for (const auto& c : cases) {
    // No case expects 99, so a reader that leaves v untouched fails.
    double v = 99.0;
    GETD("alpha", file(c.content), v, box);
    // The comparison is exact, so the text must convert to the same double as the C++ literal,
    // even with 34 decimals.
    EXPECT_EQ(v, c.expected) << c.content;
  }
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(SettingsTest, IntegersAndLogicals) {
  // The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit an int before the
  // minus applies. In the last case degree1 and degree2 come first and must not be taken for
  // degree.
  const struct {
    const char* content;
    const char* name;
    std::int32_t expected;
  } ints[] = {
      {"nobs=100", "nobs", 100},
      {"nobs=100 observations", "nobs", 100},
      {"nobs=-7", "nobs", -7},
      {"nobs=+7,", "nobs", 7},
      {"nobs=2147483647", "nobs", 2147483647},
      {"nobs=-2147483648", "nobs", -2147483647 - 1},
      {"nobs=0012\r\n", "nobs", 12},
      {"degree1=4\ndegree2=5\ndegree=3\n", "degree", 3},
  };
  for (const auto& c : ints) {
    std::int32_t v = 99;
    GETI(c.name, file(c.content), v, box);
    EXPECT_EQ(v, c.expected) << c.content;
  }

  const struct {
    const char* content;
    bool expected;
  } logicals[] = {
      {"lsq=T", true},      {"lsq=t", true},    {"lsq=.TRUE.", true}, {"lsq=true", true},
      {"lsq=.t.", true},    {"lsq=F", false},   {"lsq=f", false},     {"lsq=.false.", false},
      {"lsq=False", false}, {"lsq=F,T", false}, {"lsq= T\r\n", true},
  };
  for (const auto& c : logicals) {
    // Starting from the opposite value shows that the reader really stored its result.
    bool v = !c.expected;
    GETL("lsq", file(c.content), v, box);
    EXPECT_EQ(v, c.expected) << c.content;
  }
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(SettingsTest, NameMatchesOnlyAtColumnOneFollowedByEquals) {
  // Near misses: a blank before the equals sign, an indented name, another case, a longer and a
  // shorter name, an empty file, and a name without an equals sign.
  const char* misses[] = {"alpha = 0.36", " alpha=0.36", "Alpha=0.36", "alpha1=0.36", "alph=0.36", "",
                          "alpha"};
  for (const char* content : misses) {
    // Without this, messages of earlier cases would break the count of one below.
    box.shown.clear();
    double v = 0.5;
    const std::string p = file(content);
    GETD("alpha", p, v, box);
    // A missing name overwrites the caller's 0.5 with the marker -1, unlike a missing file, which
    // leaves the value as it was.
    EXPECT_EQ(v, -1.0) << '"' << content << '"';
    ASSERT_EQ(box.shown.size(), 1u) << '"' << content << '"';
    EXPECT_EQ(box.shown[0].first, "Error");
    EXPECT_EQ(box.shown[0].second, "Variable alpha not found in file " + p + "!");
  }
}

TEST_F(SettingsTest, TrailingBlanksOfTheNameAreIgnored) {
  double v = 0.0;
  GETD("alpha   ", file("alpha=0.36"), v, box);
  EXPECT_EQ(v, 0.36);
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(SettingsTest, MissingNameGivesTheReadersMarkerAndWording) {
  const std::string p = file("alpha=0.36\n");
  double d = 0.5;
  std::int32_t i = 5;
  // The marker for a logical is true, so l starts as false to make the change visible.
  bool l = false;
  GETD("sigma", p, d, box);
  GETI("nobs", p, i, box);
  GETL("lsq", p, l, box);
  EXPECT_EQ(d, -1.0);
  EXPECT_EQ(i, -1);
  EXPECT_TRUE(l);
  ASSERT_EQ(box.shown.size(), 3u);
  // The wordings differ: GETD writes "file" and no blank before the exclamation mark, GETI and
  // GETL write "File" and a blank. The comparison is character for character.
  EXPECT_EQ(box.shown[0].second, "Variable sigma not found in file " + p + "!");
  EXPECT_EQ(box.shown[1].second, "Variable nobs not found in File " + p + " !");
  EXPECT_EQ(box.shown[2].second, "Variable lsq not found in File " + p + " !");
  for (const auto& m : box.shown) EXPECT_EQ(m.first, "Error");
}

TEST_F(SettingsTest, NotFoundMessageIsCutAt256Characters) {
  // "Variable " takes 9 characters, so 247 of the 300 letters fit and the rest of the sentence is
  // lost.
  const std::string name(300, 'n');
  const std::string p = file("alpha=0.36\n");
  std::int32_t v = 0;
  GETI(name, p, v, box);
  EXPECT_EQ(v, -1);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].second, ("Variable " + name).substr(0, 256));
}

TEST_F(SettingsTest, EmptyItemOrSlashKeepsTheValueAndCountsAsFound) {
  // A comma or slash before any value ends the item. The 5 after it is not read, so v stays 7, and
  // no message appears.
  for (const char* content : {"nz=,", "nz=   ,5", "nz=/", "nz= / 5"}) {
    std::int32_t v = 7;
    GETI("nz", file(content), v, box);
    EXPECT_EQ(v, 7) << content;
  }
  double d = 0.25;
  GETD("alpha", file("alpha=,"), d, box);
  EXPECT_EQ(d, 0.25);
  bool l = false;
  GETL("lsq", file("lsq=/"), l, box);
  EXPECT_FALSE(l);
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(SettingsTest, OnlyTheFirst256ColumnsOfALineCount) {
  // The value starts in column 255; its last digits lie past column 256.
  const std::string line = "x=" + std::string(252, ' ') + "12345\n";
  // "x=" and 252 blanks fill columns 1 to 254, which leaves columns 255 and 256 for the digits 1
  // and 2.
  std::int32_t v = 0;
  GETI("x", file(line), v, box);
  EXPECT_EQ(v, 12);

  // A name that begins past column 256 is not a match; the line after it is read normally.
  const std::string content = std::string(300, 'y') + "x=9\nx=4\n";
  v = 0;
  GETI("x", file(content), v, box);
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(SettingsTest, MissingFileShowsFileNotFoundAndKeepsTheValue) {
  const std::string p = dir_.file("QNP.txt");
  double d = 0.5;
  std::int32_t i = 3;
  bool l = false;
  GETD("alpha", p, d, box);
  GETI("nobs", p, i, box);
  GETL("lsq", p, l, box);
  // Here the values keep what the caller passed in; no marker is stored.
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(i, 3);
  EXPECT_FALSE(l);
  ASSERT_EQ(box.shown.size(), 3u);
  for (const auto& m : box.shown) {
    EXPECT_EQ(m.first, "Error");
    EXPECT_EQ(m.second, "File not found");
  }
  // Looking up a setting must not create the file as a side effect.
  EXPECT_FALSE(fs::exists(p));
}

// Lets a row of the table below choose its reader.
enum class Reader { D, I, L };

// Calls the chosen reader with a throwaway variable. Value and status are dropped, since the
// caller looks only at the exception, which passes through.
void read(Reader r, std::string_view name, const std::string& p, MessageBox& box) {
  double d = 0;
  std::int32_t i = 0;
  bool l = false;
  switch (r) {
    case Reader::D:
      GETD(name, p, d, box);
      break;
    case Reader::I:
      GETI(name, p, i, box);
      break;
    case Reader::L:
      GETL(name, p, l, box);
      break;
  }
}

TEST_F(SettingsTest, UnreadableValueStopsTheRunNamingFileSettingAndText) {
  // The rows pin down where the readers draw the line. An integer takes neither a point nor an
  // exponent, and 2147483648 is one past the largest. A semicolon does not end an item, so it
  // shows up in the quoted text. 1e999 is an error, although 1e-400 above quietly becomes 0.
  const struct {
    Reader reader;
    const char* name;
    const char* content;
    const char* message;  // after "<file>: setting "
  } cases[] = {
      {Reader::I, "nobs", "nobs=1.5", "nobs: \"1.5\" is not an integer"},
      {Reader::I, "nobs", "nobs=1e3", "nobs: \"1e3\" is not an integer"},
      {Reader::I, "nobs", "nobs=-", "nobs: \"-\" is not an integer"},
      {Reader::I, "nobs", "nobs=2147483648", "nobs: \"2147483648\" does not fit a 32-bit integer"},
      {Reader::I, "nobs", "nobs=-2147483649", "nobs: \"-2147483649\" does not fit a 32-bit integer"},
      {Reader::I, "nobs", "nobs=99999999999999999999999",
       "nobs: \"99999999999999999999999\" does not fit a 32-bit integer"},
      {Reader::D, "sigma", "sigma=", "sigma: no value after \"=\""},
      {Reader::D, "sigma", "sigma=     \r\n", "sigma: no value after \"=\""},
      {Reader::I, "nobs", "nobs=", "nobs: no value after \"=\""},
      {Reader::L, "lsq", "lsq=", "lsq: no value after \"=\""},
      {Reader::D, "alpha", "alpha=abc", "alpha: \"abc\" is not a number"},
      {Reader::D, "alpha", "alpha=--1", "alpha: \"--1\" is not a number"},
      {Reader::D, "alpha", "alpha=1e", "alpha: \"1e\" is not a number"},
      {Reader::D, "alpha", "alpha=1.2.3", "alpha: \"1.2.3\" is not a number"},
      {Reader::D, "alpha", "alpha=.", "alpha: \".\" is not a number"},
      {Reader::D, "alpha", "alpha=0.36;", "alpha: \"0.36;\" is not a number"},
      {Reader::D, "alpha", "alpha=inf", "alpha: \"inf\" is not a number"},
      {Reader::D, "alpha", "alpha=1e999", "alpha: \"1e999\" is too large for a double"},
      {Reader::L, "lsq", "lsq=yes", "lsq: \"yes\" is not a logical value (T or F)"},
      {Reader::L, "lsq", "lsq=1", "lsq: \"1\" is not a logical value (T or F)"},
      {Reader::L, "lsq", "lsq=.", "lsq: \".\" is not a logical value (T or F)"},
      {Reader::L, "lsq", "lsq=T1", "lsq: \"T1\" is not a logical value (T or F)"},
  };
  for (const auto& c : cases) {
    const std::string p = file(c.content);
    try {
      read(c.reader, c.name, p, box);
      // ADD_FAILURE records the failure and lets the loop go on, where FAIL would leave the test
      // at the first bad case.
      ADD_FAILURE() << "no error for " << c.content;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), p + ": setting " + c.message);
    }
  }
  // These errors travel by exception alone; the box stays empty.
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(SettingsTest, AByteOrderMarkAtTheStartIsNotPartOfTheFirstName) {
  // Starts as true so that reading F changes it.
  bool lsq = true;
  EXPECT_EQ(GETL("lsq", file("\xef\xbb\xbflsq=F\nmca=T\n"), lsq, box), Lookup::Found);
  EXPECT_FALSE(lsq);
  // Anywhere else the bytes are text like any other.
  EXPECT_EQ(GETL("mca", file("lsq=F\n\xef\xbb\xbfmca=F\n"), lsq, box), Lookup::Missing);
  // Two of the mark's three bytes are not a mark, so they stay in front of lsq and the name no
  // longer starts at column one.
  EXPECT_EQ(GETL("lsq", file("\xef\xbblsq=F\n"), lsq, box), Lookup::Missing);
  EXPECT_EQ(box.shown.size(), 2u);
}

// The status separates cases the variable cannot: after "nz=," v still holds the 9 of the lookup
// before it, yet the result is Empty, not Found.
TEST_F(SettingsTest, LookupTellsWhatItMet) {
  std::int32_t v = 0;
  EXPECT_EQ(GETI("nz", file("nz=9"), v, box), Lookup::Found);
  EXPECT_EQ(GETI("nz", file("nz=,"), v, box), Lookup::Empty);
  EXPECT_EQ(GETI("nz", file("nobs=9"), v, box), Lookup::Missing);
  EXPECT_EQ(GETI("nz", dir_.file("absent.txt"), v, box), Lookup::NoFile);
}

TEST_F(SettingsTest, OffendingTextIsShownWithControlBytesEscaped) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL byte and what follows it; a plain literal would end the content
  // there.
  const std::string p = file("alpha=1\x1b[2J\0x\xff\n"s);
  double v = 0.0;
  try {
    GETD("alpha", p, v, box);
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), p + R"(: setting alpha: "1\x1b[2J\x00x\xff" is not a number)");
  }
}

TEST_F(SettingsTest, ReadFailureStopsTheRunNamingTheFile) {
  // A directory opens for reading but fails at the first read.
  const fs::path sub = dir_.path() / "Parameters.txt";
  fs::create_directory(sub);
  double v = 0.5;
  try {
    // The directory bears the settings file's name, so the open works and the failure comes from
    // reading.
    GETD("alpha", sub.string(), v, box);
    FAIL() << "no error";
  } catch (const InputError& e) {
    const std::string msg = e.what();
    // rfind with position 0 tests for a prefix. The system's reason follows it and is not
    // compared.
    EXPECT_EQ(msg.rfind(sub.string() + ": cannot read the file: ", 0), 0u) << msg;
  }
  EXPECT_EQ(v, 0.5);
  EXPECT_TRUE(box.shown.empty());
}

}  // namespace
}  // namespace torvale::toolbox
