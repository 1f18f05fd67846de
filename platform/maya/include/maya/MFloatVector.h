/*
 * Holds three floats, zero by default, readable by name or index.
 */
#pragma once

class MFloatVector
{
public:
    MFloatVector() = default;
    MFloatVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    /* Any index above 1 gives z. */
    float operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
