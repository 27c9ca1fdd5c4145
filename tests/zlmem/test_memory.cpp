// The memory checks count what the run allocates: the bandwidth's buffers
// at start-up and with the model, and the copies of a map taken on cubic
// voxels. The heap is measured through the GNU C library where it can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Correlation.h"
#include "fpad.h"
#include "fwr.h"
#include "memory.h"
#include "model.h"
#include "obj_vlsphh.h"
#include "startup.h"
#include "target.h"
#include "zlmem_test_util.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using zlmem_test::TempDirTest;

// AddressSanitizer keeps a heap of its own, which the C library does not see.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif
#else
constexpr bool kSanitizerHeap = false;
#endif

// Bytes of heap in use (small blocks and mapped ones); -1 where the C library
// does not tell.
long long heapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
  if (kSanitizerHeap) return -1;
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
#else
  return -1;
#endif
}

#define SKIP_WITHOUT_HEAP_FIGURES() \
  if (heapInUse() < 0) GTEST_SKIP() << "the C library does not tell the heap in use"

// FFTW sets up its planner with the first plan of the process (about 0.2 MB),
// before anything is measured.
void startFftwPlanner() {
  vlSpherical sph(4, 1);
  sph.preComputation(false);
}

// What the counts leave out: FFTW's memory for the plans themselves (tens
// of kilobytes) and the heap's own bookkeeping.
constexpr double kUncounted = 128.0 * 1024;

TEST(MemoryCounts, TransformTablesAndWorkAreasOfTheShellObject) {
  SKIP_WITHOUT_HEAP_FIGURES();
  startFftwPlanner();
  for (int bw : {64, 128}) {
    vlSpherical sph(bw, 1);
    const long long before = heapInUse();
    sph.preComputation(false);
    const double measured = static_cast<double>(heapInUse() - before);
    const double counted = static_cast<double>(vlSpherical::transformBytes(bw));
    // The area of the batched cosine transforms (2bw x 2bw floats twice) is
    // freed again where FFTW would compute the batch otherwise than one
    // transform at a time: it counts at the peak, not always afterwards.
    const double batch = 8.0 * (2 * bw) * (2 * bw);
    const double off = std::min(std::fabs(measured - counted), std::fabs(measured - (counted - batch)));
    EXPECT_LE(off, 0.005 * counted + kUncounted) << "bw " << bw << ": " << measured << " measured, " << counted
                                                 << " counted";
  }
}

// The start-up's figure is what the Wigner coefficients, the correlation
// buffers and the model's transform part take; with the model come its
// sampled shells and its description.
TEST(MemoryCounts, WhatTheBandwidthSizesIsWhatTheRunAllocates) {
  SKIP_WITHOUT_HEAP_FIGURES();
  const int planes = 35, rho_max = 29;
  startFftwPlanner();
  for (int bw : {64, 128}) {
    RunSettings s;
    s.bw = bw;
    const long long before = heapInUse();
    ASSERT_TRUE(loadWigner(s));
    ASSERT_TRUE(allocateCorrelationBuffers(bw));
    auto sph = std::make_unique<vlSpherical>(bw, planes);
    sph->preComputation(false);
    const double startUp = static_cast<double>(heapInUse() - before);
    ASSERT_TRUE(computeDescription(sph.get(), bw, rho_max));
    const double withModel = static_cast<double>(heapInUse() - before);

    const BandwidthSizes z(bw);
    const double counted = static_cast<double>(z.bytes + vlSpherical::planeBytes(bw, planes));
    EXPECT_NEAR(startUp, counted, 0.005 * counted + kUncounted) << "bw " << bw;
    const double countedWithModel = static_cast<double>(z.withModel(planes, rho_max));
    EXPECT_NEAR(withModel, countedWithModel, 0.005 * countedWithModel + kUncounted) << "bw " << bw;

    releaseDescription();
    sph.reset();
    releaseCorrelationBuffers();
    delete vld;
    vld = nullptr;
  }
}

// ------------------------------------------------------------ a map on cubic voxels

class CubicMapMemory : public TempDirTest {
 protected:
  // A 12^3 map of density 1 declared on 1.742 x 1.742 x 0.1 A voxels, as read.
  std::unique_ptr<vlVolume> readDeclaredMap() {
    vlVolume v(vlDim(12, 12, 12), Float, vlUnit(1.742f, 1.742f, 0.1f));
    v.clear(1.0f);
    EXPECT_TRUE(FOPS::writeFile(&v, path("flat.mrc").c_str(), false));
    ::testing::internal::CaptureStderr();
    std::unique_ptr<vlVolume> read(FOPS::readFile(path("flat.mrc").c_str(), 1.0f));
    ::testing::internal::GetCapturedStderr();
    return read;
  }
};

// The check takes the available memory as given: refused below its figure,
// naming the voxels and the bytes, and allocating nothing; the figure holds
// at least the map, its unfiltered copy and the refinement's copy.
TEST_F(CubicMapMemory, RefusedNamingTheBytesWhenTheCopiesExceedTheMemory) {
  const std::unique_ptr<vlVolume> map = readDeclaredMap();
  ASSERT_NE(map, nullptr);
  const float voxel = map->units().z();
  const std::unique_ptr<vlVolume> cubic(FOPS::interpolate_map(map.get(), vlUnit(voxel, voxel, voxel), false));
  ASSERT_NE(cubic, nullptr);
  const vlDim d = cubic->dim();
  const unsigned long long copy = 4ULL * d.x() * d.y() * d.z();
  RunSettings s;

  const long long before = heapInUse();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cubicVoxelsFit(s, *map, 3 * copy));
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (before >= 0) {
    EXPECT_LT(heapInUse() - before, static_cast<long long>(copy));
  }
  const std::string dims = std::to_string(d.x()) + "x" + std::to_string(d.y()) + "x" + std::to_string(d.z());
  const std::string head = "ERROR: the map on 0.100 A cubic voxels (" + dims + ") and the copies the run makes of it: ";
  const std::string tail = " bytes needed, more than the " + std::to_string(3 * copy) + " bytes of physical memory\n";
  ASSERT_GT(err.size(), head.size() + tail.size()) << err;
  EXPECT_EQ(err.substr(0, head.size()), head);
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
  const std::string number = err.substr(head.size(), err.size() - head.size() - tail.size());
  ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << err;
  const unsigned long long needed = std::stoull(number);
  EXPECT_GT(needed, 3 * copy);
  EXPECT_TRUE(cubicVoxelsFit(s, *map, needed));
  EXPECT_TRUE(cubicVoxelsFit(s, *map, 0));  // memory unknown: not refused
}

// ------------------------------------------------------------ allocation failure

// Linux holds a process to the address-space limit of ulimit -v.
#if defined(__linux__)
class BufferAllocation : public TempDirTest {};

// Under an address-space limit the start-up check (against the physical
// memory) passes and the buffers then cannot be had: the message names the
// bytes they asked for.
TEST_F(BufferAllocation, FailureNamesTheBytesAskedFor) {
  if (kSanitizerHeap) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  const int bw = 200;
  const BandwidthSizes z(bw);
  if (physicalMemory() != 0 && physicalMemory() < z.bytes) GTEST_SKIP() << "the start-up check refuses bw 200 here";
  vlVolume v(vlDim(9, 9, 9), Float, vlUnit(1, 1, 1));
  ASSERT_TRUE(FOPS::writeFile(&v, path("map.mrc").c_str(), false));
  // The Wigner coefficients (43 MB) fit in 300 MB; the grid (257 MB) after them does not.
  const std::string command = "ulimit -v 300000 && " +
                              zlmem_test::programCommand(dir_, "map.mrc m.pdb " + std::to_string(bw) + " 0.5 10") +
                              " > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  const std::string out = zlmem_test::slurp(dir_ / "out.txt");
  EXPECT_NE(out.find("ERROR: not enough memory for the correlation buffers of bandwidth 200: " +
                     std::to_string(z.buffers) + " bytes asked for\n"),
            std::string::npos)
      << out << zlmem_test::slurp(dir_ / "err.txt");
}
#endif

}  // namespace
