// Helpers shared by the map-file tests: a private temporary folder, small
// volumes filled from a formula, raw file bytes and volume comparison.
#ifndef TESTS_LIBVOLUME_TEST_FWR_SUPPORT_H
#define TESTS_LIBVOLUME_TEST_FWR_SUPPORT_H

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fwr.h"

namespace fwr_test {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards (tests run in parallel).
class TempDir {
public:
    TempDir()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zlm_fwr_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(std::random_device{}());
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        m_dir = fs::temp_directory_path() / name;
        fs::create_directories(m_dir);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    const fs::path& dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// Works in the given folder until it goes out of scope (relative paths).
class InDir {
public:
    explicit InDir(const fs::path& dir) : m_old(fs::current_path()) { fs::current_path(dir); }
    ~InDir() { fs::current_path(m_old); }
    InDir(const InDir&) = delete;
    InDir& operator=(const InDir&) = delete;

private:
    fs::path m_old;
};

typedef std::unique_ptr<vlVolume> VolumePtr;
typedef std::function<float(int, int, int)> Formula;

inline float mixed(int x, int y, int z)
{
    return float(x) + 10.0f * float(y) - 100.0f * float(z) + 0.25f;
}

inline VolumePtr makeVolume(int nx, int ny, int nz, const vlUnit& unit, const vlPoint3f& pos, const Formula& f = mixed)
{
    VolumePtr v(new vlVolume(vlDim(nx, ny, nz), Float, unit));
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v->setVoxel(vlPoint3ui(x, y, z), f(x, y, z));
    v->position = pos;
    return v;
}

inline float voxel(const vlVolume& v, int x, int y, int z)
{
    float value = -12345.0f;
    v.getVoxel(vlPoint3ui(x, y, z), value);
    return value;
}

// Same dimensions and voxel values (within tol), voxel sizes and position
// within the given tolerances.
inline void expectSameVolume(const vlVolume& got, const vlVolume& want, float valueTol = 0.0f, float unitTol = 0.0f,
                             float posTol = 0.0f)
{
    ASSERT_EQ(got.dim(), want.dim());
    EXPECT_NEAR(got.units().x(), want.units().x(), unitTol);
    EXPECT_NEAR(got.units().y(), want.units().y(), unitTol);
    EXPECT_NEAR(got.units().z(), want.units().z(), unitTol);
    EXPECT_NEAR(got.position.x(), want.position.x(), posTol);
    EXPECT_NEAR(got.position.y(), want.position.y(), posTol);
    EXPECT_NEAR(got.position.z(), want.position.z(), posTol);
    const vlDim d = want.dim();
    int mismatches = 0;
    for (int z = 0; z < d.z(); ++z)
        for (int y = 0; y < d.y(); ++y)
            for (int x = 0; x < d.x(); ++x)
                if (!(std::fabs(voxel(got, x, y, z) - voxel(want, x, y, z)) <= valueTol) && ++mismatches <= 3)
                    ADD_FAILURE() << "voxel " << x << "," << y << "," << z << ": " << voxel(got, x, y, z)
                                  << " != " << voxel(want, x, y, z);
    EXPECT_EQ(mismatches, 0);
}

inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Value of type T stored at a byte offset of a file.
template <class T>
T at(const std::vector<unsigned char>& bytes, size_t offset)
{
    T v{};
    EXPECT_LE(offset + sizeof v, bytes.size());
    if (offset + sizeof v <= bytes.size())
        std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Runs a reader with standard error captured; the result and the messages.
struct ReadResult {
    VolumePtr vol;
    std::string err;
};

inline ReadResult readCaptured(const std::function<vlVolume*()>& read)
{
    testing::internal::CaptureStderr();
    VolumePtr vol(read());
    return ReadResult{std::move(vol), testing::internal::GetCapturedStderr()};
}

} // namespace fwr_test

#endif
