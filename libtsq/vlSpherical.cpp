/*
 * Holds gr square float planes of side 2*bw, each zeroed and allocated with fftwf_malloc,
 * alongside transform data set up by preComputation. The constructor and reset_vlSpherical go
 * through allocPlanes. Reset frees the transform data and rebuilds it only when the bandwidth
 * changes, or when the shell count changes on a complex object. clear zeroes the planes and, once
 * prepared, the idata planes. Any allocation failure prints a message and ends the process.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "obj_vlsphh.h"

vlSpherical::vlSpherical(int bw2, int r)
    : m(nullptr), size(0), bw(0), gr(0), is_complex(false), idata(nullptr), workspace(nullptr),
      tablespace(nullptr), table(nullptr), weights(nullptr), dims(), howmany_dims(), dctPlan(nullptr),
      fftPlan(nullptr)
{
    allocPlanes(bw2, r);
}

vlSpherical::~vlSpherical()
{
    free_preComputation();
    freePlanes();
}

namespace {

[[noreturn]] void allocationFailed()
{
    std::fprintf(stderr, "vlSpherical> Error: Memory allocation not possible\n");
    std::exit(1);
}

} // namespace

float* vlSpherical::allocFloats(size_t n)
{
    // A count of 0 still allocates one float, so an empty request returns a usable, non-null
    // pointer.
    float* p = static_cast<float*>(fftwf_malloc(sizeof(float) * (n ? n : 1)));
    if (!p)
        allocationFailed();
    return p;
}

float** vlSpherical::allocPlaneArray(int n)
{
    // As with allocFloats, n of 0 or less reserves one slot.
    float** p = new (std::nothrow) float*[size_t(n > 0 ? n : 1)];
    if (!p)
        allocationFailed();
    return p;
}

float* vlSpherical::newZeroPlane() const
{
    const size_t n = size_t(size) * size_t(size);
    float* p = allocFloats(n);
    std::memset(p, 0, sizeof(float) * n);
    return p;
}

// A bandwidth out of range or a negative shell count gives an object without
// planes (gr = 0), which the samplers leave alone.
void vlSpherical::allocPlanes(int bw2, int r)
{
    bw = bw2;
    size = 2 * bw2;
    gr = 0;
    m = nullptr;
    // gr stays 0 here, so freePlanes and clear loop over nothing.
    if (!vlSphBandwidthOk(bw2) || r <= 0)
        return;
    m = allocPlaneArray(r);
    for (int i = 0; i < r; i++)
        m[i] = newZeroPlane();
    gr = r;
}

unsigned long long vlSpherical::planeBytes(int bw2, int r)
{
    if (!vlSphBandwidthOk(bw2) || r <= 0)
        return 0;
    // For example, bw2 = 4 and r = 3 gives (sizeof(float)*8*8 + sizeof(float*))*3 bytes.
    return (sizeof(float) * size_t(2 * bw2) * size_t(2 * bw2) + sizeof(float*)) * size_t(r);
}

void vlSpherical::freePlanes()
{
    for (int i = 0; i < gr; i++)
        fftwf_free(m[i]);
    delete[] m;
    m = nullptr;
    gr = 0;
}

// The transform part follows a new bandwidth (and, for complex objects, a
// new shell count), so sphCoef stays valid after any reset.
void vlSpherical::reset_vlSpherical(int bw2, int r)
{
    // Decided before allocPlanes overwrites bw and gr, since the comparison needs the old values.
    const bool rebuild = prepared() && (bw2 != bw || (is_complex && r != gr));
    if (rebuild)
        free_preComputation();
    freePlanes();
    allocPlanes(bw2, r);
    if (rebuild)
        preComputation(is_complex);
}

void vlSpherical::clear()
{
    const size_t bytes = sizeof(float) * size_t(size) * size_t(size);
    for (int i = 0; i < gr; i++)
        std::memset(m[i], 0, bytes);
    if (!prepared())
        return;
    // A real object clears one idata plane, a complex one clears gr of them.
    const int planes = is_complex ? gr : 1;
    for (int i = 0; i < planes; i++)
        std::memset(idata[i], 0, bytes);
}
