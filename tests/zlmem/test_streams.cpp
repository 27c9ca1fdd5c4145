// Standard error held back while a step repeats work already said.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "streams.h"

namespace {

#ifndef _WIN32
// HeldStandardError holds back what is written to stderr while it lives and drops it when
// destroyed. After release() the held text is passed on, and later writes go straight through.
TEST(HeldStandardError, DropsWhatWasHeldUnlessReleased) {
  ::testing::internal::CaptureStderr();
  std::fprintf(stderr, "before\n");
  {
    HeldStandardError held;
    std::fprintf(stderr, "said twice already\n");
  }
  std::fprintf(stderr, "between\n");
  {
    HeldStandardError held;
    std::fprintf(stderr, "the reason of a failure\n");
    held.release();
    std::fprintf(stderr, "after\n");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "before\nbetween\nthe reason of a failure\nafter\n");
  // Holding and dropping output must leave stderr without its error flag set.
  EXPECT_FALSE(std::ferror(stderr));
}
#endif

}  // namespace
