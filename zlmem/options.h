// Command line and run settings of the fitting program.
#ifndef ZLMEM_OPTIONS_H
#define ZLMEM_OPTIONS_H

#include <cstdio>
#include <string>
#include <vector>

// Log word that begins every progress line of a run.
inline constexpr const char* kLog = "zlmem";

// Largest peak list (--np, --nr, --nrm): ten float rows of it are allocated.
constexpr int kMaxPeaks = 1000000;
// Most structures a list file (-m) may name.
constexpr int kMaxListedStructures = 10100;

// Everything the run reads from its command line; parseOptions sets every field.
struct RunSettings {
  std::string file_map;  // target map
  std::string file_pdb;  // structure, second map or structure list
  // Structures to fit; entry 0 is the second map in map fitting.
  std::vector<std::string> file_pdb_list;
  bool pdb_option = true;  // structure fitting (false: map fitting)
  bool multiple = false;   // -m: file_pdb is a structure list

  int bw = 0;
  float cutoff = 0.0f;
  float resolution = 0.0f;  // map fitting: the second map's cutoff
  int Filter_mode = 0;      // 0 plain correlation, 1 Laplacian
  int Search_mode = 2;      // 0 full FFT, 1 radial, 2 mask, 3 mask FFT
  float Tsampling = 0.0f;   // fixed up by the target map preparation
  int nsolutions = 0;
  float dist_cut_rot = 0.0f;  // factor of 180/bw until the target map preparation makes it degrees
  float dist_cut_trans = 0.0f;
  int npeaks_point = 0;
  int npeaks_total = 0;
  int npeaks_total_global = 0;
  float rho_width = 0.0f;
  float cutoff2 = 0.0f;

  std::string file_wis, file_ddd, file_tri, file_ref;
  bool wisFile = false, dddFile = false, triFile = false, refFile = false;
  std::string base_name;

  bool backbone = false;
  bool Nopt = true;
  bool BFW = true;
  bool goFast = false;
  bool save_files = true;
  bool chimera = false;
  float sigma_factor = 3.0f;

  int number_pdbs() const { return static_cast<int>(file_pdb_list.size()); }
};

// Parses the command line into s, reads and checks a structure list (-m) and
// prints the banner on standard output. True when the run may go on; false
// when it must end with exitStatus: after --help or --version (0), TCLAP's
// report of a malformed command line, or an error on standard error (1).
bool parseOptions(int argc, const char* const* argv, RunSettings& s, int& exitStatus);

// The start-up banner.
void printBanner(std::FILE* out, const RunSettings& s);

#endif
