#include "display/status_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace torvale::display {

namespace {

constexpr std::string_view kClearToEnd = "\x1b[K";

// The width a line may take on a terminal without wrapping; 0 when fd is no
// terminal or does not tell.
std::size_t terminal_width(int fd) {
  winsize w{};
  if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_col < 2) return 0;
  return static_cast<std::size_t>(w.ws_col) - 1;
}

}  // namespace

StatusLine::StatusLine(int fd, Clock::duration interval)
    : fd_(fd), interval_(interval), start_(Clock::now()) {
  try {
    ticker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No room for the thread: the run goes on without its line.
  }
}

StatusLine::~StatusLine() { finish(); }

void StatusLine::set(const Activity& a) {
  const std::lock_guard<std::mutex> lock(state_mutex_);
  activity_ = a;
}

Activity StatusLine::activity() const {
  const std::lock_guard<std::mutex> lock(state_mutex_);
  return activity_;
}

void StatusLine::write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the line is a courtesy: a standard error that fails does not stop the run
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void StatusLine::print(std::string_view text) {
  const std::lock_guard<std::mutex> lock(out_mutex_);
  if (shown_) {
    write_out("\r");
    write_out(kClearToEnd);
    shown_ = false;
  }
  write_out(text);
}

void StatusLine::draw(bool last) {
  std::string text = activity_text(activity(), std::chrono::duration<double>(Clock::now() - start_).count());
  const std::lock_guard<std::mutex> lock(out_mutex_);
  if (closed_ || (last && !drawn_)) return;
  if (const std::size_t width = terminal_width(fd_); width > 0 && text.size() > width) text.resize(width);
  std::string out(1, '\r');
  out += text;
  out += kClearToEnd;
  if (last) out += '\n';
  write_out(out);
  shown_ = !last;
  drawn_ = true;
  closed_ = last;
}

void StatusLine::run() {
  // A standard error whose reader has gone fails the write instead of ending the run.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  Clock::time_point next = start_ + interval_;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state_mutex_);
      if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
    }
    draw(false);
    next = Clock::now() + interval_;
  }
}

void StatusLine::finish() {
  {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  draw(true);
}

void StatusLine::abandon() {
  const std::lock_guard<std::mutex> lock(out_mutex_);
  if (shown_) write_out("\n");
  shown_ = false;
  closed_ = true;
}

StatusLine::Buffer::int_type StatusLine::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (c == '\n') sync();
  return c;
}

int StatusLine::Buffer::sync() {
  if (!pending_.empty()) line_.print(pending_);
  pending_.clear();
  return 0;
}

}  // namespace torvale::display
