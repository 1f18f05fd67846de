/*
 * Holds a color as four floats, opaque black by default.
 */
#pragma once

class MColor
{
public:
    MColor() = default;
    MColor(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};
