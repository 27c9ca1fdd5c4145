#include "fsurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fmask.h"
#include "fpad.h"
#include "vlvoliter_linear_const.h"

namespace {

typedef vlVolIterConst<float, vlLayout::Linear> ConstIter;

const int8_t insideState = 0;

// Points per side of a grid that covers every axis. The grid counts its points
// in a signed 16-bit number, so a longer axis ends the process.
int gridSide(int nx, int ny, int nz, const char* who)
{
    const int n = std::max({nx, ny, nz});
    if (n > kMaxGridPoints) {
        std::fprintf(stderr, "%s> Error: an axis of %d voxels exceeds the %d points a surface grid can have\n", who,
                     n, kMaxGridPoints);
        std::exit(1);
    }
    return n;
}

// Sets the grid point of every voxel whose value passes take to inside,
// skipping voxels beyond the grid.
template <class Take>
void markPoints(S_Grid g, vlVolume* vol, Take take)
{
    ConstIter it(vol);
    if (!it.isValid())
        return;
    const int n = g->N;
    vlWalkIndexed(it, vol->dim(), [&](int x, int y, int z) {
        if (take(it.get()) && x < n && y < n && z < n)
            g->matrix[x][y][z].phi = insideState;
    });
}

bool insidePoint(S_Grid g, int64_t i, int64_t j, int64_t k)
{
    const int64_t n = g->N;
    if (i < 0 || j < 0 || k < 0 || i >= n || j >= n || k >= n)
        return false;
    return g->matrix[i][j][k].phi == insideState;
}

// Grid index of voxel i on an axis whose grid steps are `ratio` voxels long:
// the nearest grid point, i itself for a ratio of 1.
int64_t gridIndex(int i, float ratio)
{
    return std::llround(double(i) / double(ratio));
}

// Sets mask voxel (i, j, k) to 1.0 wherever the grid point nearest to it,
// shifted by offset on every axis, is inside; step holds the grid steps in
// voxels per axis.
void copyInside(S_Grid g, vlVolume* mask, int offset, const float step[3])
{
    const vlDim d = mask->dim();
    for (int i = 0; i < d.x(); ++i)
        for (int j = 0; j < d.y(); ++j)
            for (int k = 0; k < d.z(); ++k)
                if (insidePoint(g, gridIndex(i, step[0]) + offset, gridIndex(j, step[1]) + offset,
                                gridIndex(k, step[2]) + offset))
                    mask->setVoxel(vlPoint3ui(i, j, k), 1.0f);
}

} // namespace

void signDistanceGridMol(S_Grid g, float, vlVolume* vol)
{
    markPoints(g, vol, [](float v) { return v > 0.0f; });
}

void signDistanceGridMol2(S_Grid g, float, vlVolume* vol)
{
    markPoints(g, vol, [](float v) { return v == 0.0f; });
}

namespace FOPS {

S_Grid surfaceMask_grid(vlVolume* vol, float PR, bool inner)
{
    const vlDim d = vol->dim();
    S_Grid g = createGrid(gridSide(d.x(), d.y(), d.z(), "surfaceMask_grid"));
    signDistanceGridMol(g, vol->units().x(), vol);
    expand(g, PR);
    shrink(g, PR);
    fastMarching(g, inner);
    return g;
}

vlVolume* erode_grid(vlVolume* vol, S_Grid grid2, float PR, int offset)
{
    return erode_grid(vol, grid2, PR, offset, vol->units());
}

vlVolume* erode_grid(vlVolume* vol, S_Grid grid2, float PR, int offset, const vlUnit& gridUnits)
{
    const vlUnit u = vol->units();
    const float step[3] = {gridUnits.x() / u.x(), gridUnits.y() / u.y(), gridUnits.z() / u.z()};
    vlVolume* mask = blankMask(vol, "erode_grid: mask");
    S_Grid eroded = copyGrid(grid2);
    shrink(eroded, PR);
    copyInside(eroded, mask, offset, step);
    destroyGrid(eroded);
    return mask;
}

vlVolume* projectSurface(vlVolume* vol, float PR, bool inner)
{
    const vlDim d = vol->dim();
    const vlDim odd(d.x() % 2, d.y() % 2, d.z() % 2);
    // Refused before any padding: the cube of a longer axis could not be a grid.
    const int M = gridSide(d.x() + odd.x(), d.y() + odd.y(), d.z() + odd.z(), "projectSurface");
    vlVolume* even = padVolume(vol, odd, 0, false);
    check_pointer(even, "projectSurface: even box");
    const vlDim e = even->dim();
    const vlDim margin((M - e.x()) / 2, (M - e.y()) / 2, (M - e.z()) / 2);
    vlVolume* cube = padVolume(even, margin, true);
    check_pointer(cube, "projectSurface: cube");
    const vlDim c = cube->dim();
    if (c.x() != c.y() || c.y() != c.z()) {
        std::fprintf(stderr, "Error: Incorrect dimensions: %d %d %d - %d\n", c.x(), c.y(), c.z(), M);
        std::exit(1);
    }
    vlVolume* mask = blankMask(cube, "projectSurface: mask");
    S_Grid g = createGrid(M);
    signDistanceGridMol(g, cube->units().x(), cube);
    delete cube;
    expand(g, PR);
    fastMarching(g, inner);
    const float sameGrid[3] = {1.0f, 1.0f, 1.0f};
    copyInside(g, mask, 0, sameGrid);
    destroyGrid(g);
    return mask;
}

} // namespace FOPS
