/*
 * Starts programs with posix_spawnp and collects their exit status or output. run, run_engine and
 * output_of each build an Actions list, hand it to start and then reap the child: run blocks in
 * waitpid, run_engine polls so that it can forward signals, and output_of first drains a pipe.
 * start reports failure by exception, while a child that cannot be waited for gives status 127.
 */
#include "sweep/process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

class Attributes {
 public:
  Attributes() { posix_spawnattr_init(&a_); }
  ~Attributes() { posix_spawnattr_destroy(&a_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  posix_spawnattr_t* get() { return &a_; }

 private:
  posix_spawnattr_t a_;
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

pid_t start(const Command& c, Actions& actions, posix_spawnattr_t* attributes = nullptr) {
  const std::vector<std::string>& args = c.argv;
  std::vector<char*> argv = pointers(args);
  // Declared outside the if because envp points into these strings until the spawn call returns.
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  if (!c.env.empty()) {
    env_strings = environment(c.env);
    envp = pointers(env_strings);
  }
  pid_t pid = 0;
  // The error comes back as the return value, not in errno.
  const int rc = ::posix_spawnp(&pid, argv[0], actions.get(), attributes, argv.data(),
                                envp.empty() ? environ : envp.data());
  if (rc == ENOENT) throw SweepError(args[0] + ": program not found");
  if (rc != 0) throw SweepError(args[0] + ": cannot start: " + std::strerror(rc));
  return pid;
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

void add_files(const Command& c, Actions& actions) {
  // The files are opened after the change of folder, so relative names are
  // the command's own; O_NOFOLLOW keeps a planted link from redirecting them.
  if (!c.cwd.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), c.cwd.c_str());
  if (c.null_stdin) posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  if (!c.stdout_file.empty())
    posix_spawn_file_actions_addopen(actions.get(), 1, c.stdout_file.c_str(), flags, 0644);
  if (!c.stderr_file.empty())
    posix_spawn_file_actions_addopen(actions.get(), 2, c.stderr_file.c_str(), flags, 0644);
}

}  // namespace

int run(const Command& c) {
  Actions actions;
  add_files(c, actions);
  return wait_for(start(c, actions));
}

EngineExit run_engine(const Command& c) {
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  // Held back from the moment before the engine starts, so none is lost;
  // the engine itself starts with the mask this process had.
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  Actions actions;
  add_files(c, actions);
  Attributes attributes;
  posix_spawnattr_setsigmask(attributes.get(), &before);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  try {
    pid = start(c, actions, attributes.get());
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  EngineExit out{127, 0};
  for (;;) {
    int status = 0;
    // Returns 0 while the engine runs. The kill below is thus reached only before the engine is
    // reaped, when its pid cannot yet belong to another process.
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      out.status = exit_status(status);
      break;
    }
    if (w < 0 && errno != EINTR) break;
    // A tenth of a second between looks: the engine's end is noticed soon
    // enough, and a signal at once.
    const timespec tick{0, 100'000'000};
    // Takes one pending stop signal, or returns -1 after the tick. Forwarding a signal does not
    // end the loop: the engine may need time to stop, and its status is still wanted.
    const int s = ::sigtimedwait(&stops, nullptr, &tick);
    if (s > 0) {
      ::kill(pid, s);
      out.signal = s;
    }
  }
  // A stop that came after the last look is still pending and takes its normal effect here.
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
