#pragma once
// The live drawing of the console in a terminal, with ncurses: the active
// window of a WindowModel painted as a titled box, at a bounded rate so that
// drawing never slows the solvers, message boxes that wait for Enter, and
// the final window with a prompt.
//
// The program thread owns the windows and is their only writer; it changes
// them only under lock() and calls changed() before letting go. A drawing
// thread copies the active window under that lock when it changed and
// paints the copy, so the program never waits for the terminal except on
// the few forced draws (draw_now, a message box, the end).
#include <memory>
#include <mutex>
#include <string_view>

#include "display/window_model.hpp"

namespace torvale::display {

class TerminalDisplay {
 public:
  // Takes over the terminal of standard input and output and starts drawing
  // the active window of windows, which must outlive the display. Null when
  // the terminal cannot be set up.
  static std::unique_ptr<TerminalDisplay> open(const WindowModel& windows);
  virtual ~TerminalDisplay() = default;  // gives the terminal back if finish was not reached

  // Hold while changing the windows; call changed() before letting go.
  virtual std::unique_lock<std::mutex> lock() = 0;
  virtual void changed() = 0;

  // Program thread: paints the windows as they are now.
  virtual void draw_now() = 0;
  // A centred box captioned caption with an OK button; returns on Enter.
  virtual void message(std::string_view caption, std::string_view text) = 0;
  // The final window with prompt on the row below it; on Enter the terminal
  // is given back.
  virtual void finish(std::string_view prompt) = 0;

  // From another thread, when the process is about to end: gives the
  // terminal back now, whatever the program thread is drawing or waiting
  // for, and draws nothing afterwards.
  virtual void abandon() = 0;
};

}  // namespace torvale::display
