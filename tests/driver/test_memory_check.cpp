// A run larger than the memory its process may take stops before the log,
// with one line naming what it needs and the limit; the same run under a
// limit just above its estimate runs through.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/startup.hpp"
#include "driver/torvale_runs.hpp"
#include "memory/need.hpp"
#include "support/recording_box.hpp"

namespace torvale {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow memory needs an unlimited address space
#else
constexpr bool kSanitized = false;
#endif

TEST(MemoryCheck, RunBeyondTheAddressSpaceLimitStopsBeforeTheLog) {
  if (kSanitized) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  // One path of four million periods: about 400 MB, most of it for the
  // simulation, which used to fail only after the solver's report.
  testing::set_setting(dir, "nobs", "4000000");
  testing::set_setting(dir, "nofs", "1");
  testing::RecordingBox box;
  const double need =
      memory::run_memory_need(driver::load_parameters(dir.file("Parameters.txt"), box)).peak();
  ASSERT_GT(need, 3.0e8);

  testing::Launch how{{"--batch", "--threads", "1"}};  // the need of one thread
  how.address_space_limit = static_cast<long long>(0.9 * need);
  const testing::RunResult r = testing::run_launched(dir, how);
  EXPECT_EQ(r.status, 1);
  const auto lines = testing::lines_of(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(lines[0].starts_with("torvale: Parameters.txt: the run needs about " +
                                   memory::bytes_text(need) + " of memory at its peak ("))
      << lines[0];
  EXPECT_NE(lines[0].find("under its address-space limit (ulimit -v: "), std::string::npos) << lines[0];
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));

  how.address_space_limit = static_cast<long long>(need + 64.0e6);
  const testing::RunResult fits = testing::run_launched(dir, how);
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_NE(dir.read("LogFile.txt").find("Total valid Simulations:    1"), std::string::npos);
}

}  // namespace
}  // namespace torvale
