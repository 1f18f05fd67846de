/*
 * Keeps a box as its minimum and maximum corners plus an empty flag, which makes width, height and
 * depth 0 while it is set.
 */
#pragma once

#include "MPoint.h"

class MBoundingBox
{
public:
    MBoundingBox() = default;
    MBoundingBox(MPoint const& corner1, MPoint const& corner2);

    /* The old corners stay in place, so min() and max() mean nothing until the box is expanded
       again. */
    void clear() { m_empty = true; }
    void expand(MPoint const& point);
    void expand(MBoundingBox const& box);
    bool contains(MPoint const& point) const;
    MPoint min() const { return m_min; }
    MPoint max() const { return m_max; }
    MPoint center() const;
    double width() const { return m_empty ? 0.0 : m_max.x - m_min.x; }
    double height() const { return m_empty ? 0.0 : m_max.y - m_min.y; }
    double depth() const { return m_empty ? 0.0 : m_max.z - m_min.z; }
    bool isEmpty() const { return m_empty; }

private:
    MPoint m_min;
    MPoint m_max;
    bool m_empty = true;
};
