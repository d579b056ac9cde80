/*
 * Vets options before they are passed through, and creates the folders, files and locks of a
 * sweep. The two checks take arguments one by one and throw at the first they refuse. write_file
 * and FileLock refuse or replace a link only at the last name of a path; the folders above it are
 * what make_folder checks, so their paths should build on its result.
 */
#include "sweep/safety.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sweep/sweep_error.hpp"

namespace torvale::sweep {
namespace fs = std::filesystem;

namespace {

bool has_control(std::string_view s) {
  // As unsigned char, UTF-8 bytes from 0x80 up stay large; as negative signed values they would
  // count as control characters.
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
    // Two dots count anywhere, even inside a name such as a..b.
    if (a.find('/') != std::string::npos || a.find("..") != std::string::npos) {
      throw SweepError(shown +
                       " names a path: options run in each point's folder and may name files there only");
    }
    // Cut at the "=", so "--json" and "--json=x" are both caught.
    const std::string name = a.substr(0, a.find('='));
    if (name == "--json" || name == "--start")
      throw SweepError(shown + ": torvale-sweep sets " + name + " itself");
  }
}

void check_sbatch_args(const std::vector<std::string>& args) {
  static const char* const own[] = {"--array",         "--wait",  "--output",   "--error",
                                    "--chdir",         "--wrap",  "--parsable", "--job-name",
                                    "--cpus-per-task", "--input", "--test-only"};
  for (const std::string& a : args) {
    const std::string shown = "sbatch option \"" + a + "\"";
    if (has_control(a)) throw SweepError(shown + " holds a control character");
    // The length test turns away a bare "--".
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
  // Goes one level at a time, so nothing is created below a level before that level is known to be
  // a real folder. out itself is not checked.
  for (const fs::path& part : relative) {
    if (part == ".." || part == "." || part.empty() || part.is_absolute()) {
      throw SweepError(relative.string() + ": not a folder inside " + out.string());
    }
    at /= part;
    std::error_code ec;
    // symlink_status describes a link itself, where status would describe its target.
    const auto st = fs::symlink_status(at, ec);
    if (st.type() == fs::file_type::not_found) {
      // When another task has just made the folder, create_directory returns false without an
      // error, which counts as success.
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

void write_file(const fs::path& file, std::string_view text) {
  // For exit.txt in process 4242 the name is .exit.txt.tmp4242. The pid keeps processes apart, and
  // sharing the folder lets the rename replace the file in one step.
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
      // Saved first, because close and unlink may overwrite errno.
      const int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw SweepError(file.string() + ": cannot write: " + std::strerror(e));
    }
    done += static_cast<std::size_t>(w);
  }
  // fsync comes before the rename, so the final name is not given to data that failed to reach the
  // disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), file.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    throw SweepError(file.string() + ": cannot write: " + std::strerror(e));
  }
}

FileLock::FileLock(const fs::path& file) {
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  // LOCK_NB returns at once instead of waiting. A failed open also leaves held_ false, so callers
  // see both cases alike.
  held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

// Closing the descriptor releases the lock. The file stays: if it were removed, a process that had
// already opened it and a later one could lock two different files.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace torvale::sweep
