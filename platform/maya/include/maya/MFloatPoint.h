// A point in single precision with a homogeneous weight.
#pragma once

#include "MFloatVector.h"

class MFloatPoint
{
public:
    MFloatPoint() = default;
    MFloatPoint(float x_, float y_, float z_, float w_ = 1.0f) : x(x_), y(y_), z(z_), w(w_) {}
    MFloatVector operator-(MFloatPoint const& other) const
    {
        return MFloatVector(x - other.x, y - other.y, z - other.z);
    }
    // Divides by the weight (a weight of 0 leaves the point as it is).
    MFloatPoint& cartesianize()
    {
        if (w != 0.0f && w != 1.0f)
        {
            x /= w;
            y /= w;
            z /= w;
            w = 1.0f;
        }
        return *this;
    }
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};
