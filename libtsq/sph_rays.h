#ifndef SPH_RAYS_H
#define SPH_RAYS_H

// Shared by the shell samplers and the shell export: the steps of the rays
// from the centre through the grid directions, and the object to fill.
#include <array>
#include <cmath>
#include <cstddef>

#include "obj_vlsphh.h"

namespace sphrays {

const double kPi = 3.14159265358979323846;

struct Step {
    float x, y, z;
};

// Steps of length rho along the grid directions (row i: polar angle, column j:
// azimuth). The azimuth is accumulated column by column, the same in every
// row, so its cosines and sines are taken once.
class ComputedSteps {
public:
    ComputedSteps(int bw, float rho) : m_bw(bw), m_rho(rho)
    {
        const int n = vlSphBandwidthOk(bw) ? 2 * bw : 0;
        const float dphi = float(kPi / bw);
        float phi = 0.0f;
        for (int j = 0; j < n; j++, phi += dphi) {
            m_cos[size_t(j)] = std::cos(phi);
            m_sin[size_t(j)] = std::sin(phi);
        }
    }
    void row(int i)
    {
        const float theta = float((i + 0.5) * (kPi / 2.0) / m_bw);
        m_s = std::sin(theta) * m_rho;
        m_z = std::cos(theta) * m_rho;
    }
    Step column(int j) const { return Step{m_cos[size_t(j)] * m_s, m_sin[size_t(j)] * m_s, m_z}; }

private:
    int m_bw;
    float m_rho;
    float m_s = 0.0f, m_z = 0.0f;
    std::array<float, 2 * vlSphMaxBandwidth> m_cos{}, m_sin{};
};

// The object to sample into, or null when nothing may be sampled: a bandwidth
// out of range, or a given object of another bandwidth or too few shells.
// A null sph2 is replaced by a new object (returned to the caller either way).
inline vlSpherical* target(vlSpherical*& sph2, int bw, int maxext)
{
    if (!sph2)
        sph2 = new vlSpherical(bw, maxext);
    if (maxext <= 0 || !sph2->fits(bw, maxext))
        return nullptr;
    return sph2;
}

} // namespace sphrays

#endif
