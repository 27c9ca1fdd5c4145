#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    FinalSolutions f;
    f.list = rows_.rows();
    f.count = count;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = writeSolutions(s_, t_, m_, f, Htimer(), timer());
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  RunSettings s_;
  TargetMap t_;
  ModelState m_;
  PeakRows rows_{kSolutionRows, 3};
  sim::Vec first_;
  std::string out_, err_;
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

TEST_F(SolutionOutput, AFileThatCannotBeWrittenIsReportedAndFailsTheRun) {
  s_.base_name = path("missing/dir/fit");
  rows_.rows()[0][0] = 0.5f;
  EXPECT_EQ(write(1), 1);
  EXPECT_NE(err_.find("cannot be written"), std::string::npos);
  EXPECT_EQ(out_.find("Saved in"), std::string::npos);
  EXPECT_NE(out_.find("Total Time"), std::string::npos);
}

}  // namespace
