#pragma once

#include <ai.h>

#include <Imath/ImathVec.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/zkQuorApplicationContext.h"

class zkQuorData;
class zkQuorGraph;
class zkQuorGraphExecution;

namespace ZK
{
class GeoObject;
} // namespace ZK

// The evaluation context of one zkQuorArnold node. Its answers shape the
// finishing pass for Arnold (one extra end knot per strand end, varying
// interpolation, instances); it keeps the result of all time samples, folded
// into the first, and turns each object of it into one child node: curves,
// polymesh, points or ginstance, with one motion key per sample time.
//
// Children are made one index at a time in index order on one thread:
// instance prototypes lead the list, so a prototype's node exists before any
// ginstance that names it. An object whose geometry does not hold together
// (missing "P" or topology, counts that disagree) is reported through the
// renderer's error channel and gives no child.
class zkQuorArnoldContext : public zkQuorApplicationContext, public std::enable_shared_from_this<zkQuorArnoldContext>
{
public:
    zkQuorArnoldContext();
    ~zkQuorArnoldContext() override;

    int additionalEndKnots() const override { return 1; }
    bool supportsInstances() const override { return true; }
    int varyingInterpolation() const override { return 1; }
    void reserveAttributes() override;

    // Evaluates one time sample and folds it into the result; the time is
    // kept whatever the outcome, so it still gives a motion key.
    void addSample(std::shared_ptr<zkQuorGraphExecution> execution, float time);

    // The children of the result: instance prototypes first, then the other
    // meshes, particles, fibres and instances in the result's order.
    void organizeGeneratedObjects();
    std::size_t numNodes() const { return objects.size(); }
    std::shared_ptr<ZK::GeoObject> getObject(std::size_t index) const;
    std::string getFullName(std::string const& name) const;
    AtNode* generateObject(AtNode* parent, std::shared_ptr<ZK::GeoObject> object);
    void applyTransform(AtNode* node, std::shared_ptr<ZK::GeoObject> object) const;
    void printCount();

    std::vector<float> deformTimeSamples;
    std::unordered_map<std::string, AtNode*> prototypeNodes;
    std::shared_ptr<zkQuorData> result;
    std::vector<float> sampleTimes;
    int curveMode = 0;
    float minPixelWidth = 0.0f;
    float motionStart = -0.25f;
    float motionEnd = 0.25f;
    std::vector<std::shared_ptr<ZK::GeoObject>> objects;
};

// What a zkQuorArnold node holds between its init and its clean-up.
struct ProceduralData
{
    std::vector<float> sampleTimes;
    int frame = 1;
    int verbosity = 0;
    float density = 1.0f;
    float width = 1.0f;
    float length = 1.0f;
    std::string fileName;
    std::string cachePath;
    std::string imageSearchPath;
    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<zkQuorArnoldContext> context;
    AtNode* node = nullptr;
};

// Every line the node writes starts with this.
#define QUOR_ARNOLD_PREFIX "[zkQuorArnold] "

// The renderer's channels with the node's prefix; the text is never read as
// a format.
void zkQuorArnoldInfo(std::string const& text);
void zkQuorArnoldError(std::string const& text);

// One value or all values of a user parameter, for float and Imath::V3f.
template <typename T>
void setAiNodeConstant(AtNode* node, std::string const& name, T const& value);
template <typename T>
void setAiNodeArray(AtNode* node, std::string const& name, std::vector<T> const& values);

// The procedural's methods (the node library's method table points at them).
int zkQuorArnoldProceduralInit(AtNode* node, void** userData);
int zkQuorArnoldProceduralCleanup(AtNode const* node, void* userData);
int zkQuorArnoldProceduralNumNodes(AtNode const* node, void* userData);
AtNode* zkQuorArnoldProceduralGetNode(AtNode const* node, void* userData, int index);
void zkQuorArnoldParameters(AtList* params, AtNodeEntry* entry);
