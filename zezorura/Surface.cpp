#include "Surface.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

void check_pointer(const void* pointer, const char* message) {
  if (pointer != nullptr) return;
  std::fputs("Memory allocation failed!\n", stderr);
  if (message != nullptr) std::fputs(message, stderr);
  std::fputs("\nForcing exit from check_pointer()\n", stderr);
  std::exit(1);
}

namespace {

void* allocate(std::size_t bytes, const char* what) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  check_pointer(block, what);
  return block;
}

// ---------------------------------------------------------------- grid record

std::size_t rowBytes(std::size_t n) { return n * sizeof(S_GridPoint**); }
std::size_t columnBytes(std::size_t n) { return n * n * sizeof(S_GridPoint*); }
std::size_t pointBytes(std::size_t n) { return n * n * n * sizeof(S_GridPoint); }

// Record and pointer arrays for N points per side; the points are one block,
// each column pointer addressing its run of N records.
S_Grid allocateGrid(int N) {
  S_Grid grid = static_cast<S_Grid>(allocate(sizeof(g), "createGrid: grid record"));
  grid->N = static_cast<int16_t>(N > 0 ? N : 0);
  grid->matrix = nullptr;
  grid->stepSize = 0;
  if (N <= 0) return grid;

  const std::size_t n = static_cast<std::size_t>(N);
  grid->stepSize = static_cast<int16_t>(512.0f / static_cast<float>(N));
  grid->matrix = static_cast<S_GridPoint***>(allocate(rowBytes(n), "createGrid: rows"));
  S_GridPoint** columns = static_cast<S_GridPoint**>(allocate(columnBytes(n), "createGrid: columns"));
  S_GridPoint* points = static_cast<S_GridPoint*>(allocate(pointBytes(n), "createGrid: points"));
  for (std::size_t i = 0; i < n; ++i) {
    grid->matrix[i] = columns + i * n;
    for (std::size_t j = 0; j < n; ++j) grid->matrix[i][j] = points + (i * n + j) * n;
  }
  return grid;
}

int16_t gridCoordinate(int index, float spacing) {
  return static_cast<int16_t>(static_cast<int>(static_cast<float>(index) * spacing) - 256);
}

// ---------------------------------------------------------------- wave fronts

struct GridIndex {
  int16_t i;
  int16_t j;
  int16_t k;
};

// Entries and, for distance waves, the coordinates of each entry's origin
// (kept here, so that a wave does not look them up in the grid).
struct Front {
  GridIndex* at;
  S_PPoint* origin;
  std::size_t size;
  std::size_t capacity;
};

Front makeFront(std::size_t capacity, bool withOrigins) {
  Front front{static_cast<GridIndex*>(allocate(capacity * sizeof(GridIndex), "surface wave front")), nullptr, 0,
              capacity};
  if (withOrigins) front.origin = static_cast<S_PPoint*>(allocate(capacity * sizeof(S_PPoint), "surface wave origins"));
  return front;
}

void releaseFront(Front& front) {
  std::free(front.at);
  std::free(front.origin);
  front = Front{nullptr, nullptr, 0, 0};
}

// An empty front with room for at least capacity entries, its arrays reused
// when they are large enough.
void reuseFront(Front& front, std::size_t capacity, bool withOrigins) {
  if (front.capacity < capacity) {
    releaseFront(front);
    front = makeFront(capacity, withOrigins);
  }
  front.size = 0;
}

void append(Front& front, GridIndex at, const S_PPoint* origin) {
  front.at[front.size] = at;
  if (origin != nullptr) front.origin[front.size] = *origin;
  ++front.size;
}

S_GridPoint& pointAt(S_Grid grid, GridIndex q) { return grid->matrix[q.i][q.j][q.k]; }

// Face neighbours inside the grid, in the order +i, -i, +j, -j, +k, -k.
template <typename Visit>
void forEachNeighbour(int N, GridIndex q, Visit visit) {
  static const int kSteps[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& step : kSteps) {
    const int i = q.i + step[0], j = q.j + step[1], k = q.k + step[2];
    if (i < 0 || j < 0 || k < 0 || i >= N || j >= N || k >= N) continue;
    visit(GridIndex{static_cast<int16_t>(i), static_cast<int16_t>(j), static_cast<int16_t>(k)});
  }
}

// Runs fronts until one is empty. visit(neighbour, entry number, front) tells
// whether the neighbour joins the next front; it inherits the entry's origin.
template <typename Visit>
void propagate(S_Grid grid, Front current, Visit visit) {
  const bool withOrigins = current.origin != nullptr;
  Front next{nullptr, nullptr, 0, 0};
  while (current.size > 0) {
    // An entry adds at most one entry per neighbour.
    reuseFront(next, current.size * 6, withOrigins);
    for (std::size_t n = 0; n < current.size; ++n) {
      const S_PPoint* origin = withOrigins ? &current.origin[n] : nullptr;
      forEachNeighbour(grid->N, current.at[n], [&](GridIndex q) {
        if (visit(q, n, current)) append(next, q, origin);
      });
    }
    std::swap(current, next);
  }
  releaseFront(current);
  releaseFront(next);
}

// Points of the inner box in state `centre` with a face neighbour in state
// `neighbour`, in scan order, each its own origin. The scan ends before any
// caller changes a state.
Front boundaryPoints(S_Grid grid, int8_t centre, int8_t neighbour) {
  const int N = grid->N;
  // Inner points have all six neighbours; the points are one block (allocateGrid).
  const std::ptrdiff_t sj = N, si = static_cast<std::ptrdiff_t>(N) * N;
  auto isBoundary = [&](GridIndex q) {
    const S_GridPoint* p = &pointAt(grid, q);
    if (p->phi != centre) return false;
    return p[si].phi == neighbour || p[-si].phi == neighbour || p[sj].phi == neighbour || p[-sj].phi == neighbour ||
           p[1].phi == neighbour || p[-1].phi == neighbour;
  };
  auto scan = [&](auto onPoint) {
    for (int16_t i = 1; i < N - 1; ++i)
      for (int16_t j = 1; j < N - 1; ++j)
        for (int16_t k = 1; k < N - 1; ++k)
          if (isBoundary(GridIndex{i, j, k})) onPoint(GridIndex{i, j, k});
  };
  std::size_t count = 0;
  scan([&](GridIndex) { ++count; });
  Front front = makeFront(count, true);
  scan([&](GridIndex q) { append(front, q, &pointAt(grid, q).point); });
  return front;
}

float squaredDistance(const S_PPoint& q, const S_PPoint& o) {
  const float dx = static_cast<float>(q.x - o.x);
  const float dy = static_cast<float>(q.y - o.y);
  const float dz = static_cast<float>(q.z - o.z);
  return (dx * dx + dy * dy) + dz * dz;
}

// Distance wave from the boundary seeds; take(point, D, entry number) updates
// a point it accepts and tells whether it joins the next front.
template <typename Take>
void distanceWave(S_Grid grid, Front seeds, Take take) {
  propagate(grid, seeds, [&](GridIndex q, std::size_t n, const Front& front) {
    S_GridPoint& point = pointAt(grid, q);
    const float D = squaredDistance(point.point, front.origin[n]);
    return take(point, D, static_cast<int32_t>(n));
  });
}

constexpr int8_t kInside = 0;
constexpr int8_t kOutside = 1;
constexpr int8_t kFromBorder = 3;
constexpr int32_t kKeepState = -1;      // waves leave the point alone in their target state
constexpr int32_t kNeverReached = -2;

}  // namespace

// ---------------------------------------------------------------- lifecycle

std::size_t gridBytes(int N) {
  const std::size_t n = N > 0 ? static_cast<std::size_t>(N) : 0;
  return rowBytes(n) + columnBytes(n) + pointBytes(n);
}

S_Grid createGrid(int N) {
  if (N > kMaxGridPoints) {
    std::fprintf(stderr, "createGrid> Error: %d points per side, at most %d are possible\n", N, kMaxGridPoints);
    std::exit(1);
  }
  S_Grid grid = allocateGrid(N);
  const float spacing = N > 0 ? 512.0f / static_cast<float>(N) : 0.0f;
  for (int i = 0; i < grid->N; ++i)
    for (int j = 0; j < grid->N; ++j)
      for (int k = 0; k < grid->N; ++k) {
        S_GridPoint& point = grid->matrix[i][j][k];
        point.point = S_PPoint{gridCoordinate(i, spacing), gridCoordinate(j, spacing), gridCoordinate(k, spacing)};
        point.phi = kOutside;
        point.from = kNeverReached;
        point.dist = 0.0f;
      }
  return grid;
}

S_Grid copyGrid(S_Grid grid) {
  S_Grid copy = allocateGrid(grid->N);
  // The points of both grids are one block each (allocateGrid).
  if (grid->N > 0) {
    const std::size_t n = static_cast<std::size_t>(grid->N);
    std::memcpy(copy->matrix[0][0], grid->matrix[0][0], n * n * n * sizeof(S_GridPoint));
  }
  return copy;
}

void destroyGrid(S_Grid grid) {
  if (grid == nullptr) return;
  if (grid->matrix != nullptr) {
    std::free(grid->matrix[0][0]);
    std::free(grid->matrix[0]);
    std::free(grid->matrix);
  }
  std::free(grid);
}

// ---------------------------------------------------------------- morphology

void expand(S_Grid grid, float R) {
  if (grid->N < 3) return;
  const float f = static_cast<float>(512.0 / grid->N);
  const float T = (f * R) * (f * R);
  distanceWave(grid, boundaryPoints(grid, kInside, kOutside), [T](S_GridPoint& q, float D, int32_t n) {
    float limit;
    if (q.phi == kOutside) limit = T;
    else if (q.phi == kInside && q.from != kKeepState) limit = q.dist;
    else return false;
    if (!(static_cast<double>(limit - D) >= 0.01)) return false;
    q.dist = D;
    q.from = n;
    q.phi = kInside;
    return true;
  });
}

void shrink(S_Grid grid, float R) {
  if (grid->N < 3) return;
  const float c = static_cast<float>(512 / grid->N);
  const float T = (c * R) * (c * R);
  distanceWave(grid, boundaryPoints(grid, kOutside, kInside), [T](S_GridPoint& q, float D, int32_t n) {
    const bool wasOutside = q.phi == kOutside;
    float limit;
    if (q.phi == kInside) limit = T;
    else if (wasOutside && q.from != kKeepState) limit = q.dist;
    else return false;
    if (!(limit >= D)) return false;
    q.from = n;
    q.dist = D;
    q.phi = kOutside;
    return !(wasOutside && limit == D);
  });
}

namespace {

// Visits the points of the six faces of the box [lo, hi]^3; for each (a, b)
// in lo .. hi: (a, b, lo), (a, b, hi), (a, lo, b), (a, hi, b), (lo, a, b),
// (hi, a, b). Edge points come more than once.
template <typename Visit>
void forEachFacePoint(int16_t lo, int16_t hi, Visit visit) {
  for (int16_t a = lo; a <= hi; ++a)
    for (int16_t b = lo; b <= hi; ++b)
      for (const GridIndex q : {GridIndex{a, b, lo}, GridIndex{a, b, hi}, GridIndex{a, lo, b},
                                GridIndex{a, hi, b}, GridIndex{lo, a, b}, GridIndex{hi, a, b}})
        visit(q);
}

// Marks the outer layer and the faces of the inner box as reached from the
// border; the inner faces are the first flood front.
Front borderFront(S_Grid grid) {
  const int N = grid->N;
  forEachFacePoint(0, static_cast<int16_t>(N - 1), [&](GridIndex q) { pointAt(grid, q).phi = kFromBorder; });
  if (N < 3) return Front{nullptr, nullptr, 0, 0};

  const std::size_t side = static_cast<std::size_t>(N - 2);
  Front front = makeFront(6 * side * side, false);
  forEachFacePoint(1, static_cast<int16_t>(N - 2), [&](GridIndex q) {
    pointAt(grid, q).phi = kFromBorder;
    append(front, q, nullptr);
  });
  return front;
}

}  // namespace

int fastMarching(S_Grid grid, bool flag) {
  if (grid->N <= 0) return 0;
  propagate(grid, borderFront(grid), [grid](GridIndex q, std::size_t, const Front&) {
    S_GridPoint& point = pointAt(grid, q);
    if (point.phi != kOutside) return false;
    point.phi = kFromBorder;
    return true;
  });

  // flag false keeps everything the flood did not reach; flag true only the
  // outside it did not reach (the cavities).
  const int N = grid->N;
  int count = 0;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) {
        S_GridPoint& point = grid->matrix[i][j][k];
        const bool inside = flag ? point.phi == kOutside : point.phi != kFromBorder;
        point.phi = inside ? kInside : kOutside;
        if (inside) ++count;
      }
  return count;
}

namespace {

// Window half-width trunc(reach) + 1, kept within the grid for any radius.
int probeReach(float reach, int N) {
  const float bounded = std::fmax(-static_cast<float>(N), std::fmin(reach, static_cast<float>(N)));
  return static_cast<int>(bounded) + 1;
}

void eraseProbe(S_Grid grid, const S_PPoint& centre, float r, float c) {
  const int N = grid->N;
  const float x = centre.x, y = centre.y, z = centre.z;
  const int ci = static_cast<int>((x + 256.0f) / c);
  const int cj = static_cast<int>((y + 256.0f) / c);
  const int ck = static_cast<int>((z + 256.0f) / c);
  const int t = probeReach(r / c, N);
  const float r2 = r * r;
  auto from = [&](int centreIndex) { return centreIndex - t < 0 ? 0 : centreIndex - t; };
  auto to = [&](int centreIndex) { return centreIndex + t > N - 1 ? N - 1 : centreIndex + t; };
  for (int a = from(ci); a <= to(ci); ++a)
    for (int b = from(cj); b <= to(cj); ++b)
      for (int d = from(ck); d <= to(ck); ++d) {
        S_GridPoint& point = grid->matrix[a][b][d];
        if (r2 >= squaredDistance(point.point, centre)) point.phi = kOutside;
      }
}

}  // namespace

int findProbesMol(S_Grid grid, float R) {
  if (grid->N < 3) return 0;
  const int spacing = 512 / grid->N;
  if (spacing == 0) {
    std::fprintf(stderr, "findProbesMol> Grid of %d points per side is finer than one unit: no probes placed\n",
                 grid->N);
    return 0;
  }
  const float c = static_cast<float>(spacing);
  const float r = c * R;
  Front probes = boundaryPoints(grid, kOutside, kInside);
  for (std::size_t n = 0; n < probes.size; ++n) eraseProbe(grid, pointAt(grid, probes.at[n]).point, r, c);
  const int count = static_cast<int>(probes.size);
  releaseFront(probes);
  return count;
}

// ---------------------------------------------------------------- export

float fGetOffset(float a, float b, float c) {
  if (b == a) return 0.5f;
  return static_cast<float>((static_cast<double>(c) - a) / (static_cast<double>(b) - a));
}

void vNormalizeVector(GLvector& out, GLvector in) {
  const float length = std::sqrt((in.x * in.x + in.y * in.y) + in.z * in.z);
  if (length == 0.0f) {
    out = in;
    return;
  }
  const float scale = 1.0f / length;
  out = GLvector{in.x * scale, in.y * scale, in.z * scale};
}

namespace {

int clampIndex(int index, int N) { return index < 0 ? 0 : (index > N - 1 ? N - 1 : index); }

// Level-set value of a point: -1 inside, +1 otherwise.
float level(const S_GridPoint& point) { return point.phi == kInside ? -1.0f : 1.0f; }

float stateSign(S_Grid grid, int i, int j, int k) {
  const int N = grid->N;
  return level(grid->matrix[clampIndex(i, N)][clampIndex(j, N)][clampIndex(k, N)]);
}

// Writes the triangles of cell (i, j, k); returns how many.
int writeCell(std::FILE* file, S_Grid grid, int i, int j, int k) {
  const int N = grid->N;
  const int i1 = clampIndex(i + 1, N), j1 = clampIndex(j + 1, N), k1 = clampIndex(k + 1, N);
  const int corners[8][3] = {{i, j, k},   {i1, j, k},   {i1, j1, k},   {i, j1, k},
                             {i, j, k1},  {i1, j, k1},  {i1, j1, k1},  {i, j1, k1}};
  float value[8];
  int caseIndex = 0;
  for (int c = 0; c < 8; ++c) {
    value[c] = level(grid->matrix[corners[c][0]][corners[c][1]][corners[c][2]]);
    if (value[c] < 0.0f) caseIndex |= 1 << c;
  }
  const int edgeFlags = aiCubeEdgeFlags[caseIndex];
  if (edgeFlags == 0) return 0;

  const S_PPoint& origin = grid->matrix[i][j][k].point;
  const float base[3] = {static_cast<float>(origin.x), static_cast<float>(origin.y), static_cast<float>(origin.z)};
  const float step = grid->stepSize;
  float vertex[12][3];
  for (int e = 0; e < 12; ++e) {
    if (!(edgeFlags & (1 << e))) continue;
    const int a = a2iEdgeConnection[e][0], b = a2iEdgeConnection[e][1];
    const float fraction = fGetOffset(value[a], value[b], 0.0f);
    for (int axis = 0; axis < 3; ++axis)
      vertex[e][axis] = base[axis] + step * (a2fVertexOffset[a][axis] + fraction * a2fEdgeDirection[e][axis]);
  }

  const int* row = a2iTriangleConnectionTable[caseIndex];
  int triangles = 0;
  for (; triangles < 5 && row[3 * triangles] >= 0; ++triangles) {
    std::fputs(triangles == 0 ? "draw triangle " : "\ndraw triangle ", file);
    for (int corner = 2; corner >= 0; --corner) {
      const float* v = vertex[row[3 * triangles + corner]];
      std::fprintf(file, "{%1.2f %1.2f %1.2f}  ", v[0], v[1], v[2]);
    }
  }
  if (triangles > 0) std::fputs("\n", file);
  return triangles;
}

}  // namespace

void vGetNormal(GLvector& out, S_Grid grid, int i, int j, int k) {
  const GLvector gradient{stateSign(grid, i - 1, j, k) - stateSign(grid, i + 1, j, k),
                          stateSign(grid, i, j - 1, k) - stateSign(grid, i, j + 1, k),
                          stateSign(grid, i, j, k - 1) - stateSign(grid, i, j, k + 1)};
  vNormalizeVector(out, gradient);
}

void marchingCube(S_Grid grid) {
  std::FILE* file = std::fopen("surf.vmd", "w");
  if (file == nullptr) {
    std::fputs("\n  Error->Cannot open file \n", stderr);
    std::exit(1);
  }
  int triangles = 0;
  for (int i = 0; i < grid->N; ++i)
    for (int j = 0; j < grid->N; ++j)
      for (int k = 0; k < grid->N; ++k) triangles += writeCell(file, grid, i, j, k);
  std::fclose(file);
  std::printf("lsms> Number of triangles = %d\n", triangles);
}
