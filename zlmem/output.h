// Step 3: the solution table, the fitted structures or maps and "chimera.bin".
#ifndef ZLMEM_OUTPUT_H
#define ZLMEM_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model.h"
#include "options.h"
#include "startup.h"
#include "target.h"
#include "timer.h"

// The final list: corr_max2 of the one structure, or the merged list of a
// structure list with each entry's structure name and centring shift.
struct FinalSolutions {
  float** list = nullptr;
  int count = 0;  // solutions to print and write (nsolutions, capped)
  const std::vector<std::string>* names = nullptr;  // multi-structure runs only
  const std::vector<Tcoor>* centers = nullptr;
  Macromolecule* reference = nullptr;  // -R: each row shows the RMSD of its pose to it
};

// An output file whose failed writes are said once on standard error; write
// and close tell whether everything so far has been written. One that is
// not closed is removed when it goes.
class OutputFile {
 public:
  explicit OutputFile(std::string name) : name_(std::move(name)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  bool open(const char* mode);
  std::FILE* get() const { return f_; }  // null while not open
  bool write(const float* values, std::size_t n);
  bool close();

 private:
  void fail();
  std::string name_;
  std::FILE* f_ = nullptr;
  bool ok_ = true;
};

// The files a run may write besides the solution files.
constexpr const char* kChimeraFile = "chimera.bin";
constexpr const char* kMultiLog = "zlmem_multi.log";

// Checks, before anything is read, every folder the run will write into
// (that of the base name for the solution structures, the working folder for
// fitted maps, chimera.bin (-C) and zlmem_multi.log) and that no folder
// stands where it will write a file. False after a message on standard error
// naming a folder that is missing or cannot be written, or that stands in a
// file's place; no file is left behind.
bool outputsWritable(const RunSettings& s);

// The RMSD reference (-R), prepared like the model (hydrogens and waters
// removed) so that the same atoms pair up; null after a message naming the file.
std::unique_ptr<Macromolecule> readReference(const std::string& file);

// "%s%04d<extension>": the file of solution number (counted from 1).
std::string solutionFileName(const std::string& base, int number, const char* extension = ".pdb");

// Prints the table and writes the solution files, then the total time.
// Returns the run's exit status: 0; 1 when a file could not be written (said
// on standard error, and no "Saved in" line); 2 when "chimera.bin" cannot be
// created (before the table).
int writeSolutions(const RunSettings& s, const TargetMap& t, const ModelState& m, const FinalSolutions& f,
                   const Htimer& t_total, const timer& t_total_long);

// Map fitting: prints solution i and writes the second map rotated to it
// and placed at its point as "zlmEM%04d.mrc", whatever the base name. False
// after a message on standard error when the map could not be made or written.
bool writeMapSolution(const TargetMap& t, const ModelState& m, const FinalSolutions& f, int i);

#endif
