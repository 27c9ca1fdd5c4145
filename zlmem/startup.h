// Run start-up: the fixed kernels, the residue templates, the optional
// pre-computed data files (FFTW wisdom, trigonometric tables, Wigner
// coefficients), the correlation buffers with their inverse FFT plan and the
// peak tables.
#ifndef ZLMEM_STARTUP_H
#define ZLMEM_STARTUP_H

#include <string>
#include <vector>

#include "Atomo.h"
#include "options.h"

// 3x3x3 kernels, cell i + 3j + 9k (centre 13).
// Laplacian: centre -0.5, the six face neighbours 1/12.
void fillLaplacian(float* kernel);
// Smoothing: centre 1/9, face neighbours 1/18, edges and corners 1/36 (sum 1).
void fillSmooth(float* kernel);

// Rows of floats handed to the correlation code as float**, all zero at first.
class PeakRows {
 public:
  PeakRows() = default;
  PeakRows(int rows, int length);
  PeakRows(const PeakRows&) = delete;
  PeakRows& operator=(const PeakRows&) = delete;
  PeakRows(PeakRows&&) = default;
  PeakRows& operator=(PeakRows&&) = default;

  float** rows() { return pointers_.data(); }
  int count() const { return static_cast<int>(pointers_.size()); }
  int length() const { return length_; }

 private:
  std::vector<std::vector<float>> data_;
  std::vector<float*> pointers_;
  int length_ = 0;
};

// Sizes derived from the bandwidth.
struct BandwidthSizes {
  explicit BandwidthSizes(int bw);
  int bw;
  int bw1;           // bw + 1
  int bw12;          // (bw + 1)^2: theta table entries
  long long N;       // bw1 (4 bw1^2 - 1) / 3: 2N second-table entries
  int coefficients;  // bw (bw + 1) / 2 per shell
  int integral;      // bw (4 bw^2 - 1) / 3
  long long grid;    // (2 bw)^2 (2 bw + 2) floats of the correlation grid
  long long indexInts;  // bw (bw + 1)(bw + 2) / 3: t_ind2 ints per model shell
  // Bytes allocateCorrelationBuffers allocates: the correlation grid, the
  // combined and the per-shell coefficients.
  unsigned long long buffers;
  // Bytes of the two trigonometric tables (-T).
  unsigned long long tables;
  // Bytes bw sizes for the whole search before a model is known: the
  // buffers, the Wigner coefficients and the transform tables and work areas
  // of the model's shell object (FFTW's own memory for its planner and plans,
  // about a quarter of a megabyte whatever bw, aside).
  unsigned long long bytes;
  // bytes with a model: its `planes` sampled shells and its description over
  // shells 1 .. rho_max - 1 (integralAux1, t_index, t_ind2).
  unsigned long long withModel(int planes, int rho_max) const;
};

// True when what the run's bandwidth sizes before a model is known (with
// the -T tables) fits in available bytes of memory (0: unknown); otherwise
// false after a message on standard output giving the bytes needed.
bool correlationBuffersFit(const RunSettings& s, unsigned long long available);

struct StartupData {
  std::vector<float> buf_theta;   // -T only
  std::vector<float> buf_lambda;  // -T only
  PeakRows corr_max2;             // 10 x npeaks_total: the structure's solutions
  PeakRows corr;                  // 7 x npeaks_point: one point's peaks
  PeakRows corr_max_total;        // 10 x npeaks_total_global, multi-structure runs
  std::vector<std::string> corr_names;
  std::vector<Tcoor> centers;

  StartupData() = default;
  StartupData(const StartupData&) = delete;
  StartupData& operator=(const StartupData&) = delete;
  // Releases the process-wide correlation buffers and plan, and vld.
  ~StartupData();
};

// The residue templates (Rosseta atom types, pdb hydrogen names), built once
// per process: structures can be read from then on.
void buildTemplates();

// Everything after the command line up to the target map, the templates
// included. False after an "ERROR: ..." or "Error->" line on standard output:
// the run ends with status 1.
bool startRun(const RunSettings& s, StartupData& d);

// FFTW wisdom from a text file; false after a message.
bool importWisdom(const std::string& file);
// The first bw12 values of the theta table and the first 2N of the second
// table of a trigonometric table file; false after a message.
bool readTrigTables(const std::string& file, int bw, std::vector<float>& buf_theta, std::vector<float>& buf_lambda);
// The Wigner coefficients (global vld) from a file holding bandwidth bw or
// more, or computed at pi/2; false after a message.
bool loadWigner(const RunSettings& s);
// The correlation globals sized for bw (new[] arrays; coef_corr from
// fftwf_alloc_real), plan made on coef_corr, which is zeroed after planning.
bool allocateCorrelationBuffers(int bw);
// Frees whatever of those buffers and the plan is held and clears the pointers.
void releaseCorrelationBuffers();

#endif
