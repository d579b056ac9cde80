#include "plot/gnuplot.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <string_view>
#include <utility>
#include <vector>

#include "plot/gnuplot_script.hpp"
#include "plot/inline_svg.hpp"

extern char** environ;

namespace torvale::plot {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Pipes for gnuplot's input and outputs. gnuplot reads a script named on its
// command line through buffered file input but its standard input a byte at
// a time, so it is given its input pipe as /dev/stdin, which a socket could
// not be opened as.
void channel(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw PlotError(std::string("gnuplot: no pipe: ") + std::strerror(errno));
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
}

// SIGPIPE blocked in this thread while it writes to gnuplot: a gnuplot that
// exited early then shows as EPIPE, and the signal the write raised, pending
// on this thread, is taken before the old mask returns.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;
  ~NoSigpipe() {
    if (sigismember(&old_, SIGPIPE)) return;  // blocked before: left as it was
    const timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_{}, old_{};
};

std::string first_line(const std::string& text) {
  // gnuplot echoes the failing command and a caret before the message.
  std::string best;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    p = e + 1;
    const auto lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos) continue;
    line = line.substr(lead);
    if (line.starts_with("gnuplot>") || line == "^") continue;
    constexpr std::string_view script_name = "\"/dev/stdin\" ";  // where a script's message says it stopped
    if (line.starts_with(script_name)) line = line.substr(script_name.size());
    best = line;
    if (line.find("line ") == 0 || line.find("rror") != std::string::npos) break;
  }
  return best;
}

}  // namespace

GnuplotProgram::GnuplotProgram(const GnuplotOptions& options) {
  Fd in, child_in, out, child_out, err, child_err;
  channel(child_in, in);
  channel(out, child_out);
  channel(err, child_err);
  // Our end of the input never blocks, so that run() can read gnuplot's
  // output whenever gnuplot waits for it to be read.
  ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, child_err.get(), 2);
  std::vector<char> exe(options.executable.begin(), options.executable.end());
  exe.push_back('\0');
  char script_file[] = "/dev/stdin";
  char* argv[] = {exe.data(), script_file, nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, exe.data(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (rc == ENOENT) {
      throw PlotError("gnuplot not found ('" + options.executable +
                      "'): install Debian's gnuplot-nox to draw the figures");
    }
    throw PlotError("cannot start gnuplot ('" + options.executable + "'): " + std::strerror(rc));
  }
  pid_ = pid;
  in_ = in.release();
  out_ = out.release();
  err_ = err.release();
}

GnuplotProgram::GnuplotProgram(GnuplotProgram&& other) noexcept
    : in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      pid_(std::exchange(other.pid_, -1)) {}

GnuplotProgram::~GnuplotProgram() { finish(); }

// Closes what is still open and waits for the program: without its input
// and its outputs it ends at once.
void GnuplotProgram::finish() {
  for (int* fd : {&in_, &out_, &err_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (pid_ < 0) return;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string GnuplotProgram::run(const std::string& script) {
  if (pid_ < 0) throw PlotError("gnuplot: the program has already run");
  Fd in(std::exchange(in_, -1)), out(std::exchange(out_, -1)), err(std::exchange(err_, -1));
  const NoSigpipe no_sigpipe;

  // Feed the script and drain both outputs at once: gnuplot may write the SVG
  // before it has read the last command.
  std::string svg, messages;
  std::size_t sent = 0;
  if (script.empty()) in.close();
  char buf[65536];
  while (out.get() >= 0 || err.get() >= 0) {
    pollfd fds[3];
    Fd* fd[3];
    std::string* into[3];  // null for gnuplot's input
    nfds_t n = 0;
    if (in.get() >= 0) fds[n] = {in.get(), POLLOUT, 0}, fd[n] = &in, into[n++] = nullptr;
    if (out.get() >= 0) fds[n] = {out.get(), POLLIN, 0}, fd[n] = &out, into[n++] = &svg;
    if (err.get() >= 0) fds[n] = {err.get(), POLLIN, 0}, fd[n] = &err, into[n++] = &messages;
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      in.close(), out.close(), err.close();
      finish();
      throw PlotError(std::string("gnuplot: poll failed: ") + std::strerror(e));
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (!into[i]) {
        const ssize_t w = ::write(in.get(), script.data() + sent, script.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        // All sent, or gnuplot stopped reading (its status tells why).
        if (sent == script.size() || (w < 0 && errno != EINTR && errno != EAGAIN)) in.close();
        continue;
      }
      const ssize_t r = ::read(fd[i]->get(), buf, sizeof buf);
      if (r > 0)
        into[i]->append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || errno != EINTR)
        fd[i]->close();
    }
  }
  in.close();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string why = first_line(messages);
    if (why.empty()) {
      why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "killed by a signal";
    }
    throw PlotError("gnuplot failed: " + why);
  }
  return svg;
}

std::string run_gnuplot(const std::string& script, const GnuplotOptions& options) {
  GnuplotProgram program(options);
  return program.run(script);
}

std::string render_svg(const Figure& figure, const GnuplotOptions& options) {
  return inline_svg(run_gnuplot(gnuplot_script(figure), options), figure.id, figure.title);
}

namespace {

// The figures' SVG elements from one gnuplot program: each script ends its
// document ("unset output"), so the documents follow one another on
// standard output, each closed by its </svg>.
std::vector<std::string> draw_together(std::span<const Figure> figures, std::span<const std::string> scripts,
                                       GnuplotProgram& program) {
  std::string script;
  for (const std::string& s : scripts) script += s;
  const std::string all = program.run(script);
  constexpr std::string_view close = "</svg>";
  std::vector<std::string> out;
  std::size_t from = 0;
  for (const Figure& f : figures) {
    const std::size_t end = all.find(close, from);
    if (end == std::string::npos) throw PlotError("gnuplot printed no SVG for figure '" + f.title + "'");
    out.push_back(inline_svg(std::string_view(all).substr(from, end + close.size() - from), f.id, f.title));
    from = end + close.size();
  }
  return out;
}

}  // namespace

std::vector<std::string> render_svgs(std::span<const Figure> figures, const GnuplotOptions& options) {
  std::vector<GnuplotProgram> programs;
  const std::size_t n =
      std::min<std::size_t>(figures.size(), static_cast<std::size_t>(std::max(options.processes, 1)));
  for (std::size_t i = 0; i < n; ++i) programs.emplace_back(options);
  return render_svgs(figures, programs);
}

std::vector<std::string> render_svgs(std::span<const Figure> figures, std::span<GnuplotProgram> programs) {
  if (figures.empty()) return {};
  if (programs.empty()) return render_svgs(figures, GnuplotOptions{});
  std::vector<std::string> scripts;
  std::size_t total = 0;
  for (const Figure& f : figures) {
    scripts.push_back(gnuplot_script(f));
    total += scripts.back().size();
  }
  // Runs of neighbouring figures, a new one begun once a run holds its share
  // of the script.
  const std::size_t count = std::min(figures.size(), programs.size());
  std::vector<std::size_t> starts;
  std::size_t sum = 0;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    if (starts.empty() || (sum * count >= total * starts.size() && starts.size() < count))
      starts.push_back(i);
    sum += scripts[i].size();
  }
  starts.push_back(figures.size());

  std::vector<std::future<std::vector<std::string>>> runs;
  for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
    const std::size_t a = starts[r], n = starts[r + 1] - a;
    runs.push_back(std::async(std::launch::async, draw_together, figures.subspan(a, n),
                              std::span<const std::string>(scripts).subspan(a, n), std::ref(programs[r])));
  }
  std::vector<std::string> out;
  for (auto& run : runs)  // every run is waited for before an error leaves
    run.wait();
  for (auto& run : runs)
    for (std::string& svg : run.get()) out.push_back(std::move(svg));
  return out;
}

}  // namespace torvale::plot
