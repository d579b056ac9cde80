#include "display/terminal_display.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The function forms only: ncurses' macros (clear, move, erase, ...) would
// collide with ordinary names.
#define NCURSES_NOMACROS
#include <ncurses.h>

namespace torvale::display {

namespace {

constexpr int kPaletteSize = 16;

// At most one redraw per interval while lines pour in; the last state is
// drawn at the latest one interval after it was written.
constexpr std::chrono::milliseconds kRedrawInterval{50};

constexpr const char* kOkButton = "[  OK  ]";

// How long an interrupt waits for a draw in progress before it gives the
// terminal back regardless.
constexpr std::chrono::milliseconds kAbandonWait{250};

// model_ guards the windows and version_, the count of their changes. The
// drawing thread wakes every kRedrawInterval and paints its copy when the
// version moved; paint_ serialises all ncurses calls. No thread waits for
// one of the two locks while it holds the other.
class CursesDisplay final : public TerminalDisplay {
 public:
  CursesDisplay(const WindowModel& windows, SCREEN* screen) : windows_(windows), term_(screen) {
    set_term(term_);
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    colours_ = has_colors() && start_color() != ERR;
    wnoutrefresh(stdscr);
    doupdate();
    drawer_ = std::thread([this] { run(); });
  }

  ~CursesDisplay() override {
    stop_drawer();
    if (term_ != nullptr) close_terminal();
  }

  std::unique_lock<std::mutex> lock() override { return std::unique_lock<std::mutex>(model_); }
  void changed() override { ++version_; }  // model_ held

  void draw_now() override {
    const std::lock_guard<std::timed_mutex> painting(paint_);
    if (gone_) return;
    paint(windows_.active_window());
    drawn_version_ = version_;
  }

  void message(std::string_view caption, std::string_view text) override {
    const std::lock_guard<std::timed_mutex> painting(paint_);
    const auto repaint = [&] {
      paint_window(windows_.active_window());
      paint_box(caption, text);
      doupdate();
    };
    if (gone_) return;
    repaint();
    wait_for_enter(repaint);
    if (gone_) return;
    paint(windows_.active_window());
    drawn_version_ = version_;
  }

  void finish(std::string_view prompt) override {
    stop_drawer();
    const std::lock_guard<std::timed_mutex> painting(paint_);
    const auto repaint = [&] {
      const int bottom = paint_window(windows_.active_window(), 1);
      const int lines = getmaxy(stdscr);
      const int cols = getmaxx(stdscr);
      const int row = std::min(bottom, lines - 1);
      if (row >= 0 && cols > 0) {
        wattrset(stdscr, A_REVERSE);
        mvwaddnstr(stdscr, row, 0, prompt.data(), std::min(cols, static_cast<int>(prompt.size())));
        wattrset(stdscr, A_NORMAL);
      }
      wnoutrefresh(stdscr);
      doupdate();
    };
    if (gone_) return;
    repaint();
    wait_for_enter(repaint);
    if (gone_) return;
    close_terminal();
  }

  void abandon() override {
    gone_ = true;
    // A draw in progress lets go of the terminal within a moment; a prompt
    // waiting for Enter does not, and is left waiting. The lock is kept: the
    // process ends next.
    [[maybe_unused]] const bool drawing_stopped = paint_.try_lock_for(kAbandonWait);
    if (terminal_open_.exchange(false)) endwin();
  }

 private:
  void stop_drawer() {
    if (!drawer_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(stop_mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    drawer_.join();
  }

  void close_terminal() {
    if (terminal_open_.exchange(false)) endwin();
    delscreen(term_);
    term_ = nullptr;
  }

  // Drawing thread.
  void run() {
    std::unique_lock<std::mutex> lock(stop_mutex_);
    while (!stop_) {
      wake_.wait_for(lock, kRedrawInterval);
      if (stop_) break;
      lock.unlock();
      tick();
      lock.lock();
    }
  }

  void tick() {
    {
      const std::lock_guard<std::mutex> model(model_);
      if (version_ != snap_version_) {
        const Window* w = windows_.active_window();
        snap_valid_ = w != nullptr;
        if (w != nullptr) copy_window(*w);
        snap_version_ = version_;
      }
    }
    const std::lock_guard<std::timed_mutex> painting(paint_);
    if (gone_) return;
    if (poll_resize()) resize_pending_ = true;
    if (snap_version_ > drawn_version_ || (resize_pending_ && snap_version_ == drawn_version_)) {
      paint(snap_valid_ ? &snap_ : nullptr);
      drawn_version_ = snap_version_;
      resize_pending_ = false;
    }
  }

  // Reuses the copy's strings, so steady drawing allocates nothing.
  void copy_window(const Window& w) {
    snap_.channel = w.channel;
    snap_.title.assign(w.title);
    snap_.size = w.size;
    snap_.background = w.background;
    snap_.text_colour = w.text_colour;
    snap_.cursor = w.cursor;
    snap_.rows.resize(w.rows.size());
    for (std::size_t i = 0; i < w.rows.size(); ++i) snap_.rows[i].assign(w.rows[i]);
  }

  // Reads pending keys without waiting; true when the terminal was resized.
  bool poll_resize() {
    bool resized = false;
    wtimeout(stdscr, 0);
    for (int ch = wgetch(stdscr); ch != ERR; ch = wgetch(stdscr))
      if (ch == KEY_RESIZE) resized = true;
    return resized;
  }

  template <class Repaint>
  void wait_for_enter(const Repaint& repaint) {
    flushinp();  // keys typed during the run do not answer the question
    wtimeout(stdscr, -1);
    for (;;) {
      const int ch = wgetch(stdscr);
      if (ch == '\n' || ch == '\r' || ch == KEY_ENTER) return;
      if (ch == ERR) return;  // input closed: do not hang
      if (gone_) return;
      if (ch == KEY_RESIZE) repaint();
    }
  }

  void paint(const Window* w) {
    paint_window(w);
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Palette index to a curses colour: 0..7 the eight basic colours in the
  // order black, blue, green, cyan, red, magenta, brown, light grey; 8..15
  // their bright forms (bold text where the terminal has only eight).
  static short curses_colour(int index) {
    static constexpr short kBase[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return kBase[index % 8];
  }

  attr_t window_attr(const Window& w) {
    if (!colours_) return A_NORMAL;
    const bool wide = COLORS >= kPaletteSize;
    short fg = curses_colour(w.text_colour);
    short bg = curses_colour(w.background);
    if (wide && w.text_colour >= 8) fg = static_cast<short>(fg + 8);
    if (wide && w.background >= 8) bg = static_cast<short>(bg + 8);
    if (fg != pair_fg_ || bg != pair_bg_) {
      init_pair(1, fg, bg);
      pair_fg_ = fg;
      pair_bg_ = bg;
    }
    attr_t a = COLOR_PAIR(1);
    if (!wide && w.text_colour >= 8) a |= A_BOLD;
    return a;
  }

  // The frame is the terminal; the window is a titled box at its cell
  // position, moved up and left as far as needed to fit, and cut where the
  // terminal is smaller. When the rows do not all fit, the view follows the
  // last row written. The bottom reserve lines of the terminal stay free.
  // Returns the terminal row below the box.
  int paint_window(const Window* w, int reserve = 0) {
    werase(stdscr);
    if (w == nullptr) return 0;
    const int lines = getmaxy(stdscr) - reserve;
    const int cols = getmaxx(stdscr);
    const int bh = std::min(w->size.height + 2, lines);
    const int bw = std::min(w->size.width + 2, cols);
    if (bh < 3 || bw < 3) return 0;
    const int top = std::clamp(w->size.y - 1, 0, lines - bh);
    const int left = std::clamp(w->size.x - 1, 0, cols - bw);
    const int view_h = bh - 2;
    const int view_w = bw - 2;
    const int last_written = std::min<int>(w->cursor.row - 1, w->size.height);
    const int first = std::clamp(last_written - view_h, 0, w->size.height - view_h);

    wattrset(stdscr, window_attr(*w));
    for (int i = 0; i < view_h; ++i) {
      const std::string& row = w->rows[static_cast<std::size_t>(first + i)];
      wmove(stdscr, top + 1 + i, left + 1);
      for (int c = 0; c < view_w; ++c) {
        const unsigned char u = static_cast<unsigned char>(row[static_cast<std::size_t>(c)]);
        waddch(stdscr, u < 0x80 ? u : '?');
      }
    }
    draw_border(top, left, bh, bw, w->title, true);
    wattrset(stdscr, A_NORMAL);
    return top + bh;
  }

  // A line border around bh x bw cells at top, left, the label on the top
  // line (centred or after the corner) between blanks, cut to fit.
  static void draw_border(int top, int left, int bh, int bw, std::string_view label, bool centred) {
    mvwaddch(stdscr, top, left, ACS_ULCORNER);
    mvwhline(stdscr, top, left + 1, ACS_HLINE, bw - 2);
    mvwaddch(stdscr, top, left + bw - 1, ACS_URCORNER);
    mvwvline(stdscr, top + 1, left, ACS_VLINE, bh - 2);
    mvwvline(stdscr, top + 1, left + bw - 1, ACS_VLINE, bh - 2);
    mvwaddch(stdscr, top + bh - 1, left, ACS_LLCORNER);
    mvwhline(stdscr, top + bh - 1, left + 1, ACS_HLINE, bw - 2);
    mvwaddch(stdscr, top + bh - 1, left + bw - 1, ACS_LRCORNER);
    const int room = bw - 4;  // a corner and a line cell each side
    if (label.empty() || room < 3) return;
    const int n = std::min(static_cast<int>(label.size()), room - 2);
    const int start = centred ? left + (bw - (n + 2)) / 2 : left + 2;
    mvwaddch(stdscr, top, start, ' ');
    waddnstr(stdscr, label.data(), n);
    waddch(stdscr, ' ');
  }

  // Splits text into lines of at most width characters, at blanks where it can.
  static std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> out;
    while (!text.empty()) {
      std::size_t n = std::min(width, text.size());
      if (n < text.size()) {
        const std::size_t blank = text.substr(0, n + 1).find_last_of(' ');
        if (blank != std::string_view::npos && blank > 0) n = blank;
      }
      std::string line(text.substr(0, n));
      for (char& ch : line)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) ch = ' ';
      out.push_back(std::move(line));
      text.remove_prefix(n);
      if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    if (out.empty()) out.emplace_back();
    return out;
  }

  void paint_box(std::string_view caption, std::string_view text) {
    const int lines = getmaxy(stdscr);
    const int cols = getmaxx(stdscr);
    const int button = static_cast<int>(std::char_traits<char>::length(kOkButton));
    const int want = std::max({static_cast<int>(text.size()), static_cast<int>(caption.size()) + 2, button});
    const int inner_w = std::max(1, std::min(want, cols - 4));
    std::vector<std::string> body = wrap(text, static_cast<std::size_t>(inner_w));
    const int max_body = std::max(1, lines - 4);
    if (static_cast<int>(body.size()) > max_body) body.resize(static_cast<std::size_t>(max_body));
    const int n = static_cast<int>(body.size());
    const int bh = n + 4;
    const int bw = inner_w + 4;
    const int top = std::max(0, (lines - bh) / 2);
    const int left = std::max(0, (cols - bw) / 2);

    wattrset(stdscr, A_NORMAL);
    for (int r = 0; r < bh; ++r) mvwhline(stdscr, top + r, left, ' ', bw);
    draw_border(top, left, bh, bw, caption, false);
    for (int i = 0; i < n; ++i)
      mvwaddnstr(stdscr, top + 1 + i, left + 2, body[static_cast<std::size_t>(i)].c_str(), inner_w);
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, top + n + 2, left + std::max(1, (bw - button) / 2), kOkButton,
               std::min(button, bw - 2));
    wattrset(stdscr, A_NORMAL);
    wnoutrefresh(stdscr);
  }

  const WindowModel& windows_;
  SCREEN* term_;  // null once the terminal is given back
  bool colours_ = false;
  short pair_fg_ = -2;
  short pair_bg_ = -2;

  std::mutex model_;
  std::uint64_t version_ = 0;  // written by the program thread under model_

  std::timed_mutex paint_;
  std::uint64_t drawn_version_ = 0;        // under paint_
  std::atomic<bool> gone_{false};          // abandoned: nothing is drawn any more
  std::atomic<bool> terminal_open_{true};  // endwin not yet called
  bool resize_pending_ = false;

  // The drawing thread's copy.
  Window snap_;
  bool snap_valid_ = false;
  std::uint64_t snap_version_ = 0;

  std::mutex stop_mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread drawer_;
};

}  // namespace

std::unique_ptr<TerminalDisplay> TerminalDisplay::open(const WindowModel& windows) {
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  return std::make_unique<CursesDisplay>(windows, screen);
}

}  // namespace torvale::display
