/*
 * Tests parseOptions, which reads the command line into a RunSettings, by giving it word lists and
 * checking the settings, the exit status and the exact text on standard output and standard error.
 * Every call goes through run, which puts a program name in front of the words and captures both
 * streams. The cases cover how the second argument's extension picks structure or map fitting, the
 * defaults and each option, the caps that tie solution and peak counts together, and the default
 * filter. They also cover refusals of misplaced or out-of-range values, TCLAP parse errors, the
 * help and version text, the banner from printBanner, and structure lists read with -m, whose
 * files are written into TempDirTest's temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "fwr.h"
#include "options.h"
#include "zlmem_test_util.h"

namespace {

using zlmem_test::TempDirTest;
using zlmem_test::written;

// One parse: goOn is parseOptions' return value and status the exit code it hands back. status
// starts at -1; the tests expect 0 after a good parse, --help or --version, and 1 after any
// refusal or parse error.
struct Outcome {
  bool goOn = false;
  int status = -1;
  RunSettings settings;
  std::string out;
  std::string err;
};

// parseOptions on "zlmem" plus the given words, its output captured.
Outcome run(const std::vector<std::string>& words) {
  // argv[0] is deliberately not "zlmem", so Malformed can check that the usage prints the
  // program's own name rather than echoing argv[0]. The c_str pointers stay valid because the
  // caller's words outlive this call.
  std::vector<const char*> argv{"some/other/name"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  Outcome o;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The settings are filled in place, and the status comes back through the last argument.
  o.goOn = parseOptions(static_cast<int>(argv.size()), argv.data(), o.settings, o.status);
  // Both captures were started before the call, so everything parseOptions prints to either stream
  // lands in the Outcome.
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

// The five positional arguments with the given second one.
std::vector<std::string> positional(const std::string& second, const std::string& res = "10") {
  // The order is target map, second argument, bandwidth 16, cutoff 0.5, then res. res is the
  // resolution in structure fitting and the second map's cutoff in map fitting.
  return {"target.mrc", second, "16", "0.5", res};
}

// Appends options after the positional words. The left list is taken by value, so the caller's
// vector is left unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Removes every white-space character, so help text can be matched however TCLAP wraps it. The
// unsigned char lambda keeps isspace defined for bytes above 127.
std::string withoutBlanks(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; }), s.end());
  return s;
}

// ------------------------------------------------------------ fitting kind

struct KindCase {
  // The second positional word; only its extension should decide the kind of fitting.
  std::string second;
  // True when the word must be read as an atomic structure, false when it must be read as a second
  // map.
  bool structure;
};

// Names each parameter by its file name in gtest's output.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.second; }

class FittingKind : public ::testing::TestWithParam<KindCase> {};

// The extension sets pdb_option and the banner line. In either kind, the word becomes the list's
// only entry.
TEST_P(FittingKind, ExtensionOfTheSecondArgumentDecides) {
  const KindCase c = GetParam();
  const Outcome o = run(positional(c.second));
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.pdb_option, c.structure);
  EXPECT_NE(o.out.find(c.structure ? "Single PDB" : "EM map"), std::string::npos) << o.out;
  ASSERT_EQ(o.settings.number_pdbs(), 1);
  EXPECT_EQ(o.settings.file_pdb_list[0], c.second);
  // Map fitting runs without the off-lattice refinement.
  EXPECT_EQ(o.settings.Nopt, c.structure);
}

// The extension is taken from the last path component and compared case-insensitively. "other.MRC"
// and "x/.mrc" are maps. "other.map.gz", "other.mrc2", a dotted folder such as "maps.mrc/model",
// and no extension at all fall back to structure fitting.
INSTANTIATE_TEST_SUITE_P(Cases, FittingKind,
                         ::testing::Values(KindCase{"model.PDB", true}, KindCase{"model.pqr", true},
                                           KindCase{"model.mol2", true}, KindCase{"model", true},
                                           KindCase{"other.MRC", false}, KindCase{"other.Map", false},
                                           KindCase{"other.ccp4", false}, KindCase{"other.SiT", false},
                                           KindCase{"other.map.gz", true}, KindCase{"data.old/model", true},
                                           KindCase{"maps.mrc/model", true}, KindCase{"other.mrc2", true},
                                           KindCase{"x/.mrc", false}, KindCase{"run.v2/other.mrc", false},
                                           KindCase{"run.v2/model", true}));

// ------------------------------------------------------------ defaults and values

TEST(Options, DefaultsOfAMinimalCommandLine) {
  // Five positional words and nothing else, with cutoff 0.25 and resolution 10.5 so that the
  // parsed floats can be told apart.
  const Outcome o = run({"t.mrc", "m.pdb", "16", "0.25", "10.5"});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const RunSettings& s = o.settings;
  EXPECT_EQ(s.file_map, "t.mrc");
  EXPECT_EQ(s.file_pdb, "m.pdb");
  EXPECT_TRUE(s.pdb_option);
  EXPECT_FALSE(s.multiple);
  EXPECT_EQ(s.bw, 16);
  EXPECT_FLOAT_EQ(s.cutoff, 0.25f);
  EXPECT_FLOAT_EQ(s.resolution, 10.5f);
  EXPECT_EQ(s.Filter_mode, 0);
  EXPECT_EQ(s.Search_mode, 2);
  EXPECT_FLOAT_EQ(s.Tsampling, -999.0f);
  EXPECT_EQ(s.nsolutions, 20);
  EXPECT_FLOAT_EQ(s.dist_cut_rot, 2.0f);
  EXPECT_FLOAT_EQ(s.dist_cut_trans, 3.0f);
  EXPECT_EQ(s.npeaks_point, 3);
  EXPECT_EQ(s.npeaks_total, 100);
  // 501 is one more than the --nrm default of 500 that the help states;
  // HelpStatesTheDefaultsTheRunUses compares npeaks_total_global - 1 with it.
  EXPECT_EQ(s.npeaks_total_global, 501);
  EXPECT_FLOAT_EQ(s.rho_width, 1.0f);
  EXPECT_FLOAT_EQ(s.cutoff2, 1e-12f);
  EXPECT_FALSE(s.wisFile || s.dddFile || s.triFile || s.refFile);
  EXPECT_EQ(s.file_wis + s.file_ddd + s.file_tri + s.file_ref, "");
  EXPECT_EQ(s.base_name, "zlmEM");
  EXPECT_FALSE(s.backbone);
  EXPECT_TRUE(s.Nopt);
  EXPECT_TRUE(s.BFW);
  EXPECT_FALSE(s.goFast);
  EXPECT_TRUE(s.save_files);
  EXPECT_FALSE(s.chimera);
  EXPECT_FLOAT_EQ(s.sigma_factor, 3.0f);
}

// Every option is given at once. The values are chosen so that no cap changes them: -n 9 is below
// --nr 40, which is below --nrm 60.
TEST(Options, EveryOptionSetsItsSetting) {
  const Outcome o = run(positional("m.pdb") + std::vector<std::string>{
      "-C", "-W", "wis.txt", "-D", "d.bin", "-T", "t.bin", "-b", "--off", "--lw", "0.5", "--rc", "1.5", "--rt", "2.5",
      "--nr", "40", "--nrm", "60", "--np", "7", "-t", "1.25", "-s", "3", "-n", "9", "-f", "1", "--no_save", "--fast",
      "--ne", "4", "-R", "ref.pdb", "--cutoff2", "0.125", "-o", "out/fit", "--noBFW"});
  ASSERT_TRUE(o.goOn) << o.err;
  const RunSettings& s = o.settings;
  EXPECT_TRUE(s.chimera);
  EXPECT_TRUE(s.wisFile);
  EXPECT_EQ(s.file_wis, "wis.txt");
  EXPECT_TRUE(s.dddFile);
  EXPECT_EQ(s.file_ddd, "d.bin");
  EXPECT_TRUE(s.triFile);
  EXPECT_EQ(s.file_tri, "t.bin");
  EXPECT_TRUE(s.backbone);
  EXPECT_FALSE(s.Nopt);
  EXPECT_FLOAT_EQ(s.rho_width, 0.5f);
  EXPECT_FLOAT_EQ(s.dist_cut_rot, 1.5f);
  EXPECT_FLOAT_EQ(s.dist_cut_trans, 2.5f);
  EXPECT_EQ(s.npeaks_total, 40);
  // --nrm 60 is stored plus one, as 61.
  EXPECT_EQ(s.npeaks_total_global, 61);
  EXPECT_EQ(s.npeaks_point, 7);
  EXPECT_FLOAT_EQ(s.Tsampling, 1.25f);
  EXPECT_EQ(s.Search_mode, 3);
  EXPECT_EQ(s.nsolutions, 9);
  EXPECT_EQ(s.Filter_mode, 1);
  EXPECT_FALSE(s.save_files);
  EXPECT_TRUE(s.goFast);
  EXPECT_TRUE(s.refFile);
  EXPECT_EQ(s.file_ref, "ref.pdb");
  EXPECT_FLOAT_EQ(s.cutoff2, 0.125f);
  EXPECT_EQ(s.base_name, "out/fit");
  EXPECT_FALSE(s.BFW);
}

// Names hundreds of characters long must come back whole, both in the settings and in the banner's
// "Output basename" line.
TEST(Options, LongNamesAreKeptWhole) {
  const std::string longName = std::string(400, 'a') + ".pdb";
  const std::string longBase = std::string(300, 'b');
  const std::string longData = std::string(120, 'c');
  const Outcome o = run({std::string(300, 'm') + ".mrc", longName, "8", "1", "5", "-o", longBase, "-D", longData});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.file_map, std::string(300, 'm') + ".mrc");
  EXPECT_EQ(o.settings.file_pdb_list[0], longName);
  EXPECT_EQ(o.settings.base_name, longBase);
  EXPECT_EQ(o.settings.file_ddd, longData);
  EXPECT_NE(o.out.find("Output basename: " + longBase + "\n"), std::string::npos);
}

// The parser's result after capping: the expected nsolutions, npeaks_total and
// npeaks_total_global.
struct CapCase {
  std::vector<std::string> options;
  int nsolutions;
  int npeaks_total;
  int npeaks_total_global;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.options); }

class Caps : public ::testing::TestWithParam<CapCase> {};

// The caps nest: nsolutions is at most npeaks_total, which is at most --nrm, and
// npeaks_total_global is --nrm plus one. The banner reports the capped solution count.
TEST_P(Caps, SolutionsWithinPeaksWithinMergedList) {
  const CapCase c = GetParam();
  const Outcome o = run(positional("m.pdb") + c.options);
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.nsolutions, c.nsolutions);
  EXPECT_EQ(o.settings.npeaks_total, c.npeaks_total);
  EXPECT_EQ(o.settings.npeaks_total_global, c.npeaks_total_global);
  EXPECT_NE(o.out.find("Save " + std::to_string(c.nsolutions) + " best fits\n"), std::string::npos);
}

// Worked cases: -n 50 --nr 30 gives 30 solutions. --nr 800 --nrm 500 caps the peaks to 500. -n 50
// --nr 100 --nrm 20 cuts both to 20 with 21 global. -n 0 stays 0. --nrm 1000000, the largest
// allowed, stores 1000001.
INSTANTIATE_TEST_SUITE_P(
    Cases, Caps,
    ::testing::Values(CapCase{{"-n", "50", "--nr", "30"}, 30, 30, 501},
                      CapCase{{"--nr", "800", "--nrm", "500"}, 20, 500, 501},
                      CapCase{{"-n", "50", "--nr", "100", "--nrm", "20"}, 20, 20, 21},
                      CapCase{{"-n", "0"}, 0, 100, 501},
                      CapCase{{"--nr", "1", "--nrm", "1"}, 1, 1, 2},
                      CapCase{{"--nrm", "1000000"}, 20, 100, 1000001}));

// The fifth positional word, extra options, and the Filter_mode expected from them.
struct FilterCase {
  std::string resolution;
  std::vector<std::string> options;
  int filter;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.resolution << " " << ::testing::PrintToString(c.options); }

class DefaultFilter : public ::testing::TestWithParam<FilterCase> {};

// Without -f, Filter_mode is 1 (Laplacian) at resolution 14 or coarser and 0 below it. An explicit
// -f wins either way: -f 0 at 25 stays 0, and -f 1 at 5 stays 1.
TEST_P(DefaultFilter, LaplacianFromResolutionFourteenUnlessGiven) {
  const FilterCase c = GetParam();
  const Outcome o = run(positional("m.pdb", c.resolution) + c.options);
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.Filter_mode, c.filter);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultFilter,
                         ::testing::Values(FilterCase{"14.0", {}, 1}, FilterCase{"13.9", {}, 0},
                                           FilterCase{"25", {"-f", "0"}, 0}, FilterCase{"5", {"-f", "1"}, 1}));

// In structure fitting --ne is taken silently; the Refusals cases show that map fitting refuses
// it.
TEST(Options, NeIsAcceptedInStructureFitting) {
  const Outcome o = run(positional("m.pdb") + std::vector<std::string>{"--ne", "30"});
  EXPECT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.err, "");
}

// In map fitting the fifth word is the second map's cutoff, yet the default filter uses the same
// threshold of 14 on it: "14" gives 1 and "0.1" gives 0.
TEST(Options, MapFittingFilterFollowsTheSecondCutoff) {
  EXPECT_EQ(run(positional("b.mrc", "14")).settings.Filter_mode, 1);
  EXPECT_EQ(run(positional("b.mrc", "0.1")).settings.Filter_mode, 0);
}

// ------------------------------------------------------------ refusals

struct RefusalCase {
  // The full command line, and the exact text expected on standard error.
  std::vector<std::string> words;
  std::string message;
};

// Names each parameter by its word list in gtest's output.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.words); }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// A refusal stops the run before the banner: goOn is false, the status is 1, the error text is
// exact, and "ZLM_EM" never reaches standard output.
TEST_P(Refusals, ErrorOnStandardErrorStatusOneNoBanner) {
  const RefusalCase c = GetParam();
  const Outcome o = run(c.words);
  EXPECT_FALSE(o.goOn);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, c.message);
  EXPECT_EQ(o.out.find("ZLM_EM"), std::string::npos) << o.out;
}

// -m, --ne and -R belong to structure fitting and are refused with a map as the second argument,
// whatever the extension's case. With both -R and -m given, the message names -m, so the checks
// run in a fixed order and not in command-line order.
INSTANTIATE_TEST_SUITE_P(
    MapFitting, Refusals,
    ::testing::Values(
        RefusalCase{positional("b.mrc") + std::vector<std::string>{"-m"},
                    "\n  Error-> -m option cannot be employed with Map Fitting\n\n"},
        RefusalCase{positional("b.MAP") + std::vector<std::string>{"--ne", "3"},
                    "\n  Error-> --ne option cannot be employed with Map Fitting\n\n"},
        RefusalCase{positional("b.ccp4") + std::vector<std::string>{"-R", "r.pdb"},
                    "\n  Error-> -R option cannot be employed with Map Fitting\n\n"},
        // Only the first refused option is reported.
        RefusalCase{positional("b.sit") + std::vector<std::string>{"-R", "r.pdb", "-m"},
                    "\n  Error-> -m option cannot be employed with Map Fitting\n\n"}));

// Whole numbers are echoed as typed, while floats are printed with six decimals ("-1.000000"). The
// largest int for --nrm is refused like any value above 1000000. -T is refused whenever --lw is
// not 1 in mask search, in structure and map fitting alike.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Refusals,
    ::testing::Values(
        RefusalCase{{"t.mrc", "m.pdb", "0", "1", "5"}, "\n  Error-> bw must be a whole number from 1 to 644 (given 0)\n\n"},
        RefusalCase{{"t.mrc", "m.pdb", "-3", "1", "5"},
                    "\n  Error-> bw must be a whole number from 1 to 644 (given -3)\n\n"},
        RefusalCase{{"t.mrc", "m.pdb", "645", "1", "5"},
                    "\n  Error-> bw must be a whole number from 1 to 644 (given 645)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--rt", "-1"},
                    "\n  Error-> --rt must be finite and 0 or more (given -1.000000)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--rc", "-0.5"},
                    "\n  Error-> --rc must be finite and 0 or more (given -0.500000)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--np", "0"},
                    "\n  Error-> --np must be from 1 to 1000000 (given 0)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--nr", "0"},
                    "\n  Error-> --nr must be from 1 to 1000000 (given 0)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--nrm", "-1"},
                    "\n  Error-> --nrm must be from 1 to 1000000 (given -1)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--nrm", "2147483647"},
                    "\n  Error-> --nrm must be from 1 to 1000000 (given 2147483647)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--lw", "0"},
                    "\n  Error-> --lw must be above 0 (given 0.000000)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"--lw", "-0.5"},
                    "\n  Error-> --lw must be above 0 (given -0.500000)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"-n", "-1"},
                    "\n  Error-> -n must be 0 or more (given -1)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"-f", "2"},
                    "\n  Error-> -f must be from 0 to 1 (given 2)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"-f", "-1"},
                    "\n  Error-> -f must be from 0 to 1 (given -1)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"-s", "4"},
                    "\n  Error-> -s must be from 0 to 3 (given 4)\n\n"},
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"-s", "-1"},
                    "\n  Error-> -s must be from 0 to 3 (given -1)\n\n"},
        // The mask search samples the map with the tables' unit steps (other
        // modes read no table: EveryOptionSetsItsSetting takes -T with --lw 0.5 and -s 3).
        RefusalCase{positional("m.pdb") + std::vector<std::string>{"-T", "t.bin", "--lw", "2"},
                    "\n  Error-> -T cannot be used with --lw 2 in the mask search (-s 2): the tables hold steps of "
                    "width 1 and the model is sampled at 2; leave out -T or --lw\n\n"},
        RefusalCase{positional("b.mrc") + std::vector<std::string>{"--lw", "0.5", "-s", "2", "-T", "t.bin"},
                    "\n  Error-> -T cannot be used with --lw 0.5 in the mask search (-s 2): the tables hold steps of "
                    "width 1 and the model is sampled at 0.5; leave out -T or --lw\n\n"}));

// The positional numbers are named as the usage names them, not as options
// TCLAP would make up ("--bw"), and say what they must be.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Refusals,
    ::testing::Values(
        RefusalCase{{"t.mrc", "m.pdb", "16.5", "1", "5"},
                    "\n  Error-> bw must be a whole number from 1 to 644 (given 16.5)\n\n"},
        RefusalCase{{"t.mrc", "m.pdb", "abc", "1", "5"},
                    "\n  Error-> bw must be a whole number from 1 to 644 (given abc)\n\n"},
        RefusalCase{{"t.mrc", "m.pdb", "99999999999", "1", "5"},
                    "\n  Error-> bw must be a whole number from 1 to 644 (given 99999999999)\n\n"},
        RefusalCase{{"t.mrc", "m.pdb", "16", "abc", "5"}, "\n  Error-> cutoff must be a finite number (given abc)\n\n"},
        RefusalCase{{"t.mrc", "m.pdb", "16", "1e39", "5"},
                    "\n  Error-> cutoff must be a finite number (given 1e39)\n\n"},
        RefusalCase{{"t.mrc", "m.pdb", "16", "1", "nan"},
                    "\n  Error-> resolution/cutoff must be a finite number (given nan)\n\n"},
        RefusalCase{{"t.mrc", "b.mrc", "16", "1", "5A"},
                    "\n  Error-> resolution/cutoff must be a finite number (given 5A)\n\n"}));

// The target map must be of a kind the map readers take; swapped arguments are
// caught before anything is read.
INSTANTIATE_TEST_SUITE_P(
    TargetMap, Refusals,
    ::testing::Values(
        RefusalCase{{"m.pdb", "t.mrc", "16", "1", "5"},
                    "\n  Error-> em map (1st argument) 'm.pdb': no map reader takes its extension; use .mrc, .map, "
                    ".ccp4, .sit, .situs, .brix, .mat, .grd, .acnt, or no extension (CCP4)\n\n"},
        RefusalCase{{"density.txt", "m.pdb", "16", "1", "5"},
                    "\n  Error-> em map (1st argument) 'density.txt': no map reader takes its extension; use .mrc, "
                    ".map, .ccp4, .sit, .situs, .brix, .mat, .grd, .acnt, or no extension (CCP4)\n\n"}));

// The extension is the file name's: a target without one (CCP4) is taken
// wherever it lies, a '.' in a folder on its path notwithstanding.
TEST(Options, TargetWithoutExtensionIsTakenInAnyFolder) {
  // None of these has an extension in its file name. A dot in a folder and a backslash separator
  // are both skipped when the extension is looked for.
  for (const char* name : {"emd_1234", "./emd_1234", "../run.v2/emd_1234", "maps.d/emd_1234", "maps.d\\emd_1234"}) {
    const Outcome o = run({name, "m.pdb", "16", "1", "5"});
    EXPECT_TRUE(o.goOn) << name << o.err;
  }
}

// Every extension the refusal lists is one the readers take, in any case.
TEST(Options, EveryListedMapExtensionIsTaken) {
  // The refusal's list of extensions, separated by comma and space. Each entry is tried in lower
  // and upper case, plus the bare "target".
  std::string listed = FOPS::kReadableMapExtensions;
  std::vector<std::string> names = {"target"};
  // at moves two characters past each ", ". When no separator is left, substr takes the rest and
  // at becomes npos, which ends the loop.
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t comma = listed.find(", ", at);
    const std::string ext = listed.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    names.push_back("target" + ext);
    std::string upper = ext;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    names.push_back("target" + upper);
    at = comma == std::string::npos ? comma : comma + 2;
  }
  // 19 names: the bare one, plus nine listed extensions in two cases each.
  ASSERT_EQ(names.size(), 19u);
  for (const std::string& name : names) {
    const Outcome o = run({name, "m.pdb", "16", "1", "5"});
    EXPECT_TRUE(o.goOn) << name << o.err;
  }
}

// A threshold of 0 keeps exact duplicates only; it has a meaning and is taken.
TEST(Options, ZeroThresholdsAreTaken) {
  // 0 for --rt and --rc passes the ranges "0 or more" and is stored as 0.
  const Outcome o = run(positional("m.pdb") + std::vector<std::string>{"--rt", "0", "--rc", "0"});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.dist_cut_trans, 0.0f);
  EXPECT_EQ(o.settings.dist_cut_rot, 0.0f);
}

// Structure fitting blurs the model to the resolution: it must be above 0.
// Map fitting reads a cutoff there, and 0 is a cutoff like any other.
INSTANTIATE_TEST_SUITE_P(
    Resolution, Refusals,
    ::testing::Values(RefusalCase{positional("m.pdb", "0"),
                                  "\n  Error-> resolution must be finite and above 0 (given 0.000000)\n\n"},
                      RefusalCase{positional("m.pdb", "-2.5"),
                                  "\n  Error-> resolution must be finite and above 0 (given -2.500000)\n\n"}));

// The same values the Resolution cases refuse for structures (0 and -2.5) are taken as a second
// map's cutoff.
TEST(Options, MapFittingTakesAnyCutoffForTheSecondMap) {
  for (const char* cutoff : {"0", "-2.5"}) {
    const Outcome o = run(positional("b.mrc", cutoff));
    EXPECT_TRUE(o.goOn) << cutoff << o.err;
  }
}

// 644 is the top of the bw range named in the refusal, and it is taken.
TEST(Options, LargestBandwidthAccepted) {
  const Outcome o = run({"t.mrc", "m.pdb", "644", "1", "5"});
  EXPECT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.bw, 644);
}

// A command line TCLAP itself rejects, and a piece of text its message must contain.
struct MalformedCase {
  std::vector<std::string> words;
  std::string fragment;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.words); }

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

// TCLAP's own errors go to standard error marked "PARSE ERROR", with the usage and status 1, and
// nothing is written to standard output.
TEST_P(Malformed, ParserReportsWithUsageAndStatusOne) {
  const MalformedCase c = GetParam();
  const Outcome o = run(c.words);
  EXPECT_FALSE(o.goOn);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("PARSE ERROR"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(c.fragment), std::string::npos) << o.err;
  // The usage names the program zlmem, not the name it was started under.
  EXPECT_NE(o.err.find("zlmem"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("some/other/name"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

// A missing fifth word, no words at all, "nan" for a float option, a non-number for -s (reported
// under its long name "search"), an unknown option and a sixth positional word.
INSTANTIATE_TEST_SUITE_P(Cases, Malformed,
                         ::testing::Values(MalformedCase{{"t.mrc", "m.pdb", "16", "1"}, "Required argument missing"},
                                           MalformedCase{{}, "Required argument"},
                                           MalformedCase{positional("m.pdb") + std::vector<std::string>{"--rt", "nan"},
                                                         "--rt"},
                                           MalformedCase{positional("m.pdb") + std::vector<std::string>{"-s", "x"},
                                                         "search"},
                                           MalformedCase{positional("m.pdb") + std::vector<std::string>{"--bogus"},
                                                         "--bogus"},
                                           MalformedCase{positional("m.pdb") + std::vector<std::string>{"extra"},
                                                         "extra"}));

// --help ends the run (goOn false) with status 0 and prints to standard output.
TEST(Options, HelpListsEveryDescriptionAndEndsWithStatusZero) {
  const Outcome o = run({"--help"});
  EXPECT_FALSE(o.goOn);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("zlmem"), std::string::npos);
  EXPECT_NE(o.out.find("SH-based rigid-body exhaustive 6D fitting tool"), std::string::npos);
  // TCLAP wraps the descriptions, so they are compared without white space.
  const std::string help = withoutBlanks(o.out);
  // Each option's flag form, as TCLAP prints it, followed by its description. The last five
  // entries are the names of the positional arguments.
  const char* const texts[] = {
      "EM density map",
      "Depending of the extension:\n\t .pdb,.ent,.pqr,.mol2,.sdf: Fitting of an atomic structure PDB: input pdb "
      "file.\n\t.mrc,.ccp4,.sit,.map: Fitting among volumes: Second volume filename.\n\tWhen multiple option is set "
      "(-m): it must be a text file containing all the pdb file names.",
      "Spherical harmonics bandwidth",
      "EM density cutoff for the first volume",
      "Depending of type of fitting:\n\tStructure fitting: Resolution in projection of atomic structure.\n\tVolume "
      "fitting: Resolution for the default filter (-f) and --fast; the second map is cut by --cutoff2 alone.\n",
      "-C,--chimera",
      "Enables specific output for UCSF Chimera integration (chimera.bin)",
      "-W<string>,--file_wisdom<string>", "FFTW wisdom input file",
      "-D<string>,--file_ddd<string>", "DDD pre-calculated matrix",
      "-T<string>,--file_tri<string>", "Trig pre-calculated matrix",
      "-b,--backbone", "Consider only backbone N,CA,C,O,CB",
      "--off", "Disable off-latice optimization",
      "--lw<float>", "width between spherical layers (default 1.0)",
      "--rc<float>", "Rotational threshold to remove duplicates in degrees [factor x 180/bw] (default 2.0)",
      "--rt<float>", "Translational threshold factor in grid units [factor x voxel size] (default 3.0)",
      "--nr<int>", "Max number peaks stored in the search (default 100)",
      "--nrm<int>", "Max number peaks stored in the multi docking search (default 500)",
      "--np<int>", "Number peaks stored per rotational point (default 3)",
      "-t<float>,--tsampling<float>",
      "Translational sampling factor for searching (default 2xVoxel; 1xVoxel with -s 0 or 3)",
      "-s<int>,--search<int>", "0 FFT full | 1 Radial | 2 Mask (default) | 3 FFT mask ",
      "-n<int>,--nsave<int>", "number of solutions saved (default 20)",
      "-f<int>,--filter<int>",
      "0 none (cross-correlation) or 1 Lapacian filter. By default, cross-correlation if resolution is better than 14 "
      "A or Laplacian filter otherwise.",
      "-m,--multiple", "Multiple PDB input",
      "--no_save", "do not save files of fitted structures (fitted maps are always saved)",
      "--fast", "Intepolate maps according to resolution",
      "--ne<int>", "Number peaks explored per docking (-m) (accepted, not used)",
      "-R<string>,--file_reference<string>", "Reference file to compute rmsd",
      "--cutoff2<float>", "Cut off of the simulated map or the second map (default 1e-12: no cut)",
      "-o<string>,--name<string>", "Output files basename of fitted structures. (default=zlmEM)",
      "--noBFW", "disable form factor weights",
      "<emmap>", "<pdb/map/list>", "<bw>", "<cutoff>", "<resolution/cutoff>"};
  // Both sides have their blanks stripped, so tabs and newlines inside a description need not
  // match TCLAP's layout.
  for (const char* text : texts) EXPECT_NE(help.find(withoutBlanks(text)), std::string::npos) << text;
}

// Every default the help states is the value a run gets without the option,
// and no statement the program does not keep is left in it.
TEST(Options, HelpStatesTheDefaultsTheRunUses) {
  const std::string help = run({"--help"}).out;
  const Outcome none = run(positional("m.pdb"));
  ASSERT_TRUE(none.goOn) << none.err;
  const RunSettings& s = none.settings;
  // Pairs the default stated in the help with what a run without the option actually gets.
  // cutoff2's stated value is written as 1e-12f, so it rounds exactly like the float it is
  // compared with.
  const struct {
    const char* stated;
    double stated_value;
    double used;
  } defaults[] = {
      {"width between spherical layers (default 1.0)", 1.0, s.rho_width},
      {"[factor x 180/bw] (default 2.0)", 2.0, s.dist_cut_rot},
      {"[factor x voxel size] (default 3.0)", 3.0, s.dist_cut_trans},
      {"Max number peaks stored in the search (default 100)", 100, static_cast<double>(s.npeaks_total)},
      {"multi docking search (default 500)", 500, static_cast<double>(s.npeaks_total_global - 1)},
      {"Number peaks stored per rotational point (default 3)", 3, static_cast<double>(s.npeaks_point)},
      {"number of solutions saved (default 20)", 20, static_cast<double>(s.nsolutions)},
      {"2 Mask (default)", 2, static_cast<double>(s.Search_mode)},
      {"Cut off of the simulated map or the second map (default 1e-12: no cut)", 1e-12f, s.cutoff2},
  };
  // Each stated text must be in the help, and each setting must equal its stated number.
  for (const auto& d : defaults) {
    EXPECT_NE(withoutBlanks(help).find(withoutBlanks(d.stated)), std::string::npos) << d.stated;
    EXPECT_EQ(d.used, d.stated_value) << d.stated;
  }
  EXPECT_EQ(s.base_name, "zlmEM");
  EXPECT_FALSE(s.chimera);
  EXPECT_TRUE(s.save_files);
  // the filter follows the resolution from 14 A
  EXPECT_EQ(run(positional("m.pdb", "13.9")).settings.Filter_mode, 0);
  // The boundary in both directions: 13.9 gives 0 and 14 gives 1.
  EXPECT_EQ(run(positional("m.pdb", "14")).settings.Filter_mode, 1);
  // -s 4 is refused; --ne changes nothing; -C writes beside the other files
  EXPECT_FALSE(run(positional("m.pdb") + std::vector<std::string>{"-s", "4"}).goOn);
  // --ne changes nothing a run prints: its banner is identical to the one without it.
  const Outcome ne = run(positional("m.pdb") + std::vector<std::string>{"--ne", "30"});
  EXPECT_EQ(ne.out, none.out);
  // -C leaves save_files on.
  EXPECT_TRUE(run(positional("m.pdb") + std::vector<std::string>{"-C"}).settings.save_files);
  // Phrases that must not appear anywhere in the help.
  for (const char* gone : {"4 Full", "15 A", "(default 30)", "(default 0)", "disables other output files", "<3A",
                           "3 FFT mask (default)"})
    EXPECT_EQ(help.find(gone), std::string::npos) << gone;
}

TEST(Options, VersionIsTwoPointOne) {
  // --version ends the run with status 0, and prints the version line on standard output.
  const Outcome o = run({"--version"});
  EXPECT_FALSE(o.goOn);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("zlmem  version: 2.1"), std::string::npos) << o.out;
}

// ------------------------------------------------------------ banner

TEST(Options, GoldenBannerOfAStructureRun) {
  // Resolution 15 is at least 14, so the Laplacian filter is chosen. -s 0 prints "Full (FFT)", and
  // -n and -o appear in the last two lines.
  const Outcome o = run(positional("m.pdb", "15") + std::vector<std::string>{"-s", "0", "-n", "7", "-o", "fit"});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.out,
            "zlmem>\n"
            "zlmem>           ZLM_EM\n"
            "zlmem>\n"
            "zlmem>           Single PDB\n"
            "zlmem>           Laplacian FT Filtering\n"
            "zlmem>           Search Mode: Full (FFT)\n"
            "zlmem>           Save 7 best fits\n"
            "zlmem>           Output basename: fit\n");
}

TEST(Options, GoldenBannerOfAMapRun) {
  // Cutoff 0.3 is below 14, so there is no filter. -s 1 is Radial, and the defaults give 20 fits
  // and the basename zlmEM.
  const Outcome o = run(positional("b.mrc", "0.3") + std::vector<std::string>{"-s", "1"});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.out,
            "zlmem>\n"
            "zlmem>           ZLM_EM\n"
            "zlmem>\n"
            "zlmem>           EM map\n"
            "zlmem>           No Filtering (cross-correlation)\n"
            "zlmem>           Search Mode: Radial\n"
            "zlmem>           Save 20 best fits\n"
            "zlmem>           Output basename: zlmEM\n");
}

// A filter and search mode set directly, and the banner lines expected for them between the fixed
// head and tail.
struct BannerModeCase {
  int filter;
  int search;
  std::string lines;
};

void PrintTo(const BannerModeCase& c, std::ostream* os) { *os << "filter " << c.filter << " search " << c.search; }

class BannerModes : public ::testing::TestWithParam<BannerModeCase> {};

// printBanner is called directly with hand-set modes, and written collects what it writes to the
// FILE*. An unknown mode prints no line for itself.
TEST_P(BannerModes, OneLinePerKnownModeNoneOtherwise) {
  const BannerModeCase c = GetParam();
  RunSettings s;
  s.Filter_mode = c.filter;
  s.Search_mode = c.search;
  s.nsolutions = 3;
  s.base_name = "b";
  s.file_pdb_list = {"x.pdb"};
  EXPECT_EQ(written([&](std::FILE* f) { printBanner(f, s); }),
            "zlmem>\nzlmem>           ZLM_EM\nzlmem>\nzlmem>           Single PDB\n" + c.lines +
                "zlmem>           Save 3 best fits\nzlmem>           Output basename: b\n");
}

// Filter 2 is "Kernel" and search 3 is "Mask FFT". Search 4 prints "Full " with a trailing blank.
// Filter 5 or -1 and search 7 or -1 print nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BannerModes,
    ::testing::Values(
        BannerModeCase{2, 2, "zlmem>           Laplacian Kernel Filtering\nzlmem>           Search Mode: Mask\n"},
        BannerModeCase{0, 3, "zlmem>           No Filtering (cross-correlation)\nzlmem>           Search Mode: Mask FFT\n"},
        BannerModeCase{5, 4, "zlmem>           Search Mode: Full \n"},
        BannerModeCase{-1, 7, ""},
        BannerModeCase{1, -1, "zlmem>           Laplacian FT Filtering\n"}));

// ------------------------------------------------------------ structure lists

class StructureList : public TempDirTest {
 protected:
  // A list naming the given files, each created unless its name says "missing".
  std::string makeList(const std::vector<std::string>& names, const std::string& separator = "\n") {
    // Each name is written as a one-line file and its full path is added to the list. The
    // separator also follows the last name.
    std::string text;
    for (const std::string& n : names) {
      // A name containing "missing" gets no file, so it exists only in the list.
      if (n.find("missing") == std::string::npos) writeText(n, "ATOM\n");
      text += path(n) + separator;
    }
    return writeText("list.txt", text);
  }
};

TEST_F(StructureList, NamesEveryListedStructure) {
  // Blanks, tabs and newlines all separate names.
  const std::string list = makeList({"a.pdb", "b.pdb", "c.pdb"}, " \t\n ");
  const Outcome o = run(positional(list) + std::vector<std::string>{"-m"});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_TRUE(o.settings.multiple);
  EXPECT_EQ(o.settings.file_pdb_list, (std::vector<std::string>{path("a.pdb"), path("b.pdb"), path("c.pdb")}));
  EXPECT_EQ(o.settings.number_pdbs(), 3);
  // The banner line reports the count and ends with a blank before the newline.
  EXPECT_NE(o.out.find("zlmem>           Multiple PDBs (3 files) \n"), std::string::npos) << o.out;
}

TEST_F(StructureList, OneNameStillDropsTheReferenceWithAWarning) {
  const std::string list = makeList({"a.pdb"});
  // With -m, -R is dropped even when the list names a single structure.
  const Outcome o = run(positional(list) + std::vector<std::string>{"-m", "-R", "ref.pdb"});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.number_pdbs(), 1);
  EXPECT_FALSE(o.settings.refFile);
  EXPECT_EQ(o.settings.file_ref, "");
  // The warning opens standard output, before the banner, and -R's file name is cleared.
  EXPECT_EQ(o.out.find("\nWarning:  -R option cannot be employed with multiple PDBs\nzlmem>\n"), 0u) << o.out;
  EXPECT_NE(o.out.find("Multiple PDBs (1 files) \n"), std::string::npos);
}

// Whether a listed file can be read is told later, for every name at once
// (the program's own tests): reading the list opens none of them.
TEST_F(StructureList, ListedFilesThatDoNotOpenAreKeptForTheStructureCheck) {
  // Unopenable names keep their place in the list, and parsing writes nothing to standard error.
  const std::string list = makeList({"a.pdb", "missing.pdb", "c.pdb", "missing2.pdb"});
  const Outcome o = run(positional(list) + std::vector<std::string>{"-m"});
  ASSERT_TRUE(o.goOn) << o.err;
  EXPECT_EQ(o.settings.file_pdb_list, (std::vector<std::string>{path("a.pdb"), path("missing.pdb"), path("c.pdb"),
                                                                path("missing2.pdb")}));
  EXPECT_EQ(o.err, "");
}

TEST_F(StructureList, MissingListFile) {
  // A list file that cannot be opened is refused, and the error quotes its path.
  const Outcome o = run(positional(path("none.txt")) + std::vector<std::string>{"-m"});
  EXPECT_FALSE(o.goOn);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "\n  Error->Cannot open file '" + path("none.txt") + "'\n\n");
}

TEST_F(StructureList, EmptyListIsRefused) {
  // A list with only blanks and empty lines names no file and is refused.
  const std::string list = writeText("list.txt", "  \n\n");
  const Outcome o = run(positional(list) + std::vector<std::string>{"-m"});
  EXPECT_FALSE(o.goOn);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "\n  Error->No valid pdb files in multiple file '" + list + "'\n\n");
}

TEST_F(StructureList, KeepsAtMostTenThousandOneHundred) {
  writeText("a.pdb", "ATOM\n");
  std::string names;
  // kMaxListedStructures copies of one name: duplicates are all kept.
  for (int i = 0; i < kMaxListedStructures; ++i) names += path("a.pdb") + "\n";
  const std::string full = writeText("full.txt", names);
  // The names beyond the limit are not kept.
  const std::string over = writeText("over.txt", names + path("missing.pdb") + "\n" + path("a.pdb") + "\n");

  const Outcome exact = run(positional(full) + std::vector<std::string>{"-m"});
  ASSERT_TRUE(exact.goOn) << exact.err;
  // The limit the test expects kMaxListedStructures to be.
  EXPECT_EQ(exact.settings.number_pdbs(), 10100);
  EXPECT_EQ(exact.err, "");

  // The list is cut at the limit, so the missing name beyond it is never kept; only the warning
  // says so.
  const Outcome beyond = run(positional(over) + std::vector<std::string>{"-m"});
  ASSERT_TRUE(beyond.goOn) << beyond.err;
  EXPECT_EQ(beyond.settings.number_pdbs(), 10100);
  EXPECT_EQ(beyond.err, "\n  Warning->only 10100 will be docked\n\n");
  EXPECT_NE(beyond.out.find("Multiple PDBs (10100 files) \n"), std::string::npos);
}

// A list as `echo *.pdb > list.txt` writes it: every name on one line, far
// longer than any line limit would allow, in both the forms that reach one:
// many short names, and a few names in deep folders.
TEST_F(StructureList, OneLineOfManyNamesIsAList) {
  std::string shortNames, deepNames;
  std::vector<std::string> expectShort, expectDeep;
  // 6000 names of 10 characters, each followed by a blank: 66000 bytes on one line.
  for (int i = 0; i < 6000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "c%06d.pdb", i);
    shortNames += std::string(name) + " ";
    expectShort.push_back(name);
  }
  std::string folder;
  while (folder.size() < 3900) folder += "a-rather-long-folder-name/";
  // 18 names of about 3911 characters, with blanks, come to just over 70000 bytes, again beyond
  // 65536.
  for (int i = 0; i < 18; ++i) {
    expectDeep.push_back(folder + "chain" + std::to_string(i) + ".pdb");
    deepNames += expectDeep.back() + " ";
  }
  for (const auto& [text, expected] : {std::make_pair(shortNames, expectShort), std::make_pair(deepNames, expectDeep)}) {
    // Both texts are longer than 65536 bytes on one line.
    ASSERT_GT(text.size(), 65536u);
    const Outcome o = run(positional(writeText("list.txt", text + "\n")) + std::vector<std::string>{"-m"});
    ASSERT_TRUE(o.goOn) << o.err;
    EXPECT_EQ(o.settings.file_pdb_list, expected);
    EXPECT_EQ(o.err, "");
  }
}

// What is bounded instead: one name (no system opens a longer one), the
// whole list, and a NUL byte, each said with where it stands.
TEST_F(StructureList, BoundsOfANameAndOfTheListAndNulBytes) {
  // 4096 characters is the longest name taken. The list limit is 64 << 20, which is 67108864
  // bytes.
  const std::string longest(4096, 'n');
  const long long listBytes = 64LL << 20;
  // A list's file name, its text, and the expected error; an empty error means the list is
  // accepted.
  const struct {
    std::string name;
    std::string text;
    std::string err;  // empty: accepted
  } cases[] = {
      {"longest.txt", "a.pdb\n" + longest + "\n", ""},
      {"toolong.txt", "a.pdb\n\nb.pdb " + longest + "n\n",
       "line 3 holds a name longer than 4096 characters: it is no list of file names\n"},
      {"nul.txt", "a.pdb b.pdb\nc.pdb\n\nd.pdb", "line 3 holds a NUL byte: it is no text list\n"},
      {"full.txt", std::string(listBytes - 5, ' ') + "a.pdb", ""},
      {"over.txt", std::string(listBytes - 4, ' ') + "a.pdb", "is longer than 67108864 bytes: it is no list\n"},
  };
  // Each case runs on its own, under its own trace name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    if (c.name == "nul.txt") text.insert(text.find("c.pdb\n") + 6, 1, '\0');
    const std::string list = writeText(c.name, text);
    const Outcome o = run(positional(list) + std::vector<std::string>{"-m"});
    if (c.err.empty()) {
      ASSERT_TRUE(o.goOn) << o.err;
      EXPECT_EQ(o.settings.file_pdb_list.back(), c.name == "full.txt" ? "a.pdb" : longest);
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_FALSE(o.goOn);
      EXPECT_EQ(o.status, 1);
      // The bound refusals share one prefix naming the list path, followed by the reason.
      EXPECT_EQ(o.err, "zlmem> ERROR: the structure list " + list + " " + c.err);
    }
    // Each list, up to 64 MiB, is removed before the next case is written.
    std::filesystem::remove(list);
  }
}

}  // namespace
