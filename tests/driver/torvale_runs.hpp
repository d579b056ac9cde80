#pragma once
// Running the built torvale as a user would, for the end-to-end tests: in a
// copy of an example folder, through the shell or as a child process whose
// descriptors, file-size limit and signals the test controls, or in a
// pseudo-terminal driven through tmux.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace torvale::testing {

struct RunResult {
  int status = -1;  // exit status; -1 when the program did not exit
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

// The log with the lines that differ from run to run masked: the date line and the run time.
inline std::string masked_log(const std::string& log) {
  std::string out;
  bool first = true;
  for (std::string line : lines_of(log)) {
    if (first) line = "<date>\r";
    if (line.rfind("Run time=", 0) == 0) line = "Run time=<masked>\r";
    out += line + "\n";
    first = false;
  }
  return out;
}

inline void copy_example(const std::string& name, const TempDir& dir) {
  std::filesystem::copy(std::filesystem::path(TORVALE_EXAMPLES) / name, dir.path(),
                        std::filesystem::copy_options::recursive);
}

// Replaces the line of a setting in a Parameters.txt text.
// The key at the start of a line: "eta=" also ends "beta=".
inline std::string with_setting(std::string params, const std::string& key, const std::string& value) {
  std::size_t at = 0;
  if (params.rfind(key + "=", 0) != 0) {
    at = params.find("\n" + key + "=");
    if (at == std::string::npos) throw std::invalid_argument("no setting " + key + " to change");
    ++at;
  }
  const auto end = params.find('\n', at);
  return params.replace(at, end - at, key + "=" + value);
}

inline void set_setting(const TempDir& dir, const std::string& key, const std::string& value) {
  dir.write("Parameters.txt", with_setting(dir.read("Parameters.txt"), key, value));
}

// The tensor-collocation example on a 12 x 12 basis, its 6 x 6 solution as
// the start, so that the solver runs long enough for its progress to be seen.
inline void enlarge_tensor_example(const TempDir& dir) {
  copy_example("tensor-collocation", dir);
  set_setting(dir, "degree1", "12");
  set_setting(dir, "degree2", "12");
  std::istringstream small(dir.read("ParIni.txt"));
  std::vector<double> start(144, 0.0);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) small >> start[i * 12 + j];
  std::ostringstream large;
  large.precision(17);
  for (double v : start) large << v << '\n';
  dir.write("ParIni.txt", large.str());
}

// Runs torvale with args in dir through the shell, standard input from /dev/null.
inline RunResult run_torvale(const TempDir& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.path().string() + "' && '" TORVALE_EXE "' " + args +
                          " </dev/null >stdout.txt 2>stderr.txt";
  const int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = dir.read("stdout.txt");
  r.err = dir.read("stderr.txt");
  return r;
}

// How a child torvale is started.
struct Launch {
  std::vector<std::string> args;
  std::optional<std::string> out = "stdout.txt";  // standard output; none: closed
  long long file_size_limit = -1;                 // bytes; -1: none
  long long address_space_limit = -1;             // bytes (ulimit -v); -1: none
  long long stack_limit = -1;  // bytes (ulimit -s), also each new thread's stack; -1: as is
};

// A started torvale and the read end of its standard error.
struct Child {
  pid_t pid = -1;
  int err = -1;
};

// Starts torvale in dir with standard input from /dev/null, standard error
// into a pipe (so that the file-size limit does not cut it), SIGINT and
// SIGTERM at their default actions.
inline Child start_torvale(const TempDir& dir, const Launch& how) {
  std::vector<std::string> argv_s{TORVALE_EXE};
  argv_s.insert(argv_s.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string where = dir.path().string();
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
  }
  // The child: only async-signal-safe calls up to exec.
  if (::chdir(where.c_str()) != 0) ::_exit(126);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = how.out ? ::open(how.out->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  if (in < 0 || (how.out && out < 0)) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(pipe_fds[1], 2);
  if (out >= 0)
    ::dup2(out, 1);
  else
    ::close(1);
  for (const int fd : {in, out})
    if (fd > 2) ::close(fd);
  if (how.file_size_limit >= 0) {
    const rlimit lim{static_cast<rlim_t>(how.file_size_limit), static_cast<rlim_t>(how.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  if (how.address_space_limit >= 0) {
    const rlimit lim{static_cast<rlim_t>(how.address_space_limit),
                     static_cast<rlim_t>(how.address_space_limit)};
    ::setrlimit(RLIMIT_AS, &lim);
  }
  if (how.stack_limit >= 0) {
    const rlimit lim{static_cast<rlim_t>(how.stack_limit), static_cast<rlim_t>(how.stack_limit)};
    ::setrlimit(RLIMIT_STACK, &lim);
  }
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Waits for the child and collects its standard error; the status is -1
// when a signal ended it. A child still running after the given time is
// killed, so that a fault cannot hang the suite.
inline RunResult finish(const Child& child, std::chrono::seconds patience = std::chrono::seconds(120)) {
  RunResult r;
  if (child.pid < 0) return r;
  ::fcntl(child.err, F_SETFL, O_NONBLOCK);
  const auto drain = [&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(child.err, buf, sizeof buf)) > 0;)
      r.err.append(buf, static_cast<std::size_t>(n));
  };
  const auto until = std::chrono::steady_clock::now() + patience;
  int rc = 0;
  while (::waitpid(child.pid, &rc, WNOHANG) == 0) {
    drain();
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &rc, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  drain();
  ::close(child.err);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

inline RunResult run_launched(const TempDir& dir, const Launch& how) {
  RunResult r = finish(start_torvale(dir, how));
  if (how.out && *how.out == "stdout.txt") r.out = dir.read("stdout.txt");
  return r;
}

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A tmux session of 120 x 40 cells running command in a shell; killed at the end.
class TmuxSession {
 public:
  TmuxSession(const TempDir& dir, const std::string& command)
      : dir_(dir), name_("torvale-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++count())) {
    // The command stands in double quotes for the shell of std::system, which
    // must not expand it (a "$?" is the status torvale leaves in the pane).
    std::string quoted;
    for (const char c : command) {
      if (c == '"' || c == '$' || c == '\\' || c == '`') quoted.push_back('\\');
      quoted.push_back(c);
    }
    const std::string start = "tmux new-session -d -s " + name_ + " -x 120 -y 40 \"" + quoted + "\"";
    started_ = std::system(start.c_str()) == 0;
  }
  ~TmuxSession() { std::system(("tmux kill-session -t " + name_ + " 2>/dev/null").c_str()); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  std::string screen() const { return query("capture-pane -p -t " + name_); }
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string format(const std::string& f) const { return query("display -p -t " + name_ + " '" + f + "'"); }
  void keys(const std::string& k) const { std::system(("tmux send-keys -t " + name_ + " " + k).c_str()); }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  std::string query(const std::string& args) const {
    const std::string file = dir_.file("tmux-out.txt");
    std::system(("tmux " + args + " > '" + file + "'").c_str());
    return slurp(file);
  }

  const TempDir& dir_;
  std::string name_;
  bool started_ = false;
};

}  // namespace torvale::testing
