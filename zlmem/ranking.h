// Ranking after the search: duplicates removed, lists sorted, structures
// merged in a multi-structure run.
#ifndef ZLMEM_RANKING_H
#define ZLMEM_RANKING_H

#include <cstdio>
#include <string>
#include <vector>

#include "Atomo.h"

// Solution lists are 10 rows of floats (row 0 correlation, 1-3 psi, theta,
// phi in radians, 4-6 the translation point in voxels, 7-9 the rotational
// grid indices); entry e is column e of every row.
constexpr int kSolutionRows = 10;

// An angle of a solution in degrees: 180 times the angle in single
// precision, divided by pi in double.
double degrees(float radians);

// The z-x-z angles of the rotation that carries the centred model to a
// solution's pose (psi, theta, phi): 2 pi - phi, 2 pi - theta, 2 pi - psi,
// each formed in double and stored as float. The refinement scores and the
// output places with this one rotation.
void poseRotationAngles(double psi, double theta, double phi, float angles[3]);

// Removes the entries whose correlation is not finite (a model or map
// without variance scores not-a-number), keeping the order of the others.
// Returns the number kept.
int dropUnscored(float** list, int n);

// Removes near-duplicates (rotation within dist_cut_rot degrees and
// translation within trans_limit) from the first npeaks2 entries: the earlier
// entry stays, taking the later one's values when those correlate better.
// Returns the number kept (0 for an empty list).
int removeDuplicates(float** list, int npeaks2, float dist_cut_rot, float trans_limit);

// Merges the first sizein entries of in (sorted) into out, which holds sizeout
// sorted entries and has room for max_sizeout - 1; every entry written gets
// name and mov at its index of names and centers. Returns the new count.
int select_best_solutions(float** in, int sizein, const std::string& name, float** out,
                          std::vector<std::string>& names, std::vector<Tcoor>& centers, const float* mov,
                          int sizeout, int max_sizeout);

// The multi-structure log: one line for each of the first ten kept entries,
// positions multiplied by toGrid per axis (voxels of the map the user gave).
void writeMultiLog(std::FILE* mlog, float** list, int npeaks, const std::string& name, const float toGrid[3]);

// Lowers nsolutions to the number of solutions found.
int capSolutions(int nsolutions, int found);

#endif
