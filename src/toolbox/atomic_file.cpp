#include "toolbox/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "toolbox/input_error.hpp"

namespace torvale::toolbox {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what, int err) {
  throw InputError(path + ": cannot write " + what + ": " + std::strerror(err));
}

void write_all(int fd, std::string_view text, const std::function<void(int)>& abandon) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) abandon(w < 0 ? errno : EIO);
    done += static_cast<std::size_t>(w);
  }
}

// A link, a device or a pipe is written through: renaming onto it would
// replace the link or the device node (as root, /dev/full itself) by a
// regular file instead of writing where it leads.
void write_through(const std::string& path, std::string_view text, const std::string& what) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(path, what, errno);
  write_all(fd, text, [&](int err) {
    ::close(fd);
    fail(path, what, err);
  });
  if (::close(fd) != 0) fail(path, what, errno);
}

}  // namespace

void write_file_atomically(const std::string& path, std::string_view text, const std::string& what) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    write_through(path, text, what);
    return;
  }
  // A name of this process beside the target (the rename must not cross
  // file systems); a leftover of an earlier process with the same id is
  // stepped over. 0666 lets the umask decide, as for every other file.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = path;
    tmp += ".tmp";
    tmp += std::to_string(::getpid());
    if (attempt > 0) {
      tmp += '-';
      tmp += std::to_string(attempt);
    }
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) fail(path, what, errno);
  }
  const auto abandon = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    fail(path, what, err);
  };
  write_all(fd, text, abandon);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) abandon(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) abandon(errno);
}

}  // namespace torvale::toolbox
