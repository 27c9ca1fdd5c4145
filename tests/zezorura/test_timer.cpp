/*
 * Tests of two stopwatches: Htimer, which measures processor time, and timer, which counts
 * calendar time in whole seconds. Both print elapsed seconds through print_time_sec, which returns
 * a pointer into a buffer shared between stopwatches of one kind, so a later print replaces an
 * earlier text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "timer.h"

namespace {

// Spends at least the given processor time.
void burnCpu(double seconds) {
  // std::clock counts processor time, so the loop ends only after this process has used that much
  // CPU, not merely waited. The volatile sink keeps the sqrt work from being skipped.
  const std::clock_t start = std::clock();
  volatile double sink = 0.0;
  while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < seconds) {
    for (int i = 0; i < 10000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  }
}

}  // namespace

TEST(Htimer, MeasuresProcessorTimeAndRestarts) {
  Htimer t;
  burnCpu(0.06);
  const double spent = t.elapsed();
  EXPECT_GE(spent, 0.06);
  EXPECT_LT(spent, 5.0);
  t.restart();
  // After restart only time since that call counts, well under the 0.06 s spent before it.
  EXPECT_LT(t.elapsed(), 0.05);
}

TEST(Htimer, PrintsSecondsWithTwoDecimals) {
  Htimer t;
  burnCpu(0.03);
  const std::string text = t.print_time_sec();
  ASSERT_TRUE(std::regex_match(text, std::regex("[0-9]+\\.[0-9]{2} sec"))) << text;
  const double printed = std::atof(text.c_str());
  // The text is rounded to two decimals and elapsed is read slightly later, so 0.03 allows for
  // both.
  EXPECT_NEAR(printed, t.elapsed(), 0.03);
  EXPECT_GE(printed, 0.03);
}

TEST(Htimer, CallsShareOneBufferHoldingTheLastText) {
  Htimer early;
  const char* first = early.print_time_sec();
  const std::string firstText = first;
  burnCpu(0.05);
  const char* second = early.print_time_sec();
  const std::string secondText = second;
  // The same pointer comes back from both calls, but the text differs because the second print
  // overwrote the first.
  EXPECT_EQ(first, second);
  EXPECT_NE(firstText, secondText);
  EXPECT_GE(std::atof(secondText.c_str()), 0.05);
  // Another stopwatch writes into the same buffer, replacing the text.
  Htimer late;
  const char* third = late.print_time_sec();
  EXPECT_EQ(first, third);
  // first now shows late's near-zero time, although early has run past 0.05 s.
  EXPECT_LT(std::atof(first), 0.05);
}

TEST(Timer, CountsWholeCalendarSeconds) {
  timer t;
  const double start = t.elapsed();
  // No fraction in whole seconds, and a fresh timer may already read 1 if a second boundary fell
  // just after construction.
  EXPECT_EQ(start, std::floor(start));
  EXPECT_LE(start, 1.0);
  const std::string text = t.print_time_sec();
  ASSERT_TRUE(std::regex_match(text, std::regex("[0-9]+\\.0{6} sec"))) << text;
  EXPECT_LE(std::atof(text.c_str()), 1.0);
}

TEST(Timer, FollowsTheCalendarAndRestarts) {
  timer a;
  timer b;
  Htimer cpu;
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  // Sleeping costs no processor time, but calendar time passes.
  EXPECT_GE(a.elapsed(), 1.0);
  EXPECT_LE(a.elapsed(), 3.0);
  // The 1.2 s sleep advances a and b by at least one whole second, while cpu stays under 0.5 s.
  EXPECT_LT(cpu.elapsed(), 0.5);
  a.restart();
  EXPECT_LE(a.elapsed(), 1.0);
  EXPECT_GE(b.elapsed(), 1.0);
  // These are compared as pointers and are equal because both timers print into one buffer.
  EXPECT_EQ(a.print_time_sec(), b.print_time_sec());
  // The calendar and processor stopwatches keep separate buffers: each text
  // survives the other's printing in its own format.
  const char* calendar = a.print_time_sec();
  const char* processor = cpu.print_time_sec();
  EXPECT_NE(static_cast<const void*>(calendar), static_cast<const void*>(processor));
  EXPECT_TRUE(std::regex_match(calendar, std::regex("[0-9]+\\.0{6} sec"))) << calendar;
  EXPECT_TRUE(std::regex_match(processor, std::regex("[0-9]+\\.[0-9]{2} sec"))) << processor;
}
