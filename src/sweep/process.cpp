#include "sweep/process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sweep/sweep_error.hpp"

extern char** environ;

namespace torvale::sweep {
namespace {

// Owns the list of descriptor and folder changes made in the child before the program begins, and
// frees it also when start throws. Not copyable, since two copies would destroy one list twice.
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

// This process's environment with the given NAME=value entries in place of
// (or beside) its own.
std::vector<std::string> environment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Names are compared whole up to the "=", so a change to PATH leaves PATH_X alone.
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& c : changes)
      replaced = replaced || std::string_view(c).substr(0, c.find('=')) == name;
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

// The result borrows the strings' storage, so they must outlive it unchanged. The final null ends
// the list, as the spawn call expects.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

// The exit status of a wait status, or 128 + the signal that ended the program.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A wait interrupted by a signal handler is repeated; other errors, such as a child already
// reaped, give 127.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  return exit_status(status);
}

// For output_of, whose program (torvale --help) needs no watching.
pid_t start(const Command& c, Actions& actions) {
  std::vector<char*> argv = pointers(c.argv);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (rc == ENOENT) throw SweepError(c.argv[0] + ": program not found");
  if (rc != 0) throw SweepError(c.argv[0] + ": cannot start: " + std::strerror(rc));
  return pid;
}

// argv[0] as exec would find it: itself when it holds a "/", else the first
// executable of that name on PATH; empty when there is none.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t p = 0; p <= dirs.size();) {
    std::size_t colon = dirs.find(':', p);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = colon == p ? "." : dirs.substr(p, colon - p);
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    p = colon + 1;
  }
  return "";
}

// Starts the command in a child that gets death_signal when this process dies
// (PR_SET_PDEATHSIG: also when it is killed with SIGKILL, which no handler
// sees), with the signal mask `mask`. fork rather than posix_spawn, which
// cannot ask for that signal; everything the child needs is formed before
// the fork, and after it the child only makes system calls.
pid_t spawn(const Command& c, const sigset_t& mask) {
  const std::string program = find_program(c.argv.at(0));
  if (program.empty()) throw SweepError(c.argv[0] + ": program not found");
  std::vector<char*> argv = pointers(c.argv);
  const std::vector<std::string> env_strings = environment(c.env);
  std::vector<char*> envp = pointers(env_strings);
  const char* cwd = c.cwd.empty() ? nullptr : c.cwd.c_str();
  const char* out = c.stdout_file.empty() ? nullptr : c.stdout_file.c_str();
  const char* err = c.stderr_file.empty() ? nullptr : c.stderr_file.c_str();
  int report[2];  // the child's errno when it cannot exec; closed by a successful exec
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw SweepError(c.argv[0] + ": cannot start: " + std::strerror(errno));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw SweepError(c.argv[0] + ": cannot start: " + std::strerror(e));
  }
  if (pid == 0) {
    const auto fail = [&](int e) {
      [[maybe_unused]] const ssize_t w = ::write(report[1], &e, sizeof e);
      ::_exit(127);
    };
    // The parent may have died before the request: then nobody watches.
    if (::prctl(PR_SET_PDEATHSIG, c.death_signal) != 0 || ::getppid() != parent) ::_exit(127);
    // The files are opened after the change of folder, so relative names are
    // the command's own; O_NOFOLLOW keeps a planted link from redirecting them.
    if (cwd != nullptr && ::chdir(cwd) != 0) fail(errno);
    const auto redirect = [&](int target, const char* file, int flags) {
      const int fd = ::open(file, flags, 0644);
      if (fd < 0 || ::dup2(fd, target) < 0) fail(errno);
      if (fd != target) ::close(fd);
    };
    if (c.null_stdin) redirect(0, "/dev/null", O_RDONLY);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    if (out != nullptr) redirect(1, out, flags);
    if (err != nullptr) redirect(2, err, flags);
    if (c.keep_fd >= 0 && ::fcntl(c.keep_fd, F_SETFD, 0) != 0) fail(errno);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    fail(errno);
  }
  ::close(report[1]);
  int e = 0;
  ssize_t n = 0;
  do {
    n = ::read(report[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    wait_for(pid);
    if (e == ENOENT) throw SweepError(c.argv[0] + ": program not found");
    throw SweepError(c.argv[0] + ": cannot start: " + std::strerror(e));
  }
  return pid;
}

}  // namespace

int run(const Command& c) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return wait_for(spawn(c, mask));
}

bool die_with_parent() {
  const pid_t parent = ::getppid();
  return ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && parent != 1 && ::getppid() == parent;
}

EngineExit run_engine(const Command& c) {
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  // Held back from the moment before the engine starts, so none is lost;
  // the engine itself starts with the mask this process had.
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  pid_t pid = 0;
  try {
    pid = spawn(c, before);
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  EngineExit out{127, 0};
  for (;;) {
    int status = 0;
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      out.status = exit_status(status);
      break;
    }
    if (w < 0 && errno != EINTR) break;
    // A tenth of a second between looks: the engine's end is noticed soon
    // enough, and a signal at once.
    const timespec tick{0, 100'000'000};
    const int s = ::sigtimedwait(&stops, nullptr, &tick);
    if (s > 0) {
      ::kill(pid, s);
      out.signal = s;
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return out;
}

std::string output_of(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  Actions actions;
  // dup2 leaves the copies open across exec, while both original pipe ends close in the child.
  posix_spawn_file_actions_adddup2(actions.get(), fds[1], 1);
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), fds[1], 2);
  pid_t pid = 0;
  try {
    pid = start(Command{args}, actions);
  } catch (const SweepError&) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "";
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (;;) {
    // Returns 0 once no process holds a write end, which is why this process closed its own first.
    const ssize_t r = ::read(fds[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fds[0]);
  // Waiting comes after the pipe is drained: a child blocked on a full pipe would never end. The
  // status is dropped.
  wait_for(pid);
  return out;
}

std::filesystem::path self_executable() { return std::filesystem::read_symlink("/proc/self/exe"); }

// The affinity mask comes first, as it may allow fewer processors than are online. The online
// count serves when the mask cannot be read, and 1 when both fail.
unsigned available_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

}  // namespace torvale::sweep
