/*
 * Tests vlDCoef, the table of Wigner small-d values for the degrees below a bandwidth at one
 * angle. Values are compared with wigner::sum at pi/2, 0 and 0.7, the flat layout is pinned down,
 * and out-of-range bandwidths must leave an invalid object with bw 0. writef and readf are checked
 * for a bit-exact round trip of a 4-byte header plus one float per value, and readf for the reason
 * it gives for each refused file; a refused file leaves the object as it was. firstDegreeOff is
 * checked for the first degree whose rows m >= 0 leave the recursion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "obj_vlsphh.h"
#include "wigner_sum.h"

namespace {

const float kHalfPi = 1.5707964f;

std::string tempPath(const std::string& name)
{
    // Files go in the system temp folder under a common prefix.
    return (std::filesystem::temp_directory_path() / ("zlm_dcoef_" + name)).string();
}

void writeBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<char> readBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(DCoef, MatchesClosedFormulaAtHalfPi)
{
    const int bw = 9;
    vlDCoef d(bw, kHalfPi);
    ASSERT_TRUE(d.isValid());
    ASSERT_EQ(d.bw, bw);
    for (int l = 0; l < bw; l++)
        for (int m = 0; m <= l; m++)
            for (int n = -l; n <= l; n++) {
                // get takes (l, m, n), while wigner::sum takes (l, n, m).
                const double want = wigner::sum(l, n, m, double(kHalfPi));
                const float got = d.get(l, m, n);
                // Values whose exact size is below 0.9e-5 must be stored as exact zeros, not as
                // rounding noise.
                if (std::fabs(want) < 0.9e-5)
                    EXPECT_EQ(got, 0.0f) << l << " " << m << " " << n;
                else
                    EXPECT_NEAR(got, want, 2e-5) << l << " " << m << " " << n;
            }
}

TEST(DCoef, DegreeOneExample)
{
    vlDCoef d(2, kHalfPi);
    const float row0[3] = {-0.70711f, 0.0f, 0.70711f};
    const float row1[3] = {0.5f, -0.70711f, 0.5f};
    for (int n = -1; n <= 1; n++) {
        EXPECT_NEAR(d.get(1, 0, n), row0[n + 1], 1e-5);
        EXPECT_NEAR(d.get(1, 1, n), row1[n + 1], 1e-5);
    }
    // d^1_{0,0}(pi/2) = cos(pi/2) is held as exactly 0.
    EXPECT_EQ(d.get(1, 0, 0), 0.0f);
    // Flat index of degree 1, element (0, 0): offset 1 + 3*1 + 1.
    EXPECT_EQ(d.get(5ul), d.get(1, 0, 0));
    EXPECT_EQ(d.get(6ul), d.get(1, 0, 1));
}

TEST(DCoef, IdentityAtZero)
{
    // At angle 0 every matrix is the identity.
    vlDCoef d(6, 0.0f);
    for (int l = 0; l < 6; l++)
        for (int m = 0; m <= l; m++)
            for (int n = -l; n <= l; n++)
                EXPECT_NEAR(d.get(l, m, n), m == n ? 1.0f : 0.0f, 1e-6) << l << " " << m << " " << n;
}

TEST(DCoef, OtherAngleMatchesClosedFormula)
{
    const float beta = 0.7f;
    vlDCoef d(6, beta);
    for (int l = 0; l < 6; l++)
        for (int m = 0; m <= l; m++)
            for (int n = -l; n <= l; n++)
                EXPECT_NEAR(d.get(l, m, n), wigner::sum(l, n, m, double(beta)), 2e-5) << l << " " << m << " " << n;
}

TEST(DCoef, BandwidthOneHoldsOne)
{
    vlDCoef d(1, kHalfPi);
    ASSERT_TRUE(d.isValid());
    // Degree 0 is the single value 1.
    EXPECT_EQ(d.ddd[0], 1.0f);
}

TEST(DCoef, RefusesBadBandwidth)
{
    // Zero, negative and above vlSphMaxBandwidth, including 1 << 30.
    for (int bw : {0, -3, vlSphMaxBandwidth + 1, 1 << 30}) {
        vlDCoef d(bw, kHalfPi);
        EXPECT_FALSE(d.isValid()) << bw;
        EXPECT_EQ(d.bw, 0) << bw;
    }
}

TEST(DCoef, FileRoundTripIsBitExact)
{
    const std::string path = tempPath("round.bin");
    vlDCoef d(7, kHalfPi);
    ASSERT_TRUE(d.writef(path.c_str()));
    // The sum of (2l + 1)^2 for l < 7 is 7 * 195 / 3 = 455 floats, so the file holds 4 + 1820 =
    // 1824 bytes.
    const long long n = 7LL * (4 * 49 - 1) / 3;
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(4 + 4 * n));
    vlDCoef r;
    ASSERT_TRUE(r.readf(path.c_str()));
    EXPECT_EQ(r.bw, 7);
    for (long long i = 0; i < n; i++)
        EXPECT_EQ(std::memcmp(&r.ddd[i], &d.ddd[i], sizeof(float)), 0) << i;
    std::remove(path.c_str());
}

TEST(DCoef, WriteOfEmptyOrUncreatableFails)
{
    vlDCoef empty;
    // An object with no table has nothing to write.
    EXPECT_FALSE(empty.writef(tempPath("empty.bin").c_str()));
    vlDCoef d(2, kHalfPi);
    EXPECT_FALSE(d.writef(tempPath("no_such_dir/x.bin").c_str()));
}

// Each refusal says why: the bytes expected and found, or the bandwidth read.
TEST(DCoef, BadFilesAreRefusedSayingWhy)
{
    const std::string good = tempPath("good.bin");
    vlDCoef d(4, kHalfPi);
    ASSERT_TRUE(d.writef(good.c_str()));
    const std::vector<char> bytes = readBytes(good);
    // Bandwidth 4 holds 4 * 63 / 3 = 84 floats: 4 + 336 = 340 bytes.
    ASSERT_EQ(bytes.size(), 340u);

    auto withHeader = [&](int32_t bw) {
        std::vector<char> b = bytes;
        // Replaces only the header; the 336 bytes of values stay.
        std::memcpy(b.data(), &bw, 4);
        return b;
    };
    // Below 4 bytes there is no header. A header outside 1..vlSphMaxBandwidth is reported even
    // when the size is right; otherwise the size must be 4 + 4 times the sum of (2l + 1)^2, which
    // is 664 bytes for bandwidth 5 and 1424479060 for 644.
    const struct {
        const char* what;
        std::vector<char> content;
        const char* why;
    } cases[] = {
        {"empty", {}, "it holds 0 bytes: no bandwidth"},
        {"two bytes", {4, 0}, "it holds 2 bytes: no bandwidth"},
        {"header only", std::vector<char>(bytes.begin(), bytes.begin() + 4),
         "it holds 4 bytes, not the 340 of bandwidth 4"},
        {"truncated", std::vector<char>(bytes.begin(), bytes.end() - 1),
         "it holds 339 bytes, not the 340 of bandwidth 4"},
        {"extra byte", [&] { auto b = bytes; b.push_back(0); return b; }(),
         "it holds 341 bytes, not the 340 of bandwidth 4"},
        {"zero bandwidth", withHeader(0), "its header holds bandwidth 0, not one from 1 to 644"},
        {"negative bandwidth", withHeader(-5), "its header holds bandwidth -5, not one from 1 to 644"},
        {"larger bandwidth", withHeader(5), "it holds 340 bytes, not the 664 of bandwidth 5"},
        {"largest bandwidth", withHeader(644), "it holds 340 bytes, not the 1424479060 of bandwidth 644"},
        {"huge bandwidth", withHeader(0x7fffffff), "its header holds bandwidth 2147483647, not one from 1 to 644"},
    };
    const std::string path = tempPath("bad.bin");
    for (const auto& c : cases) {
        writeBytes(path, c.content);
        // A valid bandwidth-2 object, so the test can see whether a refusal changed it.
        vlDCoef r(2, kHalfPi);
        std::string why;
        EXPECT_FALSE(r.readf(path.c_str(), &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        // A refused file leaves the object as it was.
        EXPECT_EQ(r.bw, 2) << c.what;
        // d^1_{1,1}(pi/2) = 0.5 must still be there.
        EXPECT_NEAR(r.get(1, 1, 1), 0.5f, 1e-6) << c.what;
    }
    vlDCoef none;
    std::string why;
    EXPECT_FALSE(none.readf(tempPath("missing.bin").c_str(), &why));
    EXPECT_EQ(why, "it does not exist");
    EXPECT_FALSE(none.isValid());
    const std::string folder = tempPath("folder.bin");
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(none.readf(folder.c_str(), &why));
    EXPECT_EQ(why, "it is a folder");
    // Only where /dev/zero exists: a device has no size to compare.
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_FALSE(none.readf("/dev/zero", &why));
        EXPECT_EQ(why, "it is not a regular file (a pipe or a device): its size cannot be checked");
    }
    EXPECT_FALSE(none.isValid());
    std::filesystem::remove(folder);
    std::remove(path.c_str());
    std::remove(good.c_str());
}

// A coefficient that is not finite in a row the correlation reads (m >= 0)
// makes the file unusable: refused saying so. The rows m < 0 are never
// computed, so whatever a writer left there does not matter.
TEST(DCoef, NonFiniteCoefficientsInComputedRowsAreRefused)
{
    const std::string path = tempPath("nonfinite.bin");
    vlDCoef d(4, kHalfPi);
    // Flat position of (l, m, n): the degree offset l(4l^2 - 1)/3, plus row l + m of 2l + 1
    // values, plus column l + n.
    const auto element = [](int l, int m, int n) { return l * (4 * l * l - 1) / 3 + (2 * l + 1) * (l + m) + (l + n); };
    const struct {
        const char* what;
        long long index;
        float value;
        bool accepted;
    } cases[] = {
        {"NaN in degree 2, row 1", element(2, 1, -1), std::nanf(""), false},
        {"infinity in degree 3, row 0", element(3, 0, 3), INFINITY, false},
        {"-infinity in degree 0", element(0, 0, 0), -INFINITY, false},
        {"NaN in degree 3, row -2", element(3, -2, 1), std::nanf(""), true},
    };
    // Each case writes a fresh table with one value replaced and reads it into an empty object;
    // acceptance, reason and validity must agree, and an accepted file leaves the reason empty.
    for (const auto& c : cases) {
        vlDCoef copy(4, kHalfPi);
        copy.ddd[c.index] = c.value;
        ASSERT_TRUE(copy.writef(path.c_str())) << c.what;
        vlDCoef r;
        std::string why;
        EXPECT_EQ(r.readf(path.c_str(), &why), c.accepted) << c.what;
        EXPECT_EQ(why, c.accepted ? "" : "1 of its coefficients are not finite") << c.what;
        EXPECT_EQ(r.isValid(), c.accepted) << c.what;
    }
    std::remove(path.c_str());
}

// The check finds the first degree below the asked bandwidth whose rows
// m >= 0 differ from the recursion at the angle: a copy changed in one value
// of such a row, the transposed matrices (the other index order, the rows
// m >= 0 of the matrices at -pi/2), or another angle. Rows m < 0, degrees at
// or above the asked bandwidth and changes within the tolerance pass.
TEST(DCoef, FirstDegreeOffTheMatricesAtAnAngle)
{
    const auto element = [](int l, int m, int n) { return l * (4 * l * l - 1) / 3 + (2 * l + 1) * (l + m) + (l + n); };
    const struct {
        const char* what;
        float angle;      // of the matrices held
        long long index;  // a value moved by delta, -1 for none
        float delta;
        int bw;           // degrees checked
        int expected;
    } cases[] = {
        {"the matrices themselves", kHalfPi, -1, 0.0f, 8, -1},
        {"degree 5, row 2 changed", kHalfPi, element(5, 2, -4), 0.01f, 8, 5},
        {"degree 0 changed", kHalfPi, element(0, 0, 0), -0.5f, 8, 0},
        {"degree 7, row 7 changed", kHalfPi, element(7, 7, 7), 0.002f, 8, 7},
        {"change within the tolerance", kHalfPi, element(4, 1, 0), 0.0009f, 8, -1},
        {"row -3 changed: never read", kHalfPi, element(6, -3, 2), 0.5f, 8, -1},
        {"degree 6 changed, only 6 checked", kHalfPi, element(6, 0, 0), 0.5f, 6, -1},
        {"transposed", -kHalfPi, -1, 0.0f, 8, 1},
        {"another angle", 1.0f, -1, 0.0f, 8, 1},
    };
    for (const auto& c : cases) {
        vlDCoef d(8, c.angle);
        if (c.index >= 0)
            d.ddd[c.index] += c.delta;
        // -2 differs from every expected result, so a degree left unwritten fails.
        int degree = -2;
        // The call succeeds in every case; the degree found, or -1 for none, is the result. The
        // tolerance 1e-3 lets a change of 0.0009 pass and one of 0.002 fail.
        ASSERT_TRUE(d.firstDegreeOff(c.bw, kHalfPi, 1e-3f, degree)) << c.what;
        // Degree 0 is 1 at any angle, so for the transposed matrices and the other angle degree 1
        // is the first to differ.
        EXPECT_EQ(degree, c.expected) << c.what;
    }
}
