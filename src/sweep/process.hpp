#pragma once
// Programs started with an argument vector (never a shell command line).
#include <filesystem>
#include <string>
#include <vector>

namespace torvale::sweep {

struct Command {
  std::vector<std::string> argv;           // argv[0] looked up on PATH unless it holds a "/"
  std::filesystem::path cwd = {};          // empty: this process's
  std::filesystem::path stdout_file = {};  // empty: inherited
  std::filesystem::path stderr_file = {};
  bool null_stdin = true;
};

// Runs the command to its end: its exit status, or 128 + the signal that
// ended it. Throws SweepError when it cannot start, naming the program.
int run(const Command& command);

// Runs argv and returns what it printed on standard output and standard
// error; empty when it cannot start.
std::string output_of(const std::vector<std::string>& argv);

// This program's own executable, absolute.
std::filesystem::path self_executable();

// Processors this process may run on.
unsigned available_cores();

}  // namespace torvale::sweep
