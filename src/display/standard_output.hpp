#pragma once
// What the program prints on standard output (the final window without a
// terminal, --help, --version), written and flushed at once so that a full
// disk, a closed stream or a broken pipe is reported instead of lost.
#include <string_view>

namespace torvale::display {

// Throws InputError "standard output: <reason>" when the text cannot be written whole.
void write_standard_output(std::string_view text);

// Gives the three standard descriptors a harmless stand-in where the caller
// left one closed, before any file is opened: otherwise the run log could
// take descriptor 1 and receive what the program prints. A closed standard
// output becomes a descriptor open only for reading, so printing to it still
// fails (and is reported) rather than vanishing.
void reserve_standard_descriptors();

}  // namespace torvale::display
