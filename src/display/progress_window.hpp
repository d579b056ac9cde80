#pragma once
// The program's one window, "Program Progress": the frame it lives in, how
// it is opened, and how the program ends with it on show.
#include <cstdint>
#include <string_view>

#include "display/console.hpp"

namespace torvale::display {

// The console's start-up hook: sizes the frame window. Always true.
bool INITIALSETTINGS(Console& console);
// Opens the progress window: child on channel, 5,5, grown by grow cells,
// font 1.25 times larger, background 7, text 0, cleared.
void MAKESMALLWINDOW(Console& console, int channel, std::string_view title, std::int16_t grow);

// End of the program: live, the final window, a prompt to press Enter to
// close it, and the terminal given back; otherwise the active window's
// rows printed as plain text on stdout, one per line, trailing blanks
// removed and trailing empty rows omitted (InputError when they cannot be
// written).
void end_of_program(Console& console);

}  // namespace torvale::display
