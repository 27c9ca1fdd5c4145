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

// Where voxel i falls on an axis whose grid steps are `step` voxels long: the
// grid point at or below it and the weight of the next point (0 for a step of 1).
struct AxisPlace {
    int64_t index;
    double next;
};

AxisPlace axisPlace(int i, float step)
{
    const double p = double(i) / double(step);
    const double below = std::floor(p);
    return AxisPlace{int64_t(below), p - below};
}

// Sets mask voxel (i, j, k) to 1.0 where the grid's inside, interpolated
// trilinearly at the voxel's place on the grid (shifted by offset on every
// axis), is at least one half; step holds the grid steps in voxels per axis.
// A step of 1 reads the grid point (i + offset, j + offset, k + offset) alone.
void copyInside(S_Grid g, vlVolume* mask, int offset, const float step[3])
{
    const vlDim d = mask->dim();
    for (int i = 0; i < d.x(); ++i) {
        const AxisPlace a = axisPlace(i, step[0]);
        for (int j = 0; j < d.y(); ++j) {
            const AxisPlace b = axisPlace(j, step[1]);
            for (int k = 0; k < d.z(); ++k) {
                const AxisPlace c = axisPlace(k, step[2]);
                double share = 0.0;
                for (int di = 0; di < 2; ++di)
                    for (int dj = 0; dj < 2; ++dj)
                        for (int dk = 0; dk < 2; ++dk) {
                            const double w = (di ? a.next : 1.0 - a.next) * (dj ? b.next : 1.0 - b.next) *
                                             (dk ? c.next : 1.0 - c.next);
                            if (w > 0.0 && insidePoint(g, a.index + di + offset, b.index + dj + offset,
                                                       c.index + dk + offset))
                                share += w;
                        }
                if (share >= 0.5)
                    mask->setVoxel(vlPoint3ui(i, j, k), 1.0f);
            }
        }
    }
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
