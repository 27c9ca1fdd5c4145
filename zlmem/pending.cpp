// Paths of a run that this build does not carry out yet: map-into-map
// fitting. Each placeholder says so and ends the run. Whoever builds one of
// these paths defines it in its own file and removes it here.
#include <cstdio>

#include "output.h"
#include "search.h"

namespace {

bool notAvailable(const char* what) {
  std::fprintf(stderr, "zlmem> ERROR: %s is not available in this build\n", what);
  return false;
}

}  // namespace

bool prepareSecondMap(const RunSettings&, const TargetMap&, const float*, ModelState&) {
  return notAvailable("map-into-map fitting");
}

bool writeMapSolution(const RunSettings&, const TargetMap&, const ModelState&, const FinalSolutions&, int) {
  return notAvailable("writing fitted maps");
}
