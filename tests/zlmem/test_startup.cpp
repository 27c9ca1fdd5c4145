/*
 * Checks the start-up steps of the correlation search one at a time: the two 27-point kernels, the
 * buffer sizes a bandwidth implies and the memory check built on them, zeroed peak rows, the
 * loaders of trigonometric tables, FFTW wisdom and Wigner coefficients, the process-wide
 * correlation buffers with their inverse plan, and startRun, which chains them. The loaders report
 * on standard output, so each fixture captures it around the call and the tests compare the exact
 * text. The loaders also set process-wide state (vld, plan, coef_corr and the coefficient arrays)
 * that must be freed between tests. The Wigner fixture deletes vld in TearDown, and StartupData
 * frees the buffers when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtomTypes.h"
#include "Correlation.h"
#include "obj_vlsphh.h"
#include "memory.h"
#include "startup.h"
#include "zlmem_test_util.h"
#include "../trig_tables_util.h"

namespace {

using zlmem_test::TempDirTest;

// Number of axes on which cell i + 3j + 9k is off the centre.
int offAxes(int cell) { return (cell % 3 != 1) + (cell / 3 % 3 != 1) + (cell / 9 != 1); }

// Cell c = i + 3j + 9k, so c = 13 is the centre. The centre holds -0.5, each of the six face
// neighbours holds 1/12, and edges and corners hold 0, giving -0.5 + 6/12 = 0 in all.
TEST(Kernels, LaplacianCentreAndFaces) {
  float k[27];
  fillLaplacian(k);
  double sum = 0.0;
  for (int c = 0; c < 27; ++c) {
    const float expected = offAxes(c) == 0 ? -0.5f : offAxes(c) == 1 ? 1.0f / 12.0f : 0.0f;
    EXPECT_EQ(k[c], expected) << c;
    sum += k[c];
  }
  EXPECT_NEAR(sum, 0.0, 1e-7);
}

// The centre holds 1/9, the six faces 1/18 each, and the twelve edges and eight corners 1/36 each.
// The sum is 4/36 + 12/36 + 20/36 = 1, so smoothing keeps the map's total.
TEST(Kernels, SmoothingSumsToOne) {
  float k[27];
  fillSmooth(k);
  double sum = 0.0;
  for (int c = 0; c < 27; ++c) {
    const float expected = offAxes(c) == 0 ? 1.0f / 9.0f : offAxes(c) == 1 ? 1.0f / 18.0f : 1.0f / 36.0f;
    EXPECT_EQ(k[c], expected) << c;
    sum += k[c];
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

// For bw = 16: bw1 = bw + 1 = 17 and bw12 = 17^2 = 289. The coefficient count is bw (bw + 1) / 2 =
// 136. The integral count is bw (4 bw^2 - 1) / 3 = 16 * 1023 / 3 = 5456. The grid is 2bw * 2bw *
// (2bw + 2).
TEST(BandwidthSizes, SixteenAndOne) {
  const BandwidthSizes z(16);
  EXPECT_EQ(z.bw1, 17);
  EXPECT_EQ(z.bw12, 289);
  // N = 17 * 33 * 35 / 3 = 6545, so twice N is 13090, the float count of the second trigonometric
  // table.
  EXPECT_EQ(2 * z.N, 13090);
  // N is the sum of (2k - 1)^2 for k = 1 .. bw + 1.
  long long squares = 0;
  for (int k = 1; k <= 17; ++k) squares += (2 * k - 1) * (2 * k - 1);
  EXPECT_EQ(z.N, squares);
  EXPECT_EQ(z.coefficients, 136);
  EXPECT_EQ(z.integral, 5456);
  EXPECT_EQ(z.grid, 32 * 32 * 34);
  // At bw = 1 each formula falls to its smallest case: a grid of 2 * 2 * 4 = 16, with 1 integral
  // and 1 coefficient.
  const BandwidthSizes one(1);
  EXPECT_EQ(one.integral, 1);
  EXPECT_EQ(one.coefficients, 1);
  EXPECT_EQ(one.grid, 16);
  // The largest bandwidth still counts its grid in int.
  EXPECT_LE(BandwidthSizes(vlSphMaxBandwidth).grid, 2147483647LL);
}

// Default settings apart from the bandwidth, so no table file is asked for and the table bytes are
// left out of the figure.
RunSettings atBandwidth(int bw) {
  RunSettings s;
  s.bw = bw;
  return s;
}

// The largest bandwidth needs about 13 GB at start-up: counted in 64 bits
// (the grid alone is 2^31 floats) and refused, before anything is allocated,
// where the memory cannot hold it.
TEST(BandwidthSizes, BuffersOfTheLargestBandwidthAreRefusedWhereMemoryIsShort) {
  // floats: grid 1288^2 * 1290, Wigner and two combined arrays of
  // 644 (4 * 644^2 - 1) / 3 each, four coefficient arrays of 644 * 645 / 2;
  // and the model's transform tables and work areas
  const unsigned long long floats = 1288ULL * 1288 * 1290 + 3 * 356119764ULL + 4 * 207690ULL;
  // The check: 644 (4 * 644^2 - 1) / 3 = 356119764 and 644 * 645 / 2 = 207690. The size is four
  // bytes per float plus the model's own transform bytes.
  const unsigned long long bytes = 4 * floats + vlSpherical::transformBytes(644);
  EXPECT_EQ(BandwidthSizes(644).bytes, bytes);
  // Same formula at bw 16: the grid, three arrays of 5456 floats and four of 136.
  EXPECT_EQ(BandwidthSizes(16).bytes, 4ULL * (32 * 32 * 34 + 3 * 5456 + 4 * 136) + vlSpherical::transformBytes(16));

  // 8 << 30 = 8589934592 bytes, the figure the expected error line prints.
  const unsigned long long eightGiB = 8ULL << 30;
  ::testing::internal::CaptureStdout();
  // Only this call prints. The accepted calls print nothing, so the capture holds one line.
  EXPECT_FALSE(correlationBuffersFit(atBandwidth(644), eightGiB));
  EXPECT_TRUE(correlationBuffersFit(atBandwidth(16), eightGiB));
  // A memory size of 0 stands for unknown, and the check then lets the run go on.
  EXPECT_TRUE(correlationBuffersFit(atBandwidth(644), 0));  // memory unknown: not refused
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ERROR: the correlation buffers of bandwidth 644: " + std::to_string(bytes) +
                " bytes needed, more than the 8589934592 bytes of physical memory\n");
  // Asks the host for its memory, which must come out nonzero on any machine the tests run on.
  EXPECT_GT(physicalMemory(), 0ULL);
}

// With -T the two trigonometric tables (bw12 + 2N floats) are held through
// the run: the figure compared holds them.
TEST(BandwidthSizes, TrigonometricTablesCountWithTheirFile) {
  RunSettings s = atBandwidth(16);
  const unsigned long long without = BandwidthSizes(16).bytes;
  // Two tables of bw12 and 2N floats, 4 * 13379 = 53516 bytes.
  const unsigned long long tables = 4ULL * (289 + 13090);
  EXPECT_EQ(BandwidthSizes(16).tables, tables);
  ::testing::internal::CaptureStdout();
  // Memory exactly equal to the need fits: only a need larger than memory is refused.
  EXPECT_TRUE(correlationBuffersFit(s, without));
  s.triFile = true;
  // With the table file the same memory is now too small by the table bytes. The message prints
  // the total, without + tables.
  EXPECT_FALSE(correlationBuffersFit(s, without));
  EXPECT_TRUE(correlationBuffersFit(s, without + tables));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ERROR: the correlation buffers of bandwidth 16: " + std::to_string(without + tables) +
                " bytes needed, more than the " + std::to_string(without) + " bytes of physical memory\n");
}

TEST(PeakRows, ZeroedRowsOfTheGivenLength) {
  PeakRows rows(10, 7);
  ASSERT_EQ(rows.count(), 10);
  EXPECT_EQ(rows.length(), 7);
  for (int r = 0; r < 10; ++r)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(rows.rows()[r][i], 0.0f);
  rows.rows()[9][6] = 3.0f;
  // The moved-to object keeps the rows and their values.
  PeakRows moved = std::move(rows);
  EXPECT_EQ(moved.rows()[9][6], 3.0f);
}

// ------------------------------------------------------------ trigonometric tables

class TrigTables : public TempDirTest {
 protected:
  // Header counts, then the given numbers of floats of each table: the steps
  // of bandwidths 1 to 4 (sized for bandwidth 4: 25 and 330 values), then 7s.
  std::string writeTables(std::int32_t thetaCount, std::int32_t lambdaCount, long long thetaWritten,
                          long long lambdaWritten) {
    // Layout: two int32 counts, then theta floats, then lambda floats, all in host byte order.
    std::ofstream f(path("trig.bin"), std::ios::binary);
    const std::int32_t header[2] = {thetaCount, lambdaCount};
    f.write(reinterpret_cast<const char*>(header), sizeof header);
    // Writes count floats: first the table's own values, then 7.0f for any index past its end.
    // This lets a file claim or hold more or fewer values than the table has.
    const auto put = [&f](const std::vector<float>& values, long long count) {
      for (long long i = 0; i < count; ++i) {
        const float v = i < static_cast<long long>(values.size()) ? values[static_cast<std::size_t>(i)] : 7.0f;
        f.write(reinterpret_cast<const char*>(&v), sizeof v);
      }
    };
    put(steps_.theta, thetaWritten);
    put(steps_.lambda, lambdaWritten);
    return path("trig.bin");
  }

  // Per the comment above, theta holds 25 values (bw12 at bw 4) and lambda holds 330, which is 2N
  // with N = 1 + 9 + 25 + 49 + 81 = 165.
  const trig_tables::Tables steps_{{1, 2, 3, 4}, 4};

  // Captures what readTrigTables prints into out_ and returns whether the load succeeded.
  bool read(const std::string& file, int bw) {
    ::testing::internal::CaptureStdout();
    const bool ok = readTrigTables(file, bw, theta_, lambda_);
    out_ = ::testing::internal::GetCapturedStdout();
    return ok;
  }

  std::vector<float> theta_;
  std::vector<float> lambda_;
  std::string out_;
};

TEST_F(TrigTables, ExactCountsAreRead) {
  const std::string file = writeTables(25, 2 * 165, 25, 2 * 165);  // bw 4: bw12 25, N 165
  ASSERT_TRUE(read(file, 4)) << out_;
  EXPECT_EQ(out_, "zlmem>\nzlmem>  Getting trig data " + file + "\nzlmem>\n");
  EXPECT_EQ(theta_, steps_.theta);
  EXPECT_EQ(lambda_, steps_.lambda);
}

TEST_F(TrigTables, SecondTableStartsBehindTheWholeThetaTable) {
  // With a theta count of 40, lambda starts at byte 8 + 4 * 40, after fifteen padding 7s. Reading
  // it from byte 8 + 4 * 25 would return those 7s instead.
  const std::string file = writeTables(40, 400, 40, 400);
  ASSERT_TRUE(read(file, 4)) << out_;
  EXPECT_EQ(theta_, steps_.theta);
  EXPECT_EQ(lambda_, steps_.lambda);  // not the 7s that follow the first 25 theta values
}

// NaN or infinite steps would put samples nowhere: such tables are refused
// at load, naming how many values are bad (in either table).
TEST_F(TrigTables, NonFiniteValuesAreRefused) {
  const std::string file = writeTables(25, 2 * 165, 25, 2 * 165);  // bw 4
  {
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    const float bad[3] = {std::nanf(""), INFINITY, -INFINITY};
    // Byte 8 skips the header, and 4 * 3 reaches theta index 3, which gets the NaN.
    f.seekp(8 + 4 * 3);  // theta value 3
    f.write(reinterpret_cast<const char*>(&bad[0]), 4);
    // Lambda starts behind the 25 theta values. Eight bytes write +inf and -inf into lambda 10 and
    // 11, making three bad values across both tables.
    f.seekp(8 + 4 * 25 + 4 * 10);  // second-table values 10 and 11
    f.write(reinterpret_cast<const char*>(&bad[1]), 8);
  }
  EXPECT_FALSE(read(file, 4));
  EXPECT_EQ(out_, "zlmem>\nzlmem>  Getting trig data " + file + "\nzlmem>\nERROR: the trigonometric table file " +
                      file + " holds 3 values that are not finite\n");
}

struct BadTrigCase {
  std::int32_t thetaCount;
  std::int32_t lambdaCount;
  long long thetaWritten;
  long long lambdaWritten;
  std::string message;
};

// Lets gtest print a failing case as its counts rather than raw bytes.
void PrintTo(const BadTrigCase& c, std::ostream* os) {
  *os << c.thetaCount << "/" << c.lambdaCount << " written " << c.thetaWritten << "/" << c.lambdaWritten;
}

class BadTrigTables : public TrigTables, public ::testing::WithParamInterface<BadTrigCase> {};

TEST_P(BadTrigTables, RefusedWithAnErrorLine) {
  const BadTrigCase c = GetParam();
  // Each case must fail, and its message must end the output, so nothing is printed after the
  // error.
  EXPECT_FALSE(read(writeTables(c.thetaCount, c.lambdaCount, c.thetaWritten, c.lambdaWritten), 4));
  EXPECT_NE(out_.find(c.message), std::string::npos) << out_;
  // The error is the last line.
  ASSERT_GE(out_.size(), c.message.size());
  EXPECT_EQ(out_.substr(out_.size() - c.message.size()), c.message);
}

// The first three counts are below the 25 and 330 needed, or negative, and are refused before any
// reading. The other cases hold too few floats. In the 40/30 case, lambda starts at 8 + 160 but
// only 20 of the 30 + 330 - 40 floats after it exist. In the last case the count pushes lambda's
// offset past 2^31 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTrigTables,
    ::testing::Values(BadTrigCase{24, 330, 24, 330, "ERROR: File trigInfo have not enough coefficients\n"},
                      BadTrigCase{25, 329, 25, 329, "ERROR: File trigInfo have not enough coefficients\n"},
                      BadTrigCase{-1, 330, 0, 330, "ERROR: File trigInfo have not enough coefficients\n"},
                      // Files shorter than the needed values, up to a second table
                      // whose offset lies beyond 32 bits.
                      BadTrigCase{25, 330, 25, 329, "ERROR:lambdaInfo cannot be read\n"},
                      BadTrigCase{25, 330, 25, 0, "ERROR:lambdaInfo cannot be read\n"},
                      BadTrigCase{25, 330, 20, 0, "ERROR:thetaInfo cannot be read\n"},
                      BadTrigCase{40, 330, 30, 330, "ERROR:lambdaInfo cannot be read\n"},
                      BadTrigCase{2147483647, 2147483647, 25, 330, "ERROR:lambdaInfo cannot be read\n"}));

// Counts larger than the file holds do no harm when the needed values are there.
TEST_F(TrigTables, CountsBeyondTheFileAreAcceptedWhenTheNeededValuesArePresent) {
  // Lambda is the last table, so a count running past the end of the file does no harm. Only the
  // 330 values read must be present.
  const std::string file = writeTables(40, 2147483647, 40, 330);
  ASSERT_TRUE(read(file, 4)) << out_;
  EXPECT_EQ(theta_, steps_.theta);
  EXPECT_EQ(lambda_, steps_.lambda);
}

// The counts only size the tables: the section the run's bandwidth reads
// must hold its steps, whatever else the file holds.
struct SectionCase {
  const char* name;
  std::vector<int> written;  // bandwidths, in the order written
  int bw;                    // the run's
  long long wrong;           // ray directions off their steps; 0: accepted
};

void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

class TrigSection : public TrigTables, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(TrigSection, HoldsTheStepsOfTheRunBandwidth) {
  const SectionCase& c = GetParam();
  // The tables are sized for the largest bandwidth involved, so every written section and the
  // run's own section fit.
  const int size = std::max(c.bw, *std::max_element(c.written.begin(), c.written.end()));
  ASSERT_TRUE(trig_tables::writeFile(path("t.bin"), trig_tables::Tables(c.written, size)));
  const bool ok = read(path("t.bin"), c.bw);
  EXPECT_EQ(ok, c.wrong == 0) << out_;
  if (c.wrong == 0) return;
  const std::string message = "ERROR: the trigonometric table file " + path("t.bin") +
                              " does not hold the steps of bandwidth " + std::to_string(c.bw) + ": " +
                              std::to_string(c.wrong) + " of its " + std::to_string(4 * c.bw * c.bw) +
                              " ray directions differ by more than 0.001\n";
  // The banner comes before the message: the section check runs after the file is read.
  EXPECT_EQ(out_, "zlmem>\nzlmem>  Getting trig data " + path("t.bin") + "\nzlmem>\n" + message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrigSection,
    ::testing::Values(SectionCase{"OnlyTheRunBandwidth", {8}, 8, 0}, SectionCase{"EveryBandwidthUpToTheRun", {1, 2, 3, 4, 5, 6}, 6, 0},
                      SectionCase{"BandwidthsTwoApart", {4, 6, 8}, 6, 0},
                      // 8 alone, read at 4: nothing of 4 is there.
                      SectionCase{"AnotherBandwidth", {8}, 4, 64},
                      // The next bandwidth, written later, takes the last 4 bw - 1 steps.
                      SectionCase{"NextBandwidthWrittenLater", {1, 2, 3, 4, 5, 6}, 5, 19},
                      // The one before, written later, takes the first 4 (bw - 1) - 1.
                      SectionCase{"PreviousBandwidthWrittenLater", {6, 5}, 6, 19}),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return std::string(info.param.name); });

// A file that cannot be opened prints no banner. Three bytes are too few for the 8-byte header.
TEST_F(TrigTables, MissingOrHeaderlessFile) {
  EXPECT_FALSE(read(path("none.bin"), 4));
  EXPECT_EQ(out_, "ERROR: the trigonometric table file " + path("none.bin") + " cannot be opened\n");
  writeText("short.bin", "abc");
  EXPECT_FALSE(read(path("short.bin"), 4));
  EXPECT_NE(out_.find("ERROR: File trigInfo has no header\n"), std::string::npos) << out_;
}

// ------------------------------------------------------------ wisdom

class Wisdom : public TempDirTest {
 protected:
  // Captures what importWisdom prints into out_ and returns its result.
  bool import(const std::string& file) {
    ::testing::internal::CaptureStdout();
    const bool ok = importWisdom(file);
    out_ = ::testing::internal::GetCapturedStdout();
    return ok;
  }
  std::string out_;
};

TEST_F(Wisdom, ExportedWisdomIsImported) {
  std::vector<float> data(64);
  // Planning with FFTW_MEASURE records wisdom in FFTW's process-wide store, which is then exported
  // to a file.
  fftwf_plan p = fftwf_plan_r2r_1d(64, data.data(), data.data(), FFTW_REDFT10, FFTW_MEASURE);
  ASSERT_NE(p, nullptr);
  fftwf_destroy_plan(p);
  ASSERT_NE(fftwf_export_wisdom_to_filename(path("wis.txt").c_str()), 0);
  EXPECT_TRUE(import(path("wis.txt")));
  EXPECT_EQ(out_, "zlmem>\nzlmem>  Getting wis data from " + path("wis.txt") + "\nzlmem>\n");
}

TEST_F(Wisdom, MissingAndInvalidFiles) {
  EXPECT_FALSE(import(path("none.txt")));
  EXPECT_NE(out_.find("  Error-> the wisdom file " + path("none.txt") + " does not exist\n"), std::string::npos);
  EXPECT_FALSE(import(writeText("bad.txt", "this is not wisdom\n")));
  EXPECT_NE(out_.find("  Error-> the wisdom information cannot be loaded. Are you sure " + path("bad.txt") +
                      " is a valid wisdom file\n,"),
            std::string::npos)
      << out_;
}

// FFTW's reader is handed the text only once it is read with bounds: a
// device of endless NUL bytes, a binary file, a folder and text past 16 MiB
// are refused at once, naming the file; wisdom written with CRLF line ends
// is still imported.
TEST_F(Wisdom, FilesThatAreNoWisdomAreRefusedBeforeFftwReadsThem) {
  std::filesystem::create_directories(dir_ / "wis.d");
  // The length argument keeps the embedded NUL and the two bytes after it, which a plain C string
  // would cut off.
  writeText("binary.wis", std::string("(fftw-3.3.10 fftwf_wisdom\0\x01\x02", 28));
  // 16 MiB of spaces plus "x\n" is two bytes over the limit of 16777216.
  std::string big(std::size_t(16) << 20, ' ');
  big += "x\n";
  writeText("big.wis", big);
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {path("wis.d"), "  Error-> the wisdom file " + path("wis.d") + " is a folder\n"},
      {path("binary.wis"),
       "  Error-> the wisdom file " + path("binary.wis") + " holds a NUL byte: it is no wisdom file\n"},
      {"/dev/zero", "  Error-> the wisdom file /dev/zero holds a NUL byte: it is no wisdom file\n"},
      {path("big.wis"),
       "  Error-> the wisdom file " + path("big.wis") + " holds more than 16777216 bytes: it is no wisdom file\n"},
  };
  for (const auto& c : cases) {
    // Paths missing on the host, such as /dev/zero, are skipped.
    if (!std::filesystem::exists(c.file)) continue;
    EXPECT_FALSE(import(c.file)) << c.file;
    // Every refusal comes after the banner, so the checks run once the file is being read.
    EXPECT_EQ(out_, "zlmem>\nzlmem>  Getting wis data from " + c.file + "\nzlmem>\n" + c.message);
  }
  std::vector<float> data(32);
  fftwf_plan p = fftwf_plan_r2r_1d(32, data.data(), data.data(), FFTW_REDFT10, FFTW_MEASURE);
  ASSERT_NE(p, nullptr);
  fftwf_destroy_plan(p);
  char* exported = fftwf_export_wisdom_to_string();
  ASSERT_NE(exported, nullptr);
  std::string crlf;
  // Rewrites every LF as CRLF, leaving all other characters as they are.
  for (const char* c = exported; *c != '\0'; ++c) crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  // FFTW's exported string is allocated with malloc, so it is freed with free.
  std::free(exported);
  EXPECT_TRUE(import(writeText("crlf.wis", crlf))) << out_;
}

// ------------------------------------------------------------ Wigner coefficients

class Wigner : public TempDirTest {
 protected:
  // Loaders leave the coefficients in the global vld. Deleting it here keeps each test starting
  // with none.
  void TearDown() override {
    delete vld;
    vld = nullptr;
    TempDirTest::TearDown();
  }
  bool load(const RunSettings& s) {
    ::testing::internal::CaptureStdout();
    const bool ok = loadWigner(s);
    out_ = ::testing::internal::GetCapturedStdout();
    return ok;
  }
  RunSettings withFile(int bw, const std::string& file) {
    RunSettings s;
    s.bw = bw;
    s.dddFile = true;
    s.file_ddd = file;
    return s;
  }
  std::string out_;
};

// With no file the coefficients are computed at pi/2 and nothing is printed.
TEST_F(Wigner, ComputedAtHalfPiWithoutAFile) {
  RunSettings s;
  s.bw = 6;
  ASSERT_TRUE(load(s));
  ASSERT_NE(vld, nullptr);
  EXPECT_EQ(vld->bw, 6);
  // d^1_{0,0}(pi/2) = cos(pi/2) = 0 and d^0 = 1.
  EXPECT_FLOAT_EQ(vld->get(0, 0, 0), 1.0f);
  EXPECT_NEAR(vld->get(1, 0, 0), 0.0f, 1e-6f);
  EXPECT_EQ(out_, "");
}

TEST_F(Wigner, FileOfEqualOrLargerBandwidthIsUsed) {
  // 1.5707964f is the float closest to pi/2.
  const vlDCoef computed(8, 1.5707964f);
  ASSERT_TRUE(computed.writef(path("d8.bin").c_str()));
  // An equal or smaller run bandwidth both take the file, and vld keeps the file's bandwidth of 8.
  for (int bw : {8, 5}) {
    ASSERT_TRUE(load(withFile(bw, path("d8.bin")))) << out_;
    EXPECT_EQ(vld->bw, 8);
    EXPECT_EQ(vld->get(7, 3, -2), computed.get(7, 3, -2));
    EXPECT_EQ(out_, "zlmem>\nzlmem>  Geting ddd data from " + path("d8.bin") + "\nzlmem>\n");
  }
}

TEST_F(Wigner, SmallerBandwidthOrUnreadableFileIsRefused) {
  const vlDCoef computed(8, 1.5707964f);
  ASSERT_TRUE(computed.writef(path("d8.bin").c_str()));
  EXPECT_FALSE(load(withFile(9, path("d8.bin"))));
  // Header errors print no banner, so the header is checked before the banner line.
  EXPECT_EQ(out_, "ERROR: the Wigner coefficient file " + path("d8.bin") + " holds bandwidth 8, below bw 9\n");
  EXPECT_FALSE(load(withFile(4, writeText("junk.bin", "junk"))));
  EXPECT_EQ(out_, "ERROR: the Wigner coefficient file " + path("junk.bin") +
                      " cannot be read: its header holds bandwidth 1802401130, not one from 1 to 644\n");
  EXPECT_FALSE(load(withFile(4, path("none.bin"))));
  EXPECT_EQ(out_, "ERROR: the Wigner coefficient file " + path("none.bin") + " cannot be read: it does not exist\n");
  std::filesystem::create_directories(dir_ / "d.d");
  EXPECT_FALSE(load(withFile(4, path("d.d"))));
  EXPECT_EQ(out_, "ERROR: the Wigner coefficient file " + path("d.d") + " cannot be read: it is a folder\n");
  // A bandwidth-8 file is 2724 bytes. Cutting it to 1000 leaves the header and fails the size
  // check.
  std::filesystem::resize_file(path("d8.bin"), 1000);
  EXPECT_FALSE(load(withFile(8, path("d8.bin"))));
  EXPECT_EQ(out_, "ERROR: the Wigner coefficient file " + path("d8.bin") +
                      " cannot be read: it holds 1000 bytes, not the 2724 of bandwidth 8\n");
}

// A file of the right size that holds other values (the matrices transposed,
// the other index order: those at -pi/2) is refused, naming the first degree
// the run reads that differs; with bw 1 only degree 0 is read, and it holds.
TEST_F(Wigner, FileThatDoesNotHoldTheMatricesAtHalfPiIsRefused) {
  const vlDCoef transposed(8, -1.5707964f);
  ASSERT_TRUE(transposed.writef(path("t8.bin").c_str()));
  EXPECT_FALSE(load(withFile(6, path("t8.bin"))));
  EXPECT_EQ(out_, "zlmem>\nzlmem>  Geting ddd data from " + path("t8.bin") +
                      "\nzlmem>\nERROR: the Wigner coefficient file " + path("t8.bin") +
                      " does not hold the Wigner d matrices at pi/2 of bandwidth 6: degree 1 differs by more than "
                      "0.001\n");
  // At bw 1 only degree 0 is compared, and it matches whatever the angle's sign.
  EXPECT_TRUE(load(withFile(1, path("t8.bin")))) << out_;
}

// ------------------------------------------------------------ buffers and plan

TEST(CorrelationBuffers, SizedForTheBandwidthWithAnInPlaceInversePlan) {
  const int bw = 4;
  const int n = 2 * bw;
  ASSERT_TRUE(allocateCorrelationBuffers(bw));
  // 4 (4 * 16 - 1) / 3 = 84 integral entries at bw 4.
  EXPECT_EQ(sizeIntegral, 84);
  ASSERT_NE(plan, nullptr);
  for (float* b : {rcoeffs, icoeffs, rcoeffs2, icoeffs2, integralr, integrali, coef_corr}) ASSERT_NE(b, nullptr);
  // n * n * (n + 2) = 640 floats. Each row of the fastest axis holds n values plus two padding
  // floats for the in-place real transform.
  const int grid = n * n * (n + 2);
  for (int i = 0; i < grid; ++i) ASSERT_EQ(coef_corr[i], 0.0f) << i;
  for (int i = 0; i < 84; ++i) ASSERT_EQ(integralr[i] + integrali[i], 0.0f);
  // A lone coefficient at frequency (0, 0, 1) is a cosine along the fastest
  // axis, written into rows of n + 2 floats.
  coef_corr[2] = 0.5f;
  // Index 2 is the real part of frequency 1 along the fastest axis. FFTW's unnormalised
  // complex-to-real transform returns 2 * 0.5 * cos(2 pi k / n) = cos(2 pi k / n) on every row.
  fftwf_execute(plan);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        ASSERT_NEAR(coef_corr[(i * n + j) * (n + 2) + k], std::cos(2 * 3.14159265358979 * k / n), 1e-5)
            << i << " " << j << " " << k;
  // Release frees every buffer and sets the plan and the pointers to null.
  releaseCorrelationBuffers();
  EXPECT_EQ(plan, nullptr);
  EXPECT_EQ(coef_corr, nullptr);
  EXPECT_EQ(rcoeffs, nullptr);
}

// ------------------------------------------------------------ whole start-up

class StartRun : public TempDirTest {
 protected:
  // The structure names are only counted here and no file is opened, so they need not exist.
  RunSettings settings(int structures) {
    RunSettings s;
    s.bw = 4;
    s.npeaks_total = 30;
    s.npeaks_point = 3;
    s.npeaks_total_global = 41;
    for (int i = 0; i < structures; ++i) s.file_pdb_list.push_back("m" + std::to_string(i) + ".pdb");
    return s;
  }
};

TEST_F(StartRun, SingleStructureTablesAndTemplates) {
  StartupData d;
  ASSERT_TRUE(startRun(settings(1), d));
  EXPECT_NE(atom_types, nullptr);
  EXPECT_GT(num_atom_type, 0);
  EXPECT_EQ(atom_types, atom_types_Rosseta);
  ASSERT_NE(vld, nullptr);
  EXPECT_EQ(vld->bw, 4);
  EXPECT_NE(plan, nullptr);
  // Ten rows of npeaks_total and seven of npeaks_point. A single structure gets no total table,
  // names or centres, and without -T no theta table either.
  EXPECT_EQ(d.corr_max2.count(), 10);
  EXPECT_EQ(d.corr_max2.length(), 30);
  EXPECT_EQ(d.corr.count(), 7);
  EXPECT_EQ(d.corr.length(), 3);
  EXPECT_EQ(d.corr_max_total.count(), 0);
  EXPECT_TRUE(d.corr_names.empty());
  EXPECT_TRUE(d.centers.empty());
  EXPECT_TRUE(d.buf_theta.empty());
}

TEST_F(StartRun, MultiStructureTablesAndDataFiles) {
  RunSettings s = settings(2);
  const vlDCoef computed(6, 1.5707964f);
  ASSERT_TRUE(computed.writef(path("d.bin").c_str()));
  // The Wigner file has bandwidth 6, above the run's 4, and the tables are sized for bw 4.
  ASSERT_TRUE(trig_tables::writeFile(path("t.bin"), trig_tables::Tables(4)));
  s.dddFile = s.triFile = true;
  s.file_ddd = path("d.bin");
  s.file_tri = path("t.bin");
  {
    StartupData d;
    ::testing::internal::CaptureStdout();
    const bool ok = startRun(s, d);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << out;
    // Ten rows of npeaks_total_global (41), with one name and one centre for each of the 41
    // entries.
    EXPECT_EQ(d.corr_max_total.count(), 10);
    EXPECT_EQ(d.corr_max_total.length(), 41);
    EXPECT_EQ(d.corr_names.size(), 41u);
    EXPECT_EQ(d.centers.size(), 41u);
    // bw12 = 25 and 2N = 330 at bw 4.
    EXPECT_EQ(d.buf_theta.size(), 25u);
    EXPECT_EQ(d.buf_lambda.size(), 330u);
    EXPECT_EQ(vld->bw, 6);
    EXPECT_NE(out.find("Getting trig data"), std::string::npos);
    // The trigonometric tables are read before the Wigner file.
    EXPECT_LT(out.find("Getting trig data"), out.find("Geting ddd data"));
  }
  // The start-up data releases the process-wide buffers with it.
  EXPECT_EQ(vld, nullptr);
  EXPECT_EQ(plan, nullptr);
  EXPECT_EQ(coef_corr, nullptr);
}

TEST_F(StartRun, BadDataFileStopsTheStartUp) {
  RunSettings s = settings(1);
  s.triFile = true;
  // Eight NUL bytes make a header with both counts 0, below the needed counts.
  s.file_tri = writeText("t.bin", std::string(8, '\0'));
  StartupData d;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(startRun(s, d));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR: File trigInfo have not enough coefficients\n"), std::string::npos) << out;
  // A failed start-up leaves no plan behind.
  EXPECT_EQ(plan, nullptr);
}

}  // namespace
