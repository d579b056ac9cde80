#pragma once
// What keeps a sweep inside its output folder: checks of every argument that
// reaches torvale or sbatch, and file writes that refuse to follow a link
// out of OUT.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvale::sweep {

// The options passed through to torvale run in a point's folder, so none may
// name a path elsewhere (no "/", no "..") and none may hold a control
// character; --json and --start are the sweep's own. Throws SweepError.
void check_torvale_args(const std::vector<std::string>& args);

// Options passed through to sbatch: each "--name=value" or "--name", without
// control characters, and none of the options the sweep sets itself
// (--array, --wait, --output, --error, --chdir, --wrap, ...). Throws SweepError.
void check_sbatch_args(const std::vector<std::string>& args);

// The folder out/relative, made where missing, each part a real folder (not
// a link) under out. Throws SweepError.
std::filesystem::path make_folder(const std::filesystem::path& out, const std::filesystem::path& relative);

// Writes text to a file of an existing folder through a temporary file and a
// rename, so a reader sees the old or the new file, never a part; a link in
// its place is replaced, not followed. Throws SweepError.
void write_file(const std::filesystem::path& file, std::string_view text);

// An exclusive lock (flock) on a file, made where missing and never through a
// link, held until the lock is destroyed; not passed on to programs started.
class FileLock {
 public:
  // Takes the lock unless another process holds it: held() says which.
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace torvale::sweep
