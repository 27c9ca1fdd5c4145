// Hybrid-36 numbers of the fixed PDB columns, both ways.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "hybrid36.h"

namespace {

// Tests the hybrid-36 codec for fixed-width PDB fields in both directions. hybrid36_encode writes
// a value at the given width and reports whether it fits. hybrid36_decode accepts only letter-led
// fields. Decimal fields encode but decode as false, while values neither form can hold and
// malformed fields fail without touching the output. A sweep across the block edges checks both
// the field width and the round trip.
struct Coded {
    int value;
    int width;
    const char* field;
};

// Past the decimals: upper case from "A0000", lower case after "ZZZZZ".
const Coded kHybrid[] = {
    {100000, 5, "A0000"},   {100001, 5, "A0001"},   {100035, 5, "A000Z"},   {100036, 5, "A0010"},
    {1779615, 5, "AZZZZ"},  {1779616, 5, "B0000"},  {1234567, 5, "AOBFR"},  {43770015, 5, "ZZZZZ"},
    {43770016, 5, "a0000"}, {43770017, 5, "a0001"}, {87440031, 5, "zzzzz"}, {10000, 4, "A000"},
    {10001, 4, "A001"},     {56655, 4, "AZZZ"},     {56656, 4, "B000"},     {1223055, 4, "ZZZZ"},
    {1223056, 4, "a000"},   {2436111, 4, "zzzz"},   {10, 1, "A"},           {61, 1, "z"},
};

TEST(Hybrid36, EncodesAndDecodesPastTheDecimals)
{
    // Worked example at width 5: the upper-case block starts at 100000, which is "A0000". Each
    // leading letter spans 36^4 = 1679616 values, so 1779616 is "B0000". After 26 letters,
    // 43770016 starts the lower-case "a0000".
    for (const Coded& c : kHybrid) {
        SCOPED_TRACE(c.field);
        std::string field;
        ASSERT_TRUE(hybrid36_encode(c.value, c.width, field));
        EXPECT_EQ(field, c.field);
        int value = -1;
        // Decoding the expected text rather than the encoded result keeps a decoder failure apart
        // from an encoder mismatch.
        ASSERT_TRUE(hybrid36_decode(c.field, c.width, value));
        EXPECT_EQ(value, c.value);
    }
}

// Numbers that fit are written as "%5d" / "%4d" write them; the decoder
// leaves decimal fields to the reader's own decimal rules.
TEST(Hybrid36, NumbersThatFitStayDecimal)
{
    const Coded cases[] = {
        {99999, 5, "99999"}, {1, 5, "    1"}, {0, 5, "    0"}, {-1, 5, "   -1"}, {-9999, 5, "-9999"},
        {9999, 4, "9999"},   {42, 4, "  42"}, {-99, 4, " -99"}, {-999, 4, "-999"}, {9, 1, "9"},
    };
    for (const Coded& c : cases) {
        SCOPED_TRACE(c.field);
        std::string field;
        ASSERT_TRUE(hybrid36_encode(c.value, c.width, field));
        EXPECT_EQ(field, c.field);
        int value = -1;
        // A false return must leave the output at its sentinel, so a caller can fall back to its
        // own decimal parse.
        EXPECT_FALSE(hybrid36_decode(c.field, c.width, value));
        EXPECT_EQ(value, -1);
    }
}

TEST(Hybrid36, NumbersNeitherFormHoldsAreRefused)
{
    const Coded cases[] = {
        {87440032, 5, ""}, {INT_MAX, 5, ""}, {-10000, 5, ""}, {INT_MIN, 5, ""},
        {2436112, 4, ""},  {-1000, 4, ""},   {62, 1, ""},     {1, 6, ""},   // wider fields would overflow an int
    };
    for (const Coded& c : cases) {
        // The sentinel text shows that a refused value writes nothing into the output string.
        std::string field = "untouched";
        EXPECT_FALSE(hybrid36_encode(c.value, c.width, field)) << c.value << " in " << c.width;
        EXPECT_EQ(field, "untouched");
    }
}

TEST(Hybrid36, InvalidFieldsAreNoNumbers)
{
    const struct {
        const char* field;
        int width;
    } cases[] = {
        {"A000", 5},  {"A00000", 5}, {"", 5},      {"ZZZZZ", 4}, {"a000A", 5}, {"Aa000", 5},
        {"A-000", 5}, {"A 000", 5},  {" A000", 5}, {"A000 ", 5}, {"!0000", 5}, {"0A000", 5},
        {"12345", 5}, {"    1", 5},  {"A00.", 4},  {"AAAAAA", 6},
    };
    for (const auto& c : cases) {
        int value = -1;
        // Each field breaks the letter-led form in one way: a length other than the width, a
        // mixed-case tail, a character that is neither letter nor digit, a leading digit or space,
        // or a width of 6.
        EXPECT_FALSE(hybrid36_decode(c.field, c.width, value)) << "'" << c.field << "'";
        EXPECT_EQ(value, -1) << "'" << c.field << "'";
    }
}

// Every number across the block boundaries comes back as itself, and the
// fields keep their width.
TEST(Hybrid36, RoundTripsAcrossTheBoundaries)
{
    const struct {
        int width;
        int from, to;
    } ranges[] = {
        {5, 99000, 101000},       {5, 43769000, 43771000}, {5, 87439000, 87440031},
        {4, 9000, 11000},         {4, 1222000, 1224000},   {4, 2435000, 2436111},
    };
    for (const auto& r : ranges) {
        for (int v = r.from; v <= r.to; ++v) {
            std::string field;
            ASSERT_TRUE(hybrid36_encode(v, r.width, field)) << v;
            ASSERT_EQ(field.size(), static_cast<std::size_t>(r.width)) << v;
            int back = 0;
            // A field either starts with a letter and decodes, or it is decimal and falls to
            // std::stoi, which skips leading spaces as in "    1".
            if (hybrid36_decode(field, r.width, back)) {
                ASSERT_EQ(back, v) << field;
            } else {
                ASSERT_EQ(std::stoi(field), v) << field;   // a decimal
            }
        }
    }
}

} // namespace
