/*
 * Supplies the benchmark cases and brings one to a prepared search state. A case is a map, a
 * model, a cutoff and a resolution; a shared-data case whose files are missing falls back to a
 * simulated one. parse hands the case to parseOptions as a command line with the bandwidth.
 * prepare runs start-up, target and model preparation in that order, and prepared chains parse and
 * prepare. maskPoints lists the voxel positions the model mask marks inside. QuietStdout silences
 * standard output during these steps by pointing descriptor 1 at the null device.
 */
#include "cases.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "search.h"
#include "sim_map.h"

#if defined(_WIN32)
#include <io.h>
#define ZLM_DUP _dup
#define ZLM_DUP2 _dup2
#define ZLM_CLOSE _close
#define ZLM_NULL "NUL"
#else
#include <unistd.h>
#define ZLM_DUP dup
#define ZLM_DUP2 dup2
#define ZLM_CLOSE close
#define ZLM_NULL "/dev/null"
#endif

namespace fs = std::filesystem;

namespace bench {
namespace {

const char* const kShared = ZLM_SHARED_DATA;

// A 60-residue chain and its map at 10 A on 1.2 A voxels, written once to
// the temporary directory.
CaseFiles simulated() {
  const fs::path dir = fs::temp_directory_path() / "zlmem_bench_sim";
  const fs::path map = dir / "map.mrc", model = dir / "model.pdb";
  // Both files are made again when either is missing; otherwise the existing files are reused as
  // they stand.
  if (!fs::exists(map) || !fs::exists(model)) {
    fs::create_directories(dir);
    const std::vector<sim::Atom> chain = sim::randomChain(60, 20261214u);
    std::ofstream(model) << sim::pdbText(chain);
    const sim::Vec origin{-5.0, 3.0, 7.5};
    const std::vector<sim::Atom> placed =
        sim::place(chain, sim::rotation({0.3, -0.5, 0.8}, 1.1), sim::add(origin, {26.8, 25.3, 26.7}));
    sim::writeMrc(map.string(), sim::simulate(placed, 44, 1.2, origin, 10.0));
  }
  return {"simulated", map.string(), model.string(), "8", "10"};
}

CaseFiles shared(const char* name, const char* folder, const char* map, const char* model, const char* cutoff,
                 const char* resolution) {
  const fs::path dir = fs::path(kShared) / "em" / folder;
  // If either file is missing, the caller gets the simulated case, named "simulated".
  if (!fs::exists(dir / map) || !fs::exists(dir / model)) return simulated();
  return {name, (dir / map).string(), (dir / model).string(), cutoff, resolution};
}

}  // namespace

CaseFiles groel() { return shared("groel", "groel-emd1997", "1997.map", "1oel_A.pdb", "1.0", "7"); }
CaseFiles actin() { return shared("actin", "actin-emd5168", "emd_5168.map", "3MFP.pdb", "10.0", "6.6"); }

CaseFiles chosenCase(int argc, char** argv, const std::string& fallback, std::vector<char*>& rest) {
  std::string name = fallback;
  const std::string option = "--case=";
  // Starts at 0 so argv[0] stays first in rest, where Google Benchmark expects the program name;
  // the last --case given wins.
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, option.size(), option) == 0)
      name = arg.substr(option.size());
    else
      rest.push_back(argv[i]);
  }
  // Any name but "actin", unknown ones included, gives groel.
  return name == "actin" ? actin() : groel();
}

QuietStdout::QuietStdout() {
  // Flushes first so earlier buffered output reaches the real stdout, not the null device.
  std::fflush(stdout);
  saved_ = ZLM_DUP(1);
  // If the redirect fails, the saved descriptor is closed and saved_ becomes -1, so the destructor
  // does nothing.
  if (saved_ >= 0 && !std::freopen(ZLM_NULL, "w", stdout)) {
    ZLM_CLOSE(saved_);
    saved_ = -1;
  }
}

QuietStdout::~QuietStdout() {
  if (saved_ < 0) return;
  // Output buffered while quiet is flushed to the null device before descriptor 1 is restored from
  // the saved copy.
  std::fflush(stdout);
  ZLM_DUP2(saved_, 1);
  ZLM_CLOSE(saved_);
}

Run::Run() {
  fillLaplacian(laplacian);
  fillSmooth(smooth);
}

// The description arrays are process-wide: a run that ends releases them.
Run::~Run() { releaseDescription(); }

bool parse(Run& r, const CaseFiles& files, int bw) {
  const std::string band = std::to_string(bw);
  // Six entries in command-line order: program name, map, model, bandwidth, cutoff, resolution.
  const char* argv[] = {"zlmem", files.map.c_str(), files.model.c_str(), band.c_str(), files.cutoff.c_str(),
                        files.resolution.c_str()};
  int status = 0;
  QuietStdout quiet;
  return parseOptions(6, argv, r.s, status);
}

bool prepare(Run& r) {
  QuietStdout quiet;
  // The && chain stops at the first step that fails, so no later step runs on a half-prepared
  // case.
  return startRun(r.s, r.d) && prepareTarget(r.s, r.laplacian, r.t) && prepareModel(r.s, r.t, r.laplacian, 0, r.m);
}

std::unique_ptr<Run> prepared(const CaseFiles& files, int bw) {
  auto r = std::make_unique<Run>();
  // On failure the Run is destroyed, and its destructor releases the description arrays.
  if (!parse(*r, files, bw) || !prepare(*r)) return nullptr;
  return r;
}

std::vector<vlPoint3f> maskPoints(Run& r) {
  std::vector<vlPoint3f> points;
  // Without a mask the list is empty.
  if (r.m.mask == nullptr) return points;
  // Only the positions reported inside are kept, as float coordinates.
  walkMask(r.s, r.t, r.m, [&](const vlPoint3i& p, bool inside) {
    if (inside) points.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()));
  });
  return points;
}

}  // namespace bench
