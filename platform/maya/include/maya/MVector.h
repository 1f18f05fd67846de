/*
 * A three-component vector of doubles with value arithmetic.
 */
#pragma once

class MMatrix;

class MVector
{
public:
    MVector() = default;
    MVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    MVector operator*(MMatrix const& matrix) const;   // direction: no translation
    MVector operator*(double s) const { return MVector(x * s, y * s, z * s); }
    MVector operator+(MVector const& o) const { return MVector(x + o.x, y + o.y, z + o.z); }
    MVector operator-(MVector const& o) const { return MVector(x - o.x, y - o.y, z - o.z); }
    // Cross product: (1,0,0) ^ (0,1,0) is (0,0,1). In C++ ^ binds more loosely than + and ==, so
    // put it in parentheses within larger expressions.
    MVector operator^(MVector const& o) const { return MVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    double operator*(MVector const& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const;
    MVector normal() const;
    // An index other than 0 or 1 gives z.
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
