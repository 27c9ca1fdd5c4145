#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "indicator.h"
#include "zlmem_test_util.h"

namespace {

using zlmem_test::written;

std::string bar(int equals, int dashes) { return std::string(equals, '=') + ">" + std::string(dashes, '-'); }

struct BarCase {
  int index;
  int size_loop;
  int size_bar;
  std::string expected;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.index << " of " << c.size_loop << " on " << c.size_bar; }

class IndicatorBars : public ::testing::TestWithParam<BarCase> {};

TEST_P(IndicatorBars, DrawsCellsArrowDashesAndPercentage) {
  const BarCase c = GetParam();
  EXPECT_EQ(written([&](std::FILE* f) { indicator(f, "lbl", c.index, c.size_loop, c.size_bar); }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndicatorBars,
    ::testing::Values(
        BarCase{0, 10, 10, "\rlbl [" + bar(0, 9) + "]   0%"},
        BarCase{3, 10, 10, "\rlbl [" + bar(3, 6) + "]  30%"},
        // 2/3 of 10 cells is 6.67: the cell count is rounded down, the percentage to nearest.
        BarCase{2, 3, 10, "\rlbl [" + bar(6, 3) + "]  67%"},
        BarCase{9, 10, 10, "\rlbl [" + bar(9, 0) + "]  90%"},
        BarCase{10, 10, 10, "\rlbl [" + bar(10, 0) + "] 100% Finish!\n"},
        // Beyond the loop the bar grows past its size and the line does not end.
        BarCase{12, 10, 10, "\rlbl [" + bar(12, 0) + "] 120%"},
        // An empty loop is finished: no 0/0.
        BarCase{0, 0, 10, "\rlbl [" + bar(10, 0) + "] 100% Finish!\n"},
        BarCase{5, 0, 4, "\rlbl [" + bar(4, 0) + "] 100% Finish!\n"}));

TEST(Indicator, FixedFormUsesTheLogLabelAndFortyCells) {
  EXPECT_EQ(written([](std::FILE* f) { indicator(f, 0, 1000); }), "\rzlmem>           [" + bar(0, 39) + "]   0%");
  EXPECT_EQ(written([](std::FILE* f) { indicator(f, 1000, 1000); }),
            "\rzlmem>           [" + bar(40, 0) + "] 100% Finish!\n");
  EXPECT_EQ(written([](std::FILE* f) { indicator(f, 250, 1000); }), "\rzlmem>           [" + bar(10, 29) + "]  25%");
}

TEST(Indicator, SinglePrecisionRatio) {
  // 16777217 is not a float: it rounds to 16777216, so the ratio is exactly 1.
  EXPECT_EQ(written([](std::FILE* f) { indicator(f, "x", 16777216, 16777217, 4); }),
            "\rx [" + bar(4, 0) + "] 100% Finish!\n");
}

}  // namespace
