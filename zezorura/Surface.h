// Surface grid: a cubic lattice of state bytes on which the molecular surface
// of a density map is modelled, with wave-front dilation and erosion, the
// border flood that tells cavities from the outside, probe-sphere erosion and
// a marching-cubes export. Plus the process-wide allocation check.
#ifndef ZEZORURA_SURFACE_H
#define ZEZORURA_SURFACE_H

#include <array>
#include <cstddef>
#include <cstdint>

// Coordinates of a grid point in the 512-unit grid space centred on the origin.
typedef struct p {
  int16_t x;
  int16_t y;
  int16_t z;
} S_PPoint;

typedef struct gp {
  S_PPoint point;
  int8_t phi;    // 0 inside, 1 outside, 3 reached from the border (fastMarching only)
  int32_t from;  // front index of the entry that last reached the point; -2 never reached
  float dist;    // squared distance to the origin of the wave that last reached it
} S_GridPoint;

struct g {
  int16_t N;                // points per side
  S_GridPoint*** matrix;    // [i][j][k], i along x, j along y, k along z
  int16_t stepSize;         // trunc(512/N), spacing of the triangle export
};

typedef g* S_Grid;

typedef struct {
  float x;
  float y;
  float z;
} GLvector;

// Grids are limited by their signed 16-bit point count.
constexpr int kMaxGridPoints = 32767;

// N above kMaxGridPoints ends the process with status 1; N <= 0 gives an
// empty grid (N 0, no points).
S_Grid createGrid(int N);
// Bytes of the points and pointer arrays of a grid of N points per side.
std::size_t gridBytes(int N);
S_Grid copyGrid(S_Grid grid);
void destroyGrid(S_Grid grid);

void expand(S_Grid grid, float R);
void shrink(S_Grid grid, float R);
int fastMarching(S_Grid grid, bool flag);
int findProbesMol(S_Grid grid, float R);

void marchingCube(S_Grid grid);
void vGetNormal(GLvector& out, S_Grid grid, int i, int j, int k);
void vNormalizeVector(GLvector& out, GLvector in);
float fGetOffset(float a, float b, float c);

// Ends the process with status 1 when pointer is null.
void check_pointer(const void* pointer, const char* message);

// Marching-cubes tables.
extern const float a2fVertexOffset[8][3];
extern const int a2iEdgeConnection[12][2];
extern const float a2fEdgeDirection[12][3];
extern const std::array<int, 256> aiCubeEdgeFlags;
extern const int a2iTriangleConnectionTable[256][16];

#endif
