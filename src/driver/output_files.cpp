/*
 * Refuses a --json or --report path that would overwrite a file on the run's list, comparing by
 * inode or resolved path rather than by spelling. check_output_files builds the list and check
 * throws InputError at the first conflict, so the option's file is neither opened nor changed
 * here.
 */
#include "driver/output_files.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "toolbox/input_error.hpp"
#include "toolbox/printable.hpp"

namespace torvale::driver {

namespace {

namespace fs = std::filesystem;

struct RunFile {
  std::string path;
  std::string what;  // in the message: "Parameters.txt, the run's settings"
};

// Whether a and b name one file: the same inode where both exist, else the
// same path once links, "." and ".." are resolved.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A file that exists and one that does not cannot be the same, so resolving paths is left for
  // when stat finds neither.
  if (ea != eb) return false;
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
  // An error in resolving either path makes the answer false rather than throwing.
  return !ec1 && !ec2 && ca == cb;
}

void check(const char* option, const std::string& path, const std::vector<RunFile>& files) {
  const std::string named = std::string(option) + " " + toolbox::in_quotes(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw InputError(named + ": is a folder; name a file to write");
  for (const RunFile& f : files)
    if (same_file(path, f.path))
      throw InputError(named + ": is " + f.what + "; an output may not replace a file of the run");
}

}  // namespace

void check_output_files(const CommandLine& cl) {
  if (!cl.json && !cl.report) return;
  std::vector<RunFile> files = {
      {"Parameters.txt", "Parameters.txt, the run's settings"},
      {"ParIni.txt", "ParIni.txt, the starting coefficients"},
      {"QNP.txt", "QNP.txt, the minimiser's settings"},
      {"GSP1.txt", "GSP1.txt, the search's settings"},
      {"LogFile.txt", "LogFile.txt, the run log"},
      {"Test.txt", "Test.txt, the trace of the least-squares integral"},
  };
  // A --start value equal to kPerturbation or kGlobal is not treated as a file name, so it adds
  // nothing to compare.
  if (cl.start && *cl.start != kPerturbation && *cl.start != kGlobal)
    files.push_back({*cl.start, "the --start file " + toolbox::in_quotes(*cl.start)});
  if (cl.json) check("--json", *cl.json, files);
  if (cl.report) {
    // The JSON path joins the list only after its own check, where it would have matched itself;
    // --report naming the same file is then refused.
    if (cl.json) files.push_back({*cl.json, "the --json file " + toolbox::in_quotes(*cl.json)});
    check("--report", *cl.report, files);
  }
}

}  // namespace torvale::driver
