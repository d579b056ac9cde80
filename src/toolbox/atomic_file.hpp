#pragma once
// A whole file written at once: the text goes to a temporary file beside the
// target, which is then renamed onto it, so a reader sees the old file or
// the complete new one and never a part. A target that is a link, a device
// or a pipe is written through in place instead, so that --json /dev/stdout
// and a link to a file elsewhere go where they lead.
#include <string>
#include <string_view>

namespace torvale::toolbox {

// Writes text to path. On any failure the temporary file is removed, the
// target is left as it was and InputError says
// "<path>: cannot write <what>: <reason>".
void write_file_atomically(const std::string& path, std::string_view text, const std::string& what);

}  // namespace torvale::toolbox
