#pragma once
// An input text file read byte by byte, for the settings and ParIni.txt
// readers: a UTF-8 byte-order mark at its start is not part of the text (an
// editor may put one there), and a failed read stops the run naming the file.
#include <cstdio>
#include <memory>
#include <string>

namespace torvale::toolbox {

class TextFile {
 public:
  // Opens path for reading. False when it cannot be opened; errno then holds
  // the system's reason. A directory opens, but its first read fails.
  bool open(const std::string& path);

  // The next byte, or EOF at the end of the file. A read failure throws
  // InputError: "<path>: cannot read the file: <the system's reason>".
  int get();

 private:
  struct Closer {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
  };
  std::unique_ptr<std::FILE, Closer> fp_;
  std::string path_;
  bool started_ = false;
  unsigned char head_[3] = {0, 0, 0};  // the first bytes, when they are not a byte-order mark
  int head_size_ = 0, head_next_ = 0;

  int read_byte();
};

}  // namespace torvale::toolbox
