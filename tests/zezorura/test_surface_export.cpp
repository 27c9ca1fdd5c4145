/*
 * Tests the marching-cubes export. The cube tables are checked against the cell's corner numbering
 * and against each other. marchingCube is run on small fixture grids, and the surf.vmd it writes
 * is parsed back into triangles. Because the file name is fixed, each export runs in its own
 * temporary working directory. Closed shapes must give a consistently wound mesh whose Euler
 * characteristic counts the surfaces, and the normal and interpolation helpers are checked on
 * hand-worked values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Surface.h"
#include "surface_fixtures.h"

using namespace surface_test;
namespace fs = std::filesystem;

namespace {

// Runs a test inside its own empty directory, since the export name is fixed.
class ScopedWorkDir {
 public:
  // Two random_device draws make the directory name unlikely to clash with another run, and the
  // old working directory is saved first so the destructor can go back to it.
  ScopedWorkDir() : previous_(fs::current_path()) {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("zlm_surface_" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  ~ScopedWorkDir() {
    // The directory is left before it is removed; the error_code overload keeps a failed removal
    // from throwing out of the destructor.
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path previous_;
  fs::path dir_;
};

std::string readFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Runs the export; returns the file and checks the printed count against it.
std::string exportSurface(const GridPtr& grid, int expectedTriangles) {
  // The captured stdout must be exactly the one count line, so any other output from marchingCube
  // fails the test.
  testing::internal::CaptureStdout();
  marchingCube(grid.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "lsms> Number of triangles = " + std::to_string(expectedTriangles) + "\n");
  return readFile("surf.vmd");
}

using Vertex = std::string;  // as written, "{x y z}"
using Triangle = std::array<Vertex, 3>;

std::vector<Triangle> parseTriangles(const std::string& text) {
  std::vector<Triangle> triangles;
  for (const std::string& line : lines(text)) {
    EXPECT_EQ(line.rfind("draw triangle ", 0), 0u) << line;
    Triangle t;
    size_t pos = 0;
    for (Vertex& v : t) {
      // Each vertex is the text from '{' to the next '}' inclusive, searched after the previous
      // vertex, so vertices coincide only when printed identically.
      const size_t open = line.find('{', pos), close = line.find('}', open);
      EXPECT_NE(close, std::string::npos) << line;
      v = line.substr(open, close - open + 1);
      pos = close + 1;
    }
    // After the third '}' exactly two spaces must remain, since each vertex is followed by two.
    EXPECT_EQ(line.substr(pos), "  ") << line;
    triangles.push_back(t);
  }
  return triangles;
}

// True when edge e joins a corner whose bit is set in case c to one whose bit is clear; for
// example, c = 1 sets only corner 0, so exactly the edges touching corner 0 differ.
bool cornersDiffer(int c, int e) {
  return ((c >> a2iEdgeConnection[e][0]) & 1) != ((c >> a2iEdgeConnection[e][1]) & 1);
}

}  // namespace

// ------------------------------------------------------------ tables

TEST(CubeTables, CornersAndEdgesFollowTheCellNumbering) {
  // Corners 0-3 go round the bottom face, and 4-7 go round the top face in the same order.
  const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int c = 0; c < 8; ++c)
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(a2fVertexOffset[c][axis], corners[c][axis]);
  // Every edge joins two corners one step apart, along its direction.
  for (int e = 0; e < 12; ++e) {
    const int a = a2iEdgeConnection[e][0], b = a2iEdgeConnection[e][1];
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_EQ(a2fEdgeDirection[e][axis], a2fVertexOffset[b][axis] - a2fVertexOffset[a][axis]) << e;
  }
}

TEST(CubeTables, EdgeFlagsMarkEdgesWhoseCornersDiffer) {
  EXPECT_EQ(aiCubeEdgeFlags[0], 0);
  EXPECT_EQ(aiCubeEdgeFlags[1], 0x109);
  EXPECT_EQ(aiCubeEdgeFlags[2], 0x203);
  EXPECT_EQ(aiCubeEdgeFlags[3], 0x30a);
  EXPECT_EQ(aiCubeEdgeFlags[64], 0x460);
  EXPECT_EQ(aiCubeEdgeFlags[255], 0);
  for (int c = 0; c < 256; ++c) {
    // Complementing a case swaps inside and outside but crosses the same edges, so the flags must
    // agree.
    EXPECT_EQ(aiCubeEdgeFlags[c], aiCubeEdgeFlags[255 - c]) << c;
    for (int e = 0; e < 12; ++e) EXPECT_EQ(((aiCubeEdgeFlags[c] >> e) & 1) == 1, cornersDiffer(c, e)) << c << " " << e;
  }
}

TEST(CubeTables, TriangleRowsAsPublished) {
  const std::vector<std::pair<int, std::vector<int>>> rows = {
      {0, {}}, {1, {0, 8, 3}}, {3, {1, 8, 3, 9, 8, 1}}, {64, {10, 6, 5}}, {254, {0, 3, 8}}, {255, {}}};
  for (const auto& [c, expected] : rows) {
    // Rows hold 16 ints padded with -1, and the expected lists are padded the same way so the
    // terminators are compared too.
    std::vector<int> row(a2iTriangleConnectionTable[c], a2iTriangleConnectionTable[c] + 16);
    std::vector<int> padded = expected;
    padded.resize(16, -1);
    EXPECT_EQ(row, padded) << "row " << c;
  }
}

TEST(CubeTables, EveryRowUsesExactlyTheCrossedEdges) {
  for (int c = 0; c < 256; ++c) {
    const int* row = a2iTriangleConnectionTable[c];
    int used = 0, length = 0;
    while (length < 16 && row[length] >= 0) used |= 1 << row[length++];
    EXPECT_EQ(length % 3, 0) << c;
    EXPECT_LE(length, 15) << c;
    for (int n = length; n < 16; ++n) EXPECT_EQ(row[n], -1) << c;
    EXPECT_EQ(used, aiCubeEdgeFlags[c]) << c;
  }
}

// ------------------------------------------------------------ export

TEST(MarchingCube, GridWithoutInsideWritesEmptyFile) {
  ScopedWorkDir work;
  // The stale contents show that the export truncates rather than appends.
  std::ofstream("surf.vmd") << "old contents\n";
  GridPtr grid = makeGrid(6);
  EXPECT_EQ(exportSurface(grid, 0), "");
}

TEST(MarchingCube, SingleInsidePointGivesOneTrianglePerCell) {
  // N = 5: step 102, index 1 at -154. The first cell (1,1,1) has only corner
  // 6 inside; its row (10, 6, 5) is written reversed, each vertex at the edge
  // midpoint.
  ScopedWorkDir work;
  GridPtr grid = makeGrid(5);
  // One inside point is a corner of the 8 cells around it, and each of those cells cuts that
  // corner off with one triangle, hence the count of 8.
  at(grid, 2, 2, 2).phi = 0;
  const std::vector<std::string> written = lines(exportSurface(grid, 8));
  ASSERT_EQ(written.size(), 8u);
  EXPECT_EQ(written[0], "draw triangle {-52.00 -103.00 -52.00}  {-103.00 -52.00 -52.00}  {-52.00 -52.00 -103.00}  ");
  EXPECT_EQ(parseTriangles(readFile("surf.vmd")).size(), 8u);
}

TEST(MarchingCube, CellWithSeveralTrianglesWritesOneLineEach) {
  // Two inside points side by side along x: the cells holding both as the
  // corners 0-1 edge give two triangles each (case 3 and its kin).
  ScopedWorkDir work;
  GridPtr grid = makeGrid(6);
  at(grid, 2, 2, 2).phi = 0;
  at(grid, 3, 2, 2).phi = 0;
  // 4 cells hold the pair (two triangles each), 8 cells one point each.
  const std::string text = exportSurface(grid, 4 * 2 + 8);
  EXPECT_EQ(parseTriangles(text).size(), 16u);
  EXPECT_EQ(text.back(), '\n');
}

// N = 32: 16 units per step on both the points and the export, so the
// vertices of neighbouring cells coincide. A ball gives one closed surface
// (Euler characteristic 2), a hollow ball two (4).
struct ClosedCase {
  int outer2;  // squared radius of the ball
  int inner2;  // squared radius of the cavity, -1 for none
  long euler;
};

class ClosedSurface : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedSurface, EveryEdgeSharedByTwoConsistentTriangles) {
  const ClosedCase c = GetParam();
  ScopedWorkDir work;
  GridPtr grid = makeGrid(32);
  drawBall(grid, 16, c.outer2);
  // An inner2 of -1 matches no point because squared distances are never negative, so those cases
  // stay solid.
  setWhere(grid, 1, [&](int i, int j, int k) { return indexDistance2(i, j, k, 16) <= c.inner2; });
  testing::internal::CaptureStdout();
  marchingCube(grid.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::vector<Triangle> triangles = parseTriangles(readFile("surf.vmd"));
  ASSERT_FALSE(triangles.empty());
  EXPECT_EQ(printed, "lsms> Number of triangles = " + std::to_string(triangles.size()) + "\n");

  // Keys are vertex pairs in winding order, so two triangles sharing an edge contribute opposite
  // directions.
  std::map<std::pair<Vertex, Vertex>, int> directed;
  std::set<Vertex> vertices;
  for (const Triangle& t : triangles) {
    for (int n = 0; n < 3; ++n) {
      ++directed[{t[n], t[(n + 1) % 3]}];
      vertices.insert(t[n]);
    }
  }
  // Each edge is used once in each direction, so by exactly two triangles.
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1) << edge.first << " -> " << edge.second;
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << " -> " << edge.second;
  }
  // Each undirected edge was counted once per direction, so halving gives E for V - E + F.
  const long edges = static_cast<long>(directed.size()) / 2;
  EXPECT_EQ(static_cast<long>(vertices.size()) - edges + static_cast<long>(triangles.size()), c.euler);
}

INSTANTIATE_TEST_SUITE_P(Balls, ClosedSurface,
                         ::testing::Values(ClosedCase{2, -1, 2}, ClosedCase{36, -1, 2}, ClosedCase{150, -1, 2},
                                           ClosedCase{100, 16, 4}));

TEST(MarchingCubeDeathTest, UnwritableFileEndsWithStatusOne) {
  ScopedWorkDir work;
  // A directory named surf.vmd cannot be opened as a file, so marchingCube must print the error
  // and exit with status 1.
  fs::create_directory("surf.vmd");
  GridPtr grid = makeGrid(4);
  EXPECT_EXIT(marchingCube(grid.get()), ::testing::ExitedWithCode(1), "\n  Error->Cannot open file \n");
}

// ------------------------------------------------------------ normals

TEST(Normals, PointTowardTheInside) {
  GridPtr grid = makeGrid(6);
  at(grid, 2, 2, 2).phi = 0;
  struct Case {
    int i, j, k;
    GLvector normal;
  };
  // With one inside point at (2,2,2), each face neighbour's normal points back at it. Points with
  // no inside neighbour along any axis, the point itself included, get zero.
  const Case cases[] = {{3, 2, 2, {-1, 0, 0}},  {1, 2, 2, {1, 0, 0}},  {2, 3, 2, {0, -1, 0}},
                        {2, 2, 1, {0, 0, 1}},   {2, 2, 2, {0, 0, 0}},  {3, 3, 2, {0, 0, 0}},
                        {0, 0, 0, {0, 0, 0}},   {5, 5, 5, {0, 0, 0}}};
  for (const Case& c : cases) {
    GLvector out{9, 9, 9};
    vGetNormal(out, grid.get(), c.i, c.j, c.k);
    EXPECT_EQ(out.x, c.normal.x) << c.i << c.j << c.k;
    EXPECT_EQ(out.y, c.normal.y) << c.i << c.j << c.k;
    EXPECT_EQ(out.z, c.normal.z) << c.i << c.j << c.k;
  }
}

TEST(Normals, IndicesAreClampedAtTheFaces) {
  GridPtr grid = makeGrid(4);
  at(grid, 0, 0, 0).phi = 0;
  GLvector out{};
  vGetNormal(out, grid.get(), 0, 0, 0);  // the clamped low neighbour is the point itself
  // The clamped low neighbour is the inside point and the high neighbours are outside, so all
  // three axes get the same difference and the unit vector has components of magnitude 1/sqrt(3).
  EXPECT_FLOAT_EQ(out.x, -1.0f / std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(out.y, -1.0f / std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(out.z, -1.0f / std::sqrt(3.0f));
}

TEST(Normals, NormalizeScalesToUnitLengthAndKeepsZero) {
  GLvector out{};
  vNormalizeVector(out, GLvector{3, 0, -4});
  EXPECT_FLOAT_EQ(out.x, 0.6f);
  EXPECT_FLOAT_EQ(out.y, 0.0f);
  EXPECT_FLOAT_EQ(out.z, -0.8f);
  GLvector same{1, 2, 3};
  vNormalizeVector(same, same);
  EXPECT_NEAR(same.x * same.x + same.y * same.y + same.z * same.z, 1.0f, 1e-6f);
  // A zero vector stays zero rather than turning into NaN through division by its length.
  vNormalizeVector(out, GLvector{0, 0, 0});
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
}

TEST(Normals, OffsetIsTheFractionTowardTheSecondValue) {
  // Each row gives value1, value2, the level and the expected (level - value1)/(value2 - value1);
  // for example, {0, 4, 1} gives 0.25, and equal values give 0.5.
  const float cases[][4] = {{-1, 1, 0, 0.5f}, {1, -1, 0, 0.5f}, {0, 4, 1, 0.25f},
                            {2, 2, 7, 0.5f},  {1, 3, 5, 2.0f},  {-2, 6, 0, 0.25f}};
  for (const auto& c : cases) EXPECT_EQ(fGetOffset(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[1] << " " << c[2];
}
