/*
 * Handles the solution lists after a search. The lists are stored column by column in
 * kSolutionRows float rows. dropUnscored and removeDuplicates compact one structure's list in
 * place. select_best_solutions merges a sorted list into a shared sorted list and records each
 * entry's structure name and shift, and writeMultiLog prints the top ten of the merged list.
 * Entries always move as whole columns through copySolution, so the ten rows of an entry stay
 * together.
 */
#include "ranking.h"

#include <algorithm>
#include <cmath>

#include "Correlation.h"

namespace {

void copySolution(float** from, int a, float** to, int b) {
  for (int r = 0; r < kSolutionRows; ++r) to[r][b] = from[r][a];
}

// Entry i of in written at slot j of the merged list, with its structure's name and shift.
void storeMerged(float** in, int i, const std::string& name, const float* mov, float** out,
                 std::vector<std::string>& names, std::vector<Tcoor>& centers, int j) {
  copySolution(in, i, out, j);
  names[static_cast<std::size_t>(j)] = name;
  centers[static_cast<std::size_t>(j)] = Tcoor{mov[0], mov[1], mov[2]};
}

// Moves merged entries j .. last one place towards the end.
void shiftMerged(float** out, std::vector<std::string>& names, std::vector<Tcoor>& centers, int j, int last) {
  for (int k = last; k >= j; --k) {
    copySolution(out, k, out, k + 1);
    names[static_cast<std::size_t>(k + 1)] = names[static_cast<std::size_t>(k)];
    centers[static_cast<std::size_t>(k + 1)] = centers[static_cast<std::size_t>(k)];
  }
}

}  // namespace

void poseRotationAngles(double psi, double theta, double phi, float angles[3]) {
  const double twoPi = 6.283185307179586;
  angles[0] = static_cast<float>(twoPi - phi);
  angles[1] = static_cast<float>(twoPi - theta);
  angles[2] = static_cast<float>(twoPi - psi);
}

double degrees(float radians) { return (180.0f * radians) / 3.141592653589793; }

int dropUnscored(float** list, int n) {
  int kept = 0;
  // Keeps the order of the entries it keeps: each finite entry moves to the first free slot, so
  // [0.9, NaN, 0.7] becomes [0.9, 0.7] and 2 is returned.
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(list[0][i])) continue;
    if (kept != i) copySolution(list, i, list, kept);
    ++kept;
  }
  return kept;
}

int removeDuplicates(float** list, int npeaks2, float dist_cut_rot, float trans_limit) {
  // An empty search keeps nothing: its slot 0 is no solution.
  if (npeaks2 <= 0) return 0;
  int kept = 1;
  for (int c = 1; c < npeaks2; ++c) {
    bool duplicate = false;
    // A candidate is checked against the kept entries in order and stops at the first match. When
    // the candidate correlates better, its whole column overwrites that kept slot. For example,
    // 0.8 followed by a near copy at 0.85 leaves one entry, 0.85, in slot 0.
    for (int k = 0; k < kept && !duplicate; ++k) {
      if (!distance_motions_trc(list, list, c, k, dist_cut_rot, trans_limit)) continue;
      duplicate = true;
      if (list[0][c] > list[0][k]) copySolution(list, c, list, k);
    }
    if (duplicate) continue;
    if (kept != c) copySolution(list, c, list, kept);
    ++kept;
  }
  return kept;
}

int select_best_solutions(float** in, int sizein, const std::string& name, float** out,
                          std::vector<std::string>& names, std::vector<Tcoor>& centers, const float* mov,
                          int sizeout, int max_sizeout) {
  if (sizeout == 0) {
    for (int i = 0; i < sizein; ++i) storeMerged(in, i, name, mov, out, names, centers, i);
    return sizein > 0 ? sizein : 0;
  }
  for (int i = 0; i < sizein; ++i) {
    const float a = in[0][i];
    // out is sorted by decreasing correlation. An entry no better than the last is appended while
    // there is room; otherwise it goes to the first slot it equals or beats. With out 0.9, 0.7,
    // room for 3 and a = 0.8: j = 1, 0.7 moves to slot 2 and the count becomes 3. A further 0.75
    // then pushes 0.7 into the spare slot, and the count stays 3.
    if (out[0][sizeout - 1] >= a && sizeout < max_sizeout - 1) {
      storeMerged(in, i, name, mov, out, names, centers, sizeout);
      ++sizeout;
      continue;
    }
    int j = 0;
    while (j < sizeout && !(a >= out[0][j])) ++j;
    if (j == sizeout) continue;
    // A full list shifts its last entry into the spare slot, past the count: it is lost.
    if (out[0][j] != 0.0f) shiftMerged(out, names, centers, j, sizeout - 1);
    storeMerged(in, i, name, mov, out, names, centers, j);
    if (sizeout < max_sizeout - 1) ++sizeout;
  }
  return sizeout;
}

void writeMultiLog(std::FILE* mlog, float** list, int npeaks, const std::string& name, const float toGrid[3]) {
  const int lines = std::min(npeaks, 10);
  for (int i = 0; i < lines; ++i)
    std::fprintf(mlog, "%3d %7.2f(%3d) %7.2f(%3d) %7.2f(%3d)  %6.2f %6.2f %6.2f   %6.3f  %s\n", i + 1,
                 degrees(list[1][i]), static_cast<int>(list[7][i]), degrees(list[2][i]), static_cast<int>(list[8][i]),
                 degrees(list[3][i]), static_cast<int>(list[9][i]), list[4][i] * toGrid[0], list[5][i] * toGrid[1],
                 list[6][i] * toGrid[2], list[0][i], name.c_str());
}

int capSolutions(int nsolutions, int found) { return nsolutions > found ? found : nsolutions; }
