#include "options.h"

#include <tclap/CmdLine.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Macromolecule.h"
#include "filename.h"
#include "fwr.h"
#include "fwr_io.h"
#include "obj_vlsphh.h"

namespace {

// The parser and its arguments; declaration order is the order of the usage.
struct CommandLine {
  TCLAP::CmdLine cmd{"SH-based rigid-body exhaustive 6D fitting tool", ' ', "2.1"};

  TCLAP::UnlabeledValueArg<std::string> map{"map", "EM density map", true, "", "em map", cmd};
  TCLAP::UnlabeledValueArg<std::string> pdb{
      "pdb/map/list",
      "Depending of the extension:\n\t .pdb,.ent,.pqr,.mol2,.sdf: Fitting of an atomic structure PDB: input pdb file."
      "\n\t.mrc,.ccp4,.sit,.map: Fitting among volumes: Second volume filename.\n\tWhen multiple option is set (-m): "
      "it must be a text file containing all the pdb file names.",
      true, "", "pdb/map/list", cmd};
  // The numbers are read as text and converted here: TCLAP would report a bad
  // one under an option name that does not exist ("--bw").
  TCLAP::UnlabeledValueArg<std::string> bw{"bw", "Spherical harmonics bandwidth", true, "", "bw", cmd};
  TCLAP::UnlabeledValueArg<std::string> cutoff{"cutoff", "EM density cutoff for the first volume", true, "", "cutoff",
                                               cmd};
  TCLAP::UnlabeledValueArg<std::string> res{
      "res/cutoff",
      "Depending of type of fitting:\n\tStructure fitting: Resolution in projection of atomic structure.\n\tVolume "
      "fitting: Resolution for the default filter (-f) and --fast; the second map is cut by --cutoff2 alone.\n",
      true, "", "resolution/cutoff", cmd};

  TCLAP::SwitchArg chimera{"C", "chimera", "Enables specific output for UCSF Chimera integration (chimera.bin)", cmd};
  TCLAP::ValueArg<std::string> wisdom{"W", "file_wisdom", "FFTW wisdom input file", false, "", "string", cmd};
  TCLAP::ValueArg<std::string> ddd{"D", "file_ddd", "DDD pre-calculated matrix", false, "", "string", cmd};
  TCLAP::ValueArg<std::string> trig{"T", "file_tri", "Trig pre-calculated matrix", false, "", "string", cmd};
  TCLAP::SwitchArg backbone{"b", "backbone", "Consider only backbone N,CA,C,O,CB", cmd};
  TCLAP::SwitchArg off{"", "off", "Disable off-latice optimization", cmd};
  TCLAP::ValueArg<float> lw{"", "lw", "width between spherical layers (default 1.0)", false, 1.0f, "float", cmd};
  TCLAP::ValueArg<float> rc{
      "", "rc", "Rotational threshold to remove duplicates in degrees [factor x 180/bw] (default 2.0)",
      false, 2.0f, "float", cmd};
  TCLAP::ValueArg<float> rt{
      "", "rt", "Translational threshold factor in grid units [factor x voxel size] (default 3.0)",
      false, 3.0f, "float", cmd};
  TCLAP::ValueArg<int> nr{"", "nr", "Max number peaks stored in the search (default 100)", false, 100, "int", cmd};
  TCLAP::ValueArg<int> nrm{"", "nrm", "Max number peaks stored in the multi docking search (default 500)",
                           false, 500, "int", cmd};
  TCLAP::ValueArg<int> np{"", "np", "Number peaks stored per rotational point (default 3)", false, 3, "int", cmd};
  TCLAP::ValueArg<float> tsampling{
      "t", "tsampling", "Translational sampling factor for searching (default 2xVoxel; 1xVoxel with -s 0 or 3)", false,
      -999.0f, "float", cmd};
  TCLAP::ValueArg<int> search{"s", "search", "0 FFT full | 1 Radial | 2 Mask (default) | 3 FFT mask ", false, 2, "int",
                              cmd};
  TCLAP::ValueArg<int> nsave{"n", "nsave", "number of solutions saved (default 20)", false, 20, "int", cmd};
  TCLAP::ValueArg<int> filter{
      "f", "filter",
      "0 none (cross-correlation) or 1 Lapacian filter. By default, cross-correlation if resolution is better than "
      "14 A or Laplacian filter otherwise.",
      false, 0, "int", cmd};
  TCLAP::SwitchArg multiple{"m", "multiple", "Multiple PDB input", cmd};
  TCLAP::SwitchArg noSave{"", "no_save", "do not save files of fitted structures (fitted maps are always saved)", cmd};
  TCLAP::SwitchArg fast{"", "fast", "Intepolate maps according to resolution", cmd};
  TCLAP::ValueArg<int> ne{"", "ne", "Number peaks explored per docking (-m) (accepted, not used)", false, -1, "int",
                          cmd};
  TCLAP::ValueArg<std::string> reference{"R", "file_reference", "Reference file to compute rmsd", false, "", "string",
                                         cmd};
  TCLAP::ValueArg<float> cutoff2{
      "", "cutoff2", "Cut off of the simulated map or the second map (default 1e-12: no cut)", false, 1e-12f, "float",
      cmd};
  TCLAP::ValueArg<std::string> name{"o", "name", "Output files basename of fitted structures. (default=zlmEM)", false,
                                    "zlmEM", "string", cmd};
  TCLAP::SwitchArg noBFW{"", "noBFW", "disable form factor weights", cmd};
};

bool refused(const char* option, const std::string& rule, const std::string& given) {
  std::fprintf(stderr, "\n  Error-> %s must be %s (given %s)\n\n", option, rule.c_str(), given.c_str());
  return false;
}

bool withinInt(const char* option, int value, int low, int high) {
  if (value >= low && value <= high) return true;
  return refused(option, "from " + std::to_string(low) + " to " + std::to_string(high), std::to_string(value));
}

// Duplicate thresholds: a negative one would make no pose a duplicate of itself.
bool nonNegative(const char* option, float value) {
  if (std::isfinite(value) && value >= 0.0f) return true;
  return refused(option, "finite and 0 or more", std::to_string(value));
}

// The three numbers among the positional arguments.
struct Numbers {
  int bw = 0;
  float cutoff = 0.0f;
  float res = 0.0f;
};

// The whole text as a whole number.
bool wholeNumber(const std::string& text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// The whole text as a finite number.
bool finiteNumber(const std::string& text, float& value) {
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(value);
}

bool readNumbers(const CommandLine& c, Numbers& n) {
  const std::string bwRule = "a whole number from 1 to " + std::to_string(vlSphMaxBandwidth);
  if (!wholeNumber(c.bw.getValue(), n.bw) || n.bw < 1 || n.bw > vlSphMaxBandwidth)
    return refused("bw", bwRule, c.bw.getValue());
  if (!finiteNumber(c.cutoff.getValue(), n.cutoff)) return refused("cutoff", "a finite number", c.cutoff.getValue());
  if (!finiteNumber(c.res.getValue(), n.res))
    return refused("resolution/cutoff", "a finite number", c.res.getValue());
  return true;
}

// Values the run cannot work with: sizes that overflow or allocate nothing,
// shells of no width, thresholds below 0, filter and search modes the run
// does not carry out.
bool valuesInRange(const CommandLine& c) {
  if (!withinInt("--np", c.np.getValue(), 1, kMaxPeaks)) return false;
  if (!withinInt("--nr", c.nr.getValue(), 1, kMaxPeaks)) return false;
  if (!withinInt("--nrm", c.nrm.getValue(), 1, kMaxPeaks)) return false;
  if (!(c.lw.getValue() > 0.0f)) return refused("--lw", "above 0", std::to_string(c.lw.getValue()));
  if (c.nsave.getValue() < 0) return refused("-n", "0 or more", std::to_string(c.nsave.getValue()));
  if (!nonNegative("--rc", c.rc.getValue()) || !nonNegative("--rt", c.rt.getValue())) return false;
  if (c.filter.isSet() && !withinInt("-f", c.filter.getValue(), 0, 1)) return false;
  return withinInt("-s", c.search.getValue(), 0, 3);
}

// The tables hold steps of width 1: with another --lw the mask search, the
// one search that reads them, would sample the map and the model at
// different widths.
bool tablesMatchShellWidth(const CommandLine& c) {
  if (!c.trig.isSet() || c.lw.getValue() == 1.0f || c.search.getValue() != 2) return true;
  std::fprintf(stderr,
               "\n  Error-> -T cannot be used with --lw %g in the mask search (-s 2): the tables hold steps of width "
               "1 and the model is sampled at %g; leave out -T or --lw\n\n",
               c.lw.getValue(), c.lw.getValue());
  return false;
}

// The target map must be of a kind the map readers take (swapped arguments
// would otherwise end in the reader with a message that names neither). A
// folder goes on to the reader, which refuses it as a folder.
bool targetMapReadable(const std::string& file) {
  std::error_code ec;
  if (FOPS::readableMapName(file.c_str()) || std::filesystem::is_directory(file, ec)) return true;
  std::fprintf(stderr,
               "\n  Error-> em map (1st argument) '%s': no map reader takes its extension; use %s, or no "
               "extension (CCP4)\n\n",
               file.c_str(), FOPS::kReadableMapExtensions);
  return false;
}

bool isMapExtension(const std::string& ext) {
  for (const char* known : {".ccp4", ".sit", ".map", ".mrc"})
    if (pdb_strcasecmp(ext.c_str(), known) == 0) return true;
  return false;
}

// Map fitting supports neither structure lists, --ne nor an RMSD reference.
bool mapFittingOptionsAccepted(const CommandLine& c) {
  const char* refusedOption = c.multiple.isSet() ? "-m" : c.ne.isSet() ? "--ne" : c.reference.isSet() ? "-R" : nullptr;
  if (refusedOption == nullptr) return true;
  std::fprintf(stderr, "\n  Error-> %s option cannot be employed with Map Fitting\n\n", refusedOption);
  return false;
}

bool noValidStructures(const RunSettings& s) {
  std::fprintf(stderr, "\n  Error->No valid pdb files in multiple file '%s'\n\n", s.file_pdb.c_str());
  return false;
}

// Bounds of a list file. No name a system opens is longer than kMaxListedName
// (PATH_MAX, 4096 on Linux, counts the terminating byte); kMaxListBytes holds
// the longest list of such names with room for blanks between them. Lines are
// not bounded: `echo *.pdb > list.txt` writes every name on one.
constexpr std::size_t kMaxListedName = 4096;
constexpr long long kMaxListBytes = 64LL << 20;

bool listRefused(const RunSettings& s, const std::string& why) {
  std::fprintf(stderr, "%s> ERROR: the structure list %s %s\n", kLog, s.file_pdb.c_str(), why.c_str());
  return false;
}

// Where the reading of a list stands.
struct ListCursor {
  std::FILE* file;
  long long bytes = 0;
  int line = 1;
};

enum class ListName { Read, End, NulByte, LongName, LongList };

bool isListBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next white-space separated name of the list, read with bounds.
ListName nextListName(ListCursor& at, std::string& name) {
  name.clear();
  for (int c = std::getc(at.file); c != EOF; c = std::getc(at.file)) {
    if (++at.bytes > kMaxListBytes) return ListName::LongList;
    if (c == '\0') return ListName::NulByte;
    if (c == '\n') ++at.line;
    if (isListBlank(c)) {
      if (!name.empty()) return ListName::Read;
    } else if (name.size() == kMaxListedName) {
      return ListName::LongName;
    } else {
      name.push_back(static_cast<char>(c));
    }
  }
  return name.empty() ? ListName::End : ListName::Read;
}

// The white-space separated names of the list file, read with bounds: a
// folder, a name longer than kMaxListedName, a list longer than kMaxListBytes
// or a NUL byte (a binary file, /dev/zero) is refused at once. Whether each
// name can be read is told once the templates are built, for every name in
// one go (checkStructures). A list without names leaves nothing to fit and
// is refused like a bad one.
bool readStructureList(RunSettings& s) {
  std::error_code ec;
  if (std::filesystem::is_directory(s.file_pdb, ec))
    return listRefused(s, "is a folder, not a list of structure files");
  const fwr::InFile list(std::fopen(s.file_pdb.c_str(), "r"));
  if (!list) {
    std::fprintf(stderr, "\n  Error->Cannot open file '%s'\n\n", s.file_pdb.c_str());
    return false;
  }
  ListCursor at{list.get()};
  for (std::string name;;) {
    const ListName read = nextListName(at, name);
    if (read == ListName::End) break;
    const auto onLine = [&at](const std::string& what) { return "line " + std::to_string(at.line) + what; };
    if (read == ListName::NulByte) return listRefused(s, onLine(" holds a NUL byte: it is no text list"));
    if (read == ListName::LongName)
      return listRefused(s, onLine(" holds a name longer than " + std::to_string(kMaxListedName) +
                                   " characters: it is no list of file names"));
    if (read == ListName::LongList)
      return listRefused(s, "is longer than " + std::to_string(kMaxListBytes) + " bytes: it is no list");
    if (s.number_pdbs() == kMaxListedStructures) {
      std::fprintf(stderr, "\n  Warning->only %d will be docked\n\n", kMaxListedStructures);
      return true;
    }
    s.file_pdb_list.push_back(name);
  }
  return !s.file_pdb_list.empty() || noValidStructures(s);
}

// TCLAP parses; its report of a bad command line, --help and --version end
// the run with the status TCLAP gives.
bool parsed(CommandLine& c, int argc, const char* const* argv, int& exitStatus) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) args.emplace_back();
  args[0] = kLog;  // the usage names the program zlmem whatever it was started as
  c.cmd.setExceptionHandling(false);
  try {
    c.cmd.parse(args);
    return true;
  } catch (TCLAP::ArgException& e) {
    try {
      c.cmd.getOutput()->failure(c.cmd, e);
      exitStatus = 1;
    } catch (TCLAP::ExitException& done) {
      exitStatus = done.getExitStatus();
    }
  } catch (TCLAP::ExitException& done) {
    exitStatus = done.getExitStatus();
  }
  return false;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, RunSettings& s, int& exitStatus) {
  CommandLine c;
  if (!parsed(c, argc, argv, exitStatus)) return false;
  exitStatus = 1;
  Numbers n;
  if (!readNumbers(c, n) || !valuesInRange(c) || !tablesMatchShellWidth(c) || !targetMapReadable(c.map.getValue()))
    return false;

  s = RunSettings();
  s.BFW = !c.noBFW.isSet();
  s.goFast = c.fast.isSet();
  s.file_map = c.map.getValue();
  s.file_pdb = c.pdb.getValue();
  s.multiple = c.multiple.isSet();
  s.pdb_option = !isMapExtension(fileExtension(s.file_pdb));
  if (!s.pdb_option && !mapFittingOptionsAccepted(c)) return false;
  // Structure fitting blurs the model to the resolution (map fitting reads a cutoff there).
  if (s.pdb_option && !(n.res > 0.0f)) return refused("resolution", "finite and above 0", std::to_string(n.res));
  s.save_files = !c.noSave.isSet();
  if (s.multiple) {
    if (!readStructureList(s)) return false;
  } else {
    s.file_pdb_list.push_back(s.file_pdb);
  }

  s.Nopt = !c.off.isSet();
  s.cutoff = n.cutoff;
  s.resolution = n.res;
  s.bw = n.bw;
  s.Tsampling = c.tsampling.getValue();
  s.dist_cut_rot = c.rc.getValue();
  s.backbone = c.backbone.isSet();
  s.Filter_mode = c.filter.isSet() ? c.filter.getValue() : (s.resolution >= 14.0f ? 1 : 0);
  s.Search_mode = c.search.getValue();
  s.dist_cut_trans = c.rt.getValue();
  s.npeaks_point = c.np.getValue();
  s.npeaks_total = std::min(c.nr.getValue(), c.nrm.getValue());
  s.npeaks_total_global = c.nrm.getValue() + 1;
  s.nsolutions = std::min(c.nsave.getValue(), s.npeaks_total);
  s.rho_width = c.lw.getValue();

  s.triFile = c.trig.isSet();
  s.file_tri = c.trig.getValue();
  s.dddFile = c.ddd.isSet();
  s.file_ddd = c.ddd.getValue();
  s.wisFile = c.wisdom.isSet();
  s.file_wis = c.wisdom.getValue();
  if (c.reference.isSet()) {
    if (s.multiple) {
      std::printf("\nWarning:  -R option cannot be employed with multiple PDBs\n");
    } else {
      s.file_ref = c.reference.getValue();
      s.refFile = true;
    }
  }
  s.base_name = c.name.getValue();
  s.cutoff2 = c.cutoff2.getValue();
  if (!s.pdb_option) s.Nopt = false;

  printBanner(stdout, s);
  s.chimera = c.chimera.isSet();
  exitStatus = 0;
  return true;
}

void printBanner(std::FILE* out, const RunSettings& s) {
  static const char* const filterLines[] = {"No Filtering (cross-correlation)", "Laplacian FT Filtering",
                                            "Laplacian Kernel Filtering"};
  static const char* const searchLines[] = {"Search Mode: Full (FFT)", "Search Mode: Radial", "Search Mode: Mask",
                                            "Search Mode: Mask FFT", "Search Mode: Full "};
  const char* const indent = ">           ";
  std::fprintf(out, "%s>\n%s%sZLM_EM\n%s>\n", kLog, kLog, indent, kLog);
  if (!s.pdb_option)
    std::fprintf(out, "%s%sEM map\n", kLog, indent);
  else if (s.multiple)
    std::fprintf(out, "%s%sMultiple PDBs (%d files) \n", kLog, indent, s.number_pdbs());
  else
    std::fprintf(out, "%s%sSingle PDB\n", kLog, indent);
  if (s.Filter_mode >= 0 && s.Filter_mode <= 2) std::fprintf(out, "%s%s%s\n", kLog, indent, filterLines[s.Filter_mode]);
  if (s.Search_mode >= 0 && s.Search_mode <= 4) std::fprintf(out, "%s%s%s\n", kLog, indent, searchLines[s.Search_mode]);
  std::fprintf(out, "%s%sSave %d best fits\n", kLog, indent, s.nsolutions);
  std::fprintf(out, "%s%sOutput basename: %s\n", kLog, indent, s.base_name.c_str());
}
