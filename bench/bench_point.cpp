// One translation point of the mask search, whole and split into its steps,
// each beside its floor timed in the same run: the same number of
// trilinear reads on a raw array, the FFTW work of the transform alone, a
// plain multiply-add stream of the correlation build's length, one FFTW
// complex-to-real transform of the grid, one plain pass over the grid.
// Also counts the allocations of the point loop: the program's own (operator
// new) must be none; those of the C functions are shown beside them (FFTW's
// cosine transform takes a buffer on every execution).
//
//   bench_point [--case=groel|actin] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Correlation.h"
#include "alloc_count.h"
#include "cases.h"
#include "obj_vlsphh.h"
#include "search.h"
#include "sph_rays.h"

namespace {

const int kBandwidths[] = {8, 16, 32};
const int kSamples = 16;             // points whose step inputs are kept
const int kAllocationPoints = 64;    // points of the allocation count

bench::CaseFiles g_files;

// Floats that FFTW may be handed at its planning alignment.
struct FftwFloats {
  explicit FftwFloats(std::size_t n) : p(fftwf_alloc_real(n)), size(n) { std::fill(p, p + n, 0.0f); }
  ~FftwFloats() { fftwf_free(p); }
  FftwFloats(const FftwFloats&) = delete;
  FftwFloats& operator=(const FftwFloats&) = delete;
  float* p;
  std::size_t size;
};

// The inputs of every step at one point, made by the steps before it.
struct StepInputs {
  vlPoint3f at;
  int rmax = 0;
  std::vector<float> coefR, coefI;  // shells 1 .. rmax-1, bw(bw+1)/2 each
  std::vector<float> grid;          // correlation grid after the c2r
  std::vector<float> peakRows;      // 7 rows of npeaks_point
  int npeaks = 0;
};

// A case prepared at one bandwidth. The correlation buffers are
// process-wide, so one case lives at a time.
struct PointCase {
  int bw = 0;
  std::unique_ptr<bench::Run> run;
  std::vector<vlPoint3f> points;
  std::vector<StepInputs> samples;
  std::vector<float> snapshot;  // the solution list after one pass over all points
  bench::Allocations allocations;  // in kAllocationPoints points after a warm-up
  long long buildTerms = 0;     // real multiply-adds of the correlation build per shell set
  std::size_t next = 0;

  SearchContext context() { return SearchContext{run->s, run->t, run->m, run->d, run->smooth, run->timer}; }
  int shells() const { return run->m.rho_max_hi; }
};

std::unique_ptr<PointCase> g_case;
// Per bandwidth, for the summary: allocations of the point loop, points.
std::map<int, bench::Allocations> g_allocations;
std::map<int, std::size_t> g_points;

int sampleRays(PointCase& c, const vlPoint3f& p) {
  int rmax = 0;
  RunSettings& s = c.run->s;
  vlVolume* vol = c.run->t.vol_lo.get();
  vlSpherical* sph = c.run->m.sph_hi.get();
  if (s.Filter_mode == 0)
    FOPS::volumetric_sampling_fast(vol, &rmax, s.bw, c.shells(), p.x(), p.y(), p.z(), s.rho_width, sph);
  else
    FOPS::volumetric_sampling_fastL(vol, &rmax, s.bw, c.shells(), p.x(), p.y(), p.z(), s.rho_width, sph);
  return std::min(rmax, c.shells());
}

void restoreRows(float** rows, int nrows, int length, const std::vector<float>& from) {
  for (int r = 0; r < nrows; ++r)
    std::copy(from.begin() + static_cast<long>(r) * length, from.begin() + static_cast<long>(r + 1) * length, rows[r]);
}

std::vector<float> saveRows(float** rows, int nrows, int length) {
  std::vector<float> out;
  for (int r = 0; r < nrows; ++r) out.insert(out.end(), rows[r], rows[r] + length);
  return out;
}

// Real multiply-adds of one shell's accumulation and of the Fourier
// coefficients: 8 per term of the accumulation (both signs of m'), 4 per
// term of the Fourier sum.
long long buildMultiplyAdds(int bw, int shells) {
  long long acc = 0, fourier = 0;
  for (long long l = 0; l < bw; ++l) {
    acc += (l + 1) * (l + 1);
    fourier += (2 * l + 1) * (2 * l + 1) * (l + 1);
  }
  return 8 * acc * (shells > 1 ? shells - 1 : 0) + 4 * fourier;
}

// The step inputs at one point, by the steps of compute_corr.
StepInputs stepInputs(PointCase& c, const vlPoint3f& p) {
  StepInputs in;
  in.at = p;
  const int bw = c.bw;
  const int per = bw * (bw + 1) / 2;
  in.rmax = sampleRays(c, p);
  vlSpherical* sph = c.run->m.sph_hi.get();
  for (int r = 1; r < in.rmax; ++r) {
    sph->sphCoef(r, rcoeffs, icoeffs);
    in.coefR.insert(in.coefR.end(), rcoeffs, rcoeffs + per);
    in.coefI.insert(in.coefI.end(), icoeffs, icoeffs + per);
  }
  float** corr = c.run->d.corr.rows();
  const RunSettings& s = c.run->s;
  in.npeaks = compute_corr(bw, integralAux1, sph, rcoeffs, icoeffs, in.rmax, t_ind2, norm_hi, integralr, integrali,
                           sizeIntegral, t_index, vld, coef_corr, plan, corr, s.dist_cut_rot, s.npeaks_point, -1, -1,
                           -1, false);
  in.grid.assign(coef_corr, coef_corr + grid_floats(bw));
  in.peakRows = saveRows(corr, 7, s.npeaks_point);
  return in;
}

PointCase* caseFor(int bw) {
  if (g_case && g_case->bw == bw) return g_case->run ? g_case.get() : nullptr;
  g_case.reset();
  auto c = std::make_unique<PointCase>();
  c->bw = bw;
  c->run = bench::prepared(g_files, bw);
  if (c->run) {
    c->points = bench::maskPoints(*c->run);
    if (c->points.empty()) c->run.reset();
  }
  if (c->run) {
    const std::size_t stride = std::max<std::size_t>(1, c->points.size() / kSamples);
    for (std::size_t i = 0; i < c->points.size() && c->samples.size() < kSamples; i += stride)
      c->samples.push_back(stepInputs(*c, c->points[i]));
    // One pass of the search fills the solution list as a run does.
    SearchContext ctx = c->context();
    {
      bench::QuietStdout quiet;
      for (const vlPoint3f& p : c->points) evaluatePoint(ctx, p.x(), p.y(), p.z(), false);
    }
    c->snapshot = saveRows(c->run->d.corr_max2.rows(), 10, c->run->s.npeaks_total);
    const bench::Allocations before = bench::allocationCount();
    for (int i = 0; i < kAllocationPoints; ++i) {
      const vlPoint3f& p = c->points[static_cast<std::size_t>(i) % c->points.size()];
      evaluatePoint(ctx, p.x(), p.y(), p.z(), false);
    }
    const bench::Allocations after = bench::allocationCount();
    c->allocations = bench::Allocations{after.cpp - before.cpp, after.c - before.c};
    c->buildTerms = buildMultiplyAdds(bw, c->shells());
    g_allocations[bw] = c->allocations;
    g_points[bw] = c->points.size();
  }
  g_case = std::move(c);
  return g_case->run ? g_case.get() : nullptr;
}

// The prepared case, or null after marking the benchmark skipped.
PointCase* caseOrSkip(benchmark::State& state, int bw) {
  PointCase* c = caseFor(bw);
  if (c == nullptr) state.SkipWithError("the case cannot be prepared");
  return c;
}

template <typename Body>
void perSample(benchmark::State& state, int bw, Body body) {
  PointCase* c = caseOrSkip(state, bw);
  if (c == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    body(*c, c->samples[i]);
    i = (i + 1) % c->samples.size();
  }
}

// ------------------------------------------------------------------ steps

void wholePoint(benchmark::State& state, int bw) {
  PointCase* c = caseOrSkip(state, bw);
  if (c == nullptr) return;
  SearchContext ctx = c->context();
  restoreRows(c->run->d.corr_max2.rows(), 10, c->run->s.npeaks_total, c->snapshot);
  for (auto _ : state) {
    const vlPoint3f& p = c->points[c->next];
    evaluatePoint(ctx, p.x(), p.y(), p.z(), false);
    c->next = (c->next + 1) % c->points.size();
  }
  state.counters["points"] = static_cast<double>(c->points.size());
  state.counters["new"] = static_cast<double>(c->allocations.cpp) / kAllocationPoints;
  state.counters["malloc"] = static_cast<double>(c->allocations.c) / kAllocationPoints;
}

void sampling(benchmark::State& state, int bw) {
  perSample(state, bw, [](PointCase& c, const StepInputs& in) { benchmark::DoNotOptimize(sampleRays(c, in.at)); });
}

void transform(benchmark::State& state, int bw) {
  perSample(state, bw, [](PointCase& c, const StepInputs& in) {
    vlSpherical* sph = c.run->m.sph_hi.get();
    for (int r = 1; r < in.rmax; ++r) sph->sphCoef(r, rcoeffs, icoeffs);
    benchmark::ClobberMemory();
  });
}

void build(benchmark::State& state, int bw) {
  perSample(state, bw, [bw](PointCase&, const StepInputs& in) {
    std::fill(integralr, integralr + sizeIntegral, 0.0f);
    std::fill(integrali, integrali + sizeIntegral, 0.0f);
    ModelCursor cursor{integralAux1, t_index, t_ind2};
    const std::size_t per = static_cast<std::size_t>(bw * (bw + 1) / 2);
    for (int r = 1; r < in.rmax; ++r)
      add_shell(bw, in.coefR.data() + (r - 1) * per, in.coefI.data() + (r - 1) * per, cursor, integralr, integrali);
    fourier_corr(bw, integralr, integrali, vld, coef_corr);
    benchmark::ClobberMemory();
  });
}

void inverseFft(benchmark::State& state, int bw) {
  PointCase* c = caseOrSkip(state, bw);
  if (c == nullptr) return;
  // The transform's cost does not depend on the data; zeros stay finite.
  std::fill(coef_corr, coef_corr + grid_floats(bw), 0.0f);
  for (auto _ : state) {
    fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(coef_corr), coef_corr);
    benchmark::ClobberMemory();
  }
}

void peaks(benchmark::State& state, int bw) {
  perSample(state, bw, [bw](PointCase& c, const StepInputs& in) {
    const RunSettings& s = c.run->s;
    benchmark::DoNotOptimize(
        best_angles(in.grid.data(), bw, 2 * bw, s.dist_cut_rot, c.run->d.corr.rows(), 1.0f, s.npeaks_point));
  });
}

void merge(benchmark::State& state, int bw) {
  PointCase* c = caseFor(bw);
  if (c != nullptr) restoreRows(c->run->d.corr_max2.rows(), 10, c->run->s.npeaks_total, c->snapshot);
  perSample(state, bw, [](PointCase& c, const StepInputs& in) {
    const RunSettings& s = c.run->s;
    float** corr = c.run->d.corr.rows();
    restoreRows(corr, 7, s.npeaks_point, in.peakRows);
    benchmark::DoNotOptimize(best_solutions(corr, in.npeaks, c.run->d.corr_max2.rows(), s.npeaks_total, in.at.x(),
                                            in.at.y(), in.at.z(), 1.0f, s.dist_cut_rot, s.dist_cut_trans));
  });
}

// ----------------------------------------------------------------- floors

// The sampler's rays read on the raw array: a trilinear read with
// precomputed strides at each position inside [0, dim-1) on every axis.
float rawRays(const vlVolume* vol, int bw, int shells, float rho, const vlPoint3f& c, float* out) {
  const float* data = static_cast<const float*>(const_cast<vlVolume*>(vol)->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
  const vlDim d = vol->dim();
  const std::size_t sy = d.x(), sz = static_cast<std::size_t>(d.x()) * d.y();
  const float lx = d.x() - 1.0f, ly = d.y() - 1.0f, lz = d.z() - 1.0f;
  sphrays::ComputedSteps steps(bw, rho);
  float* o = out;
  for (int i = 0; i < 2 * bw; ++i) {
    steps.row(i);
    for (int j = 0; j < 2 * bw; ++j) {
      const sphrays::Step st = steps.column(j);
      float x = c.x(), y = c.y(), z = c.z();
      for (int r = 0; r < shells; ++r) {
        if (!(x >= 0.0f && y >= 0.0f && z >= 0.0f && x < lx && y < ly && z < lz)) break;
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y), z0 = static_cast<int>(z);
        const float fx = x - x0, fy = y - y0, fz = z - z0;
        const float* v = data + (x0 + y0 * sy + z0 * sz);
        const float c00 = v[0] * (1 - fz) + v[sz] * fz, c01 = v[sy] * (1 - fz) + v[sy + sz] * fz;
        const float c10 = v[1] * (1 - fz) + v[1 + sz] * fz, c11 = v[1 + sy] * (1 - fz) + v[1 + sy + sz] * fz;
        *o++ = (c00 * (1 - fy) + c01 * fy) * (1 - fx) + (c10 * (1 - fy) + c11 * fy) * fx;
        x += st.x;
        y += st.y;
        z += st.z;
      }
    }
  }
  return o > out ? o[-1] : 0.0f;
}

void floorTrilinear(benchmark::State& state, int bw) {
  PointCase* c = caseOrSkip(state, bw);
  if (c == nullptr) return;
  std::vector<float> out(static_cast<std::size_t>(4 * bw * bw) * static_cast<std::size_t>(c->shells()));
  perSample(state, bw, [&out](PointCase& pc, const StepInputs& in) {
    benchmark::DoNotOptimize(
        rawRays(pc.run->t.vol_lo.get(), pc.bw, pc.shells(), pc.run->s.rho_width, in.at, out.data()));
  });
}

// Per shell: the azimuthal split DFT of the plane and the 2bw cosine
// transforms of the polar columns in one batch, on FFTW's own.
void floorTransformFftw(benchmark::State& state, int bw) {
  PointCase* c = caseOrSkip(state, bw);
  if (c == nullptr) return;
  const int n = 2 * bw;
  const std::size_t plane = static_cast<std::size_t>(n) * n;
  vlSpherical* sph = c->run->m.sph_hi.get();
  FftwFloats re(plane), zero(plane), out(2 * plane), columns(plane), cosines(plane);
  const fftwf_r2r_kind kind = FFTW_REDFT10;
  fftwf_plan dct = fftwf_plan_many_r2r(1, &n, n, columns.p, nullptr, 1, n, cosines.p, nullptr, 1, n, &kind, FFTW_ESTIMATE);
  perSample(state, bw, [&](PointCase&, const StepInputs& in) {
    for (int r = 1; r < in.rmax; ++r) {
      fftwf_execute_split_dft(sph->fftPlan, re.p, zero.p, out.p, out.p + plane);
      fftwf_execute(dct);
    }
    benchmark::ClobberMemory();
  });
  fftwf_destroy_plan(dct);
}

// As many real multiply-adds as the correlation build makes, streamed
// over arrays that stay in the first-level cache.
void floorMultiplyAdd(benchmark::State& state, int bw) {
  PointCase* c = caseOrSkip(state, bw);
  if (c == nullptr) return;
  const int length = 1024;
  std::vector<float> x(length, 0.5f), y(length, 0.0f);
  const long long rounds = std::max<long long>(1, c->buildTerms / length);
  for (auto _ : state) {
    for (long long k = 0; k < rounds; ++k) {
      const float a = 1e-3f * static_cast<float>(k & 7);
      for (int i = 0; i < length; ++i) y[static_cast<std::size_t>(i)] += a * x[static_cast<std::size_t>(i)];
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
}

void floorC2r(benchmark::State& state, int bw) {
  const int n = 2 * bw;
  FftwFloats grid(static_cast<std::size_t>(grid_floats(bw)));
  fftwf_plan p = fftwf_plan_dft_c2r_3d(n, n, n, reinterpret_cast<fftwf_complex*>(grid.p), grid.p, FFTW_ESTIMATE);
  std::fill(grid.p, grid.p + grid.size, 0.0f);
  for (auto _ : state) {
    fftwf_execute(p);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(p);
}

// One pass over the (2bw)^3 grid: how many values are positive.
void floorGridPass(benchmark::State& state, int bw) {
  perSample(state, bw, [](PointCase&, const StepInputs& in) {
    int positive = 0;
    for (float v : in.grid) positive += v > 0.0f;
    benchmark::DoNotOptimize(positive);
  });
}

// ----------------------------------------------------------------- report

struct Step {
  const char* name;
  void (*run)(benchmark::State&, int);
  const char* floorName;  // null: no floor
  void (*floor)(benchmark::State&, int);
};

const Step kSteps[] = {
    {"sampling", sampling, "trilinear reads", floorTrilinear},
    {"transform", transform, "FFTW of the transform", floorTransformFftw},
    {"correlation build", build, "multiply-add stream", floorMultiplyAdd},
    {"c2r", inverseFft, "FFTW c2r", floorC2r},
    {"peak search", peaks, "grid pass", floorGridPass},
    {"merge", merge, nullptr, nullptr},
};

std::string stepName(int bw, const char* what) { return "bw" + std::to_string(bw) + "/" + what; }
std::string floorName(int bw, const char* what) { return "bw" + std::to_string(bw) + "/floor: " + what; }

// Prints the usual table and keeps each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        ms_[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

  // Per bandwidth: each step's time per point, its floor and their ratio, the
  // sums, the whole point and the allocations of the point loop. False when
  // the point loop allocates.
  bool summary() const {
    bool clean = true;
    for (int bw : kBandwidths) {
      const double whole = get(stepName(bw, "point"));
      if (whole < 0) continue;
      std::printf("\n%s, bw %d, %zu points: ms per point\n", g_files.name.c_str(), bw, g_points[bw]);
      std::printf("  %-20s %10s  %-24s %10s %7s\n", "step", "time", "floor", "time", "ratio");
      double steps = 0, floors = 0;
      for (const Step& s : kSteps) {
        const double t = get(stepName(bw, s.name));
        const double f = s.floor ? get(floorName(bw, s.floorName)) : -1;
        steps += std::max(t, 0.0);
        floors += std::max(f, 0.0);
        if (f > 0)
          std::printf("  %-20s %10.4f  %-24s %10.4f %7.2f\n", s.name, t, s.floorName, f, t / f);
        else
          std::printf("  %-20s %10.4f  %-24s %10s %7s\n", s.name, t, "-", "-", "-");
      }
      std::printf("  %-20s %10.4f  %-24s %10.4f %7.2f\n", "sum of the steps", steps, "sum of the floors", floors,
                  steps / floors);
      std::printf("  %-20s %10.4f  %-24s %10s %7.2f\n", "whole point", whole, "", "", whole / floors);
      const bench::Allocations a = g_allocations[bw];
      std::printf("  allocations per point: %.1f by operator new%s, %.1f by the C functions\n",
                  static_cast<double>(a.cpp) / kAllocationPoints, a.cpp == 0 ? "" : " <- FAIL",
                  static_cast<double>(a.c) / kAllocationPoints);
      clean = clean && a.cpp == 0;
    }
    return clean;
  }

 private:
  double get(const std::string& name) const {
    const auto it = ms_.find(name);
    return it == ms_.end() ? -1 : it->second;
  }
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  g_files = bench::chosenCase(argc, argv, "groel", args);
  int n = static_cast<int>(args.size());
  for (int bw : kBandwidths) {
    benchmark::RegisterBenchmark(stepName(bw, "point").c_str(), wholePoint, bw)->Unit(benchmark::kMillisecond);
    for (const Step& s : kSteps) {
      benchmark::RegisterBenchmark(stepName(bw, s.name).c_str(), s.run, bw)->Unit(benchmark::kMillisecond);
      if (s.floor)
        benchmark::RegisterBenchmark(floorName(bw, s.floorName).c_str(), s.floor, bw)->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool clean = reporter.summary();
  g_case.reset();
  benchmark::Shutdown();
  return clean ? 0 : 1;
}
