#ifndef ZLM_ATOMOPERATOR_H
#define ZLM_ATOMOPERATOR_H

// Operators that change one atom's position; Macromolecule::applyAtoms runs
// one over every atom of a structure. All arithmetic is single precision.
#include "Atomo.h"
#include "vlmrot.h"

class AtomOperator {
public:
    virtual ~AtomOperator() = 0;
    // Changes a in place.
    virtual bool apply(Atom* a) = 0;
    // Writes the image of a's position into b; a is left unchanged.
    virtual bool apply(Atom* a, Atom* b) = 0;
};

// Rotation p' = M·p by three Euler angles (radians) in the conventions of
// mrot: 0 z-x-z, 1 x-y-z, 2 z-y-z. Any other convention prints mrot's
// message and gives the identity.
class EulerRot : public AtomOperator {
public:
    EulerRot(float psi, float theta, float phi, int opcion) : matrix(psi, theta, phi, opcion) {}
    ~EulerRot() override = default;
    bool apply(Atom* a) override { return apply(a, a); }
    bool apply(Atom* a, Atom* b) override;
    // The rotation matrix, row-major in m.
    const mrot& getMatrix() const { return matrix; }

private:
    mrot matrix;
};

// Rotation by angle (radians) about the coordinate axis 'X', 'Y' or 'Z'; the
// 'X' rotation turns the opposite way to 'Y' and 'Z' for the same angle.
// Another axis prints a message at construction and every apply fails.
class AxisRot : public AtomOperator {
public:
    AxisRot(char _axis, float _angle);
    ~AxisRot() override = default;
    bool apply(Atom* a) override { return apply(a, a); }
    bool apply(Atom* a, Atom* b) override;

private:
    char axis;
    float angle;
};

// Rotation and translation from a 4x4 row-major matrix; row 3 is not used.
class M4Rot : public AtomOperator {
public:
    explicit M4Rot(const float in[4][4]);
    // Rotation block from the Euler angles rot[0..2] (psi, theta, phi) in
    // convention option (as EulerRot; any other option gives the identity
    // block, silently), translation column from offset[0..2].
    M4Rot(const float* rot, int option, const float* offset);
    ~M4Rot() override = default;
    bool apply(Atom* a) override { return apply(a, a); }
    bool apply(Atom* a, Atom* b) override;

private:
    float matrix[4][4];
};

#endif
