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
  // NAME=value pairs added to (or replacing in) this process's environment.
  std::vector<std::string> env = {};
  // A descriptor of this process that the program inherits (-1: none), such
  // as a lock that must stay held while the program or anything it starts runs.
  int keep_fd = -1;
  // The signal the program gets when this process dies first.
  int death_signal = 15;  // SIGTERM
};

// Runs the command to its end: its exit status, or 128 + the signal that
// ended it. The program gets death_signal when this process dies first (even
// by SIGKILL), so that nothing it started runs on unattended. Throws SweepError
// when it cannot start, naming the program.
int run(const Command& command);

// Asks for SIGTERM to this process when the one that started it dies, for a
// task that GNU parallel or Slurm started. False when that one is gone already.
bool die_with_parent();

// How an engine ended: its status, and the signal this process passed on
// to it (0 when none).
struct EngineExit {
  int status = 0;
  int signal = 0;
};

// Runs the command like run(), passing SIGINT, SIGTERM and SIGHUP that reach
// this process on to it, so that stopping the sweep stops its engine and the
// points it runs instead of leaving them running unattended; like run(), the
// engine gets SIGTERM when this process is killed outright.
EngineExit run_engine(const Command& command);

// Runs argv and returns what it printed on standard output and standard
// error; empty when it cannot start.
std::string output_of(const std::vector<std::string>& argv);

// This program's own executable, absolute.
std::filesystem::path self_executable();

// Processors this process may run on.
unsigned available_cores();

}  // namespace torvale::sweep
