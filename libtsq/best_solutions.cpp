/*
 * Keeps the best distinct fits found across translation points. Each point's sorted rotational
 * peaks are merged into a fixed-size solution list ordered by correlation. A peak that lies within
 * both a translation and a rotation cutoff of a stored solution competes with that solution
 * instead of taking a new slot. Translation closeness is a Euclidean distance against rows 4-6,
 * and rotation closeness is the angle between ZXZ rotation matrices. shp2cart is a separate
 * polar-to-Cartesian helper.
 */
#include "Correlation.h"

#include <cmath>

namespace {

const double kPi = 3.141592653589793;

void copy_solution(float** corr_max, int to, int from)
{
    for (int r = 0; r < 10; ++r)
        corr_max[r][to] = corr_max[r][from];
}

// Moves slots c .. last-1 one place back (over slot last) and writes peak p
// of corr, found at (x, y, z), into slot c.
void place_solution(float** corr, int p, float** corr_max, int c, int last, float x, float y,
                    float z)
{
    // Shifting from the end downward moves each slot before it is overwritten, and slot last is
    // lost. Example: values 0.9, 0.6, 0.4 and a new 0.7 with c = 1 and last = 2 give 0.9, 0.7,
    // 0.6.
    for (int s = last; s > c; --s)
        copy_solution(corr_max, s, s - 1);
    for (int r = 0; r < 4; ++r)
        corr_max[r][c] = corr[r][p];
    corr_max[4][c] = x;
    corr_max[5][c] = y;
    corr_max[6][c] = z;
    // Rows 7-9 take the grid indices i, j, k, which the peak rows hold in rows 4-6.
    for (int r = 7; r < 10; ++r)
        corr_max[r][c] = corr[r - 3][p];
}

// First slot before `end` whose value v beats, or `end`.
int first_below(float** corr_max, float v, int end)
{
    int c = 0;
    while (c < end && !(v > corr_max[0][c]))
        ++c;
    return c;
}

int leading_solutions(float** corr_max, int nsolut)
{
    // Slots are filled from the front, so the first zero value ends the occupied run.
    if (corr_max[0][0] == 0.0f)
        return 0;
    for (int s = 1; s < nsolut; ++s)
        if (corr_max[0][s] == 0.0f)
            return s;
    return nsolut;
}

// (x, y, z) closer than limit to the translation of slot b (rows 4-6).
bool within_translation(float** buf2, int b, float x, float y, float z, float limit)
{
    const float dx = x - buf2[4][b];
    const float dy = y - buf2[5][b];
    const float dz = z - buf2[6][b];
    const float xy = (float)((double)dx * dx + (double)dy * dy);
    const float sum = (float)(xy + (double)dz * dz);
    return !(std::sqrt(sum) >= limit);
}

// Rotation m closer than limit degrees to the orientation of slot b.
bool within_rotation(float m[3][3], float** buf2, int b, float limit)
{
    // buf2 holds Euler angles in rows 1-3, so its matrix is rebuilt from them; limit is converted
    // from degrees to radians before the comparison.
    const float angle = distance_eulers(m, b, buf2);
    return angle < limit * kPi / 180.0;
}

} // namespace

int best_solutions(float** corr, int npeaks, float** corr_max, int nsolut, float ii, float jj,
                   float kk, float /*unit*/, float dist_cut_rot, float dist_cut_trans)
{
    if (nsolut <= 0)
        return 0;
    // Peaks arrive sorted by descending value, so trailing ones not above the last slot can never
    // enter and are dropped before any matrix is built.
    const float last = corr_max[0][nsolut - 1];
    while (npeaks > 0 && corr[0][npeaks - 1] <= last)
        --npeaks;
    for (int p = 0; p < npeaks; ++p) {
        const float v = corr[0][p];
        float m[3][3];
        get_rot_matrix(m, corr[1][p], corr[2][p], corr[3][p]);
        int s = 0;
        // Only the first stored slot that is close in both translation and rotation is considered.
        while (s < nsolut && !distance_motions_tr(m, corr_max, s, ii, jj, kk, dist_cut_rot, dist_cut_trans))
            ++s;
        if (s < nsolut) {
            if (corr_max[0][s] > v)
                continue;
            // A peak at least as good as its close neighbour removes that slot: the slots from the
            // insertion point up to s shift back over it, so the list neither grows nor loses
            // another solution.
            place_solution(corr, p, corr_max, first_below(corr_max, v, s), s, ii, jj, kk);
        } else {
            if (!(v > corr_max[0][nsolut - 1]))
                break; // the peaks are sorted: no later one enters either
            place_solution(corr, p, corr_max, first_below(corr_max, v, nsolut), nsolut - 1, ii,
                           jj, kk);
        }
    }
    return leading_solutions(corr_max, nsolut);
}

bool distance_motions_tr(float** buf1, float** buf2, int a, int b, float x, float y, float z,
                         float limit_angle, float limit_trans)
{
    if (!within_translation(buf2, b, x, y, z, limit_trans))
        return false;
    float m[3][3];
    get_rot_matrix(m, buf1[1][a], buf1[2][a], buf1[3][a]);
    return within_rotation(m, buf2, b, limit_angle);
}

bool distance_motions_tr(float m[3][3], float** buf2, int b, float x, float y, float z, float limit_angle,
                         float limit_trans)
{
    return within_translation(buf2, b, x, y, z, limit_trans) && within_rotation(m, buf2, b, limit_angle);
}

bool distance_motions_trc(float** buf1, float** buf2, int a, int b, float limit_angle,
                          float limit_trans)
{
    return distance_motions_tr(buf1, buf2, a, b, buf1[4][a], buf1[5][a], buf1[6][a], limit_angle,
                               limit_trans);
}

void shp2cart(float rad, float alpha, float betha, float* posx, float* posy, float* posz,
              float cx, float cy, float cz)
{
    // alpha is measured from the z axis and betha around it in the xy plane: rad 2, alpha pi/2,
    // betha 0 give (cx + 2, cy, cz).
    const float a = std::sin(alpha);
    *posx = std::cos(betha) * (a * rad) + cx;
    *posy = a * rad * std::sin(betha) + cy;
    *posz = rad * std::cos(alpha) + cz;
}
