// A 4 x 4 matrix of doubles, row vectors times matrix (translation in row 3).
#pragma once

class MMatrix
{
public:
    MMatrix();
    explicit MMatrix(double const values[4][4]);

    double operator()(unsigned int row, unsigned int col) const { return matrix[row][col]; }
    double& operator()(unsigned int row, unsigned int col) { return matrix[row][col]; }
    // With row vectors, a * b applies a first and b second, so swapping the factors generally
    // changes the result.
    MMatrix operator*(MMatrix const& right) const;
    MMatrix inverse() const;
    MMatrix transpose() const;
    bool isEquivalent(MMatrix const& other, double tolerance = 1e-10) const;
    void get(float values[4][4]) const;
    void get(double values[4][4]) const;

    // Public and unchecked: row and col must be 0 to 3, and (3, 0) holds the x translation.
    double matrix[4][4];

    static MMatrix const identity;
};
