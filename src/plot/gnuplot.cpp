#include "plot/gnuplot.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

 private:
  int fd_ = -1;
};

// A socket pair rather than a pipe for gnuplot's input: send() with
// MSG_NOSIGNAL reports a gnuplot that exited early as EPIPE instead of
// raising SIGPIPE in this process.
void channel(Fd& ours, Fd& theirs, bool input) {
  int fds[2];
  if (input) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw PlotError(std::string("gnuplot: no socket: ") + std::strerror(errno));
    }
    ours.reset(fds[0]);
    theirs.reset(fds[1]);
    return;
  }
  if (::pipe2(fds, O_CLOEXEC) != 0) throw PlotError(std::string("gnuplot: no pipe: ") + std::strerror(errno));
  ours.reset(fds[0]);
  theirs.reset(fds[1]);
}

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
    best = line;
    if (line.find("line ") == 0 || line.find("rror") != std::string::npos) break;
  }
  return best;
}

}  // namespace

std::string run_gnuplot(const std::string& script, const GnuplotOptions& options) {
  Fd in, child_in, out, child_out, err, child_err;
  channel(in, child_in, true);
  channel(out, child_out, false);
  channel(err, child_err, false);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, child_err.get(), 2);
  std::vector<char> exe(options.executable.begin(), options.executable.end());
  exe.push_back('\0');
  char* argv[] = {exe.data(), nullptr};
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
  child_in.close();
  child_out.close();
  child_err.close();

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
      throw PlotError(std::string("gnuplot: poll failed: ") + std::strerror(errno));
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (!into[i]) {
        const ssize_t w = ::send(in.get(), script.data() + sent, script.size() - sent, MSG_NOSIGNAL);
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
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string why = first_line(messages);
    if (why.empty()) {
      why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "killed by a signal";
    }
    throw PlotError("gnuplot failed: " + why);
  }
  return svg;
}

std::string render_svg(const Figure& figure, const GnuplotOptions& options) {
  return inline_svg(run_gnuplot(gnuplot_script(figure), options), figure.id, figure.title);
}

}  // namespace torvale::plot
