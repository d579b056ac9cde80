/*
 * Writes text to standard output, raising any failure as an exception, and fills standard
 * descriptors that were closed at start-up.
 */
#include "display/standard_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/input_error.hpp"

namespace torvale::display {

void write_standard_output(std::string_view text) {
  // Cleared so that an error left by an earlier call is not reported as the reason for this one.
  errno = 0;
  const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (ok) return;
  // Saved before later calls can change it.
  const int err = errno;
  std::clearerr(stdout);
  throw InputError(std::string("standard output: ") + (err != 0 ? std::strerror(err) : "write failed"));
}

void reserve_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor, which is fd itself.
    const int got = ::open("/dev/null", O_RDONLY);
    if (got >= 0 && got != fd) ::close(got);
  }
}

}  // namespace torvale::display
