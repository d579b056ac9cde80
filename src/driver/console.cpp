/*
 * Keeps text windows as rows of characters in memory and, when live, shows the active one on the
 * terminal through ncurses. Changes to a window go through Console::edit, which makes them under
 * the model lock and raises a version number; the drawing thread compares version numbers to see
 * whether it must copy and paint again. Without a display the same edits run unlocked, messages go
 * to standard error and the active window is printed at the end. The program thread must make the
 * changes, and end_of_program hands the terminal back, after which the console behaves as in
 * memory mode.
 */
#include "driver/console.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

// The function forms only: ncurses' macros (clear, move, erase, ...) would
// collide with ordinary names.
#define NCURSES_NOMACROS
#include <ncurses.h>

namespace torvale::driver {

namespace {

constexpr int kTabStop = 8;
constexpr int kPaletteSize = 16;
constexpr double kFontGrowth = 1.25;
constexpr std::int16_t kProgressX = 5;
constexpr std::int16_t kProgressY = 5;
constexpr int kProgressBackground = 7;
constexpr int kProgressText = 0;

// At most one redraw per interval while lines pour in; the last state is
// drawn at the latest one interval after it was written.
constexpr std::chrono::milliseconds kRedrawInterval{50};

constexpr const char* kFinishedPrompt = "Program finished. Press Enter to close the window.";
constexpr const char* kOkButton = "[  OK  ]";

// Takes an int so that a value can be tested before it is narrowed to the 16-bit fields.
bool valid_cells(int n) { return n >= 1 && n <= Console::kMaxCells; }

// Keeps the text that still fits: rows are cut or padded on the right, and rows are dropped or
// added at the bottom. The cursor is left alone, so it may stand below the last row; put_line
// copes with that.
void resize_rows(Window& w, int height, int width) {
  w.rows.resize(static_cast<std::size_t>(height));
  for (std::string& r : w.rows) r.resize(static_cast<std::size_t>(width), ' ');
  w.size.height = static_cast<std::int16_t>(height);
  w.size.width = static_cast<std::int16_t>(width);
}

Window new_window(int channel, std::string_view title) {
  Window w;
  w.channel = channel;
  w.title = std::string(title);
  // Height and width start at 0 here because resize_rows sets them together with the rows.
  w.size = SizeRecord{4, 1, 1, 0, 0};
  resize_rows(w, Console::kDefaultRows, Console::kDefaultColumns);
  w.config.columns = Console::kDefaultColumns;
  w.config.rows = Console::kDefaultRows;
  w.config.colours = Console::kDefaultColours;
  w.config.font_size = Console::kDefaultFontSize;
  w.config.pixel_width =
      static_cast<std::int16_t>(Console::kDefaultColumns * (Console::kDefaultFontSize / 2));
  w.config.pixel_height = static_cast<std::int16_t>(Console::kDefaultRows * Console::kDefaultFontSize);
  w.config.title = w.title;
  return w;
}

// Clamps a pixel count into the 16-bit field of the configuration record.
std::int16_t pixels(long long cells, long long per_cell) {
  // The product is formed in long long, so it is limited before it is narrowed: 2000 cells of 20
  // pixels make 40000, stored as 32767.
  return static_cast<std::int16_t>(std::min<long long>(cells * per_cell, INT16_MAX));
}

// Keeps a cursor coordinate within 1..32767, so 0 or a negative value becomes 1. The window's own
// size is not a limit here; put_line handles a cursor outside it.
std::int16_t cursor_value(int v) {
  return static_cast<std::int16_t>(std::clamp(v, 1, static_cast<int>(INT16_MAX)));
}

// Writes one line at the cursor and cuts it at the right edge. Scrolling is put off until a line
// needs the room: after row 25 of 25 the cursor stands at row 26, and only the next call moves the
// rows up.
void put_line(Window& w, std::string_view text) {
  const int height = w.size.height;
  const int width = w.size.width;
  if (height < 1 || width < 1) return;
  int row = w.cursor.row;
  if (row > height) {
    // Scroll up until the cursor row is the last row.
    const int shift = std::min(row - height, height);
    // With 25 rows and the cursor at row 26, shift is 1: the top row goes round to the bottom and
    // is blanked there. With the cursor at row 100 the shift is limited to 25, so every row is
    // blanked and the text lands on row 25.
    std::rotate(w.rows.begin(), w.rows.begin() + shift, w.rows.end());
    for (int r = height - shift; r < height; ++r) std::fill(w.rows[r].begin(), w.rows[r].end(), ' ');
    row = height;
  }
  std::string& line = w.rows[static_cast<std::size_t>(row - 1)];
  int c = w.cursor.col - 1;
  for (const char ch : text) {
    // Tested before any access to the line, since set_cursor may have put the column far beyond
    // the width.
    if (c >= width) break;
    if (ch == '\t') {
      // A tab blanks up to the next multiple of 8, counted from 0: from c = 3 it goes to 8, and
      // from c = 8 to 16, but never past the width.
      const int next = std::min((c / kTabStop + 1) * kTabStop, width);
      std::fill(line.begin() + c, line.begin() + next, ' ');
      c = next;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(ch);
    // Control characters become blanks so that each byte fills exactly one cell. Bytes from 0x80
    // up are kept as they are; only the terminal drawing replaces them.
    line[static_cast<std::size_t>(c)] = (u < 0x20 || u == 0x7f) ? ' ' : ch;
    ++c;
  }
  // Cannot overflow: row is at most height here, which is itself a 16-bit value, and a height of
  // 32767 would be the only limit to watch if the cell limit were raised.
  w.cursor.row = static_cast<std::int16_t>(row + 1);
  w.cursor.col = 1;
}

}  // namespace

// A row number outside the window and a row of blanks both give an empty string.
std::string Window::row_text(int r) const {
  if (r < 1 || r > static_cast<int>(rows.size())) return {};
  const std::string& s = rows[static_cast<std::size_t>(r - 1)];
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// ---------------------------------------------------------------------------
// Live drawing. The program thread owns the windows and is their only
// writer; it takes model_ for every change and counts the changes in
// version_. A drawing thread wakes every kRedrawInterval, copies the active
// window under model_ when it changed and paints the copy, so the program
// never waits for the terminal except on the few forced draws (clear, a
// message box, the end). paint_ serialises all ncurses calls. No thread
// waits for one of the two locks while it holds the other.
class Display {
 public:
  static std::unique_ptr<Display> open(const Console& console) {
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    // A null result leaves the console without a display, so it carries on in memory mode.
    if (screen == nullptr) return nullptr;
    return std::unique_ptr<Display>(new Display(console, screen));
  }

  // Covers the paths on which finish was not called. The thread is joined first because it may be
  // inside an ncurses call.
  ~Display() {
    stop_drawer();
    if (term_ != nullptr) close_terminal();
  }

  std::mutex& model() { return model_; }
  void bump() { ++version_; }  // model_ held

  // Program thread: paints the windows as they are now.
  void draw_now() {
    // version_ and the windows are read without model_ here: this is the program thread, their
    // only writer, so they cannot change meanwhile.
    const std::lock_guard<std::mutex> painting(paint_);
    paint(console_.active_window());
    drawn_version_ = version_;
  }

  // Holds paint_ during the whole wait, so the drawing thread can neither paint over the box nor
  // take the Enter key in poll_resize.
  void message(std::string_view caption, std::string_view text) {
    const std::lock_guard<std::mutex> painting(paint_);
    const auto repaint = [&] {
      paint_window(console_.active_window());
      paint_box(caption, text);
      // Window and box are both composed before this single update, so the window does not appear
      // without its box in between.
      doupdate();
    };
    repaint();
    wait_for_enter(repaint);
    paint(console_.active_window());
    // Marks the current state as drawn, so that an older copy held by the drawing thread is not
    // painted over it.
    drawn_version_ = version_;
  }

  void finish() {
    // Must come before paint_ is taken: the thread may be waiting for paint_ in tick, and joining
    // it while holding that lock would never end.
    stop_drawer();
    const std::lock_guard<std::mutex> painting(paint_);
    const auto repaint = [&] {
      // Reserves one terminal line for the prompt, which goes directly below the box. Without a
      // window the returned row is 0, so the prompt stands on the top line.
      const int bottom = paint_window(console_.active_window(), 1);
      const int lines = getmaxy(stdscr);
      const int cols = getmaxx(stdscr);
      const int row = std::min(bottom, lines - 1);
      if (row >= 0 && cols > 0) {
        wattrset(stdscr, A_REVERSE);
        mvwaddnstr(stdscr, row, 0, kFinishedPrompt, cols);
        wattrset(stdscr, A_NORMAL);
      }
      wnoutrefresh(stdscr);
      doupdate();
    };
    repaint();
    wait_for_enter(repaint);
    close_terminal();
  }

 private:
  Display(const Console& console, SCREEN* screen) : console_(console), term_(screen) {
    set_term(term_);
    cbreak();
    noecho();
    // Lets wgetch deliver special keys as single codes, such as the KEY_ENTER that wait_for_enter
    // tests.
    keypad(stdscr, TRUE);
    curs_set(0);
    colours_ = has_colors() && start_color() != ERR;
    wnoutrefresh(stdscr);
    doupdate();
    // Started last, when ncurses is set up. version_ and snap_version_ are both 0 at this point,
    // so the thread does not look at the console's windows before the first change is counted.
    drawer_ = std::thread([this] { run(); });
  }

  // Can be called twice: finish joins the thread, and the destructor then finds nothing to join.
  void stop_drawer() {
    if (!drawer_.joinable()) return;
    {
      // Setting the flag under the mutex means the thread cannot miss it between its test of stop_
      // and its wait.
      const std::lock_guard<std::mutex> lock(stop_mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    drawer_.join();
  }

  void close_terminal() {
    endwin();
    delscreen(term_);
    // Tells the destructor that the terminal has already been given back.
    term_ = nullptr;
  }

  // Drawing thread.
  void run() {
    std::unique_lock<std::mutex> lock(stop_mutex_);
    while (!stop_) {
      // An early wake-up does no harm; it only brings the next tick forward.
      wake_.wait_for(lock, kRedrawInterval);
      if (stop_) break;
      // Released during the tick so that stop_drawer can set stop_ while a paint is going on; the
      // loop tests the flag again afterwards.
      lock.unlock();
      tick();
      lock.lock();
    }
  }

  // Works in two steps, copying under model_ and painting under paint_, so the program thread can
  // go on writing while the terminal is slow.
  void tick() {
    {
      const std::lock_guard<std::mutex> model(model_);
      if (version_ != snap_version_) {
        const Window* w = console_.active_window();
        snap_valid_ = w != nullptr;
        if (w != nullptr) copy_window(*w);
        snap_version_ = version_;
      }
    }
    const std::lock_guard<std::mutex> painting(paint_);
    // A resize is reported once, so it is remembered until a tick really paints.
    if (poll_resize()) resize_pending_ = true;
    // A forced draw may overtake the copy: if version 7 was copied and the program drew version 8
    // before paint_ was free, 7 is not painted. A pending resize then waits for the next tick,
    // which copies the newer state. With equal versions only a resize calls for a repaint.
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
    // Makes wgetch return ERR at once when no key is waiting. wait_for_enter sets its own blocking
    // mode again. Keys other than the resize code are read and dropped.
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

  // Sets up colour pair 1 for the window and returns the attribute to draw with. With 16 colours,
  // text index 12 maps to COLOR_RED and then adds 8; with fewer, it stays COLOR_RED with bold. A
  // bright background has no such substitute and falls back to its basic colour.
  attr_t window_attr(const Window& w) {
    if (!colours_) return A_NORMAL;
    const bool wide = COLORS >= kPaletteSize;
    short fg = curses_colour(w.text_colour);
    short bg = curses_colour(w.background);
    if (wide && w.text_colour >= 8) fg = static_cast<short>(fg + 8);
    if (wide && w.background >= 8) bg = static_cast<short>(bg + 8);
    // The one pair is redefined only when the colours change.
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
    // A box needs its two border lines and at least one cell between them; on a smaller terminal
    // only the erased screen remains.
    if (bh < 3 || bw < 3) return 0;
    // Positions count from 1, terminal cells from 0. The upper limits cannot be negative, because
    // bh and bw were already limited to the terminal.
    const int top = std::clamp(w->size.y - 1, 0, lines - bh);
    const int left = std::clamp(w->size.x - 1, 0, cols - bw);
    const int view_h = bh - 2;
    const int view_w = bw - 2;
    const int last_written = std::min<int>(w->cursor.row - 1, w->size.height);
    // For 25 rows on a 24-line terminal, view_h is 22. After row 25 is written, last_written is 25
    // and first is 3, so rows 4 to 25 show.
    const int first = std::clamp(last_written - view_h, 0, w->size.height - view_h);

    wattrset(stdscr, window_attr(*w));
    for (int i = 0; i < view_h; ++i) {
      const std::string& row = w->rows[static_cast<std::size_t>(first + i)];
      wmove(stdscr, top + 1 + i, left + 1);
      for (int c = 0; c < view_w; ++c) {
        const unsigned char u = static_cast<unsigned char>(row[static_cast<std::size_t>(c)]);
        // A character cell holds one byte, so each byte outside ASCII is shown as its own question
        // mark.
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
    // Two cells of the room go to the blanks around the label. A centred label of 8 characters in
    // a box 82 wide starts 36 cells from the left edge.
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
        // Looks one character past the width, so a word that ends exactly there stays whole. With
        // width 7, "hello world" finds the blank at 5 and gives "hello" and "world"; the blank
        // itself is removed below.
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
    // Empty text still gives one line, so the box keeps a body row.
    if (out.empty()) out.emplace_back();
    return out;
  }

  // Sizes the box to the longest of text, caption and button, limited by the terminal. Text that
  // needs more lines than fit is cut at the end.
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
    // Besides the n text lines there are two border lines, a blank line and the button line, which
    // therefore stands at top + n + 2.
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
    // Only queues the result; the caller's doupdate shows it.
    wnoutrefresh(stdscr);
  }

  const Console& console_;
  SCREEN* term_;  // null once the terminal is given back
  bool colours_ = false;
  // No palette colour maps to -2, so the first window_attr call with colours sets up the pair.
  short pair_fg_ = -2;
  short pair_bg_ = -2;

  std::mutex model_;
  std::uint64_t version_ = 0;  // written by the program thread under model_

  std::mutex paint_;
  std::uint64_t drawn_version_ = 0;  // under paint_
  bool resize_pending_ = false;

  // The drawing thread's copy.
  Window snap_;
  bool snap_valid_ = false;
  // Used by the drawing thread alone, which is why tick may read it, like the rest of the copy,
  // after releasing model_.
  std::uint64_t snap_version_ = 0;

  std::mutex stop_mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread drawer_;
};

// A lock on the windows while the drawing thread may read them; nothing in memory mode.
static std::unique_lock<std::mutex> lock_model(Display* d) {
  return d != nullptr ? std::unique_lock<std::mutex>(d->model()) : std::unique_lock<std::mutex>();
}

// ---------------------------------------------------------------------------

Console::Console(bool live) {
  if (live) display_ = Display::open(*this);
}

// Defined here because Display is incomplete in the header. display_ is declared after windows_,
// so it is destroyed first and the drawing thread ends before the windows go.
Console::~Console() = default;

// Kind 4 replaces the whole record; kinds 1 to 3 change only the stored kind and keep position and
// size.
int Console::set_frame_size(const SizeRecord& r) {
  if (r.kind < 1 || r.kind > 4) return kStatusFailed;
  if (r.kind == 4 && (r.height < 1 || r.width < 1)) return kStatusFailed;
  const auto lock = lock_model(display_.get());
  if (r.kind == 4)
    frame_ = r;
  else
    frame_.kind = r.kind;
  return kStatusDone;
}

Window* Console::find(int channel) {
  for (Window& w : windows_)
    if (w.channel == channel) return &w;
  return nullptr;
}

const Window* Console::find(int channel) const {
  for (const Window& w : windows_)
    if (w.channel == channel) return &w;
  return nullptr;
}

Window* Console::active() { return active_ < 0 ? nullptr : &windows_[static_cast<std::size_t>(active_)]; }

const Window* Console::active_window() const {
  return active_ < 0 ? nullptr : &windows_[static_cast<std::size_t>(active_)];
}

int Console::active_channel() const {
  const Window* w = active_window();
  return w != nullptr ? w->channel : -1;
}

// Returns the channel's window, adding one if there is none. It takes no lock itself and must run
// inside edit, since growing windows_ moves the windows the drawing thread reads. Growth also
// invalidates Window pointers obtained earlier.
Window& Console::child(int channel, std::string_view title) {
  if (Window* w = find(channel)) return *w;
  windows_.push_back(new_window(channel, title));
  if (active_ < 0) active_ = static_cast<int>(windows_.size()) - 1;
  return windows_.back();
}

// Applies a change and counts it under the same lock, so that a copy and its version number belong
// together. The change must not call edit again, because the mutex is not recursive.
template <class Edit>
void Console::edit(Edit&& change, bool draw_now) {
  {
    const auto lock = lock_model(display_.get());
    change();
    if (display_) display_->bump();
  }
  // Runs after model_ is released, so that the program thread does not wait for paint_ while
  // holding it.
  if (draw_now && display_) display_->draw_now();
}

void Console::open_child(int channel, std::string_view title) {
  edit([&] {
    Window& w = child(channel, title);
    w.title = std::string(title);
    w.config.title = w.title;
    // Stored as an index, which stays valid when windows_ grows.
    active_ = static_cast<int>(&w - windows_.data());
  });
}

// An unknown channel gives a record of kind 0, which set_size refuses.
SizeRecord Console::get_size(int channel) const {
  const Window* w = find(channel);
  return w != nullptr ? w->size : SizeRecord{};
}

// Checks everything before the edit, so a refused request changes nothing. Kinds 1 to 3 record
// only the kind. The rows and columns in the window's configuration are not updated here;
// set_config does that.
int Console::set_size(int channel, const SizeRecord& r) {
  Window* w = find(channel);
  if (w == nullptr || r.kind < 1 || r.kind > 4) return kStatusFailed;
  if (r.kind == 4 && (!valid_cells(r.height) || !valid_cells(r.width))) return kStatusFailed;
  edit([&] {
    if (r.kind == 4) {
      w->size.x = r.x;
      w->size.y = r.y;
      resize_rows(*w, r.height, r.width);
    }
    w->size.kind = r.kind;
  });
  return kStatusDone;
}

WindowConfig Console::get_config(int channel) const {
  const Window* w = find(channel);
  return w != nullptr ? w->config : WindowConfig{};
}

int Console::set_config(int channel, const WindowConfig& c) {
  Window* w = find(channel);
  if (w == nullptr) return kStatusFailed;
  // -1 takes the window's present size, so a set_config after a set_size picks up the new
  // dimensions.
  const int rows = c.rows == -1 ? w->size.height : c.rows;
  const int columns = c.columns == -1 ? w->size.width : c.columns;
  if (!valid_cells(rows) || !valid_cells(columns)) return kStatusFailed;
  if (c.colours != -1 && c.colours < 2) return kStatusFailed;
  edit([&] {
    if (rows != w->size.height || columns != w->size.width) resize_rows(*w, rows, columns);
    WindowConfig& k = w->config;
    // Must come before the cell size is worked out, so that derived pixel sizes follow the new
    // font. A size of 0 or less keeps the old font.
    if (c.font_size > 0) k.font_size = c.font_size;
    k.rows = static_cast<std::int16_t>(rows);
    k.columns = static_cast<std::int16_t>(columns);
    k.colours = c.colours == -1 ? kDefaultColours : c.colours;
    const long long cell_h = k.font_size;
    // A cell is half as wide as the font is high, and at least 1: font 16 with 80 columns gives
    // 640 pixels, and font 1 still gives 1 per cell.
    const long long cell_w = std::max<long long>(1, k.font_size / 2);
    k.pixel_width = c.pixel_width == -1 ? pixels(columns, cell_w) : c.pixel_width;
    k.pixel_height = c.pixel_height == -1 ? pixels(rows, cell_h) : c.pixel_height;
    if (!c.title.empty()) {
      k.title = c.title;
      w->title = c.title;
    }
  });
  return kStatusDone;
}

int Console::set_bk_color(int index) { return set_colour(&Window::background, index); }

int Console::set_text_color(int index) { return set_colour(&Window::text_colour, index); }

// One of the active window's colours to a palette index (taken modulo the
// palette); returns the previous index, -1 without a window.
int Console::set_colour(int Window::*colour, int index) {
  Window* w = active();
  if (w == nullptr) return -1;
  const int previous = w->*colour;
  // The second modulo brings negative indices into range: 17 becomes 1 and -1 becomes 15.
  edit([&] { w->*colour = ((index % kPaletteSize) + kPaletteSize) % kPaletteSize; });
  return previous;
}

void Console::clear() {
  Window* w = active();
  if (w == nullptr) return;
  edit(
      [&] {
        for (std::string& r : w->rows) std::fill(r.begin(), r.end(), ' ');
        w->cursor = CursorRecord{1, 1};
      },
      true);
}

CursorRecord Console::set_cursor(int row, int col) {
  Window* w = active();
  if (w == nullptr) return CursorRecord{};
  const CursorRecord previous = w->cursor;
  edit([&] { w->cursor = CursorRecord{cursor_value(row), cursor_value(col)}; });
  return previous;
}

CursorRecord Console::get_cursor() const {
  const Window* w = active_window();
  return w != nullptr ? w->cursor : CursorRecord{};
}

// Output to a channel without a window opens one with an empty title. It becomes active only if no
// window was active.
void Console::write_line(int channel, std::string_view text) {
  Window* w = find(channel);
  if (w != nullptr) {
    edit([&] { put_line(*w, text); });
  } else {
    edit([&] { put_line(child(channel, ""), text); });
  }
}

// Throws for an unknown channel, unlike the getters, which return default records.
const Window& Console::window(int channel) const {
  const Window* w = find(channel);
  if (w == nullptr) throw std::out_of_range("no console window on channel " + std::to_string(channel));
  return *w;
}

bool Console::has_window(int channel) const { return find(channel) != nullptr; }

void Console::show(std::string_view caption, std::string_view text) {
  if (display_) {
    display_->message(caption, text);
    return;
  }
  std::string line;
  if (!caption.empty()) {
    line.append(caption);
    line.append(": ");
  }
  line.append(text);
  // Line breaks become blanks so that a message stays on one line of standard error.
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  line.push_back('\n');
  // Pending standard output goes first, so the two streams keep their order when they share a
  // destination.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Console::end_of_program() {
  if (display_) {
    display_->finish();
    // Dropping the display puts the console in memory mode: a later show writes to standard error.
    display_.reset();
    return;
  }
  const Window* w = active_window();
  if (w == nullptr) return;
  // Blank rows at the bottom are left out, while blank rows between text are printed as empty
  // lines.
  int last = static_cast<int>(w->rows.size());
  while (last > 0 && w->row_text(last).empty()) --last;
  std::string out;
  for (int r = 1; r <= last; ++r) {
    out.append(w->row_text(r));
    out.push_back('\n');
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

bool INITIALSETTINGS(Console& console) {
  const SizeRecord frame{4, 25, 25, 600, 900};
  console.set_frame_size(frame);
  return true;
}

// The order matters: open_child makes the window active, which the colour calls and clear rely on,
// and set_size comes before set_config so that the -1 fields follow the grown size.
void MAKESMALLWINDOW(Console& console, int channel, std::string_view title, std::int16_t grow) {
  console.open_child(channel, title);
  SizeRecord size = console.get_size(channel);
  size.x = kProgressX;
  size.y = kProgressY;
  size.height = static_cast<std::int16_t>(size.height + grow);
  size.width = static_cast<std::int16_t>(size.width + grow);
  size.kind = 4;
  console.set_size(channel, size);

  WindowConfig config = console.get_config(channel);
  config.pixel_width = -1;
  config.pixel_height = -1;
  config.columns = -1;
  config.rows = -1;
  config.colours = -1;
  // The fraction is dropped: a font size of 18 would give 22.5, stored as 22.
  config.font_size = static_cast<std::int32_t>(config.font_size * kFontGrowth);
  console.set_config(channel, config);

  console.set_bk_color(kProgressBackground);
  console.set_text_color(kProgressText);
  console.clear();
}

}  // namespace torvale::driver
