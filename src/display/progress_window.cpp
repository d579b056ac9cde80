/*
 * Sizes the console's frame, opens the progress window and ends the program with that window on
 * show or printed. Sizes and settings are read from the console, altered and written back, so
 * fields not touched here keep their values.
 */
#include "display/progress_window.hpp"

#include <string>

#include "display/standard_output.hpp"

namespace torvale::display {

namespace {

constexpr double kFontGrowth = 1.25;
constexpr std::int16_t kProgressX = 5;
constexpr std::int16_t kProgressY = 5;
constexpr int kProgressBackground = 7;
constexpr int kProgressText = 0;

constexpr std::string_view kFinishedPrompt = "Program finished. Press Enter to close the window.";

}  // namespace

bool INITIALSETTINGS(Console& console) {
  const SizeRecord frame{4, 25, 25, 600, 900};
  console.set_frame_size(frame);
  return true;
}

void MAKESMALLWINDOW(Console& console, int channel, std::string_view title, std::int16_t grow) {
  console.open_child(channel, title);
  SizeRecord size = console.get_size(channel);
  size.x = kProgressX;
  size.y = kProgressY;
  // The sum is made as an int and narrowed to 16 bits, so size plus grow must stay within 32767.
  size.height = static_cast<std::int16_t>(size.height + grow);
  size.width = static_cast<std::int16_t>(size.width + grow);
  size.kind = 4;
  console.set_size(channel, size);

  WindowConfig config = console.get_config(channel);
  config.pixel_width = -1;
  config.pixel_height = -1;
  config.columns = -1;
  config.rows = -1;
  config.colours = -1;
  // The product is cut to a whole number: 18 times 1.25 is 22.5 and becomes 22.
  config.font_size = static_cast<std::int32_t>(config.font_size * kFontGrowth);
  console.set_config(channel, config);

  console.set_bk_color(kProgressBackground);
  console.set_text_color(kProgressText);
  console.clear();
}

void end_of_program(Console& console) {
  if (console.live()) {
    console.finish(kFinishedPrompt);
    return;
  }
  const Window* w = console.active_window();
  if (w == nullptr) return;
  // Rows are numbered from 1, so the row count is also the last row's number. It drops to 0 when
  // every row is empty.
  int last = static_cast<int>(w->rows.size());
  while (last > 0 && w->row_text(last).empty()) --last;
  // Collected into one string so that a failed write is reported once, for the whole text. Empty
  // rows between filled ones stay as blank lines.
  std::string out;
  for (int r = 1; r <= last; ++r) {
    out.append(w->row_text(r));
    out.push_back('\n');
  }
  write_standard_output(out);
}

}  // namespace torvale::display
