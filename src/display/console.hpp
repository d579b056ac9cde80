#pragma once
// Our own small windowing text console: the windows in memory (window_model)
// and, when standard input and output are terminals, their live drawing with
// ncurses (terminal_display). Every change of the windows goes through here,
// so that the drawing thread never sees a window half changed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "display/status_line.hpp"
#include "display/terminal_display.hpp"
#include "display/window_model.hpp"
#include "toolbox/settings.hpp"

namespace torvale::display {

class Console : public toolbox::MessageBox {
 public:
  // live: draw with ncurses and ask through boxes and prompts (only when
  // standard input and output are terminals); otherwise purely in memory.
  // When the terminal cannot be set up the console falls back to memory.
  // progress_line: in memory, a progress line on standard error too (see
  // StatusLine), through which the message boxes' lines then go.
  explicit Console(bool live, bool progress_line = false);
  ~Console() override;  // gives the terminal back if finish was not reached
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  static constexpr std::int16_t kDefaultRows = WindowModel::kDefaultRows;
  static constexpr std::int16_t kDefaultColumns = WindowModel::kDefaultColumns;
  static constexpr std::int32_t kDefaultFontSize = WindowModel::kDefaultFontSize;
  static constexpr std::int16_t kDefaultColours = WindowModel::kDefaultColours;
  static constexpr std::int16_t kMaxCells = WindowModel::kMaxCells;

  // The window operations of WindowModel. In a terminal the frame is the
  // terminal itself; the frame size is kept but changes nothing on screen.
  int set_frame_size(const SizeRecord& r);
  SizeRecord frame_size() const { return windows_.frame_size(); }
  void open_child(int channel, std::string_view title);
  SizeRecord get_size(int channel) const { return windows_.get_size(channel); }
  int set_size(int channel, const SizeRecord& r);
  WindowConfig get_config(int channel) const { return windows_.get_config(channel); }
  int set_config(int channel, const WindowConfig& c);
  int set_bk_color(int index);
  int set_text_color(int index);
  void clear();  // drawn at once when live
  CursorRecord set_cursor(int row, int col);
  CursorRecord get_cursor() const { return windows_.get_cursor(); }
  int active_channel() const { return windows_.active_channel(); }
  const Window* active_window() const { return windows_.active_window(); }
  void write_line(int channel, std::string_view text);
  const Window& window(int channel) const { return windows_.window(channel); }
  bool has_window(int channel) const { return windows_.has_window(channel); }

  bool live() const { return display_ != nullptr; }
  // The progress line on standard error; null when there is none.
  StatusLine* status_line() { return status_.get(); }

  // Message box with one OK button (the settings readers'): live, a centred
  // box captioned caption that waits for Enter; otherwise the line
  // "<caption>: <text>" (so "Error: <text>") on standard error, line breaks
  // of the text turned into blanks, and the call returns at once.
  void show(std::string_view caption, std::string_view text) override;

  // Live only: the final window with prompt below it, waiting for Enter,
  // then the terminal given back and the console in memory from then on.
  void finish(std::string_view prompt);

  // From another thread, for a process about to end on an interrupt: the
  // terminal given back at once (live), the progress line ended.
  void abandon();

 private:
  // Runs a change of the windows (under the drawing thread's lock when live);
  // draw_now paints at once instead of at the next redraw.
  template <class Edit>
  auto edit(Edit&& change, bool draw_now = false);

  WindowModel windows_;
  std::mutex display_mutex_;  // display_ replaced on one thread, abandoned on another
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<StatusLine> status_;
};

}  // namespace torvale::display
