#include "toolbox/clock.hpp"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "toolbox/report.hpp"

namespace torvale::toolbox {
namespace {

constexpr std::size_t kElapsedLength = 256;
constexpr std::size_t kDateLength = 50;

// A whole number kept in single precision, shown in an Iw field. Anything
// that an I field of this width cannot hold (or that is not a number at all)
// comes out as asterisks, as an overflowing field does.
std::string whole(int w, float v) {
  if (!(std::fabs(v) < 1e9f)) return std::string(static_cast<std::size_t>(w), '*');
  return report::I(w, static_cast<long long>(v));
}

// "Append": the text so far without its trailing blanks, then the field and the word.
void append(std::string& text, const std::string& field, std::string_view word) {
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  text += field;
  text += word;
}

}  // namespace

std::string ELAPSEDTIME(float seconds) {
  std::string text;
  if (seconds < 0.0f) {
    text = "Negative Time";
  } else {
    // Every intermediate is stored in single precision, so that a duration
    // splits into days, hours and minutes exactly as it always has.
    const float D = seconds / 86400.0f;
    const float days = std::floor(D);
    const float H = (D - days) * 24.0f;
    const float hours = std::floor(H);
    const float M = (H - hours) * 60.0f;
    const float minutes = std::floor(M);
    const float S = (M - minutes) * 60.0f;

    if (days > 1.0f)
      text = whole(1, days) + " Days";
    else if (days == 1.0f)
      text = whole(1, days) + " Day";
    if (hours == 1.0f)
      append(text, whole(2, hours), " hour ");
    else if (hours > 1.0f)
      append(text, whole(3, hours), " hours ");
    if (minutes == 1.0f)
      append(text, whole(2, minutes), " minute ");
    else if (minutes > 1.0f)
      append(text, whole(3, minutes), " minutes ");
    append(text, report::F(6, 2, S), " seconds");
  }
  text.resize(kElapsedLength, ' ');
  return text;
}

std::string MYDATE(const std::tm& local) {
  std::string text = report::I(2, local.tm_mday) + "." + report::I(2, local.tm_mon + 1) + "." +
                     report::I(4, 1900LL + local.tm_year) + "  " + report::I(2, local.tm_hour) + ":" +
                     report::I(2, local.tm_min) + ":" + report::I(2, local.tm_sec);
  text.resize(kDateLength, ' ');
  return text;
}

std::string MYDATE() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return MYDATE(local);
}

float seconds_since_midnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const double s =
      local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(ms) * 0.001;
  return static_cast<float>(s);
}

}  // namespace torvale::toolbox
