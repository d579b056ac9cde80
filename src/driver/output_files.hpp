#pragma once
// The files of --json and --report checked before a run starts: an output
// may not replace a file the run reads or writes itself (its settings, its
// starting coefficients, the --start file, the log, the trace), the other
// output, or be a folder. Files are compared as the system sees them: the
// same file under another name (./x, a link, a hard link) is the same file.
#include "driver/cli.hpp"

namespace torvale::driver {

// Throws InputError with one line naming the option, its file and the file
// of the run it would replace.
void check_output_files(const CommandLine& cl);

}  // namespace torvale::driver
