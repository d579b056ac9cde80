#include "sweep/process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sweep/sweep_error.hpp"

extern char** environ;

namespace torvale::sweep {
namespace {

class Actions {
 public:
  Actions() { posix_spawn_file_actions_init(&a_); }
  ~Actions() { posix_spawn_file_actions_destroy(&a_); }
  Actions(const Actions&) = delete;
  Actions& operator=(const Actions&) = delete;
  posix_spawn_file_actions_t* get() { return &a_; }

 private:
  posix_spawn_file_actions_t a_;
};

pid_t start(const std::vector<std::string>& args, Actions& actions) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (rc == ENOENT) throw SweepError(args[0] + ": program not found");
  if (rc != 0) throw SweepError(args[0] + ": cannot start: " + std::strerror(rc));
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

int run(const Command& c) {
  Actions actions;
  // The files are opened after the change of folder, so relative names are
  // the command's own; O_NOFOLLOW keeps a planted link from redirecting them.
  if (!c.cwd.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), c.cwd.c_str());
  if (c.null_stdin) posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  if (!c.stdout_file.empty())
    posix_spawn_file_actions_addopen(actions.get(), 1, c.stdout_file.c_str(), flags, 0644);
  if (!c.stderr_file.empty())
    posix_spawn_file_actions_addopen(actions.get(), 2, c.stderr_file.c_str(), flags, 0644);
  return wait_for(start(c.argv, actions));
}

std::string output_of(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  Actions actions;
  posix_spawn_file_actions_adddup2(actions.get(), fds[1], 1);
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), fds[1], 2);
  pid_t pid = 0;
  try {
    pid = start(args, actions);
  } catch (const SweepError&) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "";
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(fds[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fds[0]);
  wait_for(pid);
  return out;
}

std::filesystem::path self_executable() { return std::filesystem::read_symlink("/proc/self/exe"); }

unsigned available_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

}  // namespace torvale::sweep
