#pragma once
// LogFile.txt: replaced by every run, one line per write, CR LF line ends,
// each line on disk as soon as it is written so a run that stops early or is
// killed keeps every line so far. The file only ever holds whole lines: a
// line the disk or the file-size limit cuts short is taken back.
#include <cstdint>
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
  bool is_open() const noexcept { return fd_ >= 0; }
  // Throws InputError naming the file and the reason when the line cannot be
  // written whole; the file then ends with the line before.
  void write_line(std::string_view line);
  void close();

  // For a process about to end on an interrupt: waits until no log line is
  // half written and keeps every log of the process from writing another.
  // Never returns the logs to service. True when the process created a log.
  static bool hold_writes();

 private:
  int fd_ = -1;
  std::string path_;
  std::int64_t complete_ = 0;  // bytes of the lines written whole
  std::string buffer_;         // the line with its CR LF, reused
};

}  // namespace torvale::toolbox
