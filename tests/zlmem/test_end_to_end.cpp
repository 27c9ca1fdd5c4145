// The built program on inputs the test makes: a simulated map of a known pose,
// and inputs it must refuse cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../file_limit_util.h"
#include "fit_case.h"
#include "obj_vlsphh.h"
#include "sim_map.h"
#include "zlmem_test_util.h"

namespace {

namespace fs = std::filesystem;

using zlmem_test::ProgramRun;
using zlmem_test::runProgram;
using zlmem_test::slurp;

// The fitting case: a 60-residue chain (300 atoms), its map simulated at a
// rotation of 63 degrees about an oblique axis and a translation that falls
// between grid points, 44^3 voxels of 1.2 A at resolution 10 A.
class Fitting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = zlmem_test::freshDir("zlmem_end_to_end");
    fs::remove_all(root_);
    fs::create_directories(root_);
    const std::vector<sim::Atom> chain = sim::randomChain(60, 20261214u);
    std::ofstream(root_ / "model.pdb") << sim::pdbText(chain);
    const sim::Vec origin{-5.0, 3.0, 7.5};
    truth_ = sim::place(chain, sim::rotation({0.3, -0.5, 0.8}, 1.1), sim::add(origin, {26.8, 25.3, 26.7}));
    const sim::Map map = sim::simulate(truth_, 44, kVoxel, origin, 10.0);
    sim::writeMrc((root_ / "map.mrc").string(), map);
    sim::writeMrc((root_ / "truncated.mrc").string(), map, true);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    dir_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }

  static std::string input(const std::string& name) { return "\"" + (root_ / name).string() + "\""; }
  std::string fitArgs(const std::string& extra) const {
    return input("map.mrc") + " " + input("model.pdb") + " 12 8 10 -n 5 --off " + extra;
  }

  static constexpr double kVoxel = 1.2;
  static fs::path root_;
  static std::vector<sim::Atom> truth_;
  fs::path dir_;
};

fs::path Fitting::root_;
std::vector<sim::Atom> Fitting::truth_;

TEST_F(Fitting, FindsTheSimulatedPoseWithinTheLatticeError) {
  const ProgramRun r = runProgram(dir_, fitArgs(""));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (int i = 1; i <= 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "zlmEM%04d.pdb", i);
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "zlmEM0006.pdb"));
  EXPECT_NE(r.out.find("Saved in zlmEM[1-5].pdb files"), std::string::npos);

  // Lattice error: translations on every 2nd voxel (2.4 A) leave up to 1.2 A
  // per axis, 2.08 A in all; rotations on the bw-12 grid (15 degree steps,
  // peaks interpolated between them) leave up to about 10 degrees, which
  // moves atoms at the chain's RMS radius (about 9 A) by 2 sin(5 deg) * 9 =
  // 1.6 A. Both together: sqrt(2.08^2 + 1.6^2) = 2.6 A < 3 A.
  const std::vector<sim::Vec> fitted = sim::readPdbCoordinates((dir_ / "zlmEM0001.pdb").string());
  ASSERT_EQ(fitted.size(), truth_.size());
  EXPECT_LT(sim::rmsd(fitted, truth_), 3.0);
  // The second solution is another pose, not a near copy of the first.
  const std::vector<sim::Vec> second = sim::readPdbCoordinates((dir_ / "zlmEM0002.pdb").string());
  EXPECT_GT(sim::rmsd(second, truth_), 3.0);
}

TEST_F(Fitting, ChimeraFileHoldsTheCentringShiftAndOneRecordPerSolution) {
  const ProgramRun r = runProgram(dir_, fitArgs("-C --no_save"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "zlmEM0001.pdb"));
  // --no_save: the closing line claims no structure file
  EXPECT_EQ(r.out.find("Saved in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("zlmem>\nzlmem>         No solution structure files were written\n"), std::string::npos)
      << r.out;
  const std::string bin = slurp(dir_ / "chimera.bin");
  ASSERT_EQ(bin.size(), 12u + 24u * 5u);
  std::vector<float> v(bin.size() / 4);
  std::memcpy(v.data(), bin.data(), bin.size());

  // Header: the shift printed on the "Center PDB" line; record 1: the fitted
  // centre and angles of table row 1 (phi, theta, psi in degrees).
  float shift[3];
  ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("Center PDB  at")).c_str(), "Center PDB  at %f %f %f", &shift[0],
                        &shift[1], &shift[2]),
            3);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[static_cast<std::size_t>(k)], shift[k], 1e-4);
  float psi, theta, phi, x, y, z, corr;
  ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("zlmem>  1 ")).c_str(), "zlmem>  1 %f %f %f %f %f %f %f", &psi,
                        &theta, &phi, &x, &y, &z, &corr),
            7);
  const float expected[6] = {x, y, z, phi, theta, psi};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(v[static_cast<std::size_t>(3 + k)], expected[k], 0.006) << k;
}

#ifndef _WIN32
// Run from a shell under a file size limit (SIGXFSZ at its default action):
// the first solution file (about 24 kB) is cut at 8 kB, removed, and the run
// ends with its own message and status 1 instead of dying on the signal.
TEST_F(Fitting, FileSizeLimitEndsTheRunWithAMessageAndRemovesTheFile) {
  const file_limit::ChildRun r =
      file_limit::runCommandWithFileLimit(8192, zlmem_test::programCommand(dir_, fitArgs("")));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("zlmem> ERROR: the solution file zlmEM0001.pdb cannot be written"), std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "zlmEM0001.pdb"));
}

// A log that cannot be written is a failed run: to a full device, or to a
// file cut by a size limit (SIGXFSZ at its default action, as from a shell),
// the run says so on standard error and ends with status 1; the bytes of the
// log that fitted stay.
TEST_F(Fitting, LostStandardOutputEndsTheRunWithStatusOne) {
  const std::string run = zlmem_test::programCommand(dir_, fitArgs("--no_save"));
  if (fs::exists("/dev/full")) {
    const int raw = std::system((run + " > /dev/full 2> err.txt").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_EQ(slurp(dir_ / "err.txt"), "zlmem> ERROR: standard output could not be written: No space left on device\n");
  }
  const file_limit::ChildRun cut = file_limit::runCommandWithFileLimit(2048, run + " > log.txt");
  EXPECT_EQ(cut.status, 1) << cut.output;
  EXPECT_NE(cut.output.find("zlmem> ERROR: standard output could not be written: File too large\n"),
            std::string::npos)
      << cut.output;
  EXPECT_EQ(fs::file_size(dir_ / "log.txt"), 2048u);
  const ProgramRun sound = runProgram(dir_, fitArgs("--no_save"));
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  EXPECT_EQ(sound.err, "");
}
#endif

#ifndef _WIN32
// Standard streams closed by whoever starts the program (>&-, 2>&-, <&-):
// no result file takes their place and receives the log or the warnings,
// and what was lost is said where it can be and ends the run with status 1.
// The reference, half the model's atoms, draws warnings on standard error.
TEST_F(Fitting, ClosedStandardStreamsLeaveTheResultFilesWhole) {
  const std::string half = sim::pdbText(std::vector<sim::Atom>(truth_.begin(), truth_.begin() + 150));
  std::ofstream(dir_ / "half.pdb") << half;
  const ProgramRun sound = runProgram(dir_, fitArgs("-C -R half.pdb"));
  ASSERT_EQ(sound.status, 0) << sound.out << sound.err;
  ASSERT_NE(sound.err.find("Warning"), std::string::npos) << sound.err;
  const std::string chimera = slurp(dir_ / "chimera.bin"), first = slurp(dir_ / "zlmEM0001.pdb");
  ASSERT_EQ(chimera.size(), 12u + 24u * 5u);
  const std::string closed = "could not be written: it was closed when the run started\n";
  const struct {
    const char* name;
    std::string args, redirect;
    int status;
    std::string out, err;  // the end of standard output; all of standard error
  } cases[] = {
      {"output closed", "-C -R half.pdb", ">&- 2> err.txt", 1, "", sound.err + "zlmem> ERROR: standard output " + closed},
      {"error closed", "-C -R half.pdb", "> out.txt 2>&-", 1, "zlmem> ERROR: standard error " + closed, ""},
      {"error full", "-C -R half.pdb", "> out.txt 2> /dev/full", 1, "zlmem> ERROR: standard error could not be written\n",
       ""},
      {"error closed, nothing to say", "-C", "> out.txt 2>&-", 0, "zlmem>\n", ""},
      {"input closed", "-C -R half.pdb", "<&- > out.txt 2> err.txt", 0, "zlmem>\n", sound.err},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.redirect.find("/dev/full") != std::string::npos && !fs::exists("/dev/full")) continue;
    for (const char* file : {"chimera.bin", "zlmEM0001.pdb", "out.txt", "err.txt"}) fs::remove(dir_ / file);
    const int raw = std::system((zlmem_test::programCommand(dir_, fitArgs(c.args)) + " " + c.redirect).c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << raw;
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    EXPECT_EQ(slurp(dir_ / "chimera.bin"), chimera);
    EXPECT_EQ(slurp(dir_ / "zlmEM0001.pdb"), first);
    const std::string out = slurp(dir_ / "out.txt");
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.out.size())), c.out) << out;
    EXPECT_EQ(slurp(dir_ / "err.txt"), c.err);
  }
}
#endif

// The solution table, from the centring shift to the closing line.
std::string solutionTable(const std::string& out) {
  const std::size_t from = out.find("Center PDB");
  const std::size_t to = out.find("Saved in");
  return from == std::string::npos || to == std::string::npos ? "" : out.substr(from, to - from);
}

// A Wigner coefficient file of a larger bandwidth that holds the matrices
// gives the fit of a run without it; one of the right size holding them
// transposed (the other index order) is refused before the search.
TEST_F(Fitting, WignerFileIsCheckedAgainstTheMatricesTheRunComputes) {
  const std::string held = (dir_ / "d16.bin").string(), transposed = (dir_ / "t16.bin").string();
  ASSERT_TRUE(vlDCoef(16, 1.5707964f).writef(held.c_str()));
  ASSERT_TRUE(vlDCoef(16, -1.5707964f).writef(transposed.c_str()));
  const ProgramRun plain = runProgram(dir_, fitArgs(""));
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  const ProgramRun withFile = runProgram(dir_, fitArgs("-D d16.bin"));
  ASSERT_EQ(withFile.status, 0) << withFile.out << withFile.err;
  ASSERT_NE(solutionTable(plain.out), "");
  EXPECT_EQ(solutionTable(withFile.out), solutionTable(plain.out));
  const ProgramRun refused = runProgram(dir_, fitArgs("-D t16.bin"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("ERROR: the Wigner coefficient file t16.bin does not hold the Wigner d matrices at "
                             "pi/2 of bandwidth 12: degree 1 differs by more than 0.001\n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("Step 1"), std::string::npos) << refused.out;
}

TEST_F(Fitting, ReferenceColumnShowsTheRmsdOfEachSolution) {
  // The reference carries hydrogens and a water that the comparison must leave out.
  std::string text = sim::pdbText(truth_);
  text.insert(text.rfind("END"),
              "ATOM    301  H   ALA A   1       1.000   1.000   1.000  1.00  0.00           H\n"
              "HETATM  302  O   HOH W   1       2.000   2.000   2.000  1.00  0.00           O\n");
  std::ofstream(dir_ / "reference.pdb") << text;
  const ProgramRun r = runProgram(dir_, fitArgs("-R reference.pdb"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
  float values[7], rmsd = -1.0f;
  ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("zlmem>  1 ")).c_str(), "zlmem>  1 %f %f %f %f %f %f %f %f",
                        &values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6], &rmsd),
            8);
  const double fitted = sim::rmsd(sim::readPdbCoordinates((dir_ / "zlmEM0001.pdb").string()), truth_);
  EXPECT_NEAR(rmsd, fitted, 1e-3);
}

// A target whose voxels are twice as long along one axis: the search runs on
// cubic voxels of the finest size, so solution 1 of the search alone (no
// refinement) comes back to the simulated pose within the lattice error of
// a cubic map (see FindsTheSimulatedPoseWithinTheLatticeError). Searched on
// the stretched grid the model and the map would be compared at different
// scales along that axis.
class NonCubicTarget : public ::testing::TestWithParam<sim::Vec> {};

TEST_P(NonCubicTarget, SearchComesBackToThePose) {
  const sim::Vec scale = GetParam();
  const fitcase::Case c(zlmem_test::freshDir("zlmem_noncubic"), 1.2, 40, 10.0, scale);
  const ProgramRun r = runProgram(c.dir, c.args(12, 10.0, "-n 3 --off"));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("is not cubic: interpolate to 1.200x1.200x1.200\n"), std::string::npos) << r.out;
  EXPECT_LT(c.rmsd(1), 3.0) << r.out;
  fs::remove_all(c.dir);
}

INSTANTIATE_TEST_SUITE_P(Program, NonCubicTarget, ::testing::Values(sim::Vec{2, 1, 1}, sim::Vec{1, 1, 2}));

// The PDB text with the atom names of residues from first on written from
// column 13 (" CA " -> "CA  ", " OG1" -> "OG1 "); four-character names stay.
std::string namesFromColumn13(const std::string& text, int first) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const bool atom = line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "HETATM") == 0;
    if (atom && line.size() > 26 && line[12] == ' ' && std::atoi(line.substr(22, 4).c_str()) >= first)
      line = line.substr(0, 12) + line.substr(13, 3) + " " + line.substr(16);
    out += line + "\n";
  }
  return out;
}

// Where the model's names start in the runs below: column 14 throughout,
// column 13 from residue first on.
struct NameColumns {
  const char* name;
  int first;
};
const NameColumns kNameColumns[] = {{"standard", 1 << 30}, {"secondPartFromColumn13", 31}, {"allFromColumn13", 1}};

// Row 1 of the solution table as printed; empty when there is none.
std::string firstRow(const std::string& out) {
  const std::size_t step3 = out.find("Step 3");
  const std::size_t at = step3 == std::string::npos ? step3 : out.find("zlmem>  1 ", step3);
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// Fits model (its names rewritten as c says, saved as model.pdb) in the
// folder dir / c.name: "<map> model.pdb " + rest. The first solution row.
std::string fitWithNames(const fs::path& dir, const NameColumns& c, const std::string& model, const std::string& map,
                         const std::string& rest) {
  const fs::path here = dir / c.name;
  fs::create_directories(here);
  std::ofstream(here / "model.pdb") << namesFromColumn13(model, c.first);
  const ProgramRun r = runProgram(here, "\"" + map + "\" model.pdb " + rest);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return firstRow(r.out);
}

// -b fits the backbone of a model whose names start in column 13, for its
// second half or throughout, as that of the same model in standard names:
// the same first solution, near the simulated pose.
TEST_F(Fitting, BackboneFitDoesNotDependOnTheNameColumn) {
  const std::string model = slurp(root_ / "model.pdb");
  std::string expected;
  for (const NameColumns& c : kNameColumns) {
    SCOPED_TRACE(c.name);
    const std::string row = fitWithNames(dir_, c, model, (root_ / "map.mrc").string(), "12 8 10 -n 1 -b");
    ASSERT_FALSE(row.empty());
    if (expected.empty()) expected = row;
    EXPECT_EQ(row, expected);
    const std::vector<sim::Vec> fitted = sim::readPdbCoordinates((dir_ / c.name / "zlmEM0001.pdb").string());
    EXPECT_LT(sim::rmsd(fitted, truth_), 3.0);
  }
}

// The same on the simulated adenylate kinase map of the shared data, scored
// against the structure as distributed: the first solution, RMSD column
// included, is the one of the file in standard names.
TEST_F(Fitting, BackboneFitOfAdenylateKinaseDoesNotDependOnTheNameColumn) {
  const fs::path data = fs::path(ZLM_SHARED_DATA) / "em" / "adk-sim10";
  if (!fs::exists(data / "1akeA_10A.mrc") || !fs::exists(data / "1akeA_chA.pdb"))
    GTEST_SKIP() << "shared EM data not present: " << data.string();
  const std::string reference = (data / "1akeA_chA.pdb").string();
  const std::string model = slurp(reference);
  std::string expected;
  for (const NameColumns& c : kNameColumns) {
    SCOPED_TRACE(c.name);
    const std::string row = fitWithNames(dir_, c, model, (data / "1akeA_10A.mrc").string(),
                                         "16 0.01 10 -n 1 --no_save -b -R \"" + reference + "\"");
    float v[8] = {0, 0, 0, 0, 0, 0, 0, 1e9f};
    ASSERT_EQ(std::sscanf(row.c_str(), "zlmem>  1 %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                          &v[6], &v[7]),
              8)
        << row;
    EXPECT_LT(v[7], 2.0f) << row;
    if (expected.empty()) expected = row;
    EXPECT_EQ(row, expected);
  }
}

// The pose convention of the README: each table row (psi, theta, phi in
// degrees, P in A) and the "Center PDB" shift c move an input atom a to
// Rz(phi) Rx(theta) Rz(psi) (a + c) + P, which is where the solution file has it.
TEST_F(Fitting, TableRowAndCentreLinePlaceTheInputAtomsAsTheSolutionFiles) {
  const ProgramRun r = runProgram(dir_, fitArgs(""));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  float c[3];
  const std::size_t at = r.out.find("Center PDB  at");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "Center PDB  at %f %f %f", &c[0], &c[1], &c[2]), 3);
  const std::vector<sim::Vec> input = sim::readPdbCoordinates((root_ / "model.pdb").string());
  ASSERT_EQ(input.size(), truth_.size());
  for (int i = 1; i <= 5; ++i) {
    float v[7];
    ASSERT_TRUE(fitcase::tableRow(r.out, i, v)) << r.out;
    const sim::Matrix R = fitcase::poseRotation(v[0], v[1], v[2]);
    char name[32];
    std::snprintf(name, sizeof name, "zlmEM%04d.pdb", i);
    const std::vector<sim::Vec> written = sim::readPdbCoordinates((dir_ / name).string());
    ASSERT_EQ(written.size(), input.size()) << name;
    double worst = 0.0;
    for (std::size_t k = 0; k < input.size(); ++k) {
      const sim::Vec a = sim::add(input[k], {c[0], c[1], c[2]});
      const sim::Vec placed{sim::dot(R[0], a) + v[3], sim::dot(R[1], a) + v[4], sim::dot(R[2], a) + v[5]};
      worst = std::max(worst, sim::norm(sim::sub(placed, written[k])));
    }
    // printed to 0.01 degree and 0.0001 A, written to 0.001 A
    EXPECT_LT(worst, 0.01) << name;
  }
}

// Inputs the program must refuse: a message, a non-zero status, no signal.
struct BadInput {
  const char* name;
  std::string args;  // placeholders: MAP, MODEL, GARBAGE, ...
  int status;
  const char* message;  // expected in the two streams
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputs : public Fitting, public ::testing::WithParamInterface<BadInput> {};

std::string expand(std::string args, const std::string& dir) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"MAP", "map.mrc"}, {"MODEL", "model.pdb"}, {"TRUNCATED", "truncated.mrc"}};
  for (const auto& n : names)
    for (std::string::size_type at; (at = args.find(n.first)) != std::string::npos;)
      args.replace(at, n.first.size(), "\"" + (fs::path(dir) / n.second).string() + "\"");
  return args;
}

TEST_P(BadInputs, EndWithAMessageAndAFailureStatus) {
  const BadInput& c = GetParam();
  std::ofstream(dir_ / "garbage.pdb") << "this is not\na structure file\n\x01\x02\x03\n";
  std::ofstream(dir_ / "water.pdb")
      << "HETATM    1  O   HOH W   1       1.000   1.000   1.000  1.00  0.00           O\n"
         "ATOM      2  H   ALA A   1       2.000   2.000   2.000  1.00  0.00           H\n";
  std::ofstream(dir_ / "afile") << "a file where a directory is expected\n";
  std::ofstream(dir_ / "one.pdb")  // one atom on a voxel: a model without shells, so nothing correlates
      << "ATOM      1  CA  ALA A   1      10.000  10.000  10.000  1.00  0.00           C\n";
  fs::create_directories(dir_ / "chimera.bin");  // a folder in the way of the binary file
  fs::create_directories(dir_ / "maps.v3");
  const ProgramRun r = runProgram(dir_, expand(c.args, root_.string()));
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("Saved in"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "zlmEM0001.pdb"));
}

INSTANTIATE_TEST_SUITE_P(
    Program, BadInputs,
    ::testing::Values(
        BadInput{"MissingMap", "missing.mrc MODEL 12 8 10 --off", 1, "missing.mrc"},
        BadInput{"MissingStructure", "MAP missing.pdb 12 8 10 --off", 1, "missing.pdb"},
        BadInput{"FolderAsMap", "maps.v3 MODEL 12 8 10 --off", 1, "readFile> ERROR: maps.v3 is a folder, not a map file"},
        BadInput{"FolderAsStructure", "MAP maps.v3/ 12 8 10 --off", 1,
                 "zlmem> ERROR: the structure maps.v3/ is a folder, not a structure file"},
        BadInput{"TruncatedMap", "TRUNCATED MODEL 12 8 10 --off", 1, "ERROR"},
        BadInput{"GarbageStructure", "MAP garbage.pdb 12 8 10 --off", 1, "holds no atom"},
        BadInput{"OnlyWaterAndHydrogens", "MAP water.pdb 12 8 10 --off", 1, "holds no atom"},
        BadInput{"CutoffAboveTheMap", "MAP MODEL 12 1000 10 --off", 1, "cutoff"},
        BadInput{"Cutoff2AboveTheModelMap", "MAP MODEL 12 8 10 --off --cutoff2 1000", 1,
                 "model.pdb is left above --cutoff2 1000 (map maximum "},
        BadInput{"OutputFolderIsAFile", "MAP MODEL 12 8 10 -n 2 --off -o afile/fit", 1,
                 "for the solution structures is not a folder"},
        BadInput{"ChimeraFileIsAFolder", "MAP MODEL 12 8 10 -n 2 --off -C", 1,
                 "chimera.bin' for the Chimera solutions is a folder"},
        BadInput{"NothingFound", "MAP one.pdb 12 8 0.5 --off", 1, "No solution was found"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
