/*
 * Prepares a run's process-wide state in the fixed order of startRun: residue templates, a memory
 * check, optional FFTW wisdom, optional trigonometric tables, the Wigner coefficients, the
 * correlation buffers with their inverse FFT plan, and the peak tables. Each step prints a message
 * and returns false on failure, and startRun stops at the first one. The correlation pointers,
 * plan and vld are globals. allocateCorrelationBuffers and loadWigner release what they held
 * before, so they can be called again, and StartupData's destructor frees them at the end. The
 * data files are checked for size and for finite values, then compared against values expected for
 * the bandwidth before they are accepted.
 */
#include "startup.h"

#include <fftw3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "Correlation.h"
#include "ResIni.h"
#include "fmat.h"
#include "fwr_io.h"
#include "memory.h"
#include "obj_vlsphh.h"
#include "textline.h"

namespace {

// Zeroed array, or null instead of a throw, so allocateCorrelationBuffers can test all its arrays
// in one condition.
float* newFloats(long long n) { return new (std::nothrow) float[static_cast<std::size_t>(n)](); }

template <typename T>
void freeArray(T*& p) {
  // delete[] on null does nothing, and clearing the pointer lets releaseCorrelationBuffers run any
  // number of times.
  delete[] p;
  p = nullptr;
}

// Bytes of the Wigner recursion's two (2 bw)^2 work matrices.
unsigned long long recursionBytes(int bw) { return sizeof(float) * 2ULL * (2ULL * bw) * (2ULL * bw); }

// Reads n floats at the stream's position; false on a short read.
bool readFloats(std::ifstream& in, std::vector<float>& into, long long n) {
  // assign may throw bad_alloc, which readTrigTables catches and reports as a memory failure.
  into.assign(static_cast<std::size_t>(n), 0.0f);
  in.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(n * sizeof(float)));
  return in.good();
}

// The header counts only size the tables: the section that bandwidth bw
// reads must hold its steps, or the search would sample along wrong rays.
// The tolerance takes a file computed in double or in single precision.
bool tablesHoldBandwidth(const std::string& file, int bw, const std::vector<float>& buf_theta,
                         const std::vector<float>& buf_lambda) {
  constexpr float kTolerance = 1e-3f;
  // Counts ray directions whose stored value is off by more than the tolerance; the message sets
  // that count against the 4 bw^2 directions.
  const long long off = FOPS::trig_tables_mismatches(bw, buf_lambda.data(), buf_theta.data(), kTolerance);
  if (off == 0) return true;
  std::printf(
      "ERROR: the trigonometric table file %s does not hold the steps of bandwidth %d: %lld of its %d ray "
      "directions differ by more than %g\n",
      file.c_str(), bw, off, 4 * bw * bw, kTolerance);
  return false;
}

// The correlation reads the Wigner matrices at pi/2 (in single precision).
constexpr float kHalfPi = 1.5707964f;

// The file's size only tells its bandwidth: the degrees the run reads must
// hold the matrices at pi/2, or the search would score wrong rotations. The
// tolerance takes a file computed in double precision.
bool coefficientsHoldBandwidth(const RunSettings& s) {
  constexpr float kTolerance = 1e-3f;
  int degree = -1;
  // A false result is reported as a memory failure sized for the recursion's work matrices, e.g.
  // bw 64: 4 * 2 * 128 * 128 = 131072 bytes; degree stays -1 when every degree matches.
  if (!vld->firstDegreeOff(s.bw, kHalfPi, kTolerance, degree))
    return outOfMemory("checking the Wigner coefficients", recursionBytes(s.bw));
  if (degree < 0) return true;
  std::printf(
      "ERROR: the Wigner coefficient file %s does not hold the Wigner d matrices at pi/2 of bandwidth %d: degree %d "
      "differs by more than %g\n",
      s.file_ddd.c_str(), s.bw, degree, kTolerance);
  return false;
}

// FFTW's own reader would read a device such as /dev/zero on forever: the
// text is read here first, with bounds (wisdom files are a few kB).
constexpr std::size_t kMaxWisdomBytes = std::size_t(16) << 20;

bool readWisdom(std::FILE* f, const std::string& file, std::string& text) {
  std::string line;
  for (;;) {
    // The room left for the next line shrinks as text grows and is zero once 16 MiB is held, so
    // any further line comes back Cut.
    const std::size_t room = text.size() < kMaxWisdomBytes ? kMaxWisdomBytes - text.size() : 0;
    const TextLine read = readTextLine(f, line, room, LongLine::Stop);
    if (read == TextLine::End) return true;
    if (read == TextLine::NulByte) {
      std::printf("  Error-> the wisdom file %s holds a NUL byte: it is no wisdom file\n", file.c_str());
      return false;
    }
    if (read == TextLine::Cut) {
      std::printf("  Error-> the wisdom file %s holds more than %zu bytes: it is no wisdom file\n", file.c_str(),
                  kMaxWisdomBytes);
      return false;
    }
    text += line;
    text += '\n';
  }
}

void allocatePeakTables(const RunSettings& s, StartupData& d) {
  // corr_max2 and corr are always made; the global tables, names and centres only for runs over
  // more than one structure, and otherwise stay empty.
  d.corr_max2 = PeakRows(10, s.npeaks_total);
  d.corr = PeakRows(7, s.npeaks_point);
  if (s.number_pdbs() <= 1) return;
  d.corr_max_total = PeakRows(10, s.npeaks_total_global);
  d.corr_names.assign(static_cast<std::size_t>(s.npeaks_total_global), std::string());
  d.centers.assign(static_cast<std::size_t>(s.npeaks_total_global), Tcoor{0.0f, 0.0f, 0.0f});
}

}  // namespace

void fillLaplacian(float* kernel) {
  // In cell i + 3j + 9k, cells 4, 10, 12, 14, 16 and 22 are 13 -/+ 9, 3 and 1, the six face
  // neighbours; the weights sum to -0.5 + 6/12 = 0.
  for (int i = 0; i < 27; ++i) kernel[i] = 0.0f;
  kernel[13] = -0.5f;
  for (int i : {4, 10, 12, 14, 16, 22}) kernel[i] = 1.0f / 12.0f;
}

void fillSmooth(float* kernel) {
  // Twenty edges and corners at 1/36, six faces at 2/36 and the centre at 4/36 sum to 36/36.
  for (int i = 0; i < 27; ++i) kernel[i] = 1.0f / 36.0f;
  kernel[13] = 1.0f / 9.0f;
  for (int i : {4, 10, 12, 14, 16, 22}) kernel[i] = 1.0f / 18.0f;
}

// pointers_ holds each row's data pointer; the rows are never resized afterwards, and moving a
// vector keeps its buffer, so the float** stays valid after a move.
PeakRows::PeakRows(int rows, int length) : length_(length) {
  try {
    data_.assign(static_cast<std::size_t>(rows), std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    for (std::vector<float>& row : data_) pointers_.push_back(row.data());
  } catch (const std::bad_alloc&) {
    // The failure is rethrown as OutOfMemory with rows * length floats, e.g. 10 x 1000 gives 40000
    // bytes.
    throw OutOfMemory("the peak tables", sizeof(float) * static_cast<unsigned long long>(rows) * length);
  }
}

// The Wigner recursion's two (2 bw)^2 work matrices are freed before the
// buffers are made, and are smaller than the grid: they never add to the peak.
BandwidthSizes::BandwidthSizes(int bw)
    : bw(bw),
      bw1(bw + 1),
      bw12(bw1 * bw1),
      N(sum_odd_squares(bw1)),
      coefficients(bw * (bw + 1) / 2),
      integral(static_cast<int>(sum_odd_squares(bw))),
      grid(grid_floats(bw)),
      indexInts(static_cast<long long>(bw) * (bw + 1) * (bw + 2) / 3),
      buffers(sizeof(float) * static_cast<unsigned long long>(grid + 2LL * integral + 4LL * coefficients)),
      tables(sizeof(float) * static_cast<unsigned long long>(bw12 + 2 * N)),
      bytes(buffers + sizeof(float) * static_cast<unsigned long long>(integral) + vlSpherical::transformBytes(bw)) {}

unsigned long long BandwidthSizes::withModel(int planes, int rho_max) const {
  // Shells 1 .. rho_max - 1, so none for rho_max 0 or 1.
  const unsigned long long shells = rho_max > 1 ? static_cast<unsigned long long>(rho_max - 1) : 0;
  const unsigned long long perShell =
      static_cast<unsigned long long>(coefficients) * (sizeof(twoFloat) + sizeof(int)) + indexInts * sizeof(int);
  return bytes + vlSpherical::planeBytes(bw, planes) + shells * perShell;
}

bool correlationBuffersFit(const RunSettings& s, unsigned long long available) {
  const BandwidthSizes z(s.bw);
  const std::string what = "the correlation buffers of bandwidth " + std::to_string(s.bw);
  // The tables count only when -T reads them.
  return fitsInMemory(stdout, what.c_str(), z.bytes + (s.triFile ? z.tables : 0), available);
}

StartupData::~StartupData() {
  // The buffers and plan go first, then vld.
  releaseCorrelationBuffers();
  delete vld;
  vld = nullptr;
}

bool importWisdom(const std::string& file) {
  std::printf("%s>\n%s>  Getting wis data from %s\n%s>\n", kLog, kLog, file.c_str(), kLog);
  std::error_code ec;
  // Refused here because opening a folder for reading need not fail.
  if (std::filesystem::is_directory(file, ec)) {
    std::printf("  Error-> the wisdom file %s is a folder\n", file.c_str());
    return false;
  }
  const fwr::InFile f(std::fopen(file.c_str(), "r"));
  if (!f) {
    std::printf("  Error-> the wisdom file %s does not exist\n", file.c_str());
    return false;
  }
  std::string text;
  if (!readWisdom(f.get(), file, text)) return false;
  // FFTW returns 0 when the text is not valid wisdom.
  if (fftwf_import_wisdom_from_string(text.c_str()) == 0) {
    std::printf("  Error-> the wisdom information cannot be loaded. Are you sure %s is a valid wisdom file\n,",
                file.c_str());
    return false;
  }
  return true;
}

bool readTrigTables(const std::string& file, int bw, std::vector<float>& buf_theta, std::vector<float>& buf_lambda) {
  const BandwidthSizes z(bw);
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  // A failure leaves ec set and is reported as a file that cannot be opened.
  const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
  if (!in.is_open() || ec) {
    std::printf("ERROR: the trigonometric table file %s cannot be opened\n", file.c_str());
    return false;
  }
  std::printf("%s>\nzlmem>  Getting trig data %s\nzlmem>\n", kLog, file.c_str());
  std::int32_t infoFile[2] = {0, 0};
  // Header: two int32 counts, the theta table's entries, then the second table's.
  if (!in.read(reinterpret_cast<char*>(infoFile), sizeof infoFile)) {
    std::printf("ERROR: File trigInfo has no header\n");
    return false;
  }
  // Larger tables are accepted; only their first bw12 and 2N values are read.
  if (infoFile[0] < z.bw12 || infoFile[1] < 2 * z.N) {
    std::printf("ERROR: File trigInfo have not enough coefficients\n");
    return false;
  }
  // Ends of the needed values in 64 bits, checked against the file size
  // before reading: the header may promise more than the file holds.
  const auto holds = [bytes](long long end) { return static_cast<std::uintmax_t>(end) <= bytes; };
  // The second table starts behind the whole theta table.
  const long long lambdaOffset = 8 + 4LL * infoFile[0];
  // Example bw 8: bw12 81 and N = 9 * 323 / 3 = 969; with a header count of 100 the second table
  // starts at byte 8 + 400 = 408 and must end by byte 408 + 4 * 1938 = 8160.
  try {
    if (!holds(8 + 4LL * z.bw12) || !readFloats(in, buf_theta, z.bw12)) {
      std::printf("ERROR:thetaInfo cannot be read\n");
      return false;
    }
    if (!holds(lambdaOffset + 4 * 2 * z.N) || !in.seekg(static_cast<std::streamoff>(lambdaOffset)) ||
        !readFloats(in, buf_lambda, 2 * z.N)) {
      std::printf("ERROR:lambdaInfo cannot be read\n");
      return false;
    }
  } catch (const std::bad_alloc&) {
    return outOfMemory("the trigonometric tables", z.tables);
  }
  // Non-finite values are refused before the tolerance comparison, which they would make
  // meaningless.
  const long long bad =
      countNonFinite(buf_theta.data(), buf_theta.size()) + countNonFinite(buf_lambda.data(), buf_lambda.size());
  if (bad > 0) {
    std::printf("ERROR: the trigonometric table file %s holds %lld values that are not finite\n", file.c_str(), bad);
    return false;
  }
  return tablesHoldBandwidth(file, bw, buf_theta, buf_lambda);
}

bool loadWigner(const RunSettings& s) {
  // Any earlier object is freed first; vld then points at the new one even when reading it fails,
  // and the destructor frees it.
  delete vld;
  if (!s.dddFile) {
    vld = new vlDCoef(s.bw, kHalfPi);
    const unsigned long long bytes = sizeof(float) * static_cast<unsigned long long>(vlDCoefCount(s.bw));
    // An invalid computed object is taken as a failed allocation.
    return vld->isValid() || outOfMemory("the Wigner coefficients", bytes + recursionBytes(s.bw));
  }
  vld = new vlDCoef();
  std::string why;
  if (!vld->readf(s.file_ddd.c_str(), &why)) {
    std::printf("ERROR: the Wigner coefficient file %s cannot be read: %s\n", s.file_ddd.c_str(), why.c_str());
    return false;
  }
  // A file of higher bandwidth is accepted; only the degrees below bw are checked.
  if (vld->bw < s.bw) {
    std::printf("ERROR: the Wigner coefficient file %s holds bandwidth %d, below bw %d\n", s.file_ddd.c_str(), vld->bw,
                s.bw);
    return false;
  }
  std::printf("zlmem>\nzlmem>  Geting ddd data from %s\nzlmem>\n", s.file_ddd.c_str());
  return coefficientsHoldBandwidth(s);
}

bool allocateCorrelationBuffers(int bw) {
  // Releasing first keeps a repeated call from leaking the previous buffers.
  releaseCorrelationBuffers();
  const BandwidthSizes z(bw);
  sizeIntegral = z.integral;
  rcoeffs = newFloats(z.coefficients);
  icoeffs = newFloats(z.coefficients);
  rcoeffs2 = newFloats(z.coefficients);
  icoeffs2 = newFloats(z.coefficients);
  integralr = newFloats(z.integral);
  integrali = newFloats(z.integral);
  coef_corr = fftwf_alloc_real(static_cast<std::size_t>(z.grid));
  // Arrays already allocated are kept and freed by releaseCorrelationBuffers.
  if (!rcoeffs || !icoeffs || !rcoeffs2 || !icoeffs2 || !integralr || !integrali || !coef_corr) {
    const std::string what = "the correlation buffers of bandwidth " + std::to_string(bw);
    return outOfMemory(what.c_str(), z.buffers);
  }
  const int n = 2 * bw;
  // Complex-to-real transform in place on the (2 bw)^3 grid. The last axis holds bw + 1 complex
  // values, that is 2 bw + 2 floats, so for bw 16 the grid is 32 * 32 * 34 = 34816 floats.
  plan = fftwf_plan_dft_c2r_3d(n, n, n, reinterpret_cast<fftwf_complex*>(coef_corr), coef_corr, FFTW_ESTIMATE);
  if (plan == nullptr) {
    std::printf("ERROR: no FFT plan for the %dx%dx%d correlation grid\n", n, n, n);
    return false;
  }
  // Planning may scribble on the array.
  for (long long i = 0; i < z.grid; ++i) coef_corr[i] = 0.0f;
  return true;
}

void releaseCorrelationBuffers() {
  // The plan is destroyed before the array it was made on is freed.
  if (plan != nullptr) fftwf_destroy_plan(plan);
  plan = nullptr;
  fftwf_free(coef_corr);
  coef_corr = nullptr;
  freeArray(rcoeffs);
  freeArray(icoeffs);
  freeArray(rcoeffs2);
  freeArray(icoeffs2);
  freeArray(integralr);
  freeArray(integrali);
}

void buildTemplates() { init_aminoacids(Rosseta, pdb); }

bool startRun(const RunSettings& s, StartupData& d) {
  // The templates are built first, so structures can be read even if a later step fails.
  buildTemplates();
  // The memory check runs before any buffer or file is loaded.
  if (!correlationBuffersFit(s, physicalMemory())) return false;
  // Wisdom is imported before allocateCorrelationBuffers makes the plan.
  if (s.wisFile && !importWisdom(s.file_wis)) return false;
  if (s.triFile && !readTrigTables(s.file_tri, s.bw, d.buf_theta, d.buf_lambda)) return false;
  if (!loadWigner(s)) return false;
  if (!allocateCorrelationBuffers(s.bw)) return false;
  // Last step: PeakRows throws OutOfMemory instead of returning false.
  allocatePeakTables(s, d);
  return true;
}
