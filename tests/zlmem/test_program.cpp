#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fwr.h"
#include "sim_map.h"
#include "vlvolume.h"
#include "zlmem_test_util.h"
#include "../trig_tables_util.h"

namespace {

using zlmem_test::ProgramRun;
using zlmem_test::TempDirTest;

class Program : public TempDirTest {
 protected:
  // Runs the program with the given arguments (already quoted as needed),
  // in dir_ or in the working folder cwd; its streams are kept in dir_.
  ProgramRun run(const std::string& arguments, const std::filesystem::path& cwd = {}) {
    return zlmem_test::runProgram(dir_, arguments, cwd);
  }

  // A 15^3 map of 1 A voxels holding a ball of density 1 (radius 5), with
  // the given values on the first voxels of the diagonal.
  std::string writeBallMap(const std::vector<float>& diagonal = {}, const std::string& name = "ball.mrc") {
    vlVolume v(vlDim(15, 15, 15), Float, vlUnit(1, 1, 1));
    for (int z = 0; z < 15; ++z)
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
          const int d2 = (x - 7) * (x - 7) + (y - 7) * (y - 7) + (z - 7) * (z - 7);
          v.setVoxel(vlPoint3ui(x, y, z), d2 <= 25 ? 1.0f : 0.0f);
        }
    for (std::size_t i = 0; i < diagonal.size(); ++i) {
      const auto k = static_cast<uint16_t>(i);
      v.setVoxel(vlPoint3ui(k, k, k), diagonal[i]);
    }
    EXPECT_TRUE(FOPS::writeFile(&v, path(name).c_str(), false));
    return "\"" + path(name) + "\"";
  }
};

TEST_F(Program, HelpAndVersionEndWithStatusZero) {
  const ProgramRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("USAGE"), std::string::npos);
  EXPECT_NE(help.out.find("zlmem"), std::string::npos);
  const ProgramRun version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("zlmem  version: 2.1"), std::string::npos) << version.out;
}

#ifndef _WIN32
// --help whose text cannot be written has not helped: status 1.
TEST_F(Program, HelpThatCannotBeWrittenEndsWithStatusOne) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const int raw = std::system((zlmem_test::programCommand(dir_, "--help") + " > /dev/full 2> err.txt").c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  EXPECT_NE(zlmem_test::slurp(dir_ / "err.txt").find("zlmem> ERROR: standard output could not be written"),
            std::string::npos);
}
#endif

TEST_F(Program, MalformedCommandLineEndsWithStatusOne) {
  const ProgramRun r = run("a.mrc b.pdb");
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Required arguments missing"), std::string::npos) << r.err;
}

TEST_F(Program, OutOfRangeValueEndsBeforeTheBanner) {
  const ProgramRun r = run(writeBallMap() + " m.pdb 16 0.5 10 -s 4");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\n  Error-> -s must be from 0 to 3 (given 4)\n\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(Program, CutoffAboveTheMapMaximumEndsWithStatusOne) {
  const ProgramRun r = run(writeBallMap() + " m.pdb 8 1.5 10");
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ZLM_EM"), std::string::npos);
  EXPECT_NE(r.out.find("Step 1: Processing EM-map & pdb..."), std::string::npos);
  EXPECT_NE(r.err.find("is left above the cutoff 1.500000 (map maximum 1.000000)"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Final dimensions"), std::string::npos);
}

TEST_F(Program, TargetMapIsPreparedAfterTheStartUp) {
  const ProgramRun r = run(writeBallMap() + " m.pdb 8 0.5 10 -s 1");
  EXPECT_FALSE(r.signalled);
  EXPECT_NE(r.out.find("zlmem>           Final dimensions 13x13x13  voxels 2197\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Thresholds-> Rot: 45.000"), std::string::npos) << r.out;
}

TEST_F(Program, BadDataFilesEndWithStatusOne) {
  const std::string map = writeBallMap();
  writeText("t.bin", std::string(8, '\0'));
  const ProgramRun trig = run(map + " m.pdb 8 0.5 10 -T \"" + path("t.bin") + "\"");
  EXPECT_EQ(trig.status, 1);
  EXPECT_NE(trig.out.find("ERROR: File trigInfo have not enough coefficients\n"), std::string::npos) << trig.out;
  EXPECT_EQ(trig.out.find("Step 1"), std::string::npos);

  // A file of another bandwidth passes the counts but not the check of its steps.
  ASSERT_TRUE(trig_tables::writeFile(path("t16.bin"), trig_tables::Tables(16)));
  const ProgramRun other = run(map + " m.pdb 8 0.5 10 -T \"" + path("t16.bin") + "\"");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("does not hold the steps of bandwidth 8"), std::string::npos) << other.out;
  EXPECT_EQ(other.out.find("Step 1"), std::string::npos);

  const ProgramRun ddd = run(map + " m.pdb 8 0.5 10 -D \"" + path("missing.bin") + "\"");
  EXPECT_EQ(ddd.status, 1);
  EXPECT_NE(ddd.out.find("ERROR: the Wigner coefficient file " + path("missing.bin") +
                         " cannot be read: it does not exist\n"),
            std::string::npos)
      << ddd.out;

  const ProgramRun wisdom = run(map + " m.pdb 8 0.5 10 -W \"" + writeText("w.txt", "garbage") + "\"");
  EXPECT_EQ(wisdom.status, 1);
  EXPECT_NE(wisdom.out.find("the wisdom information cannot be loaded"), std::string::npos) << wisdom.out;
}

// The example map maker writes the placed structure as it read it (atom
// records and chains kept, only moved), so that a fit with it as the -R
// reference pairs atoms by identity, without the file-order warning.
TEST_F(Program, ExampleMapMakerKeepsRecordsAndChains) {
  std::vector<sim::Atom> chain = sim::randomChain(40, 11u);
  std::string text = sim::pdbText(chain);
  for (std::size_t at = text.find(" ALA A"); at != std::string::npos; at = text.find(" ALA A", at + 1))
    text[at + 5] = 'B';
  writeText("chain.pdb", text);
  const std::string command = "\"" + std::string(ZLM_SIMULATE_MAP) + "\" \"" + path("chain.pdb") + "\" \"" +
                              path("map.mrc") + "\" 10 1.5 30 50 70 2.3 -1.7 0.9 \"" + path("placed.pdb") + "\"";
  ASSERT_EQ(std::system((command + " > \"" + path("simulate.txt") + "\"").c_str()), 0);
  const std::vector<sim::Vec> placed = sim::readPdbCoordinates(path("placed.pdb"));
  ASSERT_EQ(placed.size(), chain.size());
  EXPECT_GT(sim::rmsd(placed, chain), 1.0) << "the structure is moved";
  const std::string written = zlmem_test::slurp(path("placed.pdb"));
  std::size_t records = 0;
  for (std::size_t at = written.find("ATOM  "); at != std::string::npos; at = written.find("\nATOM  ", at + 1)) {
    const std::size_t line = written[at] == '\n' ? at + 1 : at;
    EXPECT_EQ(written.substr(line + 17, 5), "ALA B") << written.substr(line, 30);
    ++records;
  }
  EXPECT_EQ(records, chain.size());
  EXPECT_EQ(written.find("HETATM"), std::string::npos);

  const ProgramRun r = run("\"" + path("map.mrc") + "\" \"" + path("chain.pdb") + "\" 8 0.1 10 -n 1 --off -R \"" +
                           path("placed.pdb") + "\"");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("file order"), std::string::npos) << r.err;
}

TEST_F(Program, UnreadableMapEndsWithStatusOne) {
  const ProgramRun r = run("\"" + writeText("bad.mrc", "not a map") + "\" m.pdb 8 0.5 10");
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err, "");
}

// A map without variance (a 1x1x64 line of ones, on 2 A voxels so that its
// surface is modelled on its own grid) gives the refinement nothing to
// correlate: every score is not-a-number. Such solutions are not
// solutions: the run says none was found, ends with status 1 and writes no file.
TEST_F(Program, SolutionsWithoutAFiniteScoreAreDropped) {
  vlVolume line(vlDim(1, 1, 64), Float, vlUnit(2, 2, 2));
  for (int z = 0; z < 64; ++z) line.setVoxel(vlPoint3ui(0, 0, z), 1.0f);
  ASSERT_TRUE(FOPS::writeFile(&line, path("line.mrc").c_str(), false));
  writeText("m.pdb", sim::pdbText(sim::randomChain(10, 5u)));
  const ProgramRun r = run("line.mrc m.pdb 8 0.5 10");
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("solutions without a finite correlation dropped"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("No solution was found"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Step 3"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "zlmEM0001.pdb"));
}

// A resolution far beyond the model's size would blur it with a kernel
// wider than the model (2000 A: thousands of voxels a side, gigabytes):
// refused before it is made, with status 1 and no solution file.
TEST_F(Program, BlurKernelWiderThanTheModelIsRefused) {
  writeText("m.pdb", sim::pdbText(sim::randomChain(10, 5u)));
  const ProgramRun r = run(writeBallMap() + " m.pdb 8 0.5 2000 -s 1");
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zlmem> ERROR: resolution 2000 A blurs with a kernel 2885 voxels wide, wider than the "
                       "model's box of "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Step 3"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "zlmEM0001.pdb"));
}

// NaN or infinite voxels in the target map or in the second map of a map fit
// are counted once the map is read and the map is refused, naming the count,
// before any search.
TEST_F(Program, MapsWithNonFiniteVoxelsAreRefused) {
  const std::vector<float> bad = {std::nanf(""), 1.0f, INFINITY, -INFINITY};
  writeText("m.pdb", sim::pdbText(sim::randomChain(10, 5u)));
  const std::string target = writeBallMap(bad, "target.mrc");
  const std::string clean = writeBallMap({}, "clean.mrc");
  const std::string second = writeBallMap(bad, "second.mrc");
  const struct {
    std::string args;
    std::string map;
  } cases[] = {{target + " m.pdb 8 0.5 10", "target.mrc"}, {clean + " " + second + " 8 0.5 0.5", "second.mrc"}};
  for (const auto& c : cases) {
    const ProgramRun r = run(c.args);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1) << c.map;
    EXPECT_NE(r.err.find("zlmem> ERROR: the map " + path(c.map) + " holds 3 voxels that are not finite (NaN or "
                         "infinite)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Step 2"), std::string::npos) << r.out;
  }
}

// A translational step so small that the search could never end (1e-30
// stops the walk from advancing; 0.001 asks the radial search for about 10^9
// points per shell) is refused after the target map, with status 1, before
// any structure is read.
TEST_F(Program, AbsurdTranslationalStepsAreRefused) {
  const std::string map = writeBallMap();
  for (const char* step : {"-t 1e-30", "-s 1 -t 0.001", "-t 0.09"}) {
    const ProgramRun r = run(map + " missing.pdb 8 0.5 10 " + step);
    EXPECT_FALSE(r.signalled) << step;
    EXPECT_EQ(r.status, 1) << step;
    EXPECT_NE(r.err.find("points on this map, more than the"), std::string::npos) << step << r.err;
    EXPECT_NE(r.err.find("(at most 1000 per voxel)"), std::string::npos) << step << r.err;
    EXPECT_EQ(r.err.find("missing.pdb"), std::string::npos) << step << r.err;
  }
  // A tenth of a voxel is still taken: the run goes on to the structure.
  const ProgramRun fine = run(map + " missing.pdb 8 0.5 10 -t 0.1");
  EXPECT_EQ(fine.err.find("points on this map"), std::string::npos) << fine.err;
  EXPECT_NE(fine.err.find("Can't open -missing.pdb- for reading"), std::string::npos) << fine.err;
}

// A structure file or RMSD reference that does not open is reported once,
// by name, and the run stops there: no "holds no atom" follows. The
// reference is read before the target map.
TEST_F(Program, MissingStructureFilesAreReportedOnce) {
  const std::string map = writeBallMap();
  writeText("m.pdb", sim::pdbText(sim::randomChain(10, 5u)));
  const struct {
    std::string args;
    const char* name;
    bool mapRead;
  } cases[] = {{map + " missing.pdb 8 0.5 10", "missing.pdb", true},
               {map + " m.pdb 8 0.5 10 -R missing_ref.pdb", "missing_ref.pdb", false}};
  for (const auto& c : cases) {
    const ProgramRun r = run(c.args);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1) << c.name;
    const std::string message = std::string("    Can't open -") + c.name + "- for reading: No such pdb file\n\n";
    const std::size_t at = r.err.find(message);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(at + message.size(), r.err.size()) << "the run goes on after it: " << r.err;
    EXPECT_EQ(r.err.find(c.name), r.err.rfind(c.name)) << "named twice: " << r.err;
    EXPECT_EQ(r.out.find("Step 1") != std::string::npos, c.mapRead) << r.out;
    EXPECT_EQ(r.out.find("Step 2: Search"), std::string::npos) << r.out;
  }
}

// A structure padded with NUL bytes after its atoms, as some copying tools
// leave a file, is refused by the reader, which names it and says why: that
// alone is said, as the structure, as the reference and in a list.
TEST_F(Program, StructureRefusedForANulByteIsReportedOnce) {
  const std::string map = writeBallMap();
  const std::string atoms = sim::pdbText(sim::randomChain(10, 5u));
  writeText("m.pdb", atoms);
  writeText("padded.pdb", atoms + std::string(512, '\0'));
  const std::string list = writeText("list.txt", "m.pdb\npadded.pdb\n");
  const int line = static_cast<int>(std::count(atoms.begin(), atoms.end(), '\n')) + 1;
  const std::string refusal =
      "ERROR: padded.pdb line " + std::to_string(line) + " holds a NUL byte: it is no structure file\n";
  for (const std::string& args :
       {map + " padded.pdb 8 0.5 10", map + " m.pdb 8 0.5 10 -R padded.pdb", map + " \"" + list + "\" 8 0.5 10 -m"}) {
    SCOPED_TRACE(args);
    const ProgramRun r = run(args);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("holds no atom"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Step 2: Search"), std::string::npos) << r.out;
  }
}

// Every folder the run will write into is checked before the maps are read
// (here the maps do not even exist): the refusal names the folder and what
// was to go there, and leaves no file behind.
TEST_F(Program, OutputFoldersAreCheckedBeforeTheMaps) {
  writeText("afile", "a file where a folder is expected\n");
  writeText("m.pdb", "ATOM\n");
  const std::string list = writeText("list.txt", path("m.pdb") + "\n" + path("m.pdb") + "\n");
  const bool proc = std::filesystem::is_directory("/proc");
  const struct {
    std::string args;
    bool inProc;  // run with /proc, where no file can be made, as the working folder
    std::string message;
  } cases[] = {
      {"missing.mrc m.pdb 8 0.5 10 -o nodir/fit", false,
       "the folder '" + path("nodir") + "' for the solution structures does not exist"},
      {"missing.mrc m.pdb 8 0.5 10 -o afile/fit", false,
       "the folder '" + path("afile") + "' for the solution structures is not a folder"},
      {"missing.mrc m.pdb 8 0.5 10 -o /proc/fit", false,
       "the folder '/proc' for the solution structures cannot be written"},
      {"missing.mrc other.mrc 8 0.5 0.5", true, "the folder '/proc' for the fitted maps cannot be written"},
      {"missing.mrc m.pdb 8 0.5 10 --no_save -C", true, "the folder '/proc' for chimera.bin cannot be written"},
      {"missing.mrc \"" + list + "\" 8 0.5 10 -m --no_save", true,
       "the folder '/proc' for zlmem_multi.log cannot be written"},
  };
  for (const auto& c : cases) {
    if (!proc && (c.inProc || c.args.find("/proc") != std::string::npos)) continue;
    const ProgramRun r = run(c.args, c.inProc ? std::filesystem::path("/proc") : dir_);
    EXPECT_FALSE(r.signalled) << c.args;
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, "\n  Error-> " + c.message + "\n\n") << c.args;
    EXPECT_EQ(r.out.find("Step 1"), std::string::npos) << c.args << r.out;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"afile", "err.txt", "list.txt", "m.pdb", "out.txt"})) << c.args;
  }
  // Nothing is written with --no_save alone: no folder is needed.
  const ProgramRun r = run("missing.mrc m.pdb 8 0.5 10 --no_save -o nodir/fit");
  EXPECT_EQ(r.err.find("Error-> the folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing.mrc"), std::string::npos) << r.err;
}

// A folder standing where the run will write one of its files is refused
// with the folders, before the maps are read (they do not exist here), not
// found after the whole search.
TEST_F(Program, FoldersInTheFilesPlacesAreRefusedBeforeTheMaps) {
  writeText("m.pdb", "ATOM\n");
  const std::string list = writeText("list.txt", path("m.pdb") + "\n" + path("m.pdb") + "\n");
  std::filesystem::create_directories(dir_ / "out");
  const struct {
    std::string args;
    const char* folder;
    const char* what;
  } cases[] = {
      {"missing.mrc m.pdb 8 0.5 10 -n 3", "zlmEM0003.pdb", "the solution structures"},
      {"missing.mrc m.pdb 8 0.5 10 -n 3 -o out/fit", "out/fit0002.pdb", "the solution structures"},
      {"missing.mrc m.pdb 8 0.5 10 -n 3 --no_save -C", "chimera.bin", "the Chimera solutions"},
      {"missing.mrc other.mrc 8 0.5 0.5 -n 2", "zlmEM0002.mrc", "the fitted maps"},
      {"missing.mrc \"" + list + "\" 8 0.5 10 -m --no_save", "zlmem_multi.log", "the multi-structure log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::create_directories(dir_ / c.folder);
    const ProgramRun r = run(c.args);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\n  Error-> the file '" + path(c.folder) + "' for " + c.what + " is a folder\n\n");
    EXPECT_EQ(r.out.find("Step 1"), std::string::npos) << r.out;
    std::filesystem::remove(dir_ / c.folder);
  }
  // A folder past the solutions asked for is no obstacle.
  std::filesystem::create_directories(dir_ / "zlmEM0004.pdb");
  const ProgramRun r = run("missing.mrc m.pdb 8 0.5 10 -n 3");
  EXPECT_EQ(r.err.find("is a folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing.mrc"), std::string::npos) << r.err;
}

}  // namespace
