/*
 * Holds a homogeneous point as four doubles that start at (0, 0, 0, 1), so a point built from
 * three coordinates gets w = 1.
 */
#pragma once

class MMatrix;
class MVector;

class MPoint
{
public:
    MPoint() = default;
    MPoint(double x_, double y_, double z_, double w_ = 1.0) : x(x_), y(y_), z(z_), w(w_) {}
    MPoint(MVector const& vector);

    MPoint operator*(MMatrix const& matrix) const;
    MVector operator-(MPoint const& other) const;
    MPoint operator+(MVector const& vector) const;
    /* Exact and without dividing by w: (2, 0, 0, 2) differs from (1, 0, 0, 1). */
    bool operator==(MPoint const& other) const { return x == other.x && y == other.y && z == other.z && w == other.w; }
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    static MPoint const origin;
};
