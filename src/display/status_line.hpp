#pragma once
// The one line on standard error that shows what a batch run is doing: the
// activity and the elapsed time, rewritten in place (a carriage return, the
// text, the rest of the line cleared) by a thread of its own, at most once a
// second, so that the time moves on even while one iteration takes minutes.
// The run only sets its activity, which takes a lock and a few stores: no
// cost in its inner loops. Other text for standard error goes through
// print(), which takes the line away first; at the end the line is written a
// last time and closed with a line end, so what follows starts on a line of
// its own.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>

#include "display/activity.hpp"

namespace torvale::display {

class StatusLine {
 public:
  using Clock = std::chrono::steady_clock;

  // fd: where the line goes (standard error); interval: the least time
  // between two rewrites. The elapsed time counts from here.
  explicit StatusLine(int fd, Clock::duration interval = std::chrono::seconds(1));
  ~StatusLine();  // finish()
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // What the run does now, shown at the next rewrite.
  void set(const Activity& a);
  // Changes the activity in place, e.g. one more path: f(Activity&).
  template <class F>
  void update(F&& f) {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    f(activity_);
  }
  Activity activity() const;

  // Text for the same descriptor, written whole after the line is taken
  // away; the next rewrite brings the line back.
  void print(std::string_view text);
  // print() as a stream: each line, and whatever a flush finds, is printed.
  std::ostream& stream() { return stream_; }

  // The line a last time, as things stand, ended with a line end (when it was
  // shown at all); no rewrites after it.
  void finish();
  // For a run about to end on an interrupt, from any thread: the line as it
  // stands ended with a line end, and nothing more written by it.
  void abandon();

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(StatusLine& line) : line_(line) {}

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    StatusLine& line_;
    std::string pending_;
  };

  void run();
  void draw(bool last);
  void write_out(std::string_view bytes);  // under out_mutex_

  const int fd_;
  const Clock::duration interval_;
  const Clock::time_point start_;

  mutable std::mutex state_mutex_;  // activity_, stopping_
  std::condition_variable wake_;
  Activity activity_;
  bool stopping_ = false;

  std::mutex out_mutex_;  // the descriptor and what is on it
  bool shown_ = false;    // the line stands at the end of the output now
  bool drawn_ = false;    // the line was shown at some time
  bool closed_ = false;   // finished or abandoned: nothing more is drawn

  Buffer buffer_{*this};
  std::ostream stream_{&buffer_};
  std::thread ticker_;
};

}  // namespace torvale::display
