#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fmat.h"
#include "fwr_io.h"
#include "obj_vlsphh.h"

namespace {

// One half-integer step of Risbo's recursion: the s x s matrix in d becomes
// the (s+1) x (s+1) one of the next half degree. Rows are `stride` floats.
void risboStep(std::vector<float>& d, std::vector<float>& e, int s, int stride, float p, float q)
{
    const float qs = q / float(s);
    const float ps = p / float(s);
    for (int i = 0; i <= s; i++)
        for (int k = 0; k <= s; k++)
            e[i * stride + k] = 0.0f;
    for (int i = 0; i < s; i++) {
        for (int k = 0; k < s; k++) {
            const float t = d[i * stride + k];
            e[i * stride + k] += (std::sqrt(float((s - i) * (s - k))) * t) * qs;
            e[(i + 1) * stride + k] += -(std::sqrt(float((i + 1) * (s - k))) * t) * ps;
            e[i * stride + k + 1] += (std::sqrt(float((s - i) * (k + 1))) * t) * ps;
            e[(i + 1) * stride + k + 1] += (std::sqrt(float((i + 1) * (k + 1))) * t) * qs;
        }
    }
    for (int i = 0; i <= s; i++)
        for (int k = 0; k <= s; k++)
            d[i * stride + k] = e[i * stride + k];
}

} // namespace

bool vlRisbo(int bw, float p, float q, const std::function<void(int, const float*, int)>& visit)
{
    const int stride = 2 * bw;
    std::vector<float> d, e;
    try {
        d.assign(size_t(stride) * size_t(stride), 0.0f);
        e.assign(size_t(stride) * size_t(stride), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Degree 1/2.
    d[0] = q;
    d[1] = p;
    d[stride] = -p;
    d[stride + 1] = q;
    for (int j = 1; j < bw; j++) {
        risboStep(d, e, 2 * j, stride, p, q);
        visit(j, d.data(), stride);
        if (j < bw - 1)
            risboStep(d, e, 2 * j + 1, stride, p, q);
    }
    return true;
}

namespace {

// The recursion at angle theta: p = sin(theta / 2), q = cos(theta / 2).
bool risboAt(int bw, float theta, const std::function<void(int, const float*, int)>& visit)
{
    const float p = float(std::sin(double(theta) / 2.0));
    const float q = float(std::cos(double(theta) / 2.0));
    return vlRisbo(bw, p, q, visit);
}

} // namespace

vlDCoef::vlDCoef() : ddd(nullptr), bw(0) {}

vlDCoef::vlDCoef(int bw2, float theta) : ddd(nullptr), bw(0)
{
    if (!vlSphBandwidthOk(bw2))
        return;
    // Zero-filled: the rows m < 0 are never computed.
    ddd = new (std::nothrow) float[vlDCoefCount(bw2)]();
    if (!ddd) {
        std::fprintf(stderr, "vldVoef ERROR> Memory allocation not possible 1\n");
        return;
    }
    ddd[0] = 1.0f;
    const bool filled = risboAt(bw2, theta, [&](int j, const float* d, int stride) {
        float* block = ddd + vlDCoefCount(j);
        for (int row = j; row <= 2 * j; row++)
            for (int col = 0; col <= 2 * j; col++)
                block[(2 * j + 1) * row + col] = d[row * stride + col];
    });
    if (!filled) {
        std::fprintf(stderr, "vldVoef ERROR> Memory allocation not possible\n");
        delete[] ddd;
        ddd = nullptr;
        return;
    }
    bw = bw2;
    const long long n = vlDCoefCount(bw);
    for (long long i = 0; i < n; i++)
        if (double(ddd[i]) > -1e-5 && double(ddd[i]) < 1e-5)
            ddd[i] = 0.0f;
}

bool vlDCoef::firstDegreeOff(int bw2, float theta, float tolerance, int& degree) const
{
    degree = -1;
    const auto off = [tolerance](float held, float computed) { return !(std::fabs(held - computed) <= tolerance); };
    if (off(ddd[0], 1.0f)) {
        degree = 0;
        return true;
    }
    return risboAt(bw2, theta, [&](int j, const float* d, int stride) {
        if (degree >= 0)
            return;
        const float* block = ddd + vlDCoefCount(j);
        for (int row = j; row <= 2 * j && degree < 0; row++)
            for (int col = 0; col <= 2 * j && degree < 0; col++)
                if (off(block[(2 * j + 1) * row + col], d[row * stride + col]))
                    degree = j;
    });
}

vlDCoef::~vlDCoef()
{
    delete[] ddd;
}

float vlDCoef::get(int l, int m, int n) const
{
    return ddd[vlDCoefCount(l) + (2 * l + 1) * (l + m) + (l + n)];
}

bool vlDCoef::writef(const char* out) const
{
    if (!ddd)
        return false;
    std::FILE* f = std::fopen(out, "wb");
    if (!f)
        return false;
    const int32_t b = bw;
    const size_t n = size_t(vlDCoefCount(bw));
    bool ok = std::fwrite(&b, sizeof b, 1, f) == 1 && std::fwrite(ddd, sizeof(float), n, f) == n;
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

namespace {

// Non-finite values among the rows m >= 0 of every degree below bw: the rows
// the correlation reads (the others hold whatever the writer left there).
long long nonFiniteComputed(const float* ddd, int bw)
{
    long long bad = 0;
    for (int l = 0; l < bw; l++) {
        const float* block = ddd + vlDCoefCount(l);
        for (int row = l; row <= 2 * l; row++)
            bad += countNonFinite(block + (2 * l + 1) * row, size_t(2 * l + 1));
    }
    return bad;
}

// Why a coefficient file cannot hold one bandwidth's array, from what the
// file system says of it; empty when its size can be read.
std::string unsizedFile(const char* in, uintmax_t& bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(in, ec);
    if (!fs::exists(status))
        return "it does not exist";
    if (fs::is_directory(status))
        return "it is a folder";
    if (!fs::is_regular_file(status))
        return "it is not a regular file (a pipe or a device): its size cannot be checked";
    bytes = fs::file_size(in, ec);
    return ec ? "its size cannot be read" : "";
}

// Why the bytes of a file cannot hold the array its header's bandwidth asks
// for; empty when they do.
std::string sizeMismatch(uintmax_t bytes, int32_t b)
{
    if (bytes < sizeof b)
        return "it holds " + std::to_string(bytes) + " bytes: no bandwidth";
    if (!vlSphBandwidthOk(b))
        return "its header holds bandwidth " + std::to_string(b) + ", not one from 1 to " +
               std::to_string(vlSphMaxBandwidth);
    const uintmax_t expected = sizeof b + sizeof(float) * uintmax_t(vlDCoefCount(b));
    if (bytes != expected)
        return "it holds " + std::to_string(bytes) + " bytes, not the " + std::to_string(expected) +
               " of bandwidth " + std::to_string(b);
    return "";
}

// Reads the bandwidth and the coefficients of a file; the reason it cannot
// be used, or empty.
std::string readCoefficients(const char* in, int32_t& b, std::unique_ptr<float[]>& data)
{
    uintmax_t bytes = 0;
    std::string reason = unsizedFile(in, bytes);
    if (!reason.empty())
        return reason;
    const fwr::InFile f(std::fopen(in, "rb"));
    if (!f)
        return "it cannot be opened";
    if (bytes >= sizeof b && std::fread(&b, sizeof b, 1, f.get()) != 1)
        return "its header cannot be read";
    if (!(reason = sizeMismatch(bytes, b)).empty())
        return reason;
    const size_t n = size_t(vlDCoefCount(b));
    data.reset(new (std::nothrow) float[n]);
    if (!data)
        return "there is no memory for its " + std::to_string(n) + " coefficients";
    if (std::fread(data.get(), sizeof(float), n, f.get()) != n)
        return "its coefficients cannot be read";
    const long long bad = nonFiniteComputed(data.get(), b);
    return bad > 0 ? std::to_string(bad) + " of its coefficients are not finite" : "";
}

} // namespace

// Accepts only a file of exactly one bandwidth in range and its full array
// of finite coefficients; on failure the object is left as it was.
bool vlDCoef::readf(const char* in, std::string* why)
{
    int32_t b = 0;
    std::unique_ptr<float[]> data;
    const std::string reason = readCoefficients(in, b, data);
    if (!reason.empty()) {
        if (why)
            *why = reason;
        return false;
    }
    delete[] ddd;
    ddd = data.release();
    bw = b;
    return true;
}
