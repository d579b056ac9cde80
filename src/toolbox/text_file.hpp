#pragma once
// An input text file read byte by byte, for the settings and ParIni.txt
// readers: a UTF-8 byte-order mark at its start is not part of the text (an
// editor may put one there), and a failed read stops the run naming the file.
// What is read is bounded: a file larger than the bound stops the run, and
// so does a device (/dev/zero would never end), while a pipe is read up to
// the bound.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace torvale::toolbox {

// The most bytes a settings file or ParIni.txt may hold: far beyond any
// real one (the largest basis has 900 coefficients), small enough to read at once.
inline constexpr std::int64_t kMaxTextFileBytes = std::int64_t{16} << 20;

// The line of a file larger than its bound: "<path>: larger than 16 MiB, the
// most <what> may hold".
std::string too_large(const std::string& path, std::int64_t bound, const std::string& what);

class TextFile {
 public:
  // Opens path for reading. False when it cannot be opened; errno then holds
  // the system's reason. A directory opens, but its first read fails. A
  // device, a socket or a regular file beyond the bound throws InputError
  // naming the file.
  bool open(const std::string& path, std::int64_t bound = kMaxTextFileBytes);

  // The next byte, or EOF at the end of the file. A read failure throws
  // InputError: "<path>: cannot read the file: <the system's reason>"; so
  // does a byte beyond the bound (a file that grew, or a pipe).
  int get();

 private:
  struct Closer {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
  };
  std::unique_ptr<std::FILE, Closer> fp_;
  std::string path_;
  std::int64_t bound_ = kMaxTextFileBytes, read_ = 0;
  bool started_ = false;
  unsigned char head_[3] = {0, 0, 0};  // the first bytes, when they are not a byte-order mark
  int head_size_ = 0, head_next_ = 0;

  int read_byte();
};

}  // namespace torvale::toolbox
