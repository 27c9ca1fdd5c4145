#ifndef VLMROT_H
#define VLMROT_H

// Four one-axis shears applied in order (shear 0 first); shear k replaces
// coordinate ax[k] by scl[k][0]*x + scl[k][1]*y + scl[k][2]*z + sft[k].
struct Tshear {
    int ax[4];
    double scl[4][3];
    double sft[4];
    int flip0;
    int flip1;
};

// 3x3 single-precision rotation matrix, row-major; a point p maps to m*p.
class mrot {
public:
    mrot(); // the identity
    mrot(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32, float a33);
    // Euler angles in radians; opcion 0 = ZXZ, 1 = XYZ, 2 = ZYZ.
    mrot(float psi, float theta, float phi, int opcion);
    ~mrot() {}

    bool fill(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32, float a33);
    float getP(int x, int y) const;
    bool putP(int x, int y, float value);
    bool decomposition(const float* shift, Tshear* out) const;
    mrot mul(const mrot& m2) const;
    mrot trans() const;
    float det() const;
    float trace() const;
    // Angle in degrees of the rotation between this and m2.
    float distance(const mrot& m2) const;

    float m[3][3];
};

#endif
