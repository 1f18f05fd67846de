// Visits the groom's vertices (global vertex indices, placed positions) for
// the host's deformers and point tools.
#pragma once

#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPoint.h>
#include <maya/MPxGeometryIterator.h>

class zkQuorMayaGroom;

class zkQuorMayaStrandIterator : public MPxGeometryIterator
{
public:
    zkQuorMayaStrandIterator(void* userGeometry, MObjectArray& components);
    zkQuorMayaStrandIterator(void* userGeometry, MObject& components);

    void reset() override;
    bool hasPoints() const override;
    int iteratorCount() const override;
    MPoint point() const override;
    void setPoint(MPoint const& point) const override;

private:
    zkQuorMayaGroom* m_groom;
};
