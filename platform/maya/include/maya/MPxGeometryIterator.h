// Base of iterators over a plug-in shape's points: over the elements of the
// given components, or over every point (0 .. maxPoints - 1) without them.
#pragma once

#include <vector>

#include "MObject.h"
#include "MObjectArray.h"
#include "MPoint.h"
#include "MStatus.h"

class MPxGeometryIterator
{
public:
    MPxGeometryIterator(void* userGeometry, MObjectArray& components);
    MPxGeometryIterator(void* userGeometry, MObject& components);
    virtual ~MPxGeometryIterator() = default;

    virtual bool isDone() const;
    virtual MStatus next();
    virtual void reset();
    virtual int component();
    // Goes with point and setPoint: the defaults report no points, return the origin and drop
    // writes, so an iterator with real points overrides them together.
    virtual bool hasPoints() const { return false; }
    virtual int iteratorCount() const { return 0; }
    virtual MPoint point() const { return MPoint(); }
    virtual void setPoint(MPoint const&) const {}
    virtual int setPointGetNext(MPoint& point);
    virtual int index() const;
    virtual bool hasNormals() const { return false; }
    // Calls the virtual index, so overriding index alone changes both results.
    virtual int indexUnsimplified() const { return index(); }

    // Stores the index without checking it against maxPoints.
    void setCurrentPoint(int index) { m_current = index; }
    int currentPoint() const { return m_current; }
    // The count starts at 0, so an iterator over every point has an empty range until this is set.
    void setMaxPoints(int count) { m_maxPoints = count; }
    int maxPoints() const { return m_maxPoints; }
    void* geometry() const { return m_geometry; }

private:
    // Untyped and not freed by the destructor, so the geometry has to outlive the iterator.
    void* m_geometry = nullptr;
    std::vector<int> m_elements;   // empty: every point
    bool m_useElements = false;
    int m_current = 0;
    int m_maxPoints = 0;
};
