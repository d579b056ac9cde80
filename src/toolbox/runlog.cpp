#include "toolbox/runlog.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "toolbox/input_error.hpp"

namespace torvale::toolbox {

namespace {

// Taken for each line, so that an interrupt that ends the process (see
// hold_writes) never falls between the first and the last byte of a line.
std::mutex& line_lock() {
  static std::mutex lock;
  return lock;
}

// Whether this process created a run log, for the line of an interrupt.
std::atomic<bool>& created_one() {
  static std::atomic<bool> created{false};
  return created;
}

}  // namespace

RunLog::~RunLog() {
  if (fd_ >= 0) ::close(fd_);  // every line is already on disk
}

void RunLog::open(const std::string& path) {
  if (fd_ >= 0) close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    throw InputError(path + ": cannot create the run log: " + std::strerror(err));
  }
  fd_ = fd;
  path_ = path;
  complete_ = 0;
  created_one().store(true);
}

void RunLog::write_line(std::string_view line) {
  if (fd_ < 0) throw std::logic_error("RunLog::write_line: the run log is not open");
  buffer_.assign(line);
  buffer_.append("\r\n");
  // One write per line and no buffer of our own, so the line is on disk
  // before the next one is formed.
  const std::lock_guard<std::mutex> whole(line_lock());
  std::size_t done = 0;
  int err = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : EIO;
      break;
    }
  }
  if (err == 0) {
    complete_ += static_cast<std::int64_t>(done);
    return;
  }
  // Taking the torn line back needs no room on the disk and is allowed
  // above the file-size limit.
  if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(complete_)) == 0)
    ::lseek(fd_, static_cast<off_t>(complete_), SEEK_SET);
  throw InputError(path_ + ": cannot write to the run log: " + std::strerror(err));
}

void RunLog::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    throw InputError(path_ + ": cannot close the run log: " + std::strerror(err));
  }
}

bool RunLog::hold_writes() {
  line_lock().lock();  // held until the process ends
  return created_one().load();
}

}  // namespace torvale::toolbox
