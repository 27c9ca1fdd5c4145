// Pair energies on 0.1 Å distance bins, filled on demand by the energy maps.
#include <cmath>

#include "ResIni.h"

// Rows are atom types of the active table and column j is the distance j · 0.1 Å; init_vdw_c fills
// num_atom_type rows, which must not exceed the 54 declared here.
float VDW_C[54][PAIR_BINS];
float VDW_H[54][PAIR_BINS];
float ELE[PAIR_BINS];

namespace {

// Partner row of init_vdw_h: the polar hydrogen of the Rosseta and ICM tables.
const int HYDROGEN_ROW = 21;

// Bin j lies at j · 0.1 Å, computed in double and then narrowed, so bin 35 is 3.5 Å and bin 0 is 0
// Å.
float bin_distance(int j)
{
    return static_cast<float>(j * 0.1);
}

} // namespace

// With q6 = (sigma/d)^6, the energy is eps · (f1 · q6² − 2 · f2 · q6); for f1 = f2 = 1 it reaches
// −eps at d = sigma. Positive values become e · Emax / (e + Emax), which stays below probeEmax.
// Bin 0 takes the cap directly because d = 0 cannot be divided by.
void init_vdw_c(float probeRad, float probeEmax, float r, float f1, float f2)
{
    for (int i = 0; i < num_atom_type; ++i) {
        const float eps = static_cast<float>(std::sqrt(static_cast<double>(atom_types[i].vdwd) * 0.14));
        const float sigma = atom_types[i].vdw * r + probeRad;
        VDW_C[i][0] = probeEmax;
        for (int j = 1; j < PAIR_BINS; ++j) {
            const float d = bin_distance(j);
            const float q = sigma * sigma / (d * d);
            const float q6 = q * q * q;
            float e = (q6 * f1 * q6 - q6 * (f2 + f2)) * eps;
            if (e > 0.0f)
                e = e * probeEmax / (e + probeEmax);   // soften the repulsion below the cap
            VDW_C[i][j] = e;
        }
    }
}

// This is the same form with f1 = f2 = 1 and a cap of 1.2. The table is left unfilled when the
// active table has no row 21.
void init_vdw_h()
{
    if (num_atom_type <= HYDROGEN_ROW)
        return;
    const Atom_type& hydrogen = atom_types[HYDROGEN_ROW];
    for (int i = 0; i < num_atom_type; ++i) {
        const float eps = std::sqrt(atom_types[i].vdwd * hydrogen.vdwd);
        const float sigma = atom_types[i].vdw + hydrogen.vdw;
        VDW_H[i][0] = 1.2f;
        for (int j = 1; j < PAIR_BINS; ++j) {
            const float d = bin_distance(j);
            const float q = sigma * sigma / (d * d);
            const float q6 = q * q * q;
            float e = (q6 * q6 - 2.0f * q6) * eps;
            if (e > 0.0f)
                e = static_cast<float>(e * 1.2 / (e + 1.2));
            VDW_H[i][j] = e;
        }
    }
}

// Bins below 0.5 Å hold 199.2, which equals 498 / (4 · 0.25 + 1.5), so the curve is continuous
// there; at 5 Å the value is 498 / 101.5 ≈ 4.91.
void init_ele()
{
    for (int j = 0; j < PAIR_BINS; ++j) {
        const float d = bin_distance(j);
        if (d < 0.5f) {
            ELE[j] = 199.2f;
        } else {
            const float d2 = d * d;
            ELE[j] = static_cast<float>(498.0 / (4.0 * d2 + 1.5));
        }
    }
}
