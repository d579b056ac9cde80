/*
 * Checks the options a sweep hands on, makes its folders, and reads, writes and locks the files in
 * them. Failures are thrown as SweepError naming the option or path, with two exceptions:
 * read_run_file answers nothing, and FileLock keeps errno for its caller. Both readers open first
 * and examine the open descriptor with fstat, so what was tested is what read_all reads.
 * write_file expects its folder to exist, which is the work of make_folder.
 */
#include "sweep/safety.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "sweep/sweep_error.hpp"

namespace torvale::sweep {
namespace fs = std::filesystem;

namespace {

bool has_control(std::string_view s) {
  // Taken as unsigned char, since a signed one would make the bytes of UTF-8 letters negative and
  // so count them as below 0x20.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

void check_torvale_args(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    const std::string shown = "torvale option \"" + a + "\"";
    if (has_control(a)) throw SweepError(shown + " holds a control character");
    if (a.find('/') != std::string::npos || a.find("..") != std::string::npos) {
      throw SweepError(shown +
                       " names a path: options run in each point's folder and may name files there only");
    }
    const std::string name = a.substr(0, a.find('='));
    if (name == "--json" || name == "--start")
      throw SweepError(shown + ": torvale-sweep sets " + name + " itself");
    // A file name stands alone (--report x) or after "=" (--report=x).
    const std::string value =
        a.starts_with("--") && a.find('=') != std::string::npos ? a.substr(a.find('=') + 1) : a;
    for (const char* f : kPointFiles)
      if (value == f) throw SweepError(shown + " names " + f + ", a file of each point's folder");
  }
}

void check_sbatch_args(const std::vector<std::string>& args) {
  static const char* const own[] = {"--array",         "--wait",  "--output",   "--error",
                                    "--chdir",         "--wrap",  "--parsable", "--job-name",
                                    "--cpus-per-task", "--input", "--test-only"};
  for (const std::string& a : args) {
    const std::string shown = "sbatch option \"" + a + "\"";
    if (has_control(a)) throw SweepError(shown + " holds a control character");
    // A short form such as -a would not match the names below, so it stops here; the size test
    // refuses a bare "--".
    if (!a.starts_with("--") || a.size() < 3) {
      throw SweepError(shown + ": give sbatch options in their long form, e.g. --sbatch=--qos=short");
    }
    const std::string name = a.substr(0, a.find('='));
    for (const char* o : own) {
      if (name == o) throw SweepError(shown + ": torvale-sweep sets " + name + " itself");
    }
  }
}

fs::path make_folder(const fs::path& out, const fs::path& relative) {
  fs::path at = out;
  for (const fs::path& part : relative) {
    if (part == ".." || part == "." || part.empty() || part.is_absolute()) {
      throw SweepError(relative.string() + ": not a folder inside " + out.string());
    }
    at /= part;
    std::error_code ec;
    // The status of the entry itself: a link reports as a link, even one to a folder, and ends in
    // the last branch.
    const auto st = fs::symlink_status(at, ec);
    if (st.type() == fs::file_type::not_found) {
      // False without an error means that the folder appeared since the test, say made by another
      // task, and is accepted.
      if (!fs::create_directory(at, ec) && ec) {
        throw SweepError(at.string() + ": cannot create the folder: " + ec.message());
      }
    } else if (st.type() != fs::file_type::directory) {
      throw SweepError(at.string() +
                       ": exists and is not a folder (a link is not followed out of the sweep)");
    }
  }
  return at;
}

namespace {

// Reads fd to its end, at most bound bytes; false past the bound or on an error (errno).
bool read_all(int fd, std::size_t bound, std::string& text, bool& too_large) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Tested before the append, so text stays within the bound even for a pipe or a file that
    // grows while it is read.
    if (text.size() + static_cast<std::size_t>(n) > bound) {
      too_large = true;
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
}

std::string size_text(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::string read_bounded(const fs::path& file, std::size_t bound, const std::string& what, bool pipes) {
  const std::string name = file.string();
  // Opened without waiting for a pipe's writer: a pipe is accepted or refused first.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw SweepError(name + ": cannot read " + what + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw SweepError(name + ": cannot read " + what + ": " + std::strerror(errno));
  const bool pipe = S_ISFIFO(st.st_mode);
  if (!S_ISREG(st.st_mode) && !(pipe && pipes))
    throw SweepError(name + ": not a file (" + what + " is read from a regular file)");
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > bound)
    throw SweepError(name + ": larger than " + size_text(bound) + ", the most " + what + " may hold");
  // With O_NONBLOCK left on, reading a pipe whose writer has sent nothing yet would fail with
  // EAGAIN.
  if (pipe) {
    // Now wait for what the writer sends, as a read of a pipe does.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  std::string text;
  bool too_large = false;
  if (!read_all(fd, bound, text, too_large)) {
    if (too_large)
      throw SweepError(name + ": larger than " + size_text(bound) + ", the most " + what + " may hold");
    throw SweepError(name + ": cannot read " + what + ": " + std::strerror(errno));
  }
  return text;
}

std::optional<std::string> read_run_file(const fs::path& file, std::size_t bound) {
  // O_NOFOLLOW makes the open of a link fail, and O_NONBLOCK keeps a pipe in the file's place from
  // holding up the open until fstat refuses it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > bound)
    return std::nullopt;
  std::string text;
  bool too_large = false;
  if (!read_all(fd, bound, text, too_large)) return std::nullopt;
  return text;
}

void write_file(const fs::path& file, std::string_view text) {
  // For exit.txt and process 4321 the name is .exit.txt.tmp4321: in the same folder, because a
  // rename cannot cross file systems, and with the process id so that two processes of one machine
  // do not write into one file.
  std::string name = ".";
  name += file.filename().string();
  name += ".tmp" + std::to_string(::getpid());
  const fs::path tmp = file.parent_path() / name;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw SweepError(file.string() + ": cannot write: " + std::strerror(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw SweepError(file.string() + ": cannot write: " + std::strerror(e));
    }
    done += static_cast<std::size_t>(w);
  }
  // Synced before the rename; otherwise a crash could leave the new name on a file whose data had
  // not reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), file.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    throw SweepError(file.string() + ": cannot write: " + std::strerror(e));
  }
}

FileLock::FileLock(const fs::path& file) {
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  // LOCK_NB returns at once with EWOULDBLOCK when the lock is taken elsewhere; that case leaves
  // error_ at 0.
  held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  if (!held_ && errno != EWOULDBLOCK) error_ = errno;
}

// Closes without LOCK_UN: an flock belongs to the open file shared with a program that inherited
// the descriptor, and an explicit unlock would take it from that program too. The file stays,
// since removing it would let another process lock a new file of the same name while the old one
// is still locked.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace torvale::sweep
