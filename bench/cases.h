// The fitting cases the benchmarks run: a real map and structure from
// ../shared/data/em, or a map simulated by the test helpers when that data
// is absent, prepared by the program's own steps.
#ifndef ZLMEM_BENCH_CASES_H
#define ZLMEM_BENCH_CASES_H

#include <memory>
#include <string>
#include <vector>

#include "model.h"
#include "options.h"
#include "startup.h"
#include "target.h"
#include "timer.h"
#include "vlvolume.h"

namespace bench {

// The command line of a case, bandwidth aside.
struct CaseFiles {
  std::string name;  // "groel", "actin" or "simulated"
  std::string map, model, cutoff, resolution;
};

// GroEL (1997.map, 1oel_A.pdb, cutoff 1.0, 7 A) or actin (emd_5168.map,
// 3MFP.pdb, 10.0, 6.6); the simulated case when the shared data is absent.
CaseFiles groel();
CaseFiles actin();
// The case named by a --case=groel or --case=actin argument, else the one
// named by fallback; the other arguments are left in rest for the benchmark
// library.
CaseFiles chosenCase(int argc, char** argv, const std::string& fallback, std::vector<char*>& rest);

// Sends standard output to nowhere while alive: the program's progress log
// would drown the benchmark's table.
class QuietStdout {
 public:
  QuietStdout();
  ~QuietStdout();
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

// One run's state, as main holds it.
struct Run {
  RunSettings s;
  StartupData d;
  TargetMap t;
  ModelState m;
  float laplacian[27];
  float smooth[27];
  Htimer timer;

  Run();
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

// The command line of a case parsed into r.s. False when it is refused.
bool parse(Run& r, const CaseFiles& files, int bw);
// Start-up, target map and model of a parsed case: the state at the start
// of the search. False after a message of the program.
bool prepare(Run& r);
// A parsed and prepared case, or null.
std::unique_ptr<Run> prepared(const CaseFiles& files, int bw);

// The points the mask search visits, in its order.
std::vector<vlPoint3f> maskPoints(Run& r);

}  // namespace bench

#endif
