#pragma once
// Our own small windowing text console: a frame window holding child text
// windows bound to output channels, each an in-memory screen (rows of
// characters, a text cursor, colours) that tests can inspect. When standard
// output is a terminal the active window is drawn live with ncurses, at a
// bounded rate so drawing never slows the solvers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/settings.hpp"

namespace torvale::driver {

// Request kind 4 sets position and size.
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

// -1 in the first five fields lets the console choose.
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
  SizeRecord size;                  // character cells
  WindowConfig config;
  int background = 0;               // palette index 0..15
  int text_colour = 15;
  CursorRecord cursor;
  std::vector<std::string> rows;    // rows of exactly size.width characters

  // Text of row r (from 1) without trailing blanks.
  std::string row_text(int r) const;
};

class Display;  // live drawing, console.cpp

class Console : public toolbox::MessageBox {
 public:
  // live: draw with ncurses and ask through boxes and prompts (only when
  // standard input and output are terminals); otherwise purely in memory.
  explicit Console(bool live);
  ~Console() override;

  // Window and first child size the console gives when asked to choose.
  static constexpr std::int16_t kDefaultRows = 25;
  static constexpr std::int16_t kDefaultColumns = 80;

  // Frame window (pixels); kept before the frame exists.
  int set_frame_size(const SizeRecord& r);
  SizeRecord frame_size() const { return frame_; }

  // Opens a child text window bound to channel; it becomes the active window.
  void open_child(int channel, std::string_view title);
  SizeRecord get_size(int channel) const;
  int set_size(int channel, const SizeRecord& r);
  WindowConfig get_config(int channel) const;
  int set_config(int channel, const WindowConfig& c);
  int set_bk_color(int index);      // of the active window; returns the previous index
  int set_text_color(int index);

  // On the active window.
  void clear();
  CursorRecord set_cursor(int row, int col);  // returns the previous cursor
  CursorRecord get_cursor() const;
  int active_channel() const { return active_; }

  // A line at the window's cursor; the cursor then stands at column 1 of the next row.
  void write_line(int channel, std::string_view text);

  const Window& window(int channel) const;
  bool has_window(int channel) const;
  bool live() const { return display_ != nullptr; }

  // Message box with one OK button (the settings readers'): live, a box that
  // waits for Enter; otherwise the text as one line on standard error.
  void show(std::string_view caption, std::string_view text) override;

  // End of the program: live, the final window and a prompt whether to close
  // it; otherwise the active window's rows printed as plain text on stdout.
  void end_of_program();

 private:
  Window& win(int channel);
  const Window* find(int channel) const;
  void touched();

  SizeRecord frame_{4, 25, 25, 600, 900};
  std::vector<Window> windows_;
  int active_ = 0;
  std::unique_ptr<Display> display_;
};

// The console's start-up hook: sizes the frame window. Always true.
bool INITIALSETTINGS(Console& console);
// Opens the progress window: child on channel, 5,5, grown by grow cells,
// font 1.25 times larger, background 7, text 0, cleared.
void MAKESMALLWINDOW(Console& console, int channel, std::string_view title, std::int16_t grow);

}  // namespace torvale::driver
