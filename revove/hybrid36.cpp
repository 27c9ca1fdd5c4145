// Hybrid-36 numbers of the fixed PDB columns.
#include "hybrid36.h"

#include <cstdio>

namespace {

const char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";

long long power(long long base, int exponent)
{
    long long p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= base;
    return p;
}

// Each case's block counts 26 * 36^(width-1) numbers; its first field, "A0..0"
// or "a0..0", is the base-36 value 10 * 36^(width-1).
long long block(int width)
{
    return 26 * power(36, width - 1);
}

long long block_start(int width)
{
    return 10 * power(36, width - 1);
}

// Position of c among the digits, -1 when it is none of them.
int digit_of(char c, const char* digits)
{
    for (int d = 0; d < 36; ++d)
        if (digits[d] == c)
            return d;
    return -1;
}

// Widths whose hybrid-36 numbers all fit an int.
bool usable_width(int width)
{
    return width >= 1 && width <= 5;
}

} // namespace

bool hybrid36_decode(const std::string& field, int width, int& value)
{
    if (!usable_width(width) || field.size() != static_cast<std::size_t>(width))
        return false;
    const bool upper = field[0] >= 'A' && field[0] <= 'Z';
    if (!upper && !(field[0] >= 'a' && field[0] <= 'z'))
        return false;
    const char* digits = upper ? kUpper : kLower;
    long long code = 0;
    for (char c : field) {
        const int d = digit_of(c, digits);
        if (d < 0)
            return false;
        code = code * 36 + d;
    }
    value = static_cast<int>(code - block_start(width) + power(10, width) + (upper ? 0 : block(width)));
    return true;
}

bool hybrid36_encode(int value, int width, std::string& field)
{
    if (!usable_width(width))
        return false;
    const long long decimal_end = power(10, width);
    if (value > -decimal_end / 10 && value < decimal_end) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%*d", width, value);
        field = buf;
        return true;
    }
    long long rest = static_cast<long long>(value) - decimal_end;
    if (rest < 0 || rest >= 2 * block(width))
        return false;
    const char* digits = rest < block(width) ? kUpper : kLower;
    long long code = rest % block(width) + block_start(width);
    field.assign(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, code /= 36)
        field[static_cast<std::size_t>(i)] = digits[code % 36];
    return true;
}
