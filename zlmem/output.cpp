#include "output.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#include "AtomOperator.h"
#include "frotate.h"
#include "fwr.h"
#include "ranking.h"

namespace {

// The fitted maps are named by this, whatever the base name.
const char* const kMapBaseName = "zlmEM";

struct Pose {
  float psi, theta, phi;  // radians
  float x, y, z;          // voxels of the target map
  float corr;
};

Pose poseOf(float** list, int i) {
  return Pose{list[1][i], list[2][i], list[3][i], list[4][i], list[5][i], list[6][i], list[0][i]};
}

// The fitted centre in Å.
void worldCentre(const TargetMap& t, const Pose& p, float* P) {
  const vlUnit u = t.vol_lo->units();
  P[0] = p.x * u.x() + t.origin_lo.x();
  P[1] = p.y * u.y() + t.origin_lo.y();
  P[2] = p.z * u.z() + t.origin_lo.z();
}

// The rotation that carries the centred model to the pose.
EulerRot rotationOf(const Pose& p) {
  float a[3];
  poseRotationAngles(p.psi, p.theta, p.phi, a);
  return EulerRot(a[0], a[1], a[2], 0);
}

// Model centre to the origin, rotation, centre to P.
void place(Macromolecule& copy, const float* shift, const Pose& p, float* P) {
  float offset[3] = {shift[0], shift[1], shift[2]};
  EulerRot rotation = rotationOf(p);
  copy.moveAll(offset);
  copy.applyAtoms(&rotation);
  copy.moveAll(P);
}

// False when the file cannot be written (the writer removes what it wrote).
bool writeSolutionStructure(Macromolecule& copy, const std::string& file) {
  if (copy.writePDB(file.c_str(), true, false)) return true;
  std::fprintf(stderr, "%s> ERROR: the solution file %s cannot be written\n", kLog, file.c_str());
  return false;
}

void printHeader(const ModelState& m) {
  const std::string hyphens(73, '-');
  std::printf("%s> Step 3: Saving Solutions...\n%s>\n", kLog, kLog);
  std::printf("%s>\n", kLog);
  std::printf("%s> Center PDB  at %7.4f %7.4f %7.4f\n", kLog, m.mov2[0], m.mov2[1], m.mov2[2]);
  std::printf("%s> %s\n", kLog, hyphens.c_str());
  std::printf("%s>        Psi   Theta     Phi         X        Y        Z    Corr\n", kLog);
  std::printf("%s> %s\n", kLog, hyphens.c_str());
}

// Model atom i meets reference atom partner[i] in every row's RMSD: its
// namesake (same chain, residue number, insertion code and atom name) when
// every model atom has exactly one. Otherwise no partners: the atoms meet in
// file order, as Macromolecule::rmsd pairs them.
std::vector<int> referencePartners(Macromolecule* ref, const ModelState& m) {
  std::vector<int> partner;
  const int unpaired = m.mol->pairByIdentity(ref, partner);
  if (unpaired == 0) return partner;
  const int model = m.mol->get_num_atoms();
  const int reference = ref->get_num_atoms();
  std::fprintf(stderr,
               "%s> Warning: %d of the model's %d atoms have no single atom of the same chain, residue number, "
               "insertion code and name in the reference: the RMSD pairs atoms in file order\n",
               kLog, unpaired, model);
  if (model != reference)
    std::fprintf(stderr, "%s> Warning: the reference has %d atoms and the model %d: the RMSD pairs the first %d\n",
                 kLog, reference, model, reference < model ? reference : model);
  return {};
}

// One solution of a single-structure fit; false when one of its files failed.
bool singleSolution(const RunSettings& s, const TargetMap& t, const ModelState& m, const Pose& p, int i,
                    OutputFile& chimera, Macromolecule* ref, const std::vector<int>& partner) {
  bool ok = true;
  Macromolecule copy(m.mol.get());
  float P[3];
  worldCentre(t, p, P);
  if (s.chimera) {
    const float record[6] = {P[0], P[1], P[2], static_cast<float>(degrees(p.phi)), static_cast<float>(degrees(p.theta)),
                             static_cast<float>(degrees(p.psi))};
    ok = chimera.write(record, 6);
  }
  // The RMSD is that of the solution's pose, whether or not its file is written.
  if (s.save_files || ref != nullptr) place(copy, m.mov2, p, P);
  if (s.save_files) ok = writeSolutionStructure(copy, solutionFileName(s.base_name, i + 1)) && ok;
  const double a = degrees(p.psi), b = degrees(p.theta), c = degrees(p.phi);
  if (ref != nullptr)
    std::printf("%s> %2d %7.2f %7.2f %7.2f  %8.4f %8.4f %8.4f  %6.3f %f\n", kLog, i + 1, a, b, c, P[0], P[1], P[2],
                p.corr, partner.empty() ? copy.rmsd(ref) : copy.rmsd(ref, partner));
  else
    std::printf("%s> %2d %7.2f %7.2f %7.2f  %8.4f %8.4f %8.4f  %6.3f\n", kLog, i + 1, a, b, c, P[0], P[1], P[2],
                p.corr);
  return ok;
}

// One solution of a structure list: the structure is read afresh as it is in its file.
bool listedSolution(const RunSettings& s, const TargetMap& t, const FinalSolutions& f, const Pose& p, int i) {
  const std::string& name = (*f.names)[static_cast<std::size_t>(i)];
  bool ok = true;
  Macromolecule copy;
  if (!copy.readPDB(name.c_str())) {
    std::fprintf(stderr, "%s> ERROR: the structure %s can no longer be read\n", kLog, name.c_str());
    ok = false;
  } else if (s.save_files) {
    const Tcoor& c = (*f.centers)[static_cast<std::size_t>(i)];
    const float shift[3] = {c.x, c.y, c.z};
    float P[3];
    worldCentre(t, p, P);
    place(copy, shift, p, P);
    ok = writeSolutionStructure(copy, solutionFileName(s.base_name, i + 1));
  }
  const float* g = t.toInputGrid;  // positions on the grid of the map the user gave
  std::printf("%s> %2d %7.2f %7.2f %7.2f  %6.2f %6.2f %6.2f   %6.3f  %s\n", kLog, i + 1, degrees(p.psi),
              degrees(p.theta), degrees(p.phi), p.x * g[0], p.y * g[1], p.z * g[2], p.corr, name.c_str());
  return ok;
}

// Names the solution files written: the fitted structures under the base
// name (none with --no_save), the fitted maps always as zlmEM%04d.mrc.
void printSavedIn(const RunSettings& s, int count) {
  if (s.pdb_option && s.save_files && count > 0)
    std::printf("%s>\n%s>         Saved in %s[1-%d].pdb files\n", kLog, kLog, s.base_name.c_str(), count);
  else if (!s.pdb_option && count > 0)
    std::printf("%s>\n%s>         Saved in %s[1-%d] mrc files\n", kLog, kLog, kMapBaseName, count);
  else
    std::printf("%s>\n%s>         No solution %s files were written\n", kLog, kLog,
                s.pdb_option ? "structure" : "map");
}

// Whether a file can be created in folder: a probe file is made and removed
// at once. Permission bits cannot tell (root passes them; /proc takes no file).
bool canCreateIn(const std::filesystem::path& folder) {
  std::random_device seed;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::filesystem::path probe = folder / (".zlmem-probe-" + std::to_string(seed()));
    std::error_code ec;
    if (std::filesystem::exists(probe, ec)) continue;
    std::FILE* f = std::fopen(probe.string().c_str(), "wx");  // never an existing file
    if (f == nullptr) return false;
    std::fclose(f);
    std::filesystem::remove(probe, ec);
    return true;
  }
  return false;
}

// The folder a run writes what into: an empty folder is the working folder.
bool folderWritable(const std::filesystem::path& folder, const char* what) {
  std::error_code ec;
  const std::filesystem::path shown =
      folder.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(folder, ec);
  const char* problem = nullptr;
  if (!std::filesystem::exists(shown, ec))
    problem = "does not exist";
  else if (!std::filesystem::is_directory(shown, ec))
    problem = "is not a folder";
  else if (!canCreateIn(shown))
    problem = "cannot be written";
  if (problem == nullptr) return true;
  std::fprintf(stderr, "\n  Error-> the folder '%s' for %s %s\n\n", shown.string().c_str(), what, problem);
  return false;
}

bool notAFolder(const std::string& file, const char* what) {
  std::error_code ec;
  if (!std::filesystem::is_directory(file, ec)) return true;
  std::fprintf(stderr, "\n  Error-> the file '%s' for %s is a folder\n\n",
               std::filesystem::absolute(file, ec).string().c_str(), what);
  return false;
}

// A folder where the run will write one of its files would be found only
// after the whole search.
bool noFolderInPlace(const RunSettings& s) {
  for (int i = 1; i <= s.nsolutions; ++i) {
    if (s.pdb_option && s.save_files && !notAFolder(solutionFileName(s.base_name, i), "the solution structures"))
      return false;
    if (!s.pdb_option && !notAFolder(solutionFileName(kMapBaseName, i, ".mrc"), "the fitted maps")) return false;
  }
  if (s.chimera && !notAFolder(kChimeraFile, "the Chimera solutions")) return false;
  return s.number_pdbs() <= 1 || notAFolder(kMultiLog, "the multi-structure log");
}

void printTotalTime(const Htimer& t_total, const timer& t_total_long) {
  const char* text = t_total_long.elapsed() < 2000.0 ? t_total.print_time_sec() : t_total_long.print_time_sec();
  std::printf("%s>         Total Time  %s\n%s>\n%s>\n", kLog, text, kLog, kLog);
}

}  // namespace

bool outputsWritable(const RunSettings& s) {
  const std::filesystem::path working;
  if (s.pdb_option && s.save_files &&
      !folderWritable(std::filesystem::path(solutionFileName(s.base_name, 1)).parent_path(),
                      "the solution structures"))
    return false;
  if (!s.pdb_option && !folderWritable(working, "the fitted maps")) return false;
  if (s.chimera && !folderWritable(working, "chimera.bin")) return false;
  if (s.number_pdbs() > 1 && !folderWritable(working, "zlmem_multi.log")) return false;
  return noFolderInPlace(s);
}

std::unique_ptr<Macromolecule> readReference(const std::string& file) {
  auto ref = std::make_unique<Macromolecule>();
  if (!readStructureFile(*ref, file, "reference structure")) return nullptr;
  ref->deleteHYDS();
  ref->delete_waters();
  return ref;
}

// Still open here, the file was left unfinished by a run that ended early:
// it is removed, so that nothing half-written stays.
OutputFile::~OutputFile() {
  if (f_ == nullptr) return;
  std::fclose(f_);
  std::remove(name_.c_str());
}

bool OutputFile::open(const char* mode) {
  f_ = std::fopen(name_.c_str(), mode);
  return f_ != nullptr;
}

bool OutputFile::write(const float* values, std::size_t n) {
  if (f_ != nullptr && std::fwrite(values, sizeof(float), n, f_) != n) fail();
  return ok_;
}

bool OutputFile::close() {
  if (f_ == nullptr) return ok_;
  const bool written = !std::ferror(f_);
  const bool closed = std::fclose(f_) == 0;
  f_ = nullptr;
  if (!written || !closed) fail();
  if (!ok_) std::remove(name_.c_str());  // nothing half-written is left behind
  return ok_;
}

void OutputFile::fail() {
  if (ok_) std::fprintf(stderr, "%s> ERROR: %s cannot be written; the file is removed\n", kLog, name_.c_str());
  ok_ = false;
}

std::string solutionFileName(const std::string& base, int number, const char* extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return base + digits + extension;
}

bool writeMapSolution(const TargetMap& t, const ModelState& m, const FinalSolutions& f, int i) {
  const Pose p = poseOf(f.list, i);
  std::printf("zlm_vol_em> %2d %7.2f %7.2f %7.2f  %6.2f %6.2f %6.2f   %6.3f\n", i + 1, degrees(p.psi),
              degrees(p.theta), degrees(p.phi), p.x, p.y, p.z, p.corr);
  const std::string file = solutionFileName(kMapBaseName, i + 1, ".mrc");
  vlVolume* cube = m.vol_hi_backup.get();
  auto vol_dump = std::make_unique<vlVolume>(cube->dim(), Float, cube->units());
  if (!vol_dump->isValid()) {
    std::fprintf(stderr, "%s> ERROR: no memory for the fitted map %s\n", kLog, file.c_str());
    return false;
  }
  float a[3];
  poseRotationAngles(p.psi, p.theta, p.phi, a);
  FOPS::rotate_interp(cube, vol_dump.get(), a[0], a[1], a[2], 0);
  const vlUnit u = t.vol_lo->units();
  vol_dump->setPosition(vlPoint3f(p.x * u.x() + m.map_offset[0], p.y * u.y() + m.map_offset[1],
                                  p.z * u.z() + m.map_offset[2]));
  if (FOPS::writeFile(vol_dump.get(), file.c_str(), false)) return true;
  std::fprintf(stderr, "%s> ERROR: the solution file %s cannot be written\n", kLog, file.c_str());
  return false;
}

int writeSolutions(const RunSettings& s, const TargetMap& t, const ModelState& m, const FinalSolutions& f,
                   const Htimer& t_total, const timer& t_total_long) {
  OutputFile chimera(kChimeraFile);
  bool ok = true;
  if (s.chimera) {
    std::printf("%s> Saving solutions in chimera.bin file\n%s>\n", kLog, kLog);
    if (!chimera.open("wb")) {
      std::fprintf(stderr, "Sorry, unable to write binary chimera output file! Forcing exit!\n");
      return 2;
    }
    ok = chimera.write(m.mov2, 3);
  }
  printHeader(m);

  std::vector<int> partner;
  if (f.reference != nullptr) partner = referencePartners(f.reference, m);
  const bool listed = f.names != nullptr;
  for (int i = 0; i < f.count; ++i) {
    const Pose p = poseOf(f.list, i);
    bool written = true;
    if (!s.pdb_option)
      written = writeMapSolution(t, m, f, i);
    else if (listed)
      written = listedSolution(s, t, f, p, i);
    else
      written = singleSolution(s, t, m, p, i, chimera, f.reference, partner);
    ok = written && ok;
  }
  ok = chimera.close() && ok;

  std::printf("%s> %s\n", kLog, std::string(74, '-').c_str());
  if (ok)
    printSavedIn(s, f.count);
  else
    std::fprintf(stderr, "%s> ERROR: some solution files could not be written\n", kLog);
  printTotalTime(t_total, t_total_long);
  return ok ? 0 : 1;
}
