#include "toolbox/runlog.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "toolbox/input_error.hpp"

namespace torvale::toolbox {

RunLog::~RunLog() {
  if (fp_ != nullptr) std::fclose(fp_);  // every line is already on disk
}

void RunLog::open(const std::string& path) {
  if (fp_ != nullptr) close();
  // Binary mode: the CR LF line ends are written as they are.
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) {
    const int err = errno;
    throw InputError(path + ": cannot create the run log: " + std::strerror(err));
  }
  fp_ = fp;
  path_ = path;
}

void RunLog::write_line(std::string_view line) {
  if (fp_ == nullptr) throw std::logic_error("RunLog::write_line: the run log is not open");
  // Flushed line by line so that a run that is stopped or killed keeps every line.
  errno = 0;
  const bool ok = std::fwrite(line.data(), 1, line.size(), fp_) == line.size() &&
                  std::fwrite("\r\n", 1, 2, fp_) == 2 && std::fflush(fp_) == 0;
  if (!ok) {
    const int err = errno;
    std::clearerr(fp_);
    throw InputError(path_ +
                     ": cannot write to the run log: " + (err != 0 ? std::strerror(err) : "write failed"));
  }
}

void RunLog::close() {
  if (fp_ == nullptr) return;
  std::FILE* fp = fp_;
  fp_ = nullptr;
  if (std::fclose(fp) != 0) {
    const int err = errno;
    throw InputError(path_ + ": cannot close the run log: " + std::strerror(err));
  }
}

}  // namespace torvale::toolbox
