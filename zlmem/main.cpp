// The fitting program: command line, start-up, target map, then per structure
// the model, the search, the refinement and the ranking, and last the output.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "memory.h"
#include "model.h"
#include "opt.h"
#include "options.h"
#include "output.h"
#include "ranking.h"
#include "search.h"
#include "startup.h"
#include "streams.h"
#include "target.h"
#include "timer.h"

namespace {

struct Stopwatches {
  Htimer t_total;
  timer t_total_long;
  Htimer t_search;
  timer t_search_long;
  Htimer t_search_core;
};

// The merged list of a structure list.
struct Merged {
  OutputFile log{kMultiLog};
  int count = 0;  // npeaks_global
};

void clearRows(PeakRows& rows) {
  for (int r = 0; r < rows.count(); ++r)
    for (int e = 0; e < rows.length(); ++e) rows.rows()[r][e] = 0.0f;
}

// Duplicates removed and the list sorted; the structure's tables released;
// in a structure list, its best entries logged and merged. Returns npeaks.
int rankStructure(const RunSettings& s, const TargetMap& t, ModelState& m, StartupData& d, int i, int npeaks2,
                  const Htimer& t_search_core, Merged& merged) {
  float** list = d.corr_max2.rows();
  const int scored = dropUnscored(list, npeaks2);
  if (scored < npeaks2)
    std::printf("%s>           %d solutions without a finite correlation dropped\n", kLog, npeaks2 - scored);
  const int npeaks = removeDuplicates(list, scored, s.dist_cut_rot, duplicateLimit(t, s.Nopt));
  sortSolutions(list, npeaks);
  m.mask.reset();
  releaseDescription();
  if (s.number_pdbs() <= 1) {
    std::printf("%s>           Peaks found %d (from %d peaks) time: %s\n", kLog, npeaks, npeaks2,
                t_search_core.print_time_sec());
    return npeaks;
  }
  m.molbb.reset();
  m.mol.reset();
  const std::string& name = s.file_pdb_list[static_cast<std::size_t>(i)];
  writeMultiLog(merged.log.get(), list, npeaks, name, t.toInputGrid);
  merged.count = select_best_solutions(list, npeaks, name, d.corr_max_total.rows(), d.corr_names, d.centers, m.mov2,
                                       merged.count, s.npeaks_total_global);
  std::printf("%s>           Peaks found %d (stored %d (max %d) time: %s\n", kLog, npeaks, merged.count, npeaks2,
              t_search_core.print_time_sec());
  return npeaks;
}

void printSearchTime(const Stopwatches& w) {
  if (w.t_search_long.elapsed() < 3000.0)
    std::printf("%s>\n%s>       Total searching time  %s\n%s>\n%s>\n", kLog, kLog, w.t_search.print_time_sec(), kLog,
                kLog);
  else
    std::printf("%s> \n%s>      Total searching time  %s\n%s>\n%s>\n", kLog, kLog, w.t_search_long.print_time_sec(),
                kLog, kLog);
}

// Step 2 for every structure. found: the solutions available for the output.
bool searchStructures(RunSettings& s, TargetMap& t, StartupData& d, ModelState& m, const float* kernel,
                      const float* smooth, Stopwatches& w, Merged& merged, int& found) {
  const bool multiple = s.number_pdbs() > 1;
  if (multiple) {
    std::printf("%s>\n%s> Step 2: Search...\n%s>\n", kLog, kLog, kLog);
    if (!merged.log.open("w")) {
      std::fprintf(stderr, "%s\n  Error->Cannot open file %s: %s\n\n", kLog, kMultiLog, std::strerror(errno));
      return false;
    }
  }
  w.t_search.restart();
  w.t_search_long.restart();
  int npeaks = 0;
  for (int i = 0; i < s.number_pdbs(); ++i) {
    if (i > 0) clearRows(d.corr_max2);
    if (!prepareModel(s, t, kernel, i, m)) return false;
    w.t_search_core.restart();
    SearchContext c{s, t, m, d, smooth, w.t_search_core};
    if (!runSearch(c)) return false;
    if (s.Nopt)
      refineSolutions(s, t, m.mol.get(), m.molbb.get(), m.mov2, m.vol_hi->units().x(), d.corr_max2.rows(), c.npeaks2);
    npeaks = rankStructure(s, t, m, d, i, c.npeaks2, w.t_search_core, merged);
  }
  releaseCorrelationBuffers();
  found = multiple ? merged.count : npeaks;
  s.nsolutions = capSolutions(s.nsolutions, found);
  printSearchTime(w);
  return true;
}

// A write past the file size limit then fails like a write to a full disk,
// and the file it cut short is removed, instead of the signal ending the run.
void ignoreFileSizeSignal() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int run(int argc, char** argv) {
  Stopwatches w;
  float kernel[27];
  float smooth[27];
  fillLaplacian(kernel);
  fillSmooth(smooth);

  RunSettings s;
  int status = 0;
  if (!parseOptions(argc, argv, s, status)) return status;
  // A folder that cannot take the results is said now, not after the search.
  if (!outputsWritable(s)) return 1;
  // The structures are read before anything the bandwidth sizes is built:
  // a file that cannot be used is said at once, whatever the bandwidth.
  buildTemplates();
  if (s.multiple && !checkStructures(s)) return 1;
  std::unique_ptr<Macromolecule> reference;
  if (s.refFile && !(reference = readReference(s.file_ref))) return 1;
  StartupData d;
  if (!startRun(s, d)) return 1;
  TargetMap t;
  if (!prepareTarget(s, kernel, t) || !stepFitsMap(s, t)) return 1;
  // A structure that a later turn could not describe is said before the search of the first.
  if (s.number_pdbs() > 1 && !listedModelsFit(s, t, physicalMemory())) return 1;

  ModelState m;
  Merged merged;
  int found = 0;
  if (!searchStructures(s, t, d, m, kernel, smooth, w, merged, found)) return 1;
  const bool logWritten = merged.log.close();
  if (found == 0) {
    std::fprintf(stderr, "%s> No solution was found: no solution files are written\n", kLog);
    return 1;
  }

  FinalSolutions f;
  f.count = s.nsolutions;
  f.reference = reference.get();
  if (s.number_pdbs() > 1) {
    f.list = d.corr_max_total.rows();
    f.names = &d.corr_names;
    f.centers = &d.centers;
  } else {
    f.list = d.corr_max2.rows();
  }
  status = writeSolutions(s, t, m, f, w.t_total, w.t_total_long);
  return status == 0 && !logWritten ? 1 : status;
}

// Memory that ran out where no check foresaw it ends the run like a failed
// allocation anywhere else. By now the run's objects are released (a
// multi-structure log it had begun is removed), so the message can be made.
int memoryRanOut(const std::bad_alloc& e) {
  if (const auto* known = dynamic_cast<const OutOfMemory*>(&e))
    outOfMemory(known->purpose().c_str(), known->bytes());
  else
    std::printf("ERROR: not enough memory: an allocation failed\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  guardStandardStreams();
  ignoreFileSizeSignal();
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc& e) {
    status = memoryRanOut(e);
  }
  return checkedStatus(status);
}
