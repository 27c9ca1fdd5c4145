/*
 * Implements the atom operators: each reads a's position, computes the new one into a local array,
 * then writes it to b. So the one-argument forms, which pass a twice, read the whole input before
 * overwriting it. EulerRot applies mrot's 3×3 block, AxisRot rebuilds its rotation from sin and
 * cos on each call, and M4Rot applies a 3×4 affine map.
 */
#include "AtomOperator.h"

#include <cmath>
#include <cstdio>

AtomOperator::~AtomOperator() = default;

bool EulerRot::apply(Atom* a, Atom* b)
{
    float p[3];
    a->getPosition(p);
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = matrix.m[i][0] * p[0] + matrix.m[i][1] * p[1] + matrix.m[i][2] * p[2];
    b->setPosition(out);
    return true;
}

AxisRot::AxisRot(char _axis, float _angle) : axis(_axis), angle(_angle)
{
    if (axis != 'X' && axis != 'Y' && axis != 'Z')
        std::printf("Error_AxisRot: Incorrect coordenate identifier (X,Y,Z)\n");
}

bool AxisRot::apply(Atom* a, Atom* b)
{
    // Checked again here, so a bad axis fails every apply.
    if (axis != 'X' && axis != 'Y' && axis != 'Z')
        return false;
    const float s = std::sin(angle), c = std::cos(angle);
    float p[3];
    a->getPosition(p);
    const float x = p[0], y = p[1], z = p[2];
    float out[3];
    if (axis == 'X') {
        out[0] = x;
        // With angle π/2, 'X' takes (0,1,0) to (0,0,-1), while 'Z' takes (1,0,0) to (0,1,0).
        out[1] = c * y + s * z;
        out[2] = c * z - s * y;
    } else if (axis == 'Y') {
        out[0] = c * x + s * z;
        out[1] = y;
        out[2] = c * z - s * x;
    } else {
        out[0] = c * x - s * y;
        out[1] = s * x + c * y;
        out[2] = z;
    }
    b->setPosition(out);
    return true;
}

M4Rot::M4Rot(const float in[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = in[i][j];
}

M4Rot::M4Rot(const float* rot, int option, const float* offset)
{
    // mrot would print its message for a bad option; this constructor stays silent.
    const bool known = option >= 0 && option <= 2;
    const mrot block = known ? mrot(rot[0], rot[1], rot[2], option) : mrot();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            matrix[i][j] = block.m[i][j];
        // offset becomes the translation column; row 3 becomes 0 0 0 1.
        matrix[i][3] = offset[i];
        matrix[3][i] = 0.0f;
    }
    matrix[3][3] = 1.0f;
}

bool M4Rot::apply(Atom* a, Atom* b)
{
    float p[3];
    a->getPosition(p);
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = matrix[i][0] * p[0] + matrix[i][1] * p[1] + matrix[i][2] * p[2] + matrix[i][3];
    b->setPosition(out);
    return true;
}
