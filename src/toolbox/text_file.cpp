/*
 * Hands out a file's bytes one at a time, without a leading EF BB BF. open() must succeed first
 * and resets the state. The first get() reads ahead into head_, which is drained before further
 * reads.
 */
#include "toolbox/text_file.hpp"

#include <cerrno>
#include <cstring>

#include "toolbox/input_error.hpp"

namespace torvale::toolbox {

bool TextFile::open(const std::string& path) {
  fp_.reset(std::fopen(path.c_str(), "rb"));
  path_ = path;
  started_ = false;
  head_size_ = head_next_ = 0;
  return fp_ != nullptr;
}

int TextFile::read_byte() {
  errno = 0;
  const int c = getc_unlocked(fp_.get());  // one thread reads a file
  if (c == EOF && std::ferror(fp_.get())) {
    // Saved first, as building the message may change errno.
    const int err = errno;
    throw InputError(path_ + ": cannot read the file: " + std::strerror(err));
  }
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
      // The mismatching byte is stored too, so EF BB 41 comes back whole.
      if (head_[head_size_ - 1] != kMark[head_size_ - 1]) break;
    }
    if (head_size_ == 3 && std::memcmp(head_, kMark, 3) == 0) head_size_ = 0;
  }
  if (head_next_ < head_size_) return head_[head_next_++];
  return read_byte();
}

}  // namespace torvale::toolbox
