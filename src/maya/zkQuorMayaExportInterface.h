// The interface of the shape node that renderer translators in the same
// process call. Its operations follow the host's surface-shape operations in
// a fixed order that is part of the contract with the translators, which
// declare this class themselves and call the operations by their position:
// never reorder, insert or remove an operation.
#pragma once

#include <string>
#include <vector>

#include <maya/MBoundingBox.h>
#include <maya/MPxSurfaceShape.h>

namespace ZK
{

class QuorMayaExportInterface : public MPxSurfaceShape
{
public:
    QuorMayaExportInterface() = default;
    ~QuorMayaExportInterface() override = default;

    // 1: the product version text.
    virtual std::string EIgetProductVersionString() = 0;
    // 2: records a motion step and takes the node's sample at the host's current time.
    virtual void EIaddStep(double time) = 0;
    // 3: ends sample generation and forgets every step.
    virtual void EIremove() = 0;
    // 4: drops the time samples and the steps before time.
    virtual void EIclearUpUntil(double time) = 0;
    // 5: the union of the recorded steps' boxes.
    virtual MBoundingBox EIgetBoundingBox() = 0;
    // 6: the cache file for a frame; in graph mode a temporary cache is written.
    virtual std::string EIgenerateCache(int frame, bool endSampling) = 0;
    // 7: the recorded step times.
    virtual void EIgetSampleTimes(std::vector<double>& times) = 0;
    // 8: whether a region of interest is connected and obeyed for rendering.
    virtual bool EIobeyROI() = 0;
    // 9: the region-of-interest box.
    virtual MBoundingBox EIROI() = 0;
};

} // namespace ZK
