#pragma once
// LogFile.txt: replaced by every run, one line per write, CR LF line ends,
// each line on disk as soon as it is written so a run that stops early or is
// killed keeps every line so far.
#include <cstdio>
#include <string>
#include <string_view>

namespace torvale::toolbox {

class RunLog {
 public:
  RunLog() = default;
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Creates or replaces the file; throws InputError naming it when it cannot be created.
  void open(const std::string& path);
  bool is_open() const noexcept { return fp_ != nullptr; }
  // Throws InputError when the line cannot be written.
  void write_line(std::string_view line);
  void close();

 private:
  std::FILE* fp_ = nullptr;
  std::string path_;
};

}  // namespace torvale::toolbox
