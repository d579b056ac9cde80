/*
 * Applies each console request straight to rows of fixed-width strings, which a display can copy
 * or a test can read. Sizing, configuration and writing find their window by channel, while
 * colours, clearing and the cursor go to the active window, held as an index so that it stays
 * right when the vector of windows grows. Opening and writing both create windows through child(),
 * and text ends in put_line(), which scrolls late. Nothing here locks, so a caller that shares the
 * model with a drawing thread must serialise the changes itself.
 */
#include "display/window_model.hpp"

#include <algorithm>
#include <stdexcept>

namespace torvale::display {

namespace {

constexpr int kTabStop = 8;
constexpr int kPaletteSize = 16;

bool valid_cells(int n) { return n >= 1 && n <= WindowModel::kMaxCells; }

// Keeps the strings and the size record in step; a height or width changed elsewhere would let
// put_line() index past a row. Cells that survive keep their text and new ones are blank. The
// cursor is left alone, so after shrinking it may stand below or right of the window, which
// put_line() copes with.
void resize_rows(Window& w, int height, int width) {
  w.rows.resize(static_cast<std::size_t>(height));
  for (std::string& r : w.rows) r.resize(static_cast<std::size_t>(width), ' ');
  w.size.height = static_cast<std::int16_t>(height);
  w.size.width = static_cast<std::int16_t>(width);
}

Window new_window(int channel, std::string_view title) {
  Window w;
  w.channel = channel;
  w.title = std::string(title);
  // Height and width start at 0 because resize_rows() fills them in together with the rows.
  w.size = SizeRecord{4, 1, 1, 0, 0};
  resize_rows(w, WindowModel::kDefaultRows, WindowModel::kDefaultColumns);
  w.config.columns = WindowModel::kDefaultColumns;
  w.config.rows = WindowModel::kDefaultRows;
  w.config.colours = WindowModel::kDefaultColours;
  w.config.font_size = WindowModel::kDefaultFontSize;
  // With the defaults this is 80 * (16 / 2) = 640 pixels, and the height below is 25 * 16 = 400.
  w.config.pixel_width =
      static_cast<std::int16_t>(WindowModel::kDefaultColumns * (WindowModel::kDefaultFontSize / 2));
  w.config.pixel_height =
      static_cast<std::int16_t>(WindowModel::kDefaultRows * WindowModel::kDefaultFontSize);
  w.config.title = w.title;
  return w;
}

// Clamps a pixel count into the 16-bit field of the configuration record.
std::int16_t pixels(long long cells, long long per_cell) {
  // The product is formed in 64 bits and only then capped: 4096 rows of 16 pixels make 65536,
  // which is stored as 32767 instead of wrapping.
  return static_cast<std::int16_t>(std::min<long long>(cells * per_cell, INT16_MAX));
}

// The lower bound of 1 is what lets put_line() subtract 1 from row and column and get a valid,
// non-negative index.
std::int16_t cursor_value(int v) {
  return static_cast<std::int16_t>(std::clamp(v, 1, static_cast<int>(INT16_MAX)));
}

// Writes one line and moves the cursor down even when the text is empty or starts beyond the right
// edge. The scroll happens here, before the text, and not after the previous line.
void put_line(Window& w, std::string_view text) {
  const int height = w.size.height;
  const int width = w.size.width;
  if (height < 1 || width < 1) return;
  int row = w.cursor.row;
  if (row > height) {
    // Scroll up until the cursor row is the last row.
    const int shift = std::min(row - height, height);
    // In a window of 25 rows, cursor row 26 shifts by 1 and row 40 by 15; row 60 is capped at 25,
    // which blanks the whole window. Rotating reuses the strings of the lost top rows at the
    // bottom, so their width stays right and only their text has to be blanked.
    std::rotate(w.rows.begin(), w.rows.begin() + shift, w.rows.end());
    for (int r = height - shift; r < height; ++r) std::fill(w.rows[r].begin(), w.rows[r].end(), ' ');
    row = height;
  }
  std::string& line = w.rows[static_cast<std::size_t>(row - 1)];
  int c = w.cursor.col - 1;
  for (const char ch : text) {
    if (c >= width) break;
    if (ch == '\t') {
      // From index 3 the next stop is 8, and from 8 it is 16. At index 76 of 80 columns the stop
      // is cut to 80, which ends the loop at the next character.
      const int next = std::min((c / kTabStop + 1) * kTabStop, width);
      std::fill(line.begin() + c, line.begin() + next, ' ');
      c = next;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(ch);
    line[static_cast<std::size_t>(c)] = (u < 0x20 || u == 0x7f) ? ' ' : ch;
    ++c;
  }
  // The row is at most the height here, so adding 1 fits the 16-bit field.
  w.cursor.row = static_cast<std::int16_t>(row + 1);
  w.cursor.col = 1;
}

}  // namespace

std::string Window::row_text(int r) const {
  if (r < 1 || r > static_cast<int>(rows.size())) return {};
  const std::string& s = rows[static_cast<std::size_t>(r - 1)];
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

int WindowModel::set_frame_size(const SizeRecord& r) {
  if (r.kind < 1 || r.kind > 4) return kStatusFailed;
  if (r.kind == 4 && (r.height < 1 || r.width < 1)) return kStatusFailed;
  // The other kinds record only the request, so the last position and size remain readable from
  // the frame.
  if (r.kind == 4)
    frame_ = r;
  else
    frame_.kind = r.kind;
  return kStatusDone;
}

Window* WindowModel::find(int channel) {
  for (Window& w : windows_)
    if (w.channel == channel) return &w;
  return nullptr;
}

const Window* WindowModel::find(int channel) const {
  for (const Window& w : windows_)
    if (w.channel == channel) return &w;
  return nullptr;
}

// The pointer goes into the vector and holds only until another window is opened.
Window* WindowModel::active() { return active_ < 0 ? nullptr : &windows_[static_cast<std::size_t>(active_)]; }

const Window* WindowModel::active_window() const {
  return active_ < 0 ? nullptr : &windows_[static_cast<std::size_t>(active_)];
}

int WindowModel::active_channel() const {
  const Window* w = active_window();
  return w != nullptr ? w->channel : -1;
}

// An existing window comes back untouched, its title included; renaming is left to open_child(). A
// new one becomes active only if none was. The reference is good until the next window is added,
// since that may move them all.
Window& WindowModel::child(int channel, std::string_view title) {
  if (Window* w = find(channel)) return *w;
  windows_.push_back(new_window(channel, title));
  if (active_ < 0) active_ = static_cast<int>(windows_.size()) - 1;
  return windows_.back();
}

void WindowModel::open_child(int channel, std::string_view title) {
  Window& w = child(channel, title);
  w.title = std::string(title);
  w.config.title = w.title;
  // The subtraction gives the index for a found and a new window alike, because w was obtained
  // after any growth of the vector.
  active_ = static_cast<int>(&w - windows_.data());
}

SizeRecord WindowModel::get_size(int channel) const {
  const Window* w = find(channel);
  return w != nullptr ? w->size : SizeRecord{};
}

int WindowModel::set_size(int channel, const SizeRecord& r) {
  Window* w = find(channel);
  // Both checks come before the first change, so a refused request leaves the window as it was.
  if (w == nullptr || r.kind < 1 || r.kind > 4) return kStatusFailed;
  if (r.kind == 4 && (!valid_cells(r.height) || !valid_cells(r.width))) return kStatusFailed;
  if (r.kind == 4) {
    w->size.x = r.x;
    w->size.y = r.y;
    resize_rows(*w, r.height, r.width);
  }
  w->size.kind = r.kind;
  return kStatusDone;
}

WindowConfig WindowModel::get_config(int channel) const {
  const Window* w = find(channel);
  return w != nullptr ? w->config : WindowConfig{};
}

int WindowModel::set_config(int channel, const WindowConfig& c) {
  Window* w = find(channel);
  if (w == nullptr) return kStatusFailed;
  // A -1 becomes the window's present size, so it passes the range check and causes no resize;
  // other values below 1 fail.
  const int rows = c.rows == -1 ? w->size.height : c.rows;
  const int columns = c.columns == -1 ? w->size.width : c.columns;
  if (!valid_cells(rows) || !valid_cells(columns)) return kStatusFailed;
  if (c.colours != -1 && c.colours < 2) return kStatusFailed;
  if (rows != w->size.height || columns != w->size.width) resize_rows(*w, rows, columns);
  WindowConfig& k = w->config;
  // The font is settled first because the pixel sizes below are computed from it.
  if (c.font_size > 0) k.font_size = c.font_size;
  k.rows = static_cast<std::int16_t>(rows);
  k.columns = static_cast<std::int16_t>(columns);
  k.colours = c.colours == -1 ? kDefaultColours : c.colours;
  const long long cell_h = k.font_size;
  // A font size of 1 would halve to 0, so a cell is kept at least one pixel wide.
  const long long cell_w = std::max<long long>(1, k.font_size / 2);
  k.pixel_width = c.pixel_width == -1 ? pixels(columns, cell_w) : c.pixel_width;
  k.pixel_height = c.pixel_height == -1 ? pixels(rows, cell_h) : c.pixel_height;
  if (!c.title.empty()) {
    k.title = c.title;
    w->title = c.title;
  }
  return kStatusDone;
}

int WindowModel::set_bk_color(int index) { return set_colour(&Window::background, index); }

int WindowModel::set_text_color(int index) { return set_colour(&Window::text_colour, index); }

// One of the active window's colours to a palette index (taken modulo the
// palette); returns the previous index, -1 without a window.
int WindowModel::set_colour(int Window::*colour, int index) {
  Window* w = active();
  if (w == nullptr) return -1;
  const int previous = w->*colour;
  // The remainder of a negative number is negative in C++, hence the second step: -1 gives 15 and
  // 17 gives 1. The drawing code indexes its colour table with the result.
  w->*colour = ((index % kPaletteSize) + kPaletteSize) % kPaletteSize;
  return previous;
}

void WindowModel::clear() {
  Window* w = active();
  if (w == nullptr) return;
  for (std::string& r : w->rows) std::fill(r.begin(), r.end(), ' ');
  w->cursor = CursorRecord{1, 1};
}

CursorRecord WindowModel::set_cursor(int row, int col) {
  Window* w = active();
  if (w == nullptr) return CursorRecord{};
  const CursorRecord previous = w->cursor;
  w->cursor = CursorRecord{cursor_value(row), cursor_value(col)};
  return previous;
}

CursorRecord WindowModel::get_cursor() const {
  const Window* w = active_window();
  return w != nullptr ? w->cursor : CursorRecord{};
}

void WindowModel::write_line(int channel, std::string_view text) {
  Window* w = find(channel);
  // child() is reached only for a channel without a window, which then starts with an empty title.
  put_line(w != nullptr ? *w : child(channel, ""), text);
}

// The reference is invalidated when a further window is opened, so it should not be kept across
// writes to new channels.
const Window& WindowModel::window(int channel) const {
  const Window* w = find(channel);
  if (w == nullptr) throw std::out_of_range("no console window on channel " + std::to_string(channel));
  return *w;
}

bool WindowModel::has_window(int channel) const { return find(channel) != nullptr; }

}  // namespace torvale::display
