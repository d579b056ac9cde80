/*
 * Hands out a text file byte by byte under a size bound, stopping with InputError on devices,
 * oversized files and failed reads. A successful open() must come before get(). The first get()
 * settles the byte-order mark through head_; later bytes come from read_byte(), which keeps the
 * running count.
 */
#include "toolbox/text_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "toolbox/input_error.hpp"

namespace torvale::toolbox {

namespace {

std::string mebibytes(std::int64_t bytes) {
  // 16 << 20 reads "16 MiB"; 1000, not a whole multiple of 1 << 20, reads "1000 bytes".
  return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

std::string too_large(const std::string& path, std::int64_t bound, const std::string& what) {
  return path + ": larger than " + mebibytes(bound) + ", the most " + what + " may hold";
}

bool TextFile::open(const std::string& path, std::int64_t bound) {
  fp_.reset(std::fopen(path.c_str(), "rb"));
  path_ = path;
  bound_ = bound;
  read_ = 0;
  started_ = false;
  head_size_ = head_next_ = 0;
  if (fp_ == nullptr) return false;
  struct stat st {};
  if (::fstat(fileno(fp_.get()), &st) == 0) {
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
      fp_.reset();
      throw InputError(path + ": a device, not a file of settings or numbers");
    }
    // Only a regular file's size is known here; a pipe is caught by the count in read_byte().
    if (S_ISREG(st.st_mode) && st.st_size > bound) {
      fp_.reset();
      throw InputError(too_large(path, bound, "a settings file or ParIni.txt"));
    }
  }
  return true;
}

int TextFile::read_byte() {
  errno = 0;
  const int c = getc_unlocked(fp_.get());  // one thread reads a file
  if (c == EOF && std::ferror(fp_.get())) {
    const int err = errno;
    throw InputError(path_ + ": cannot read the file: " + std::strerror(err));
  }
  if (c != EOF && ++read_ > bound_)
    throw InputError(too_large(path_, bound_, "a settings file or ParIni.txt"));
  return c;
}

int TextFile::get() {
  if (!started_) {
    started_ = true;
    static constexpr unsigned char kMark[3] = {0xef, 0xbb, 0xbf};
    while (head_size_ < 3) {
      const int c = read_byte();
      if (c == EOF) break;
      head_[head_size_++] = static_cast<unsigned char>(c);
      if (head_[head_size_ - 1] != kMark[head_size_ - 1]) break;
    }
    // Only the full mark is dropped: EF BB 41 stays in head_ and is handed out in order.
    if (head_size_ == 3 && std::memcmp(head_, kMark, 3) == 0) head_size_ = 0;
  }
  if (head_next_ < head_size_) return head_[head_next_++];
  return read_byte();
}

}  // namespace torvale::toolbox
