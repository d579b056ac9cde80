// The console in memory: the frame and progress window set-up, where lines
// land, overwriting at fixed places, cutting, scrolling, and what the
// console prints at the end and for a message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/console.hpp"
#include "display/console_progress.hpp"
#include "display/progress_window.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::display {
namespace {

// Tests that need a second window use other numbers, such as 3, 5, 7 or kChannel + 1, so that text
// landing on the wrong channel shows up.
constexpr int kChannel = 10;

// Gives one string per row, counting from 1 as row_text does. Trailing blanks are gone from the
// strings, so a test that cares about the width of a row has to look at w.rows itself.
std::vector<std::string> texts(const Window& w) {
  std::vector<std::string> out;
  for (int r = 1; r <= static_cast<int>(w.rows.size()); ++r) out.push_back(w.row_text(r));
  return out;
}

// A small window, so that edges and scrolling are within reach.
struct SmallWindow : ::testing::Test {
  static constexpr std::int16_t kRows = 3;
  static constexpr std::int16_t kColumns = 10;
  Console console{false};
  // The window has to be open before it is sized, because set_size fails on a channel without one.
  // A failed ASSERT here also keeps the test body from running.
  void SetUp() override {
    console.open_child(kChannel, "Small");
    ASSERT_EQ(console.set_size(kChannel, SizeRecord{4, 1, 1, kRows, kColumns}), kStatusDone);
  }
  // Looks the window up anew at each call, so a check made after a resize or a scroll sees the
  // current rows.
  const Window& w() const { return console.window(kChannel); }
  void write(std::string_view text) { console.write_line(kChannel, text); }
};

TEST(ConsoleSetup, InitialSettingsSizesTheFrameAt25x25With900x600Pixels) {
  Console console(false);
  EXPECT_TRUE(INITIALSETTINGS(console));
  const SizeRecord f = console.frame_size();
  EXPECT_EQ(f.kind, 4);
  EXPECT_EQ(f.x, 25);
  EXPECT_EQ(f.y, 25);
  EXPECT_EQ(f.height, 600);
  EXPECT_EQ(f.width, 900);
}

TEST(ConsoleSetup, MakeSmallWindowOpensTheProgressWindow) {
  Console console(false);
  MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
  ASSERT_TRUE(console.has_window(kChannel));
  EXPECT_EQ(console.active_channel(), kChannel);
  const Window& w = console.window(kChannel);
  EXPECT_EQ(w.title, "Program Progress");
  EXPECT_EQ(w.size.kind, 4);
  EXPECT_EQ(w.size.x, 5);
  EXPECT_EQ(w.size.y, 5);
  EXPECT_EQ(w.size.height, Console::kDefaultRows + 2);
  EXPECT_EQ(w.size.width, Console::kDefaultColumns + 2);
  ASSERT_EQ(w.rows.size(), static_cast<std::size_t>(Console::kDefaultRows + 2));
  // The stored rows are padded to the full width, so the comparison is with a string of blanks and
  // not with an empty one.
  for (const std::string& row : w.rows) EXPECT_EQ(row, std::string(Console::kDefaultColumns + 2, ' '));
  EXPECT_EQ(w.background, 7);
  EXPECT_EQ(w.text_colour, 0);
  EXPECT_EQ(w.cursor.row, 1);
  EXPECT_EQ(w.cursor.col, 1);
  // The fields left to the console take the window's cells and the larger font.
  EXPECT_EQ(w.config.columns, Console::kDefaultColumns + 2);
  EXPECT_EQ(w.config.rows, Console::kDefaultRows + 2);
  EXPECT_EQ(w.config.colours, Console::kDefaultColours);
  EXPECT_EQ(w.config.font_size, 20);
  // With the font at 20, a cell counts as 10 pixels wide and 20 high, so the pixel size follows
  // from the cells and the grown font together.
  EXPECT_EQ(w.config.pixel_width, (Console::kDefaultColumns + 2) * 10);
  EXPECT_EQ(w.config.pixel_height, (Console::kDefaultRows + 2) * 20);
}

TEST(ConsoleSetup, MakeSmallWindowTruncatesTheGrownFontSize) {
  struct Case {
    std::int32_t before;
    std::int32_t after;
  };
  // The font grows by a quarter and the fraction is dropped: 16 gives exactly 20, 15 gives 18.75
  // and so 18, 3 gives 3.75 and stays at 3, and 1000003 gives 1250003.75 and so 1250003. Rounding
  // to nearest would fail the last three.
  for (const Case c : {Case{16, 20}, Case{15, 18}, Case{3, 3}, Case{1000003, 1250003}}) {
    Console console(false);
    console.open_child(kChannel, "Program Progress");
    // The record is read back and written with one field changed, so the other settings stay as
    // the console chose them. The console is new for each case because the grown size depends on
    // the size already set on the channel.
    WindowConfig k = console.get_config(kChannel);
    k.font_size = c.before;
    ASSERT_EQ(console.set_config(kChannel, k), kStatusDone);
    MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
    EXPECT_EQ(console.get_config(kChannel).font_size, c.after) << "font size " << c.before;
  }
}

// Title, background, text and cursor are all given values that differ from the expected ones
// first, so a setting that merely survived from the old window would be noticed.
TEST(ConsoleSetup, MakeSmallWindowClearsAWindowAlreadyOnTheChannel) {
  Console console(false);
  console.open_child(kChannel, "old");
  console.set_bk_color(1);
  console.write_line(kChannel, "left over");
  console.set_cursor(9, 9);
  MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
  const Window& w = console.window(kChannel);
  EXPECT_EQ(w.title, "Program Progress");
  EXPECT_EQ(w.row_text(1), "");
  EXPECT_EQ(w.cursor.row, 1);
  EXPECT_EQ(w.cursor.col, 1);
  EXPECT_EQ(w.background, 7);
}

TEST(ConsoleSetup, ColourSettersReturnThePreviousIndex) {
  Console console(false);
  // The colour asked for here is dropped, not kept for later: the window opened next still reports
  // 0 as its previous background.
  EXPECT_EQ(console.set_bk_color(7), -1);  // no window yet
  console.open_child(kChannel, "t");
  EXPECT_EQ(console.set_bk_color(7), 0);
  EXPECT_EQ(console.set_bk_color(3), 7);
  EXPECT_EQ(console.set_text_color(0), 15);
  EXPECT_EQ(console.set_text_color(9), 0);
}

// The requests fail in turn on a kind other than 4, a zero height, a negative width and a height
// one above the limit. The row count is compared as well as the size record, since a rejected
// request must not have touched the cells either.
TEST(ConsoleSetup, InvalidSizeRequestsFailAndChangeNothing) {
  Console console(false);
  console.open_child(kChannel, "t");
  const SizeRecord before = console.get_size(kChannel);
  for (const SizeRecord r : {SizeRecord{5, 5, 5, 10, 10}, SizeRecord{4, 5, 5, 0, 10},
                             SizeRecord{4, 5, 5, 10, -1}, SizeRecord{4, 5, 5, Console::kMaxCells + 1, 10}}) {
    EXPECT_EQ(console.set_size(kChannel, r), kStatusFailed) << r.kind << " " << r.height << "x" << r.width;
  }
  EXPECT_EQ(console.set_size(kChannel + 1, SizeRecord{4, 5, 5, 10, 10}), kStatusFailed);
  const SizeRecord after = console.get_size(kChannel);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(console.window(kChannel).rows.size(), static_cast<std::size_t>(before.height));
}

TEST_F(SmallWindow, ResizingKeepsTheTextThatStillFits) {
  write("abcdefgh");
  write("second");
  // Shrinking to 3 columns discards the cut cells for good: growing to 6 columns afterwards brings
  // back "abc" and not "abcdef".
  ASSERT_EQ(console.set_size(kChannel, SizeRecord{4, 1, 1, 1, 3}), kStatusDone);
  EXPECT_EQ(texts(w()), (std::vector<std::string>{"abc"}));
  ASSERT_EQ(console.set_size(kChannel, SizeRecord{4, 1, 1, 2, 6}), kStatusDone);
  EXPECT_EQ(texts(w()), (std::vector<std::string>{"abc", ""}));
  // The new row must hold real blanks up to the new width, which row_text would hide by trimming.
  EXPECT_EQ(w().rows[1], std::string(6, ' '));
}

TEST_F(SmallWindow, FirstLineAtTheSetColumnThenColumnOneOfTheNextRow) {
  console.clear();
  console.set_cursor(1, 2);
  write("first");
  write("second");
  EXPECT_EQ(texts(w()), (std::vector<std::string>{" first", "second", ""}));
  EXPECT_EQ(console.get_cursor().row, 3);
  EXPECT_EQ(console.get_cursor().col, 1);
}

// The limit applies at the low end, where 0 and -3 both become 1. Positions beyond the right or
// bottom edge are kept, and other tests depend on that: column 11 of 10 writes nothing, and row
// 100 of 3 scrolls the old text away.
TEST_F(SmallWindow, SetCursorReturnsThePreviousCursorAndKeepsItInsideTheWindow) {
  const CursorRecord a = console.set_cursor(2, 4);
  EXPECT_EQ(a.row, 1);
  EXPECT_EQ(a.col, 1);
  const CursorRecord b = console.set_cursor(0, -3);
  EXPECT_EQ(b.row, 2);
  EXPECT_EQ(b.col, 4);
  EXPECT_EQ(console.get_cursor().row, 1);
  EXPECT_EQ(console.get_cursor().col, 1);
}

TEST_F(SmallWindow, LinesOverwriteOnlyTheirOwnCells) {
  struct Case {
    const char* name;
    int col;
    const char* text;
    const char* row;  // row 1 afterwards, trailing blanks removed
  };
  // Tab stops count from the left edge of the window, not from the start of the text: "a" goes to
  // column 2, the tab blanks columns 3 to 8, and "b" lands on column 9, leaving the old 9 in
  // column 10.
  const Case cases[] = {
      {"from the cursor column", 4, "xy", "012xy56789"},
      {"cut at the right edge", 8, "abcdef", "0123456abc"},
      {"cursor past the edge writes nothing", 11, "abc", "0123456789"},
      {"empty text writes nothing", 3, "", "0123456789"},
      {"tab blanks up to the next stop", 2, "a\tb", "0a      b9"},
      {"control characters show as blanks", 1, "a\nb\rc", "a b c56789"},
  };
  for (const Case& c : cases) {
    // Clearing also sends the cursor home. Without that, the digits would go to row 2, where the
    // previous case left the cursor.
    console.clear();
    write("0123456789");
    console.set_cursor(1, c.col);
    write(c.text);
    EXPECT_EQ(w().row_text(1), c.row) << c.name;
    // The cursor moves down one row whatever was written, even for empty or fully cut text, and
    // text that is cut does not wrap onto the next row.
    EXPECT_EQ(console.get_cursor().row, 2) << c.name;
    EXPECT_EQ(console.get_cursor().col, 1) << c.name;
  }
}

// The progress lines of the solvers: each iteration rewrites the same places,
// and lines at other columns of the same row survive.
TEST(ConsoleProgressLines, FixedPlacesAreOverwrittenEachIteration) {
  Console console(false);
  MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
  ConsoleProgress progress(console, nullptr);
  progress.clear();
  progress.at(1, 1, " Algorithm GA1");
  for (const int gene : {1, 2, 10}) {
    // The padding keeps this field at 12 characters for one and two digits alike, so it fills
    // columns 33 to 44 and ends just before the "J=" field at column 45.
    progress.at(2, 33, "Gene #: " + std::string(gene < 10 ? "   " : "  ") + std::to_string(gene));
    progress.at(2, 45, "J=   " + std::to_string(gene + 1));
  }
  progress.at(2, 33, "Gene #:   11");
  const Window& w = console.window(kChannel);
  EXPECT_EQ(w.row_text(1), " Algorithm GA1");
  EXPECT_EQ(w.row_text(2), std::string(32, ' ') + "Gene #:   11J=   11");
  EXPECT_EQ(w.row_text(3), "");
  progress.clear();
  EXPECT_EQ(w.row_text(1), "");
  EXPECT_EQ(w.row_text(2), "");
}

// The window on channel 3 is opened first and then loses its active place to the progress window,
// which shows that at() follows the active window. The log keeps the trailing blank of "Step= "
// and ends its lines with CR LF.
TEST(ConsoleProgressLines, AtWritesOnTheActiveWindowAndLogGoesToTheRunLog) {
  const testing::TempDir dir;
  toolbox::RunLog log;
  log.open(dir.file("LogFile.txt"));
  Console console(false);
  console.open_child(3, "other");
  MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
  ConsoleProgress progress(console, &log);
  progress.at(4, 2, "max|fx|= 1.0");
  progress.log("max|fx|= 1.0");
  progress.log("Step= ");
  // The log is closed before the file is read, so that everything written has reached it.
  log.close();
  EXPECT_EQ(console.window(kChannel).row_text(4), " max|fx|= 1.0");
  EXPECT_EQ(console.window(3).row_text(4), "");
  EXPECT_EQ(dir.read("LogFile.txt"), "max|fx|= 1.0\r\nStep= \r\n");

  ConsoleProgress no_log(console, nullptr);
  no_log.log("dropped");  // no log: nothing happens
}

TEST_F(SmallWindow, TheLastRowIsKeptUntilAnotherLineComes) {
  write("a");
  write("b");
  write("c");
  EXPECT_EQ(texts(w()), (std::vector<std::string>{"a", "b", "c"}));
  // Filling the last row only parks the cursor one row below the window. The scroll waits for the
  // next line, so the final lines of a run stay visible.
  EXPECT_EQ(console.get_cursor().row, kRows + 1);
  write("d");
  EXPECT_EQ(texts(w()), (std::vector<std::string>{"b", "c", "d"}));
  write("e");
  EXPECT_EQ(texts(w()), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(console.get_cursor().row, kRows + 1);
}

TEST_F(SmallWindow, ACursorFarBelowScrollsByTheDistance) {
  write("a");
  write("b");
  write("c");
  // One blank row between, as the run-time line leaves it.
  const CursorRecord cur = console.get_cursor();
  // The cursor stands on row 4 after "c", so this asks for row 5 of 3. The write scrolls by 5 - 3
  // = 2 rows: "a" and "b" go, "c" moves to row 1, and "d" lands on row 3 at the column that was
  // set.
  console.set_cursor(cur.row + 1, 3);
  write("d");
  EXPECT_EQ(texts(w()), (std::vector<std::string>{"c", "", "  d"}));
  console.set_cursor(100, 1);
  write("e");
  EXPECT_EQ(texts(w()), (std::vector<std::string>{"", "", "e"}));
}

TEST(ConsoleChannels, WritingToAChannelWithoutWindowOpensOneAndKeepsTheActiveWindow) {
  Console console(false);
  console.write_line(5, "early");  // no window at all: it becomes the active one
  EXPECT_EQ(console.active_channel(), 5);
  MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
  // A window opened by a write gets the default size, and becomes active only if no window was
  // active before.
  console.write_line(7, "elsewhere");
  EXPECT_EQ(console.active_channel(), kChannel);
  EXPECT_EQ(console.window(7).row_text(1), "elsewhere");
  EXPECT_EQ(console.window(7).size.width, Console::kDefaultColumns);
  EXPECT_EQ(console.window(5).row_text(1), "early");
  EXPECT_EQ(console.window(kChannel).row_text(1), "");
}

// Without a window, clear and set_cursor are ignored and the cursor reads as row 1. Asking for the
// window itself is stricter and throws.
TEST(ConsoleChannels, WindowOperationsWithoutAWindowDoNothing) {
  Console console(false);
  EXPECT_EQ(console.active_channel(), -1);
  console.clear();
  const CursorRecord c = console.set_cursor(4, 4);
  EXPECT_EQ(c.row, 1);
  EXPECT_EQ(console.get_cursor().row, 1);
  EXPECT_THROW(console.window(kChannel), std::out_of_range);
  ::testing::internal::CaptureStdout();
  end_of_program(console);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(ConsoleEnd, EndOfProgramPrintsTheActiveWindowAsPlainText) {
  Console console(false);
  MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
  console.set_cursor(1, 2);
  console.write_line(kChannel, "Normal Termination from FixvMN   ");
  console.write_line(kChannel, "Max(abs(fx))       =      0.00000001");
  // Skipping row 3 leaves a blank row between two texts. It is printed as an empty line, unlike
  // the blank rows after the last text.
  console.set_cursor(4, 2);
  console.write_line(kChannel, "Run time=" + std::string(256, ' '));  // cut at the edge, then trimmed
  console.set_cursor(20, 1);
  console.write_line(kChannel, "");  // an empty row at the end is not printed
  ::testing::internal::CaptureStdout();
  end_of_program(console);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " Normal Termination from FixvMN\n"
            "Max(abs(fx))       =      0.00000001\n"
            "\n"
            " Run time=\n");
}

// Line breaks in the text become blanks one for one, which keeps the message on one line: the
// closing CR LF turns into two blanks, and these are not trimmed. An empty caption drops the colon
// along with it.
TEST(ConsoleEnd, ShowWritesOneErrorLineToStandardError) {
  Console console(false);
  struct Case {
    std::string caption;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"Error", "Parameter alpha not found in Parameters.txt",
       "Error: Parameter alpha not found in Parameters.txt\n"},
      {"Error", "two\nlines\r\n", "Error: two lines  \n"},
      {"", "File not found", "File not found\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    console.show(c.caption, c.text);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

}  // namespace
}  // namespace torvale::display
