// The fixed costs of a run, around its search: start-up, target map
// preparation (with the surface grid of the mask search), model preparation
// (with the kernel convolution of the model map, the mask of feasible
// positions and the spherical-harmonics description) and the refinement.
//
//   bench_fixed [--case=actin|groel] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Correlation.h"
#include "cases.h"
#include "fkernel.h"
#include "fpad.h"
#include "fsurface.h"
#include "opt.h"
#include "search.h"

namespace {

bench::CaseFiles g_files;

// A parsed case taken up to the end of one of its preparation steps.
enum class Stage { Parsed, Started, Target, Model };

std::unique_ptr<bench::Run> runTo(Stage stage) {
  auto r = std::make_unique<bench::Run>();
  if (!bench::parse(*r, g_files, 16)) return nullptr;
  bench::QuietStdout quiet;
  if (stage >= Stage::Started && !startRun(r->s, r->d)) return nullptr;
  if (stage >= Stage::Target && !prepareTarget(r->s, r->laplacian, r->t)) return nullptr;
  if (stage >= Stage::Model && !prepareModel(r->s, r->t, r->laplacian, 0, r->m)) return nullptr;
  return r;
}

// The one prepared case of the sub-steps below.
std::unique_ptr<bench::Run> g_run;

// Runs step on a fresh case taken to `from` for every iteration; only the
// step is timed. The start-up buffers and the model description are
// process-wide and a run releases them when it ends, so the shared case goes
// first and is made again when a sub-step asks for it.
template <typename Step>
void stepFrom(benchmark::State& state, Stage from, Step step) {
  g_run.reset();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<bench::Run> r = runTo(from);
    state.ResumeTiming();
    if (r == nullptr) {
      state.SkipWithError("the case cannot be prepared");
      return;
    }
    bench::QuietStdout quiet;
    benchmark::DoNotOptimize(step(*r));
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
  }
}

void startUp(benchmark::State& state) {
  stepFrom(state, Stage::Parsed, [](bench::Run& r) { return startRun(r.s, r.d); });
}

void target(benchmark::State& state) {
  stepFrom(state, Stage::Started, [](bench::Run& r) { return prepareTarget(r.s, r.laplacian, r.t); });
}

void model(benchmark::State& state) {
  stepFrom(state, Stage::Target, [](bench::Run& r) { return prepareModel(r.s, r.t, r.laplacian, 0, r.m); });
}

bench::Run* preparedCase(benchmark::State& state) {
  if (!g_run) g_run = runTo(Stage::Model);
  if (!g_run) state.SkipWithError("the case cannot be prepared");
  return g_run.get();
}

// The surface grid of the target map, padded as the mask search pads it.
void surfaceGrid(benchmark::State& state) {
  bench::Run* r = preparedCase(state);
  if (r == nullptr) return;
  const uint16_t m = kMaskPadding;
  std::unique_ptr<vlVolume> padded(FOPS::padVolume(r->t.vol_lo.get(), vlDim(m, m, m), false));
  for (auto _ : state) destroyGrid(FOPS::surfaceMask_grid(padded.get(), 10.0f, false));
}

// The model's atoms splatted into a map and blurred by the Gaussian kernel.
void kernelConvolution(benchmark::State& state) {
  bench::Run* r = preparedCase(state);
  if (r == nullptr) return;
  Macromolecule* mol = r->m.mol.get();
  float* weights = nullptr;
  mol->getPtrAtomPropertyBFS(&weights);
  std::unique_ptr<vlVolume> atoms(mol->fillVolumeBFS(r->t.vol_lo->units().x(), weights));
  std::free(weights);
  for (auto _ : state) {
    vlVolume* blurred = FOPS::convoluteK(atoms.get(), r->m.kernel2.get(), r->m.dim_vox, false);
    benchmark::DoNotOptimize(blurred);
    delete blurred;
  }
}

void mask(benchmark::State& state) {
  bench::Run* r = preparedCase(state);
  if (r == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(feasibleMask(r->t, r->m.rout_vox[0]));
}

// Samples the model on its shells and describes it in spherical harmonics.
void description(benchmark::State& state) {
  bench::Run* r = preparedCase(state);
  if (r == nullptr) return;
  ModelState& m = r->m;
  const int bw = r->s.bw;
  rcoeffs2 = new float[static_cast<std::size_t>(bw * (bw + 1) / 2)];
  icoeffs2 = new float[static_cast<std::size_t>(bw * (bw + 1) / 2)];
  for (auto _ : state) {
    FOPS::volumetric_sampling_slow(m.vol_hi.get(), m.rin_hi, m.rout_hi, m.rzero_hi, bw, m.shells_hi, m.cx_hi, m.cy_hi,
                                   m.cz_hi, r->s.rho_width, m.sph_hi.get());
    benchmark::DoNotOptimize(computeDescription(m.sph_hi.get(), bw, m.rho_max_hi));
  }
  delete[] rcoeffs2;
  delete[] icoeffs2;
  rcoeffs2 = icoeffs2 = nullptr;
}

// The refinement of the solution list that the search leaves.
void refinement(benchmark::State& state) {
  bench::Run* r = preparedCase(state);
  if (r == nullptr) return;
  SearchContext c{r->s, r->t, r->m, r->d, r->smooth, r->timer};
  std::vector<std::vector<float>> found;
  {
    bench::QuietStdout quiet;
    if (!runSearch(c)) {
      state.SkipWithError("the search failed");
      return;
    }
  }
  float** list = r->d.corr_max2.rows();
  const int length = r->d.corr_max2.length();
  for (int row = 0; row < 10; ++row) found.emplace_back(list[row], list[row] + length);
  for (auto _ : state) {
    state.PauseTiming();
    for (int row = 0; row < 10; ++row) std::copy(found[row].begin(), found[row].end(), list[row]);
    state.ResumeTiming();
    bench::QuietStdout quiet;
    refineSolutions(r->s, r->t, r->m.mol.get(), r->m.molbb.get(), r->m.mov2, r->m.vol_hi->units().x(), list, c.npeaks2);
  }
  state.counters["solutions"] = c.npeaks2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  g_files = bench::chosenCase(argc, argv, "actin", args);
  int n = static_cast<int>(args.size());
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("start-up", startUp)->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("target", target)->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("target/surface grid", surfaceGrid)->Unit(ms);
  benchmark::RegisterBenchmark("model", model)->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("model/kernel convolution", kernelConvolution)->Unit(ms);
  benchmark::RegisterBenchmark("model/mask", mask)->Unit(ms);
  benchmark::RegisterBenchmark("model/description", description)->Unit(ms);
  benchmark::RegisterBenchmark("refinement", refinement)->Unit(ms)->Iterations(2);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  std::printf("case: %s\n", g_files.name.c_str());
  benchmark::RunSpecifiedBenchmarks();
  g_run.reset();
  benchmark::Shutdown();
  return 0;
}
