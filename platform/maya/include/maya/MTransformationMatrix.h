#pragma once

#include "MMatrix.h"

// A transformation taken apart into scale, shear, rotation and translation,
// so that a fraction of it can be applied (soft selection).
class MTransformationMatrix
{
public:
    MTransformationMatrix() = default;
    MTransformationMatrix(MMatrix const& matrix) : m_matrix(matrix) {}

    MMatrix asMatrix() const { return m_matrix; }
    // The transformation at percent (0: identity, 1: the whole of it):
    // translation, shear and scale interpolated linearly, rotation along
    // the shortest arc.
    MMatrix asMatrix(double percent) const;

private:
    MMatrix m_matrix;
};
