// A structure list (-m) through the built program: two chains fitted into a
// map that holds both, one merged table, the multi-structure log and the
// solution files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../file_limit_util.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "sim_map.h"
#include "zlmem_test_util.h"

namespace {

namespace fs = std::filesystem;
using zlmem_test::ProgramRun;
using zlmem_test::runProgram;
using zlmem_test::slurp;
using zlmem_test::TempDirTest;

// One solution: angles in degrees, translation in voxels, correlation, and
// the structure it belongs to.
struct Row {
  int number = 0;
  float v[7] = {};  // psi, theta, phi, x, y, z, corr
  std::string name;
};

// Rows of the merged table: "zlmem> %2d  psi theta phi  x y z   corr  name".
std::vector<Row> tableRows(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Row r;
    char name[256] = "";
    if (line.compare(0, 7, "zlmem> ") != 0 ||
        std::sscanf(line.c_str() + 7, "%d %f %f %f %f %f %f %f %255s", &r.number, &r.v[0], &r.v[1], &r.v[2], &r.v[3],
                    &r.v[4], &r.v[5], &r.v[6], name) != 9)
      continue;
    r.name = name;
    rows.push_back(r);
  }
  return rows;
}

// Lines of "zlmem_multi.log": "%3d psi(i) theta(j) phi(k)  x y z   corr  name".
std::vector<Row> logRows(const std::string& text, int& unread) {
  std::vector<Row> rows;
  unread = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Row r;
    int grid[3];
    char name[256] = "";
    if (std::sscanf(line.c_str(), "%d %f(%d) %f(%d) %f(%d) %f %f %f %f %255s", &r.number, &r.v[0], &grid[0], &r.v[1],
                    &grid[1], &r.v[2], &grid[2], &r.v[3], &r.v[4], &r.v[5], &r.v[6], name) != 12) {
      ++unread;
      continue;
    }
    r.name = name;
    rows.push_back(r);
  }
  return rows;
}

// Two different 40-residue chains in one map, 38 A apart, each turned and
// shifted off the grid; 1.5 A voxels at resolution 10 A.
class StructureList : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const sim::Vec origin{-5.0, 3.0, 7.5};
    const std::vector<sim::Atom> a = sim::randomChain(40, 20261214u), b = sim::randomChain(40, 777u);
    std::ofstream(path("first.pdb")) << sim::pdbText(a);
    // far from the first in its file, so that each needs its own centring shift
    std::ofstream(path("second.pdb")) << sim::pdbText(
        sim::place(b, sim::rotation({0, 0, 1}, 0.0), {30.0, -20.0, 10.0}));
    truth_["first.pdb"] = sim::place(a, sim::rotation({0.3, -0.5, 0.8}, 1.1), sim::add(origin, {21.1, 40.3, 40.7}));
    truth_["second.pdb"] = sim::place(b, sim::rotation({-0.6, 0.2, 0.4}, 2.0), sim::add(origin, {59.4, 39.6, 40.2}));
    std::vector<sim::Atom> both = truth_["first.pdb"];
    both.insert(both.end(), truth_["second.pdb"].begin(), truth_["second.pdb"].end());
    const sim::Map map = sim::simulate(both, 54, 1.5, origin, 10.0);
    sim::writeMrc(path("map.mrc"), map);
    cutoff_ = 0.1 * sim::maximum(map);
    writeText("list.txt", "first.pdb\nsecond.pdb\n");
  }

  std::string args(const std::string& rest) const {
    char head[96];
    std::snprintf(head, sizeof head, "map.mrc list.txt 12 %g 10 -m --off ", cutoff_);
    return head + rest;
  }

  std::map<std::string, std::vector<sim::Atom>> truth_;
  double cutoff_ = 0.0;
};

TEST_F(StructureList, MergedTableLogAndFilesNameEachStructure) {
  const ProgramRun r = runProgram(dir_, args("-n 8 -C"));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("zlmem>           Multiple PDBs (2 files) \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("zlmem>    PDB    first.pdb 1/2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("zlmem>    PDB    second.pdb 2/2\n"), std::string::npos) << r.out;

  // The log: per structure, in list order, its best entries numbered from 1
  // (at most ten), sorted by correlation.
  int unread = 0;
  const std::vector<Row> logged = logRows(slurp(dir_ / "zlmem_multi.log"), unread);
  EXPECT_EQ(unread, 0);
  std::map<std::string, std::vector<Row>> blocks;
  std::vector<std::string> order;
  for (const Row& row : logged) {
    if (blocks[row.name].empty()) order.push_back(row.name);
    std::vector<Row>& block = blocks[row.name];
    EXPECT_EQ(row.number, static_cast<int>(block.size()) + 1) << row.name;
    if (!block.empty()) {
      EXPECT_LE(row.v[6], block.back().v[6]) << row.name;
    }
    block.push_back(row);
  }
  ASSERT_EQ(order, (std::vector<std::string>{"first.pdb", "second.pdb"}));
  for (const auto& b : blocks) EXPECT_LE(b.second.size(), 10u) << b.first;

  // The merged table: eight rows numbered 1 .. 8 by decreasing correlation,
  // each naming a listed file, both files among them; each structure's best
  // logged entry is its best row of the table.
  const std::vector<Row> table = tableRows(r.out);
  ASSERT_EQ(table.size(), 8u) << r.out;
  std::map<std::string, const Row*> best;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Row& row = table[i];
    EXPECT_EQ(row.number, static_cast<int>(i) + 1);
    if (i > 0) {
      EXPECT_LE(row.v[6], table[i - 1].v[6]);
    }
    ASSERT_TRUE(truth_.count(row.name)) << row.name;
    if (!best.count(row.name)) best[row.name] = &row;
  }
  ASSERT_EQ(best.size(), 2u) << r.out;
  for (const auto& b : best) {
    const Row& logged_best = blocks[b.first].front();
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(b.second->v[k], logged_best.v[k], 0.006) << b.first << " field " << k;
  }

  // The solution files: one per row; each structure's best row holds that
  // structure, read afresh and placed within the lattice error of its truth:
  // steps of 2 voxels of 1.5 A leave up to 1.5 A per axis (2.6 A in all),
  // the bw-12 rotations about 10 degrees (1.6 A at the chain's radius of
  // about 9 A); sqrt(2.6^2 + 1.6^2) = 3.05 A.
  for (int i = 1; i <= 8; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "zlmEM%04d.pdb", i);
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "zlmEM0009.pdb"));
  for (const auto& b : best) {
    char name[32];
    std::snprintf(name, sizeof name, "zlmEM%04d.pdb", b.second->number);
    const double rmsd = sim::rmsd(sim::readPdbCoordinates((dir_ / name).string()), truth_[b.first]);
    EXPECT_LT(rmsd, 3.1) << b.first;
  }
  EXPECT_NE(r.out.find("Saved in zlmEM[1-8].pdb files"), std::string::npos);
  // -C in a structure list: only the centring shift of the "Center PDB" line.
  const std::string bin = slurp(dir_ / "chimera.bin");
  ASSERT_EQ(bin.size(), 12u);
  float header[3], shown[3];
  std::memcpy(header, bin.data(), sizeof header);
  const std::size_t at = r.out.find("Center PDB  at");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "Center PDB  at %f %f %f", &shown[0], &shown[1], &shown[2]), 3);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(header[k], shown[k], 1e-4) << k;
}

// A list naming files that cannot be fitted (one that does not open, the map
// itself, an empty file, a file of waters only, a folder) stops the run
// before any search, naming every such file in one run: no log, no solution
// files. It is read before anything the bandwidth sizes, so the missing
// coefficient and table files are never reached.
TEST_F(StructureList, FilesThatAreNoStructuresStopTheRunBeforeTheSearch) {
  writeText("water.pdb", "HETATM    1  O   HOH W   1       1.000   1.000   1.000  1.00  0.00           O\n");
  writeText("empty.pdb", "");
  fs::create_directories(dir_ / "chains.d");
  writeText("list.txt", "first.pdb\nmissing.pdb\nmap.mrc\nsecond.pdb\nempty.pdb\nwater.pdb\nchains.d\n");
  const ProgramRun r = runProgram(dir_, args("-n 2 -D missing.ddd -T missing.tri"));
  ASSERT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't open -missing.pdb- for reading"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Unknown atomic structure datatype (.mrc)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zlmem> ERROR: the structure map.mrc "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zlmem> ERROR: the structure empty.pdb holds no atom that can be read"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zlmem> ERROR: the structure water.pdb holds no atom besides hydrogens and waters"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zlmem> ERROR: the structure chains.d is a folder, not a structure file\n"), std::string::npos)
      << r.err;
  const std::string named =
      "\n  Error->5 of the 7 structures listed in 'list.txt' cannot be used:\n    'missing.pdb'\n    'map.mrc'\n"
      "    'empty.pdb'\n    'water.pdb'\n    'chains.d'\n\n";
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), named.size())), named) << r.err;
  EXPECT_EQ(r.out.find("Step 1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("missing.tri"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("missing.ddd"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "zlmem_multi.log"));
  EXPECT_FALSE(fs::exists(dir_ / "zlmEM0001.pdb"));
}

#ifndef _WIN32
// Inputs that never end or can be read only once are refused at once, within
// a time limit, naming them: a list that is a device of endless NUL bytes, a
// folder, or a name that never ends; a listed named pipe (nothing is fed to
// it: a run that opened it would wait for ever) and a listed device; a device
// given as the structure or as -R.
TEST_F(StructureList, InputsThatNeverEndAreRefusedAtOnce) {
  fs::create_symlink("/dev/zero", dir_ / "zero.txt");
  fs::create_symlink("/dev/zero", dir_ / "zero.pdb");
  fs::create_directories(dir_ / "lists.d");
  ASSERT_EQ(mkfifo(path("pipe.pdb").c_str(), 0600), 0);
  writeText("long.txt", "first.pdb " + std::string(70000, 'x') + "\n");
  writeText("pipe.txt", "first.pdb\npipe.pdb\nzero.pdb\n");
  char head[64];
  std::snprintf(head, sizeof head, "map.mrc %%s 12 %g 10 --off %%s", cutoff_);
  const auto command = [&](const char* second, const char* rest) {
    char args[160];
    std::snprintf(args, sizeof args, head, second, rest);
    return std::string(args);
  };
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {command("zero.txt", "-m"),
       "zlmem> ERROR: the structure list zero.txt line 1 holds a NUL byte: it is no text list\n"},
      {command("lists.d", "-m"),
       "zlmem> ERROR: the structure list lists.d is a folder, not a list of structure files\n"},
      {command("long.txt", "-m"),
       "zlmem> ERROR: the structure list long.txt line 1 holds a name longer than 4096 characters: it is no list of "
       "file names\n"},
      {command("pipe.txt", "-m"),
       "zlmem> ERROR: the structure pipe.pdb is not a regular file (a pipe or a device): a listed structure is read "
       "twice, once to check it and once to fit it\n"},
      {command("pipe.txt", "-m"),
       "zlmem> ERROR: the structure zero.pdb is not a regular file (a pipe or a device): a listed structure is read "
       "twice, once to check it and once to fit it\n"},
      {command("pipe.txt", "-m"),
       "\n  Error->2 of the 3 structures listed in 'pipe.txt' cannot be used:\n"
       "    'pipe.pdb'\n    'zero.pdb'\n\n"},
      {command("zero.pdb", ""), "NUL byte"},
      {command("first.pdb", "-R zero.pdb"), "NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = runProgram(dir_, c.args, {}, 60);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Step 2"), std::string::npos) << r.out;
  }
}
#endif

// A structure's reader warnings are said when the list is checked, at its
// turn and when each of its rows is written (the file is read afresh), not
// once more when the list's models are counted against memory.
TEST_F(StructureList, WarningsOfAListedStructureAreNotRepeatedByTheMemoryCheck) {
  std::string first = slurp(dir_ / "first.pdb");
  first.insert(0, "ATOM  garbage that is no atom record\n");
  writeText("first.pdb", first);
  const ProgramRun r = runProgram(dir_, args("-n 3"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<Row> rows = tableRows(r.out);
  const long firstRows = std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.name == "first.pdb"; });
  const std::string warning = "WARNING: ReadPDB. Line 1 of first.pdb skipped: its coordinates cannot be read\n";
  long said = 0;
  for (std::size_t at = r.err.find(warning); at != std::string::npos; at = r.err.find(warning, at + 1)) ++said;
  EXPECT_EQ(said, 2 + firstRows) << r.err;
}

#ifndef _WIN32
// Started with standard output closed, the run's first file (the structure
// list's log) does not take its descriptor: the log is the sound run's, and
// the lost standard output is said with status 1.
TEST_F(StructureList, ClosedStandardOutputLeavesTheMultiStructureLogWhole) {
  const ProgramRun sound = runProgram(dir_, args("-n 3"));
  ASSERT_EQ(sound.status, 0) << sound.out << sound.err;
  const std::string log = slurp(dir_ / "zlmem_multi.log");
  ASSERT_FALSE(log.empty());
  fs::remove(dir_ / "zlmem_multi.log");
  const int raw = std::system((zlmem_test::programCommand(dir_, args("-n 3")) + " >&- 2> err.txt").c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << raw;
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(slurp(dir_ / "zlmem_multi.log"), log);
  EXPECT_EQ(slurp(dir_ / "err.txt"),
            "zlmem> ERROR: standard output could not be written: it was closed when the run started\n");
}
#endif

#ifndef _WIN32
// A disk that fills during the output (a file size limit of 1000 bytes):
// the structure files (each over 10 kB) and the log (about 1.7 kB) are cut
// short and removed, chimera.bin (12 bytes) is whole and stays; the run fails.
TEST_F(StructureList, FilesCutOffByASizeLimitAreRemoved) {
  const file_limit::ChildRun r =
      file_limit::runCommandWithFileLimit(1000, zlmem_test::programCommand(dir_, args("-n 3 -C")));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("zlmem> ERROR: the solution file zlmEM0001.pdb cannot be written"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("zlmem> ERROR: zlmem_multi.log cannot be written; the file is removed"), std::string::npos)
      << r.output;
  for (const char* file : {"zlmEM0001.pdb", "zlmEM0002.pdb", "zlmEM0003.pdb", "zlmem_multi.log"})
    EXPECT_FALSE(fs::exists(dir_ / file)) << file;
  ASSERT_TRUE(fs::exists(dir_ / "chimera.bin"));
  EXPECT_EQ(fs::file_size(dir_ / "chimera.bin"), 12u);
}
#endif

// --fast searches the 1.5 A map on 2 A voxels; the table and the log still
// give positions in voxels of the map as given: each structure's best row,
// times 1.5 A from the prepared map's origin, lies at that structure's
// centre (within the 2 A lattice and the model centre's offset).
TEST_F(StructureList, FastRunPrintsPositionsOnTheGridOfTheGivenMap) {
  const ProgramRun r = runProgram(dir_, args("-n 8 --fast"));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("Voxel size 1.500x interpolate to 2.000x"), std::string::npos) << r.out;
  float origin[3];
  const std::size_t at = r.out.find("zlmem>           Origin ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "zlmem>           Origin %fx%fx%f", &origin[0], &origin[1], &origin[2]), 3);
  int unread = 0;
  const std::vector<Row> logged = logRows(slurp(dir_ / "zlmem_multi.log"), unread);
  const std::vector<Row> table = tableRows(r.out);
  for (const std::vector<Row>* rows : {&table, &logged}) {
    std::map<std::string, bool> seen;
    for (const Row& row : *rows) {
      if (seen[row.name]) continue;  // the best row of each structure comes first
      seen[row.name] = true;
      ASSERT_TRUE(truth_.count(row.name)) << row.name;
      const sim::Vec centre = sim::centroid(truth_[row.name]);
      const sim::Vec placed{row.v[3] * 1.5 + origin[0], row.v[4] * 1.5 + origin[1], row.v[5] * 1.5 + origin[2]};
      EXPECT_LT(sim::norm(sim::sub(placed, centre)), 3.0) << row.name << (rows == &table ? " (table)" : " (log)");
    }
    EXPECT_EQ(seen.size(), 2u);
  }
}

}  // namespace
