/*
 * Changes the windows in memory and keeps a live terminal display in step with them. The changes
 * pass through one helper, which holds the display's lock during the change and notifies the
 * display afterwards; without a display it simply changes memory. Messages go to the display, else
 * to the progress line, else straight to standard error. Ending the display and abandoning it may
 * happen on different threads, so both take the same mutex.
 */
#include "display/console.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>

#include <unistd.h>

namespace torvale::display {

Console::Console(bool live, bool progress_line) {
  if (live) display_ = TerminalDisplay::open(windows_);
  // Also reached when live was asked for but the terminal could not be opened, so such a run can
  // still have its line.
  if (progress_line && !display_) status_ = std::make_unique<StatusLine>(STDERR_FILENO);
}

// Members are destroyed in reverse order, so the display goes before the windows it was opened on.
Console::~Console() = default;

template <class Edit>
auto Console::edit(Edit&& change, bool draw_now) {
  std::unique_lock<std::mutex> lock;
  if (display_) lock = display_->lock();
  const auto done = [&] {
    if (!display_) return;
    display_->changed();
    // Unlocked before drawing, so draw_now cannot count on this call still holding the lock.
    lock.unlock();
    if (draw_now) display_->draw_now();
  };
  if constexpr (std::is_void_v<decltype(change())>) {
    change();
    done();
  } else {
    // Held in a local so that the display is notified and unlocked before the value is returned.
    const auto result = change();
    done();
    return result;
  }
}

int Console::set_frame_size(const SizeRecord& r) {
  return edit([&] { return windows_.set_frame_size(r); });
}

void Console::open_child(int channel, std::string_view title) {
  edit([&] { windows_.open_child(channel, title); });
}

int Console::set_size(int channel, const SizeRecord& r) {
  return edit([&] { return windows_.set_size(channel, r); });
}

int Console::set_config(int channel, const WindowConfig& c) {
  return edit([&] { return windows_.set_config(channel, c); });
}

int Console::set_bk_color(int index) {
  return edit([&] { return windows_.set_bk_color(index); });
}

int Console::set_text_color(int index) {
  return edit([&] { return windows_.set_text_color(index); });
}

void Console::clear() {
  edit([&] { windows_.clear(); }, true);
}

CursorRecord Console::set_cursor(int row, int col) {
  return edit([&] { return windows_.set_cursor(row, col); });
}

void Console::write_line(int channel, std::string_view text) {
  edit([&] { windows_.write_line(channel, text); });
}

void Console::show(std::string_view caption, std::string_view text) {
  if (display_) {
    display_->message(caption, text);
    return;
  }
  std::string line;
  if (!caption.empty()) {
    line.append(caption);
    line.append(": ");
  }
  line.append(text);
  // Each break character becomes one blank, so "\r\n" leaves two.
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  line.push_back('\n');
  // Standard output is buffered separately; flushing it first keeps earlier output ahead of the
  // message when both reach the same place.
  std::fflush(stdout);
  if (status_) {
    status_->print(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Console::finish(std::string_view prompt) {
  if (!display_) return;
  display_->finish(prompt);
  // Declared before the lock and so destroyed after it: the display is torn down once the mutex is
  // free again.
  std::unique_ptr<TerminalDisplay> done;
  const std::lock_guard<std::mutex> lock(display_mutex_);
  done.swap(display_);
}

void Console::abandon() {
  const std::lock_guard<std::mutex> lock(display_mutex_);
  if (display_) display_->abandon();
  if (status_) status_->abandon();
}

}  // namespace torvale::display
