#pragma once
// What keeps a sweep inside its output folder: checks of every argument that
// reaches torvale or sbatch, and file writes that refuse to follow a link
// out of OUT.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvale::sweep {

// The files of a point's folder: torvale's inputs and outputs and the
// sweep's own. No option passed through to torvale may name one.
inline constexpr const char* kPointFiles[] = {"Parameters.txt", "ParIni.txt", "QNP.txt",     "GSP1.txt",
                                              "LogFile.txt",    "Test.txt",   "result.json", "exit.txt",
                                              "point.lock",     "stdout.txt", "stderr.txt"};

// The options passed through to torvale run in a point's folder, so none may
// name a path elsewhere (no "/", no "..") or a file of the folder
// (kPointFiles), and none may hold a control character; --json and --start
// are the sweep's own. Throws SweepError.
void check_torvale_args(const std::vector<std::string>& args);

// Options passed through to sbatch: each "--name=value" or "--name", without
// control characters, and none of the options the sweep sets itself
// (--array, --wait, --output, --error, --chdir, --wrap, ...). Throws SweepError.
void check_sbatch_args(const std::vector<std::string>& args);

// The folder out/relative, made where missing, each part a real folder (not
// a link) under out. Throws SweepError.
std::filesystem::path make_folder(const std::filesystem::path& out, const std::filesystem::path& relative);

// The bounds of what the sweep reads: a sweep file, a settings file of the
// base, a run's result.json and the sweep's own plan.
inline constexpr std::size_t kMaxSweepFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxResultBytes = std::size_t{64} << 20;
// The plan of a million points (the most a sweep may have) over two keys is
// about 110 MB.
inline constexpr std::size_t kMaxPlanBytes = std::size_t{1} << 30;

// The whole of a file of at most `bound` bytes, a regular file or (with
// pipes) a pipe read up to the bound. A device, a folder, a larger file or
// one that cannot be read throws SweepError naming the file and `what`.
std::string read_bounded(const std::filesystem::path& file, std::size_t bound, const std::string& what,
                         bool pipes = true);

// The same for a file of a run folder, which must be a regular file: none
// where it is missing, cannot be read, or is anything else.
std::optional<std::string> read_run_file(const std::filesystem::path& file, std::size_t bound);

// Writes text to a file of an existing folder through a temporary file and a
// rename, so a reader sees the old or the new file, never a part; a link in
// its place is replaced, not followed. Throws SweepError.
void write_file(const std::filesystem::path& file, std::string_view text);

// An exclusive lock (flock) on a file, made where missing and never through a
// link, held until the lock is destroyed; not passed on to programs started.
class FileLock {
 public:
  // Takes the lock unless another process holds it: held() says which, and
  // error() is the system's reason when the file could not be opened at all
  // (a read-only file system), 0 when another process holds the lock.
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  int error() const { return error_; }
  // The descriptor of the lock: a program that inherits it (Command::keep_fd)
  // holds the lock as long as it, or anything it starts, runs.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  int error_ = 0;
};

}  // namespace torvale::sweep
