// Test inputs made independently of the program's own code: a small
// asymmetric protein-like structure, rigid motions, a density map simulated
// with one Gaussian per atom and a minimal MRC writer.
#ifndef ZLMEM_SIM_MAP_H
#define ZLMEM_SIM_MAP_H

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace sim {

using Vec = std::array<double, 3>;

inline Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec scale(const Vec& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
inline Vec unit(const Vec& a) { return scale(a, 1.0 / norm(a)); }
inline Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Atom {
  std::string name;  // 4-character PDB atom name
  char element;
  int residue;
  Vec p;
};

// Weight of an atom in the simulated map: its electrons.
inline double electrons(char element) { return element == 'N' ? 7.0 : element == 'O' ? 8.0 : 6.0; }

inline Vec randomUnit(std::mt19937& rng) {
  std::normal_distribution<double> g(0.0, 1.0);
  for (;;) {
    const Vec v{g(rng), g(rng), g(rng)};
    if (norm(v) > 1e-6) return unit(v);
  }
}

// C-alpha trace: a self-avoiding random walk of 3.8 A steps kept inside a
// ball, so the chain folds into a compact, irregular blob.
inline std::vector<Vec> randomTrace(int residues, double radius, std::mt19937& rng) {
  for (;;) {
    std::vector<Vec> ca{Vec{0.0, 0.0, 0.0}};
    while (static_cast<int>(ca.size()) < residues) {
      bool placed = false;
      for (int attempt = 0; attempt < 300 && !placed; ++attempt) {
        const Vec next = add(ca.back(), scale(randomUnit(rng), 3.8));
        if (norm(next) > radius) continue;
        bool clash = false;  // against every earlier residue but the one it is bonded to
        for (std::size_t k = 0; k + 1 < ca.size(); ++k) clash = clash || norm(sub(next, ca[k])) < 4.2;
        if (clash) continue;
        ca.push_back(next);
        placed = true;
      }
      if (!placed) break;  // stuck: start again
    }
    if (static_cast<int>(ca.size()) == residues) return ca;
  }
}

// N, CA, C, O, CB per residue around the trace, each residue in its own
// random frame (bond lengths near 1.5 A).
inline std::vector<Atom> randomChain(int residues, unsigned seed) {
  std::mt19937 rng(seed);
  const std::vector<Vec> ca = randomTrace(residues, 14.0, rng);
  std::vector<Atom> atoms;
  for (int i = 0; i < residues; ++i) {
    const Vec& prev = ca[static_cast<std::size_t>(i > 0 ? i - 1 : i)];
    const Vec& next = ca[static_cast<std::size_t>(i + 1 < residues ? i + 1 : i)];
    const Vec a = unit(sub(next, prev));
    const Vec b = unit(cross(a, randomUnit(rng)));
    const Vec c = cross(a, b);
    const Vec& x = ca[static_cast<std::size_t>(i)];
    const Vec n = add(x, add(scale(a, -1.2), scale(b, 0.8)));
    const Vec cc = add(x, add(scale(a, 1.2), scale(b, 0.8)));
    const Vec o = add(cc, add(scale(b, 1.2), scale(a, 0.3)));
    const Vec cb = add(x, add(scale(b, -1.0), scale(c, 1.1)));
    atoms.push_back({" N  ", 'N', i + 1, n});
    atoms.push_back({" CA ", 'C', i + 1, x});
    atoms.push_back({" C  ", 'C', i + 1, cc});
    atoms.push_back({" O  ", 'O', i + 1, o});
    atoms.push_back({" CB ", 'C', i + 1, cb});
  }
  return atoms;
}

inline Vec centroid(const std::vector<Atom>& atoms) {
  Vec c{0.0, 0.0, 0.0};
  for (const Atom& a : atoms) c = add(c, a.p);
  return scale(c, 1.0 / static_cast<double>(atoms.size()));
}

using Matrix = std::array<Vec, 3>;  // rows

// Rotation by angle (radians) about an axis (Rodrigues).
inline Matrix rotation(const Vec& axis, double angle) {
  const Vec u = unit(axis);
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  return Matrix{Vec{t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1]},
                Vec{t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0]},
                Vec{t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c}};
}

// Rotates about the centroid, then puts the centroid at centre.
inline std::vector<Atom> place(std::vector<Atom> atoms, const Matrix& r, const Vec& centre) {
  const Vec c0 = centroid(atoms);
  for (Atom& a : atoms) {
    const Vec d = sub(a.p, c0);
    a.p = add(centre, Vec{dot(r[0], d), dot(r[1], d), dot(r[2], d)});
  }
  return atoms;
}

inline std::string pdbText(const std::vector<Atom>& atoms) {
  std::string text;
  char line[96];
  int serial = 1;
  for (const Atom& a : atoms) {
    std::snprintf(line, sizeof line, "ATOM  %5d %-4s ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %c\n",
                  serial++, a.name.c_str(), a.residue, a.p[0], a.p[1], a.p[2], a.element);
    text += line;
  }
  return text + "END\n";
}

// Coordinates of the ATOM/HETATM records of a PDB file, in file order.
inline std::vector<Vec> readPdbCoordinates(const std::string& path) {
  std::vector<Vec> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 54 || (line.compare(0, 6, "ATOM  ") != 0 && line.compare(0, 6, "HETATM") != 0)) continue;
    out.push_back(Vec{std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))});
  }
  return out;
}

inline double rmsd(const std::vector<Vec>& a, const std::vector<Atom>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += dot(sub(a[i], b[i].p), sub(a[i], b[i].p));
  return std::sqrt(sum / static_cast<double>(a.size()));
}

struct Map {
  int n = 0;             // voxels per axis
  double voxel = 1.0;    // A
  Vec origin{0, 0, 0};   // world position of voxel 0
  std::vector<float> v;  // x fastest
  Vec scale{1, 1, 1};    // voxel size of each axis, in units of voxel

  double size(int axis) const { return voxel * scale[static_cast<std::size_t>(axis)]; }
  Vec at(int x, int y, int z) const { return add(origin, Vec{x * size(0), y * size(1), z * size(2)}); }
};

// One Gaussian per atom of width sigma = 0.2403 resolution (the usual
// resolution-to-width rule), weighted by its electrons; voxel times scale
// gives the voxel size of each axis.
inline Map simulate(const std::vector<Atom>& atoms, int n, double voxel, const Vec& origin, double resolution,
                    const Vec& scale = {1, 1, 1}) {
  Map m{n, voxel, origin, std::vector<float>(static_cast<std::size_t>(n) * n * n, 0.0f), scale};
  const double sigma = 0.2403 * resolution;
  for (const Atom& a : atoms) {
    int c[3], reach[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = static_cast<int>(std::lround((a.p[k] - origin[k]) / m.size(k)));
      reach[k] = static_cast<int>(std::ceil(3.5 * sigma / m.size(k)));
    }
    for (int z = c[2] - reach[2]; z <= c[2] + reach[2]; ++z)
      for (int y = c[1] - reach[1]; y <= c[1] + reach[1]; ++y)
        for (int x = c[0] - reach[0]; x <= c[0] + reach[0]; ++x) {
          if (x < 0 || y < 0 || z < 0 || x >= n || y >= n || z >= n) continue;
          const Vec p = m.at(x, y, z);
          const double d2 = dot(sub(p, a.p), sub(p, a.p));
          m.v[(static_cast<std::size_t>(z) * n + y) * n + x] +=
              static_cast<float>(electrons(a.element) * std::exp(-d2 / (2.0 * sigma * sigma)));
        }
  }
  return m;
}

inline float maximum(const Map& m) {
  float top = 0.0f;
  for (float x : m.v) top = x > top ? x : top;
  return top;
}

// MRC2014, mode 2, native byte order, origin in the ORIGIN words. With
// truncate the data block stops halfway.
inline bool writeMrc(const std::string& path, const Map& m, bool truncate = false) {
  unsigned char h[1024] = {};
  auto putInt = [&](int word, std::int32_t value) { std::memcpy(h + 4 * word, &value, 4); };
  auto putFloat = [&](int word, float value) { std::memcpy(h + 4 * word, &value, 4); };
  for (int k = 0; k < 3; ++k) {
    putInt(k, m.n);                                                   // NX, NY, NZ
    putInt(7 + k, m.n);                                               // MX, MY, MZ
    putFloat(10 + k, static_cast<float>(m.n * m.size(k)));            // cell lengths
    putFloat(13 + k, 90.0f);                                          // cell angles
    putInt(16 + k, k + 1);                                            // MAPC, MAPR, MAPS
    putFloat(49 + k, static_cast<float>(m.origin[static_cast<std::size_t>(k)]));  // ORIGIN
  }
  putInt(3, 2);  // MODE: 32-bit reals
  putFloat(20, maximum(m));
  putInt(22, 1);
  std::memcpy(h + 208, "MAP ", 4);
  h[212] = 0x44;
  h[213] = 0x41;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(h), sizeof h);
  const std::size_t count = truncate ? m.v.size() / 2 : m.v.size();
  out.write(reinterpret_cast<const char*>(m.v.data()), static_cast<std::streamsize>(count * sizeof(float)));
  return static_cast<bool>(out);
}

}  // namespace sim

#endif
