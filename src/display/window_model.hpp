#pragma once
// The console's windows in memory: a frame window holding child text windows
// bound to output channels, each a screen of rows of characters with a text
// cursor and colours, which tests can inspect. Nothing here draws.
//
// Screen rules of a window:
// - A line is written at the window's cursor: its characters overwrite the
//   row from the cursor column on, the rest of the row is kept, and what
//   passes the right edge is cut. A tab advances to the next multiple of
//   eight columns (blanking what it passes), other control characters show
//   as blanks. Afterwards the cursor stands at column 1 of the next row.
// - The cursor may stand below the last row (after a line on the last row,
//   or when set there). The next line then scrolls the window up until the
//   cursor row is the last row: one row in the usual case, the top rows are
//   lost and blank rows come in at the bottom. Nothing scrolls before text
//   is actually written, so a full window keeps all of its rows on show.
// - Cells are bytes; the program's texts are ASCII.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvale::display {

// Request kind 4 sets position and size (1 minimises, 2 maximises,
// 3 restores: kept in the record, they change nothing in memory).
struct SizeRecord {
  std::int16_t kind = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t height = 0;
  std::int16_t width = 0;
};

struct CursorRecord {
  std::int16_t row = 1;  // from 1
  std::int16_t col = 1;  // from 1
};

// -1 in the first five fields lets the console choose: the window's own
// numbers of rows and columns, 16 colours, and pixel sizes from the cells
// and the font. The font size is the height of a character cell in pixels;
// a cell is half as wide.
struct WindowConfig {
  std::int16_t pixel_width = -1;
  std::int16_t pixel_height = -1;
  std::int16_t columns = -1;
  std::int16_t rows = -1;
  std::int16_t colours = -1;
  std::int32_t font_size = 0;
  std::string title;
};

struct Window {
  int channel = 0;
  std::string title;
  SizeRecord size;  // character cells
  WindowConfig config;
  int background = 0;  // palette index 0..15
  int text_colour = 15;
  CursorRecord cursor;
  std::vector<std::string> rows;  // rows of exactly size.width characters

  // Text of row r (from 1) without trailing blanks; empty outside the window.
  std::string row_text(int r) const;
};

// Status values of the window operations: the program stores and ignores them.
inline constexpr int kStatusDone = 1;
inline constexpr int kStatusFailed = 0;

class WindowModel {
 public:
  // Window and first child size the console gives when asked to choose.
  static constexpr std::int16_t kDefaultRows = 25;
  static constexpr std::int16_t kDefaultColumns = 80;
  static constexpr std::int32_t kDefaultFontSize = 16;
  static constexpr std::int16_t kDefaultColours = 16;
  // Largest window, in cells each way.
  static constexpr std::int16_t kMaxCells = 4096;

  // Frame window (pixels); until it is set, the console's own choice.
  int set_frame_size(const SizeRecord& r);
  SizeRecord frame_size() const { return frame_; }

  // Opens a child text window bound to channel; it becomes the active window.
  // A new child has the first size (kDefaultRows x kDefaultColumns at 1,1),
  // blank rows and the cursor at 1,1. A channel already open keeps its
  // window and contents and takes the new title.
  void open_child(int channel, std::string_view title);
  // Unknown channel: an all-zero record.
  SizeRecord get_size(int channel) const;
  // Kind 4 moves and resizes (rows and columns kept as far as they fit);
  // fails for an unknown channel, another kind, or a size outside 1..kMaxCells.
  int set_size(int channel, const SizeRecord& r);
  WindowConfig get_config(int channel) const;
  // Fills the -1 fields (see WindowConfig); explicit columns and rows resize
  // the window, a positive font size replaces the font, a title renames it.
  int set_config(int channel, const WindowConfig& c);
  int set_bk_color(int index);    // of the active window; returns the previous index
  int set_text_color(int index);  // (-1 when there is no window; index taken mod 16)

  // On the active window (no effect, and cursor 1,1, while none is open).
  void clear();
  CursorRecord set_cursor(int row, int col);  // returns the previous cursor; row, col >= 1
  CursorRecord get_cursor() const;
  int active_channel() const;  // -1 while no window is open
  const Window* active_window() const;

  // A line at the window's cursor; the cursor then stands at column 1 of the
  // next row. A channel with no window gets one, as open_child would give it,
  // without taking the active role from an open window.
  void write_line(int channel, std::string_view text);

  // Throws std::out_of_range for a channel with no window.
  const Window& window(int channel) const;
  bool has_window(int channel) const;

 private:
  Window* find(int channel);
  const Window* find(int channel) const;
  Window* active();
  Window& child(int channel, std::string_view title);  // opens when missing
  int set_colour(int Window::*colour, int index);

  SizeRecord frame_{4, 0, 0, 480, 640};
  std::vector<Window> windows_;
  int active_ = -1;  // index into windows_
};

}  // namespace torvale::display
