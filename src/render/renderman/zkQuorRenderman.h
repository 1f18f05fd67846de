#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <ri.h>

#include "framework/zkQuorApplicationContext.h"

class zkQuorData;
class zkQuorGraphExecution;
class zkQuorRenderData;

namespace ZK
{
class AttributeBase;
class GeoObject;
} // namespace ZK

// The build this procedural is: PRMan (combined s/t on curves, instances with
// their own constant primitive variables) or 3Delight (neither).
#ifndef QUOR_RENDERMAN_PRMAN
#define QUOR_RENDERMAN_PRMAN 1
#endif

// The evaluation context of the RenderMan procedural. Its answers shape the
// finishing pass for RenderMan (cubic curves with two end knots, varying
// values per segment boundary, instances, combined s/t in the PRMan build),
// and its emitters hand the merged result of all time samples to the
// renderer: one transform and attribute block per object with a motion block
// per transform and primitive, and instance sources as retained objects.
//
// Primitive variables go to the renderer as pointers into the attributes'
// own arrays. An attribute too short for what the renderer will read for it
// is reported and left out, and an object whose topology does not fit its
// points is reported and emits no primitive, so a damaged result never makes
// the renderer read past an array.
class zkQuorRenderman : public zkQuorApplicationContext, public std::enable_shared_from_this<zkQuorRenderman>
{
public:
    zkQuorRenderman();
    ~zkQuorRenderman() override;

#if QUOR_RENDERMAN_PRMAN
    bool requiresCombinedST() const override { return true; }
#endif
    int additionalEndKnots() const override { return 2; }
    bool supportsInstances() const override { return true; }
    int varyingInterpolation() const override { return 1; }
    void reserveAttributes() override;

    // Emits the stored result (nothing without motion times or a result).
    virtual void render();
    // One object, dispatched by geometry type, with a motion block over the
    // motion times.
    virtual void RiGeometry(std::shared_ptr<ZK::GeoObject> object);
    // One primitive call (one motion sample) each; the data block supplies the
    // renderer names of the attributes.
    virtual void RiMesh(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data);
    virtual void RiFibres(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data);
    virtual void RiPoints(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data);
    virtual void RiInstance(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<zkQuorData> data);

    // Runs the execution at offset + sample and folds its result into the
    // stored one; the renderer will see the motion block sample when there is
    // one, else the sample.
    void addSample(std::shared_ptr<zkQuorGraphExecution> execution, float sample, float offset,
                   bool hasMotionBlockSample, float motionBlockSample);

    // Declares the renderer name (unless reserved, or already declared so)
    // with the class of the attribute's detail type and the type of T (float
    // or Imath::V3f), and answers the attribute's values at its current time.
    template <typename T>
    RtPointer RiDeclareAttribute(std::shared_ptr<ZK::GeoObject> object, std::shared_ptr<ZK::AttributeBase> attribute,
                                 std::string name);

    std::unordered_map<std::string, RtObjectHandle> instanceHandles;
    // What each name was last declared as in this render.
    std::unordered_map<std::string, std::string> declarations;
    std::vector<float> executionTimes;
    std::shared_ptr<zkQuorData> result;
    std::vector<float> motionTimes;
    std::int32_t fibreCount = 0;
    std::int32_t meshCount = 0;
    std::int32_t instanceCount = 0;
    std::int32_t particleCount = 0;
};

// The procedural's Subdivide: executes the data's graph at every time sample
// and emits the result; afterwards the data holds no context, so a second
// call emits nothing.
void zkQuorRendermanSubdivide(zkQuorRenderData* data);
