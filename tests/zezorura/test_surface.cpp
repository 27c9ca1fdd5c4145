#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Surface.h"
#include "surface_fixtures.h"

using namespace surface_test;

// ------------------------------------------------------------ creation, copy

struct CoordinateCase {
  int N;
  int index;
  int coordinate;
};

class GridCoordinates : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(GridCoordinates, FollowTruncatedSinglePrecisionSpacing) {
  const CoordinateCase c = GetParam();
  GridPtr grid = makeGrid(c.N);
  const S_PPoint& p = at(grid, c.index, c.index, c.index).point;
  EXPECT_EQ(p.x, c.coordinate);
  EXPECT_EQ(p.y, c.coordinate);
  EXPECT_EQ(p.z, c.coordinate);
}

INSTANTIATE_TEST_SUITE_P(Spacings, GridCoordinates,
                         ::testing::Values(CoordinateCase{100, 0, -256}, CoordinateCase{100, 1, -251},
                                           CoordinateCase{100, 49, -6}, CoordinateCase{100, 50, 0},
                                           CoordinateCase{100, 51, 5}, CoordinateCase{100, 99, 250},
                                           CoordinateCase{200, 1, -254}, CoordinateCase{200, 3, -249},
                                           CoordinateCase{200, 199, 253}, CoordinateCase{3, 1, -86},
                                           CoordinateCase{3, 2, 85}, CoordinateCase{32, 31, 240}));

TEST(CreateGrid, StartsOutsideUnreachedWithAxisCoordinates) {
  GridPtr grid = makeGrid(7);
  ASSERT_EQ(grid->N, 7);
  forEachPoint(grid, [&](int i, int j, int k) {
    const S_GridPoint& p = at(grid, i, j, k);
    EXPECT_EQ(p.phi, 1);
    EXPECT_EQ(p.from, -2);
    EXPECT_EQ(p.dist, 0.0f);
    EXPECT_EQ(p.point.x, at(grid, i, 0, 0).point.x);
    EXPECT_EQ(p.point.y, at(grid, j, 0, 0).point.x);
    EXPECT_EQ(p.point.z, at(grid, k, 0, 0).point.x);
  });
}

TEST(CreateGrid, StepSizeIsTruncatedSpacing) {
  const int cases[][2] = {{100, 5}, {200, 2}, {7, 73}, {3, 170}, {1, 512}};
  for (const auto& c : cases) EXPECT_EQ(makeGrid(c[0])->stepSize, c[1]) << "N = " << c[0];
}

TEST(CreateGrid, NonPositiveCountGivesEmptyGrid) {
  for (int N : {0, -4}) {
    GridPtr grid = makeGrid(N);
    EXPECT_EQ(grid->N, 0);
    EXPECT_EQ(grid->matrix, nullptr);
    EXPECT_EQ(fastMarching(grid.get(), false), 0);
    GridPtr copy(copyGrid(grid.get()), destroyGrid);
    EXPECT_EQ(copy->N, 0);
  }
}

TEST(CreateGridDeathTest, RefusesCountsBeyondSignedSixteenBits) {
  EXPECT_EXIT(createGrid(32768), ::testing::ExitedWithCode(1), "createGrid> Error: 32768 points per side");
}

TEST(CopyGrid, IsDeepAndKeepsEveryField) {
  GridPtr grid = makeGrid(16);
  drawBall(grid, 8, 25);
  shrink(grid.get(), 1.5f);  // leaves from/dist on the eroded points
  ASSERT_GT(countWhere(grid, [&](int i, int j, int k) { return at(grid, i, j, k).from >= 0; }), 0);

  GridPtr copy(copyGrid(grid.get()), destroyGrid);
  ASSERT_EQ(copy->N, grid->N);
  EXPECT_EQ(copy->stepSize, grid->stepSize);
  EXPECT_TRUE(sameGrid(snapshot(copy), snapshot(grid)));

  const std::vector<S_GridPoint> before = snapshot(grid);
  at(copy, 8, 8, 8).phi = 1;
  at(copy, 8, 8, 8).from = 42;
  at(copy, 8, 8, 8).dist = 7.0f;
  EXPECT_TRUE(sameGrid(snapshot(grid), before));
}

TEST(CopyGrid, LaterErosionOfCopyMatchesErosionOfOriginal) {
  GridPtr grid = makeGrid(32);
  drawBall(grid, 16, 81);
  expand(grid.get(), 2.0f);
  shrink(grid.get(), 2.0f);
  GridPtr copy(copyGrid(grid.get()), destroyGrid);
  shrink(copy.get(), 1.5f);
  shrink(grid.get(), 1.5f);
  EXPECT_TRUE(sameGrid(snapshot(copy), snapshot(grid)));
}

// ------------------------------------------------------------ limits

// One inside point at (c, c, c) of an outside grid, dilated by R.
GridPtr dilatedPoint(int N, int c, float R) {
  GridPtr grid = makeGrid(N);
  at(grid, c, c, c).phi = 0;
  expand(grid.get(), R);
  return grid;
}

// One outside point at (c, c, c) of an inside grid, eroded by R.
GridPtr erodedHole(int N, int c, float R) {
  GridPtr grid = makeGrid(N);
  setAll(grid, 0);
  at(grid, c, c, c).phi = 1;
  shrink(grid.get(), R);
  return grid;
}

// N = 32: points 16 units apart, so a face neighbour lies at squared distance
// 256 and the exact limit (16 R)^2 equals it for R = 1.
struct LimitCase {
  float R;
  bool expandTakes;
  bool shrinkTakes;
};

class NeighbourOnLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(NeighbourOnLimit, ExpandNeedsMarginShrinkDoesNot) {
  const LimitCase c = GetParam();
  GridPtr dilated = dilatedPoint(32, 16, c.R);
  EXPECT_EQ(countState(dilated, 0), c.expandTakes ? 7 : 1);
  EXPECT_EQ(at(dilated, 17, 16, 16).phi, c.expandTakes ? 0 : 1);

  GridPtr eroded = erodedHole(32, 16, c.R);
  EXPECT_EQ(countState(eroded, 1), c.shrinkTakes ? 7 : 1);
  if (c.shrinkTakes) {
    EXPECT_EQ(at(eroded, 16, 16, 15).dist, 256.0f);
    EXPECT_EQ(at(eroded, 16, 16, 15).from, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Radii, NeighbourOnLimit,
                         ::testing::Values(LimitCase{0.999f, false, false}, LimitCase{1.0f, false, true},
                                           LimitCase{1.00001f, false, true},  // 0.005 over: below the margin
                                           LimitCase{1.001f, true, true}));

// N = 100: points lie 5 or 6 units apart. From (50,50,50) the + neighbours are
// at squared distance 25, the - neighbours at 36. Dilation scales R by 5.12,
// erosion by 5.
struct SpacingCase {
  float R;
  int expandTaken;
  int shrinkTaken;
};

class FractionalSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(FractionalSpacing, DilationUsesExactSpacingErosionIntegerSpacing) {
  const SpacingCase c = GetParam();
  GridPtr dilated = dilatedPoint(100, 50, c.R);
  EXPECT_EQ(countState(dilated, 0) - 1, c.expandTaken);

  GridPtr eroded = erodedHole(100, 50, c.R);
  EXPECT_EQ(countState(eroded, 1) - 1, c.shrinkTaken);
  if (c.shrinkTaken == 3) {
    EXPECT_EQ(at(eroded, 50, 49, 50).phi, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Radii, FractionalSpacing,
                         ::testing::Values(SpacingCase{0.98f, 3, 0}, SpacingCase{1.0f, 3, 3},
                                           SpacingCase{1.25f, 6, 6}));

// From a single seed the wave reaches every lattice point within the limit:
// expand keeps squared index distances below R^2, shrink up to R^2.
struct BallCase {
  float R;
  int expandCount;
  int shrinkCount;
};

class SingleSeedBall : public ::testing::TestWithParam<BallCase> {};

TEST_P(SingleSeedBall, ReachesTheLatticeBall) {
  const BallCase c = GetParam();
  GridPtr dilated = dilatedPoint(32, 16, c.R);
  EXPECT_EQ(countState(dilated, 0), c.expandCount);
  forEachPoint(dilated, [&](int i, int j, int k) {
    const S_GridPoint& p = at(dilated, i, j, k);
    const int d2 = indexDistance2(i, j, k, 16);
    if (p.phi == 0 && d2 > 0) {
      EXPECT_LT(d2, c.R * c.R);
      EXPECT_EQ(p.dist, 256.0f * d2);
      EXPECT_GE(p.from, 0);
    }
  });

  GridPtr eroded = erodedHole(32, 16, c.R);
  EXPECT_EQ(countState(eroded, 1), c.shrinkCount);
  forEachPoint(eroded, [&](int i, int j, int k) {
    if (at(eroded, i, j, k).phi == 1) {
      EXPECT_LE(indexDistance2(i, j, k, 16), c.R * c.R);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Radii, SingleSeedBall,
                         ::testing::Values(BallCase{1.0f, 1, 7}, BallCase{2.0f, 27, 33}, BallCase{2.5f, 81, 81},
                                           BallCase{3.0f, 93, 123}));

// `from` is the index of the taking entry within its front: seeds in scan
// order (i outermost), later entries in neighbour order +x, -x, +y, -y, +z, -z.
TEST(Morphology, FromRecordsTheTakingEntry) {
  GridPtr grid = makeGrid(32);
  at(grid, 16, 16, 10).phi = 0;  // seed 1 (scanned after the lower i)
  at(grid, 10, 16, 22).phi = 0;  // seed 0
  expand(grid.get(), 1.5f);      // limit 576: squared index distance up to 2
  EXPECT_EQ(at(grid, 17, 16, 10).from, 1);
  EXPECT_EQ(at(grid, 10, 16, 23).from, 0);

  // Around the first seed, front 1 holds its face neighbours as entries
  // 0 .. 5 in neighbour order; an edge neighbour is taken by the first of the
  // two entries that touch it.
  const int faceEntry[3][2] = {{0, 1}, {2, 3}, {4, 5}};  // [axis][+ or -]
  for (int di = -1; di <= 1; ++di)
    for (int dj = -1; dj <= 1; ++dj)
      for (int dk = -1; dk <= 1; ++dk) {
        const int offsets[3] = {di, dj, dk};
        const int moved = (di != 0) + (dj != 0) + (dk != 0);
        const S_GridPoint& p = at(grid, 10 + di, 16 + dj, 22 + dk);
        if (moved == 1) {
          EXPECT_EQ(p.from, 0);
          EXPECT_EQ(p.dist, 256.0f);
        }
        if (moved != 2) continue;
        int first = 6;
        for (int axis = 0; axis < 3; ++axis)
          if (offsets[axis] != 0) first = std::min(first, faceEntry[axis][offsets[axis] > 0 ? 0 : 1]);
        EXPECT_EQ(p.from, first) << di << " " << dj << " " << dk;
        EXPECT_EQ(p.dist, 512.0f);
      }
}

// A solid ball grows and shrinks by the radius, within a voxel.
TEST(Morphology, SolidBallChangesRadiusWithinAVoxel) {
  struct Case {
    int ballRadius;
    float R;
    bool grow;
  };
  for (const Case c : {Case{6, 3.0f, true}, Case{5, 4.5f, true}, Case{10, 3.0f, false}, Case{12, 5.5f, false}}) {
    GridPtr grid = makeGrid(32);
    drawBall(grid, 16, c.ballRadius * c.ballRadius);
    if (c.grow)
      expand(grid.get(), c.R);
    else
      shrink(grid.get(), c.R);
    const float expected = c.ballRadius + (c.grow ? c.R : -c.R);
    forEachPoint(grid, [&](int i, int j, int k) {
      const float d2 = static_cast<float>(indexDistance2(i, j, k, 16));
      if (d2 <= (expected - 1) * (expected - 1)) {
        EXPECT_EQ(at(grid, i, j, k).phi, 0) << i << " " << j << " " << k;
      }
      if (d2 > (expected + 1) * (expected + 1)) {
        EXPECT_EQ(at(grid, i, j, k).phi, 1) << i << " " << j << " " << k;
      }
    });
  }
}

TEST(Morphology, ClosingFillsANarrowCleft) {
  // A ball with a slot one point wide cut to its centre; closing by 2 steps
  // fills the slot while the ball's outline stays put.
  GridPtr grid = makeGrid(32);
  drawBall(grid, 16, 64);
  setWhere(grid, 1, [](int i, int j, int k) { return i == 16 && j >= 16 && k >= 14 && k <= 18; });
  ASSERT_EQ(at(grid, 16, 20, 16).phi, 1);
  expand(grid.get(), 2.0f);
  shrink(grid.get(), 2.0f);
  EXPECT_EQ(at(grid, 16, 20, 16).phi, 0);
  EXPECT_EQ(at(grid, 16, 16, 16).phi, 0);
  EXPECT_EQ(at(grid, 16, 16, 26).phi, 1);
}

// The reserved mark -1 keeps a point in the wave's target state out of the wave.
TEST(Morphology, ReservedFromKeepsTargetStatePoints) {
  for (int32_t mark : {-1, 7}) {
    GridPtr dilated = makeGrid(32);
    at(dilated, 16, 16, 16).phi = 0;
    S_GridPoint& held = at(dilated, 17, 16, 16);
    held.phi = 0;
    held.from = mark;
    held.dist = 1000.0f;
    expand(dilated.get(), 2.0f);
    // Unreserved, the point is taken and finally claimed by its own wave.
    EXPECT_EQ(held.dist, mark == -1 ? 1000.0f : 0.0f) << mark;
    if (mark == -1) {
      EXPECT_EQ(held.from, -1);
    }

    GridPtr eroded = makeGrid(32);
    setAll(eroded, 0);
    at(eroded, 16, 16, 16).phi = 1;
    S_GridPoint& kept = at(eroded, 17, 16, 16);
    kept.phi = 1;
    kept.from = mark;
    kept.dist = 1000.0f;
    S_GridPoint& inside = at(eroded, 16, 17, 16);
    inside.from = -1;
    shrink(eroded.get(), 2.0f);
    EXPECT_EQ(kept.dist, mark == -1 ? 1000.0f : 0.0f) << mark;
    EXPECT_EQ(inside.phi, 1) << "an inside point is eroded whatever its from";
    EXPECT_EQ(inside.dist, 256.0f);
  }
}

// An outside point left by an earlier erosion passes a later wave when the
// wave offers no more than its recorded squared distance. R = 0.5 erodes no
// inside point (limit 64 < 256), so only outside points are reached.
TEST(Morphology, ShrinkPassesRecordedOutsidePointsAtNoLargerDistance) {
  struct Case {
    float recorded;
    float dist;
    int32_t from;  // the hole is entry 0 of the first front
  };
  for (const Case c : {Case{300.0f, 256.0f, 0}, Case{256.0f, 256.0f, 0}, Case{200.0f, 200.0f, 3}}) {
    GridPtr grid = makeGrid(32);
    setAll(grid, 0);
    at(grid, 10, 16, 16).phi = 1;
    S_GridPoint& recorded = at(grid, 11, 16, 16);
    recorded.phi = 1;
    recorded.from = 3;
    recorded.dist = c.recorded;
    shrink(grid.get(), 0.5f);
    EXPECT_EQ(recorded.dist, c.dist) << c.recorded;
    EXPECT_EQ(recorded.from, c.from) << c.recorded;
    EXPECT_EQ(countState(grid, 1), 2);
  }
}

TEST(Morphology, GridsBelowThreePointsAreLeftAlone) {
  for (int N : {1, 2}) {
    GridPtr grid = makeGrid(N);
    setWhere(grid, 0, [](int i, int, int) { return i == 0; });
    const std::vector<S_GridPoint> before = snapshot(grid);
    expand(grid.get(), 3.0f);
    shrink(grid.get(), 3.0f);
    EXPECT_EQ(findProbesMol(grid.get(), 3.0f), 0);
    EXPECT_TRUE(sameGrid(snapshot(grid), before)) << "N = " << N;
    for (bool flag : {false, true}) {
      EXPECT_EQ(fastMarching(grid.get(), flag), 0);
      EXPECT_EQ(countState(grid, 1), N * N * N);
    }
  }
}

TEST(Morphology, OuterFacePointsAreNeverSeeds) {
  GridPtr dilated = makeGrid(8);
  at(dilated, 0, 4, 4).phi = 0;
  at(dilated, 4, 7, 4).phi = 0;
  const std::vector<S_GridPoint> before = snapshot(dilated);
  expand(dilated.get(), 3.0f);
  EXPECT_TRUE(sameGrid(snapshot(dilated), before));

  GridPtr eroded = makeGrid(8);
  setAll(eroded, 0);
  at(eroded, 0, 4, 4).phi = 1;
  at(eroded, 4, 4, 7).phi = 1;
  const std::vector<S_GridPoint> kept = snapshot(eroded);
  shrink(eroded.get(), 3.0f);
  EXPECT_EQ(findProbesMol(eroded.get(), 3.0f), 0);
  EXPECT_TRUE(sameGrid(snapshot(eroded), kept));
}

// ------------------------------------------------------------ fastMarching

TEST(FastMarching, HollowShellInBothModes) {
  // Shell 5 < d <= 9 around (16,16,16); the cavity d <= 5 is enclosed.
  GridPtr base = makeGrid(32);
  drawBall(base, 16, 81);
  setWhere(base, 1, [](int i, int j, int k) { return indexDistance2(i, j, k, 16) <= 25; });
  const int cavity = countWhere(base, [](int i, int j, int k) { return indexDistance2(i, j, k, 16) <= 25; });
  const int solid = countWhere(base, [](int i, int j, int k) { return indexDistance2(i, j, k, 16) <= 81; });
  ASSERT_GT(cavity, 0);

  for (bool flag : {false, true}) {
    GridPtr grid(copyGrid(base.get()), destroyGrid);
    const int count = fastMarching(grid.get(), flag);
    EXPECT_EQ(count, flag ? cavity : solid);
    EXPECT_EQ(countState(grid, 0), count);
    forEachPoint(grid, [&](int i, int j, int k) {
      const int d2 = indexDistance2(i, j, k, 16);
      const bool inside = flag ? d2 <= 25 : d2 <= 81;
      EXPECT_EQ(at(grid, i, j, k).phi, inside ? 0 : 1);
    });
  }
}

TEST(FastMarching, OpenedCavityJoinsTheOutside) {
  // Hollow cube [3,8] with interior [4,7]; a hole in one wall connects the
  // interior to the outside through a face.
  for (bool hole : {false, true}) {
    GridPtr grid = makeGrid(12);
    setWhere(grid, 0, [](int i, int j, int k) { return i >= 3 && i <= 8 && j >= 3 && j <= 8 && k >= 3 && k <= 8; });
    setWhere(grid, 1, [](int i, int j, int k) { return i >= 4 && i <= 7 && j >= 4 && j <= 7 && k >= 4 && k <= 7; });
    if (hole) at(grid, 3, 5, 5).phi = 1;
    GridPtr cavities(copyGrid(grid.get()), destroyGrid);
    const int wall = 216 - 64 - (hole ? 1 : 0);
    EXPECT_EQ(fastMarching(grid.get(), false), hole ? wall : 216);
    EXPECT_EQ(fastMarching(cavities.get(), true), hole ? 0 : 64);
  }
}

TEST(FastMarching, TwoOuterLayersEndOutside) {
  for (bool flag : {false, true}) {
    GridPtr grid = makeGrid(8);
    setAll(grid, 0);
    const int count = fastMarching(grid.get(), flag);
    EXPECT_EQ(count, flag ? 0 : 4 * 4 * 4);
    forEachPoint(grid, [&](int i, int j, int k) {
      const bool core = i >= 2 && i <= 5 && j >= 2 && j <= 5 && k >= 2 && k <= 5;
      EXPECT_EQ(at(grid, i, j, k).phi, core && !flag ? 0 : 1);
    });
  }
}

TEST(FastMarching, KeepsFromAndDist) {
  GridPtr grid = makeGrid(20);
  drawBall(grid, 10, 36);
  shrink(grid.get(), 1.0f);
  const std::vector<S_GridPoint> before = snapshot(grid);
  fastMarching(grid.get(), false);
  const std::vector<S_GridPoint> after = snapshot(grid);
  for (size_t n = 0; n < before.size(); ++n) {
    EXPECT_EQ(after[n].from, before[n].from);
    EXPECT_EQ(after[n].dist, before[n].dist);
  }
}

// ------------------------------------------------------------ findProbesMol

TEST(FindProbesMol, ErodesEveryPointWithinAProbeSphere) {
  // N = 32: probe radius 16 R units, 16 units per step. Expected result by
  // brute force over all probes.
  GridPtr grid = makeGrid(32);
  drawBall(grid, 16, 49);
  setWhere(grid, 1, [](int i, int j, int k) { return i == 16 && j == 16 && k > 20; });  // a dent
  struct Probe {
    int i, j, k;
  };
  std::vector<Probe> probes;
  auto isInside = [&](int i, int j, int k) { return at(grid, i, j, k).phi == 0; };
  forEachPoint(grid, [&](int i, int j, int k) {
    if (i < 1 || j < 1 || k < 1 || i > 30 || j > 30 || k > 30 || isInside(i, j, k)) return;
    if (isInside(i + 1, j, k) || isInside(i - 1, j, k) || isInside(i, j + 1, k) || isInside(i, j - 1, k) ||
        isInside(i, j, k + 1) || isInside(i, j, k - 1))
      probes.push_back({i, j, k});
  });
  std::vector<bool> expectInside;
  forEachPoint(grid, [&](int i, int j, int k) {
    bool keep = isInside(i, j, k);
    for (const Probe& p : probes)
      if ((p.i - i) * (p.i - i) + (p.j - j) * (p.j - j) + (p.k - k) * (p.k - k) <= 4) keep = false;
    expectInside.push_back(keep);
  });

  EXPECT_EQ(findProbesMol(grid.get(), 2.0f), static_cast<int>(probes.size()));
  size_t n = 0;
  forEachPoint(grid, [&](int i, int j, int k) {
    EXPECT_EQ(at(grid, i, j, k).phi, expectInside[n++] ? 0 : 1) << i << " " << j << " " << k;
    EXPECT_EQ(at(grid, i, j, k).from, -2);
  });
}

TEST(FindProbesMol, WindowFollowsIntegerSpacing) {
  // N = 100: the probe window is centred at trunc((x + 256) / 5), which runs
  // ahead of the point's index at the high end. A probe at i = 98 (x = 245,
  // window 98 .. 102) erodes i = 99 (x = 250) but not i = 97 (x = 240), both
  // 5 units away; at the low end i = 2 erodes both neighbours.
  GridPtr grid = makeGrid(100);
  setAll(grid, 0);
  at(grid, 98, 50, 50).phi = 1;
  at(grid, 2, 50, 50).phi = 1;
  EXPECT_EQ(findProbesMol(grid.get(), 1.0f), 2);
  EXPECT_EQ(at(grid, 99, 50, 50).phi, 1);
  EXPECT_EQ(at(grid, 97, 50, 50).phi, 0);
  EXPECT_EQ(at(grid, 1, 50, 50).phi, 1);
  EXPECT_EQ(at(grid, 3, 50, 50).phi, 1);
  // Within 5 units: from 98 the + neighbours (the - ones lie 6 away); from 2
  // both x neighbours and the + ones along y and z.
  EXPECT_EQ(countState(grid, 1), 2 + 3 + 4);
}

TEST(FindProbesMol, GridFinerThanOneUnitReturnsWithoutProbing) {
  // 512 div 513 is 0: there is no probe spacing to divide by. The grid has no
  // points at all, so any access to them before the early return would crash.
  g fine{};
  fine.N = 513;
  fine.matrix = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(findProbesMol(&fine, 2.0f), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("findProbesMol>"), std::string::npos);
}

// ------------------------------------------------------------ check_pointer

TEST(CheckPointer, NonNullReturnsSilently) {
  int value = 0;
  testing::internal::CaptureStderr();
  check_pointer(&value, "unused");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CheckPointerDeathTest, NullEndsWithStatusOne) {
  EXPECT_EXIT(check_pointer(nullptr, "atom table"), ::testing::ExitedWithCode(1),
              "^Memory allocation failed!\natom table\nForcing exit from check_pointer\\(\\)\n$");
}
