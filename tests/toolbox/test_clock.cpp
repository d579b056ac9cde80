#include "toolbox/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <ctime>
#include <string>

namespace torvale::toolbox {
namespace {

std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

TEST(ElapsedTime, SplitsIntoDaysHoursMinutesAndSeconds) {
  const struct {
    float seconds;
    const char* expected;
  } cases[] = {
      {5.5f, "  5.50 seconds"},
      {0.0f, "  0.00 seconds"},
      {60.0f, " 1 minute  0.00 seconds"},
      {125.0f, "  2 minutes  5.00 seconds"},
      {3600.0f, " 1 hour  0.00 seconds"},
      {3725.5f, " 1 hour  2 minutes  5.50 seconds"},
      {7322.25f, "  2 hours  2 minutes  2.25 seconds"},
      {90061.0f, "1 Day 1 hour 1 minute  1.00 seconds"},
      {172800.0f, "2 Days  0.00 seconds"},
      // The seconds are rounded only by their field.
      {59.996f, " 60.00 seconds"},
      // I1 holds no day count of 10 or more.
      {864000.0f, "* Days  0.00 seconds"},
      {-1.0f, "Negative Time"},
  };
  for (const auto& c : cases) EXPECT_EQ(ELAPSEDTIME(c.seconds), padded(c.expected, 256)) << c.seconds;
}

TEST(MyDate, WritesDayMonthYearAndTimeWithoutLeadingZeros) {
  std::tm t{};
  t.tm_mday = 6;
  t.tm_mon = 0;
  t.tm_year = 2024 - 1900;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(MYDATE(t), padded(" 6. 1.2024   9: 5: 3", 50));
  t.tm_mday = 31;
  t.tm_mon = 11;
  t.tm_year = 1999 - 1900;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  EXPECT_EQ(MYDATE(t), padded("31.12.1999  23:59:59", 50));
}

TEST(MyDate, CurrentDateHasTheFixedLayout) {
  // Each character class of "dd.mm.yyyy  hh:mm:ss" followed by 30 blanks.
  const std::string pattern = "#d.#d.dddd__#d:#d:#d";
  const std::string date = MYDATE();
  ASSERT_EQ(date.size(), 50u);
  for (std::size_t i = 0; i < date.size(); ++i) {
    const char c = date[i];
    const char p = i < pattern.size() ? pattern[i] : '_';
    const bool ok = p == 'd'   ? (c >= '0' && c <= '9')
                    : p == '#' ? (c == ' ' || (c >= '0' && c <= '9'))
                    : p == '_' ? c == ' '
                               : c == p;
    EXPECT_TRUE(ok) << "column " << i + 1 << " of \"" << date << '"';
  }
}

// From the clock seconds_since_midnight reads: time() may lag it by a tick.
int local_seconds() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm t{};
  localtime_r(&now, &t);
  return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

TEST(SecondsSinceMidnight, AgreesWithTheLocalClock) {
  const int before = local_seconds();
  const float s = seconds_since_midnight();
  const int after = local_seconds();
  ASSERT_GE(s, 0.0f);
  ASSERT_LT(s, 86400.0f);
  if (after >= before) {  // midnight did not pass during the reading
    EXPECT_GE(s, static_cast<float>(before));
    EXPECT_LE(s, static_cast<float>(after + 1));  // the float may round up to the next second
  }
}

}  // namespace
}  // namespace torvale::toolbox
