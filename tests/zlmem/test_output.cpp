#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../file_limit_util.h"

#include "output.h"
#include "ranking.h"
#include "sim_map.h"
#include "zlmem_test_util.h"

namespace {

using zlmem_test::TempDirTest;

TEST(SolutionFileName, NumbersFromOneWithFourDigitsWhateverTheBaseLength) {
  EXPECT_EQ(solutionFileName("zlmEM", 1), "zlmEM0001.pdb");
  EXPECT_EQ(solutionFileName("out/fit_", 12), "out/fit_0012.pdb");
  const std::string longBase(300, 'b');
  EXPECT_EQ(solutionFileName(longBase, 7), longBase + "0007.pdb");
}

// One solution placed on a small structure: the model centre to the origin,
// the rotation, the centre to the fitted point.
class SolutionOutput : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::vector<sim::Atom> atoms = sim::randomChain(4, 3u);
    std::ofstream(path("m.pdb")) << sim::pdbText(atoms);
    first_ = atoms[0].p;
    init_aminoacids(Rosseta, pdb);  // as the run does first: ALA residues, not small molecules
    m_.mol = std::make_unique<Macromolecule>();
    ASSERT_TRUE(m_.mol->readPDB(path("m.pdb").c_str()));
    m_.mov2[0] = -1.0f;
    m_.mov2[1] = 2.0f;
    m_.mov2[2] = 0.5f;
    t_.vol_lo = std::make_unique<vlVolume>(vlDim(9, 9, 9), Float, vlUnit(2.0f, 2.0f, 2.0f));
    t_.origin_lo = vlPoint3f(10.0f, 20.0f, 30.0f);
    s_.base_name = path("deep/er/fit");
    s_.file_pdb_list = {path("m.pdb")};
    std::filesystem::create_directories(path("deep/er"));
  }

  int write(int count) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = writeUncaptured(count);
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  int writeUncaptured(int count) {
    FinalSolutions f;
    f.list = rows_.rows();
    f.count = count;
    f.reference = reference_;
    if (listed_) {
      f.names = &names_;
      f.centers = &centers_;
    }
    return writeSolutions(s_, t_, m_, f, Htimer(), timer());
  }
  RunSettings s_;
  TargetMap t_;
  ModelState m_;
  PeakRows rows_{kSolutionRows, 3};
  sim::Vec first_;
  std::string out_, err_;
  Macromolecule* reference_ = nullptr;
  bool listed_ = false;  // the list of a -m run, every entry from m.pdb
  std::vector<std::string> names_;
  std::vector<Tcoor> centers_;
};

TEST_F(SolutionOutput, NoSolutionsPrintsTheFramedEmptyTable) {
  EXPECT_EQ(write(0), 0);
  EXPECT_NE(out_.find("Psi   Theta     Phi"), std::string::npos);
  EXPECT_EQ(out_.find("Saved in"), std::string::npos);
  EXPECT_NE(out_.find("zlmem>\nzlmem>         No solution structure files were written\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("deep/er/fit0001.pdb")));
}

// The closing line says what was written: the structures under the base
// name, nothing with --no_save, the fitted maps under their own name.
TEST_F(SolutionOutput, ClosingLineNamesTheFilesWritten) {
  rows_.rows()[0][0] = 0.5f;
  ASSERT_EQ(write(1), 0) << err_;
  EXPECT_NE(out_.find("zlmem>\nzlmem>         Saved in " + s_.base_name + "[1-1].pdb files\n"), std::string::npos);
  std::filesystem::remove(path("deep/er/fit0001.pdb"));
  s_.save_files = false;
  ASSERT_EQ(write(1), 0) << err_;
  EXPECT_EQ(out_.find("Saved in"), std::string::npos) << out_;
  EXPECT_NE(out_.find("zlmem>\nzlmem>         No solution structure files were written\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("deep/er/fit0001.pdb")));
}

TEST_F(SolutionOutput, IdentityPoseMovesByTheShiftThenToTheFittedCentre) {
  float** r = rows_.rows();
  r[0][0] = 0.75f;
  r[4][0] = 1.0f;  // voxels: P = (12, 24, 36) A
  r[5][0] = 2.0f;
  r[6][0] = 3.0f;
  ASSERT_EQ(write(1), 0) << err_;
  const std::vector<sim::Vec> placed = sim::readPdbCoordinates(path("deep/er/fit0001.pdb"));
  ASSERT_EQ(placed.size(), 20u);
  const sim::Vec expected = sim::add(first_, {-1.0 + 12.0, 2.0 + 24.0, 0.5 + 36.0});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(placed[0][static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)], 2e-3);
  EXPECT_NE(out_.find("zlmem>  1    0.00    0.00    0.00   12.0000  24.0000  36.0000   0.750\n"), std::string::npos)
      << out_;
}

// The RMSD of row i of the last table; -1 when the row is absent.
float tableRmsd(const std::string& out, int i) {
  const std::size_t at = out.find("zlmem>  " + std::to_string(i) + " ");
  float v[7], rmsd = -1.0f;
  if (at == std::string::npos ||
      std::sscanf(out.c_str() + at + 10, "%f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                  &rmsd) != 8)
    return -1.0f;
  return rmsd;
}

// With -R every row shows the RMSD of its own solution, whether or not its
// file is written: the reference is the structure at solution 1 (identity,
// P = (12, 24, 36) A), so row 1 shows 0 and row 2, one voxel (2 A) along x
// and turned by 180 degrees about z, its own distance; the input pose is
// about 46 A away from both.
TEST_F(SolutionOutput, ReferenceColumnIsTheRmsdOfEachSolutionWithOrWithoutItsFile) {
  float** r = rows_.rows();
  const float rows[2][7] = {{0.75f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f},
                            {0.5f, 3.14159265f, 0.0f, 0.0f, 2.0f, 2.0f, 3.0f}};
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 7; ++k) r[k][e] = rows[e][k];
  std::vector<sim::Atom> atoms = sim::randomChain(4, 3u);
  std::vector<sim::Atom> turned = atoms;
  for (sim::Atom& a : atoms) a.p = sim::add(a.p, {11.0, 26.0, 36.5});
  std::ofstream(path("ref.pdb")) << sim::pdbText(atoms);
  // Row 2: the centred structure turned by pi about z, then put at (14, 24, 36).
  double expected2 = 0.0;
  for (std::size_t k = 0; k < turned.size(); ++k) {
    const sim::Vec c = sim::add(turned[k].p, {-1.0, 2.0, 0.5});
    const sim::Vec placed{-c[0] + 14.0, -c[1] + 24.0, c[2] + 36.0};
    expected2 += std::pow(sim::norm(sim::sub(placed, atoms[k].p)), 2);
  }
  expected2 = std::sqrt(expected2 / static_cast<double>(turned.size()));

  std::unique_ptr<Macromolecule> ref = readReference(path("ref.pdb"));
  ASSERT_NE(ref, nullptr);
  reference_ = ref.get();
  for (const bool save : {true, false}) {
    s_.save_files = save;
    ASSERT_EQ(write(2), 0) << err_;
    EXPECT_EQ(std::filesystem::exists(path("deep/er/fit0002.pdb")), save);
    const double expected[2] = {0.0, expected2};
    for (int i = 1; i <= 2; ++i)
      EXPECT_NEAR(tableRmsd(out_, i), expected[i - 1], 2e-3) << "row " << i << (save ? "" : " --no_save") << out_;
    std::filesystem::remove(path("deep/er/fit0001.pdb"));
    std::filesystem::remove(path("deep/er/fit0002.pdb"));
  }
}

// The reference is the structure at solution 1 (identity, P = (12, 24, 36) A)
// written in another order: each model atom meets its namesake, and row 1
// shows 0. With a namesake missing the atoms pair in file order, as said on
// standard error: from the missing atom on each meets the next one.
TEST_F(SolutionOutput, ReferenceAtomsMeetTheirNamesakesInAnyOrder) {
  rows_.rows()[0][0] = 0.75f;
  rows_.rows()[4][0] = 1.0f;
  rows_.rows()[5][0] = 2.0f;
  rows_.rows()[6][0] = 3.0f;
  s_.save_files = false;
  std::vector<sim::Atom> atoms = sim::randomChain(4, 3u);
  for (sim::Atom& a : atoms) a.p = sim::add(a.p, {11.0, 26.0, 36.5});
  const std::string fallback = "zlmem> Warning: 1 of the model's 20 atoms have no single atom of the same chain, "
                               "residue number, insertion code and name in the reference: the RMSD pairs atoms in "
                               "file order\n"
                               "zlmem> Warning: the reference has 19 atoms and the model 20: the RMSD pairs the first "
                               "19\n";
  // A second chain B, moved away, before chain A.
  std::vector<sim::Atom> away = atoms;
  for (sim::Atom& a : away) a.p = sim::add(a.p, {30.0, 0.0, 0.0});
  std::string otherChain = sim::pdbText(away);
  otherChain.erase(otherChain.rfind("END"));
  for (std::size_t at = 0; at < otherChain.size(); at = otherChain.find('\n', at) + 1) otherChain[at + 21] = 'B';

  double missing = 0.0;  // atom 7 left out: atom i >= 7 meets atom i + 1
  for (std::size_t k = 7; k + 1 < atoms.size(); ++k)
    missing += std::pow(sim::norm(sim::sub(atoms[k].p, atoms[k + 1].p)), 2);
  missing = std::sqrt(missing / 19.0);

  const auto reordered = [&](const std::vector<std::size_t>& order) {
    std::vector<sim::Atom> out;
    for (std::size_t k : order) out.push_back(atoms[k]);
    return sim::pdbText(out);
  };
  std::vector<std::size_t> residuesReversed, atomsReversed, withoutAtom7;
  for (std::size_t r = 4; r-- > 0;)
    for (std::size_t k = 0; k < 5; ++k) residuesReversed.push_back(5 * r + k);
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t k = 5; k-- > 0;) atomsReversed.push_back(5 * r + k);
  for (std::size_t k = 0; k < atoms.size(); ++k)
    if (k != 7) withoutAtom7.push_back(k);
  const struct {
    const char* what;
    std::string reference;
    double rmsd;
    std::string err;
  } cases[] = {
      {"residues reversed", reordered(residuesReversed), 0.0, ""},
      {"atoms reversed within residues", reordered(atomsReversed), 0.0, ""},
      {"an extra chain first", otherChain + "TER\n" + sim::pdbText(atoms), 0.0, ""},
      {"an atom missing", reordered(withoutAtom7), missing, fallback},
  };
  for (const auto& c : cases) {
    std::ofstream(path("ref.pdb")) << c.reference;
    std::unique_ptr<Macromolecule> ref = readReference(path("ref.pdb"));
    ASSERT_NE(ref, nullptr) << c.what;
    reference_ = ref.get();
    ASSERT_EQ(write(1), 0) << c.what << err_;
    EXPECT_NEAR(tableRmsd(out_, 1), c.rmsd, 2e-3) << c.what << out_;
    EXPECT_EQ(err_, c.err) << c.what;
  }
}

TEST_F(SolutionOutput, AFileThatCannotBeWrittenIsReportedAndFailsTheRun) {
  s_.base_name = path("missing/dir/fit");
  rows_.rows()[0][0] = 0.5f;
  EXPECT_EQ(write(1), 1);
  EXPECT_NE(err_.find("cannot be written"), std::string::npos);
  EXPECT_EQ(out_.find("Saved in"), std::string::npos);
  EXPECT_NE(out_.find("Total Time"), std::string::npos);
}

#ifndef _WIN32
// A disk that fills (a file size limit in a child process) cuts the solution
// files short: each cut file is removed, a file written whole stays, and the
// run fails. chimera.bin holds 84 bytes here, each structure file more than 1 kB.
TEST_F(SolutionOutput, FilesCutOffByASizeLimitAreRemoved) {
  float** r = rows_.rows();
  for (int e = 0; e < 3; ++e) {
    r[0][e] = 0.9f - 0.1f * static_cast<float>(e);
    r[4][e] = static_cast<float>(e);
  }
  names_.assign(3, path("m.pdb"));
  centers_.assign(3, Tcoor{-1.0f, 2.0f, 0.5f});
  const struct {
    bool listed;
    rlim_t limit;
    bool chimeraStays;
  } cases[] = {{false, 64, false}, {false, 100, true}, {true, 64, true}};  // a -m run writes 12 bytes
  for (const auto& c : cases) {
    listed_ = c.listed;
    s_.chimera = true;
    const file_limit::ChildRun run = file_limit::runWithFileLimit(c.limit, [&] {
      // chimera.bin goes to the working folder
      return chdir(dir_.c_str()) == 0 ? writeUncaptured(3) : 98;
    });
    const std::string which = std::string(c.listed ? "listed" : "single") + " limit " + std::to_string(c.limit);
    EXPECT_EQ(run.status, 1) << which << run.output;
    EXPECT_NE(run.output.find("ERROR: the solution file " + path("deep/er/fit0001.pdb") + " cannot be written"),
              std::string::npos)
        << which << run.output;
    for (const char* file : {"deep/er/fit0001.pdb", "deep/er/fit0002.pdb", "deep/er/fit0003.pdb"})
      EXPECT_FALSE(std::filesystem::exists(path(file))) << which << " " << file;
    const std::size_t expected = c.listed ? 12u : 84u;
    EXPECT_EQ(std::filesystem::exists(path("chimera.bin")), c.chimeraStays) << which;
    if (c.chimeraStays) {
      EXPECT_EQ(std::filesystem::file_size(path("chimera.bin")), expected) << which;
    } else {
      EXPECT_NE(run.output.find("ERROR: chimera.bin cannot be written; the file is removed"), std::string::npos)
          << run.output;
    }
    std::filesystem::remove(path("chimera.bin"));
  }
}

// The multi-structure log is written through an OutputFile: cut short, it is removed.
TEST_F(SolutionOutput, LogCutOffByASizeLimitIsRemoved) {
  float** r = rows_.rows();
  for (int e = 0; e < 3; ++e) r[0][e] = 0.5f;
  const std::string log = path("zlmem_multi.log");
  const float toGrid[3] = {1.0f, 1.0f, 1.0f};
  const file_limit::ChildRun run = file_limit::runWithFileLimit(64, [&] {
    OutputFile file(log);
    if (!file.open("w")) return 98;
    writeMultiLog(file.get(), r, 3, path("m.pdb"), toGrid);
    return file.close() ? 0 : 1;
  });
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("zlmem> ERROR: " + log + " cannot be written; the file is removed\n"), std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(log));
}
#endif

// A file the run did not get to close (it ended early: an error, memory that
// ran out) is unfinished and goes with its OutputFile; a closed one stays.
TEST_F(SolutionOutput, UnclosedFileIsRemovedClosedOneStays) {
  const float values[3] = {1.0f, 2.0f, 3.0f};
  const std::string unclosed = path("unclosed.bin"), closed = path("closed.bin");
  {
    OutputFile a(unclosed), b(closed);
    ASSERT_TRUE(a.open("wb") && b.open("wb"));
    ASSERT_TRUE(a.write(values, 3) && b.write(values, 3));
    ASSERT_TRUE(b.close());
    ASSERT_TRUE(std::filesystem::exists(unclosed));
  }
  EXPECT_FALSE(std::filesystem::exists(unclosed));
  ASSERT_TRUE(std::filesystem::exists(closed));
  EXPECT_EQ(std::filesystem::file_size(closed), sizeof values);
}

}  // namespace
