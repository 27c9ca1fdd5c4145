// Helpers shared by the surface-grid tests: owned grids, shapes drawn by
// index distance, and state snapshots.
#ifndef TESTS_ZEZORURA_SURFACE_FIXTURES_H
#define TESTS_ZEZORURA_SURFACE_FIXTURES_H

#include <functional>
#include <memory>
#include <vector>

#include "Surface.h"

namespace surface_test {

using GridPtr = std::unique_ptr<g, void (*)(S_Grid)>;

// The grid is released with destroyGrid when the pointer goes out of scope.
inline GridPtr makeGrid(int N) { return GridPtr(createGrid(N), destroyGrid); }

// Indexes matrix[i][j][k] directly, with no bounds check.
inline S_GridPoint& at(const GridPtr& grid, int i, int j, int k) { return grid->matrix[i][j][k]; }

// Squared index distance from (c, c, c).
inline int indexDistance2(int i, int j, int k, int c) {
  // For example, (3, 4, 5) around c = 4 gives 1 + 0 + 1 = 2.
  return (i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c);
}

// Visits points with i outermost and k fastest. snapshot relies on this fixed order so that
// sameGrid can compare point by point.
inline void forEachPoint(const GridPtr& grid, const std::function<void(int, int, int)>& visit) {
  for (int i = 0; i < grid->N; ++i)
    for (int j = 0; j < grid->N; ++j)
      for (int k = 0; k < grid->N; ++k) visit(i, j, k);
}

// Sets phi of every point for which `select` holds.
inline void setWhere(const GridPtr& grid, int8_t phi, const std::function<bool(int, int, int)>& select) {
  forEachPoint(grid, [&](int i, int j, int k) {
    if (select(i, j, k)) at(grid, i, j, k).phi = phi;
  });
}

inline void setAll(const GridPtr& grid, int8_t phi) {
  setWhere(grid, phi, [](int, int, int) { return true; });
}

inline int countWhere(const GridPtr& grid, const std::function<bool(int, int, int)>& select) {
  int count = 0;
  forEachPoint(grid, [&](int i, int j, int k) { count += select(i, j, k) ? 1 : 0; });
  return count;
}

inline int countState(const GridPtr& grid, int8_t phi) {
  return countWhere(grid, [&](int i, int j, int k) { return at(grid, i, j, k).phi == phi; });
}

// Solid ball of squared index radius r2 around the centre point, inside.
inline void drawBall(const GridPtr& grid, int centre, int r2) {
  // Points outside r2 keep their phi. For r2 = 1 this sets the centre and its 6 face neighbours, 7
  // points.
  setWhere(grid, 0, [&](int i, int j, int k) { return indexDistance2(i, j, k, centre) <= r2; });
}

// Copies are taken in forEachPoint order, so two snapshots of one grid line up index by index.
inline std::vector<S_GridPoint> snapshot(const GridPtr& grid) {
  std::vector<S_GridPoint> points;
  forEachPoint(grid, [&](int i, int j, int k) { points.push_back(at(grid, i, j, k)); });
  return points;
}

// Coordinates are compared with exact float equality, along with phi, from and dist.
inline bool samePoint(const S_GridPoint& a, const S_GridPoint& b) {
  return a.point.x == b.point.x && a.point.y == b.point.y && a.point.z == b.point.z && a.phi == b.phi &&
         a.from == b.from && a.dist == b.dist;
}

inline bool sameGrid(const std::vector<S_GridPoint>& a, const std::vector<S_GridPoint>& b) {
  // Snapshots of different sizes come from grids of different N.
  if (a.size() != b.size()) return false;
  for (size_t n = 0; n < a.size(); ++n)
    if (!samePoint(a[n], b[n])) return false;
  return true;
}

}  // namespace surface_test

#endif
