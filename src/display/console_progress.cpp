/*
 * Sends progress lines to the console's active channel, setting the cursor first because the write
 * itself takes no position, and to the run log.
 */
#include "display/console_progress.hpp"

namespace torvale::display {

void ConsoleProgress::clear() { console_.clear(); }

void ConsoleProgress::at(int row, int col, std::string_view line) {
  console_.set_cursor(row, col);
  console_.write_line(console_.active_channel(), line);
}

void ConsoleProgress::log(std::string_view line) {
  if (log_ != nullptr) log_->write_line(line);
}

}  // namespace torvale::display
