#pragma once

#include <memory>
#include <vector>

#include "MDAGDrawOverrideInfo.h"
#include "MMatrix.h"
#include "MObject.h"
#include "MStatus.h"
#include "MString.h"

class MDagPath
{
public:
    MDagPath() = default;

    static MStatus getAPathTo(MObject const& node, MDagPath& path);
    bool isValid(MStatus* status = nullptr) const;
    MObject node(MStatus* status = nullptr) const;
    // The transform above the path's end (the end itself when it is a transform).
    MObject transform(MStatus* status = nullptr) const;
    unsigned int length(MStatus* status = nullptr) const;
    MString fullPathName(MStatus* status = nullptr) const;
    MString partialPathName(MStatus* status = nullptr) const;
    MMatrix inclusiveMatrix(MStatus* status = nullptr) const;
    MMatrix exclusiveMatrix(MStatus* status = nullptr) const;
    unsigned int instanceNumber(MStatus* status = nullptr) const { return 0; }
    bool hasFn(MFn::Type type) const;
    MFn::Type apiType() const;
    MStatus pop(unsigned int count = 1);
    // Extends a path that ends at a transform to the one shape below it;
    // fails when there is none or more than one.
    MStatus extendToShape();
    bool operator==(MDagPath const& other) const;
    // The drawing override of the nearest node along the path that enables one.
    MDAGDrawOverrideInfo getDrawOverrideInfo() const;
    bool isTemplated(MStatus* status = nullptr) const;

private:
    friend struct QuorHost::Handles;
    // From the top of the hierarchy down to the path's end.
    std::vector<std::shared_ptr<QuorHost::Node>> m_nodes;
};
