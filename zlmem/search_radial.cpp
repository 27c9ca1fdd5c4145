// Radial search mode: spherical shells of growing radius around the map
// centre, scanned outward while they keep up with the best correlation.
#include <cmath>
#include <cstdio>

#include "Correlation.h"
#include "search.h"
#include "search_modes.h"

namespace {

const double kPi = 3.141592653589793;

// Evaluates every point of the shell of radius rho; returns the shell's best
// point correlation and updates best (the list's top score).
float scanShell(SearchContext& c, float rho, float& best) {
  Htimer shell_timer;
  float shell_max = 0.0f;
  const int n = shellPoints(rho, c.s.Tsampling);
  ShellSpiral spiral(n);
  for (int p = 1; p <= n; ++p) {
    float alpha = 0.0f, beta = 0.0f;
    spiral.next(p, &alpha, &beta);
    float x, y, z;
    shp2cart(rho, alpha, beta, &x, &y, &z, c.t.cx_lo, c.t.cy_lo, c.t.cz_lo);
    if (!evaluatePoint(c, x, y, z, true)) continue;
    const float point_best = c.d.corr.rows()[0][0];
    if (point_best > shell_max) shell_max = point_best;
    best = c.d.corr_max2.rows()[0][0];
  }
  std::printf("%s>           %8.3f %6d   %9.3f        %s\n", kLog, rho, n, shell_max, shell_timer.print_time_sec());
  return shell_max;
}

}  // namespace

void ShellFlags::mark(int shell) {
  if (shell < 0) return;
  if (shell >= static_cast<int>(flags_.size())) flags_.resize(static_cast<std::size_t>(shell) + 1, false);
  flags_[static_cast<std::size_t>(shell)] = true;
}

int shellPoints(float rho, float T) {
  const float area = static_cast<float>(2 * kPi * rho / T);
  const int n = static_cast<int>(std::ceil(0.8 * static_cast<double>(area) * area));
  return n > 1 ? n : 1;
}

void ShellSpiral::next(int p, float* alpha, float* beta) {
  if (n_ <= 1) {
    *alpha = *beta = 0.0f;
    return;
  }
  const float h = static_cast<float>(2.0 * (p - 1) / (n_ - 1) - 1.0);
  *alpha = std::acos(h);
  if (p == 1 || p == n_)
    beta_ = 0.0f;
  else
    beta_ = static_cast<float>(beta_ + 4.6 / std::sqrt(n_ * (1.0 - static_cast<double>(h) * h)));
  *beta = beta_;
}

bool searchRadial(SearchContext& c) {
  std::printf("%s\n%s>              Rho     Points   Max Corr         Time\n", kLog, kLog);
  std::printf("%s>          ---------------------------------------------------\n", kLog);
  const float T = c.s.Tsampling;
  const float limitmin = c.m.limitmin, limitmax = c.m.limitmax;
  ShellFlags scanned;
  const int rhobar = static_cast<int>(std::floor(limitmin / T));
  int rhostep = 0;
  float coor1 = 1e13f, best = 0.0f;  // best of the last outward shell; the list's top score
  do {
    const int out = rhobar + rhostep, in = rhobar - rhostep;
    const float rho_out = out * T, rho_in = in * T;
    if (rho_out <= limitmax && !scanned.scanned(out) && coor1 >= 0.8 * static_cast<double>(best)) {
      scanned.mark(out);
      coor1 = scanShell(c, rho_out, best);
    } else if (rho_in >= limitmin && !scanned.scanned(in)) {
      scanned.mark(in);
      scanShell(c, rho_in, best);  // the inward side has no stopping test
    } else {
      ++rhostep;
    }
  } while ((rhobar + rhostep) * T <= limitmax || (rhobar - rhostep) * T >= limitmin);
  return true;
}
