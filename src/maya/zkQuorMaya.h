// The main shape node: hosts a graph, gathers the host geometry connected to
// it into the graph's inputs, hands the graph on through its output and
// evaluates it for display through a result cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Imath/ImathBox.h>

#include <maya/MBoundingBox.h>
#include <maya/MColor.h>
#include <maya/MDataBlock.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

#include "grooming/zkQuorCorrectiveGrooms.h"
#include "zkQuorMayaExportInterface.h"
#include "zkQuorMayaSurfaceShape.h"
#include "zkQuorResultCacheManager.h"

class zkQuorData;
class zkQuorGraph;
class zkQuorMayaContext;
class MFnDependencyNode;

namespace ZK
{
enum class GeometryType : std::int32_t;
class GeoObject;
class MurmurHash;
} // namespace ZK

// Viewport hair shading values.
struct zkQuorMayaShaderParams
{
    float ior;
    float melanin;
    float melaninRedness;
    float roughness;
    float specularIntensity;
};

class zkQuorStrandSystem;

// The export interface is the primary base: a pointer to the host's node,
// to the interface and to the node are one address. The attribute getters
// (no virtual operations) come second.
class zkQuorMaya : public ZK::QuorMayaExportInterface, public zkQuorMayaSurfaceShape
{
public:
    zkQuorMaya();
    ~zkQuorMaya() override;

    // Host operations.
    void postConstructor() override;
    MStatus compute(MPlug const& plug, MDataBlock& block) override;
    void copyInternalData(MPxNode* source) override;
    void getCacheSetup(MEvaluationNode const& evaluationNode, MNodeCacheDisablingInfo& disablingInfo,
                       MNodeCacheSetupInfo& cacheSetupInfo, MObjectArray& monitoredAttributes) const override;
    MStatus shouldSave(MPlug const& plug, bool& isSaving) override;
    bool isBounded() const override;
    MBoundingBox boundingBox() const override;
    MSelectionMask getShapeSelectionMask() const override;

    // The export interface.
    std::string EIgetProductVersionString() override;
    void EIaddStep(double time) override;
    void EIremove() override;
    void EIclearUpUntil(double time) override;
    MBoundingBox EIgetBoundingBox() override;
    std::string EIgenerateCache(int frame, bool endSampling) override;
    void EIgetSampleTimes(std::vector<double>& times) override;
    bool EIobeyROI() override;
    MBoundingBox EIROI() override;

    // The node's own operations, in the order renderer bridges rely on.
    virtual std::shared_ptr<zkQuorGraph> getGraph(bool copy) const;
    virtual float getRenderDensity() const;
    virtual float getRenderWidth() const;
    virtual float getRenderLength() const;
    virtual bool getRenderObeyRegionOfInterest() const;
    virtual std::shared_ptr<zkQuorMayaContext> getContext() const;
    virtual std::string getImageSearchPath() const;

    static void* creator();
    static MStatus initialize();

    // Graph and result.
    std::shared_ptr<zkQuorGraph> getGraphNonConst(bool copy);
    std::shared_ptr<zkQuorData> getResultNonConst();
    std::shared_ptr<zkQuorData> getResult() const;
    void getGraphHash(ZK::MurmurHash& hash, bool flag) const;
    float sampleTime() const { return m_sampleTime; }
    bool generatingSamples() const { return m_generatingSamples; }

    // Render sample generation: while it runs, every compute adds the
    // current time's samples to the gathered inputs.
    void startSampleGen();
    void updateSampleGen();
    void endSampleGen();
    // <scene>_<node>_<hash>_<frame>.fur under QUOR_TMP (or currentQuorTempDirectory).
    std::string getTemporaryFileName(int frame);

    // Live Alembic export of a result (Unreal groom layout, one sample at the
    // host's current time).
    void handleLiveABC(std::shared_ptr<zkQuorData> result);
    bool exportEpicHairABC(std::shared_ptr<zkQuorData> data, MString fileName);

    // Guide sets: one connected set's curves into the node's guide object of
    // that set; a set with members but no curve fails with an error.
    MStatus handleGuideSet(MObject set);
    void addAttributesToGuideSet(MObject set);
    void addAttributesToGuide(MObject curveShape);

    // Corrective grooms pull their target grooms of the input container
    // towards themselves; both maps are keyed by the target groom's name.
    void applyCorrectiveGrooms(std::map<std::string, std::vector<std::shared_ptr<zkQuorStrandSystem>>>& correctives,
                               std::map<std::string, std::vector<float>>& weights);
    short correctiveGroomHandling() const;
    // Names of the groom objects (not guide sets) of the input container.
    MStringArray listOfGrooms();

    // Update counter and display cache size.
    int increaseUpdateValue();
    void forceUpdate();
    void updateDisplayCacheCurrentSize();
    int getDisplayCacheCurrentSize();
    zkQuorResultCacheManager& resultCache() { return m_resultCache; }

    // Typed attribute getters.
    float getViewportDensity() const;
    float getViewportLength() const;
    float getViewportWidth() const;
    float getIncreaseRenderBounds() const;
    bool getOverrideCacheWithInputs() const;
    bool centerSamplesAroundZero() const;
    bool displayOutput() const;
    bool drawFeedback() const;
    int fileMode() const;
    int verbosity() const;
    int getFeatherDisplayStyle() const;
    int getSubdDisplayStyle() const;
    std::string getCacheFileName() const;
    MColor displayColor() const;
    void getShaderValues(zkQuorMayaShaderParams& parameters) const;

    static MTypeId const id;
    static MString const drawDbClassification;
    static MString const drawRegistrantId;

    static MObject m_inputGeometry;
    static MObject m_inputStrandData;
    static MObject m_guideSets;
    static MObject m_outputData;
    static MObject m_dataStor;
    static MObject m_drawFeedback;
    static MObject m_centerSamples;
    static MObject m_overrideCacheWithInputs;
    static MObject m_featherDisplayStyle;
    static MObject m_verbosity;
    static MObject m_correctiveGroomHandling;
    static MObject m_subdDisplayStyle;
    static MObject m_displayOutput;
    static MObject m_fileMode;
    static MObject m_pluginVersion;
    static MObject m_uuid;
    static MObject m_cacheFileName;
    static MObject m_outputCacheFileName;
    static MObject m_outputCacheFrameRangeStart;
    static MObject m_outputCacheFrameRangeEnd;
    static MObject m_outputCacheNumberOfSamples;
    static MObject m_outputCacheUpdateViewport;
    static MObject m_outputCacheGeneratePreview;
    static MObject m_imageSearchPath;
    static MObject m_increaseRenderBounds;
    static MObject m_vrayDynamicHairTesselation;
    static MObject m_vraySegementLength;
    static MObject m_outVrayPluginData;
    static MObject m_renderDensity;
    static MObject m_renderLength;
    static MObject m_renderWidth;
    static MObject m_viewportLength;
    static MObject m_viewportWidth;
    static MObject m_viewportDensity;
    static MObject m_displayCacheCurrentSize;
    static MObject m_displayCacheMaximumSize;
    static MObject m_update;
    static MObject m_time;
    static MObject m_displayColor;
    static MObject m_shaderIOR;
    static MObject m_shaderMelanin;
    static MObject m_shaderMelaninRedness;
    static MObject m_shaderRoughness;
    static MObject m_shaderSpecularIntensity;
    static MObject m_liveABCToggle;
    static MObject m_liveABCFilename;
    static MObject m_traceFilename;
    static MObject m_regionOfInterest;
    static MObject m_renderObeyRegionOfInterest;

private:
    friend void zkQuorMayaNodeDirtyCallback(MObject& node, MPlug& plug, void* clientData);

    MPlug plugFor(MObject const& attribute) const;
    void gatherVariables();
    void gatherGeometry(MDataBlock& block);
    void gatherXGenSplines(MObject node, std::string const& name);
    // The graph's input object of that name and kind at the sample time, made
    // (in place of one of another kind) when missing.
    std::shared_ptr<ZK::GeoObject> inputObject(std::string const& name, ZK::GeometryType type);
    // The feather or braid node's object (a copy of its own) into the graph's inputs.
    void gatherFeather(MFnDependencyNode const& node);
    void gatherBraid(MFnDependencyNode const& node);
    // Grooms connected to inputStrandData: correctives are collected per
    // target; the others (in graph mode) join the guide map as Strands.
    void gatherGrooms(MDataBlock& block, bool graphMode, zkQuorCorrectiveGroomMap& correctives,
                        zkQuorCorrectiveWeightMap& weights);
    void gatherGuideSets();
    void guidesIntoContainer();
    void watch(MObject node, std::string const& name);
    void regionOfInterestInto(zkQuorMayaContext& context) const;

    mutable std::multimap<std::string, MCallbackId> m_callbacks;
    std::map<std::string, std::shared_ptr<ZK::GeoObject>> m_guideMap;
    mutable MBoundingBox m_displayBox;
    std::shared_ptr<zkQuorGraph> m_graph;
    bool m_generatingSamples = false;
    float m_sampleTime = 0.0f;
    mutable std::shared_ptr<zkQuorMayaContext> m_context;
    zkQuorResultCacheManager m_resultCache;
    mutable std::mutex m_graphLock;
    mutable std::mutex m_contextLock;
    std::mutex m_liveABCLock;
    std::vector<double> m_stepTimes;
    std::vector<Imath::Box3f> m_stepBoxes;
};

// Host callbacks; each ends in the node's update bump.
void zkQuorMayaNodeDirtyCallback(MObject& node, MPlug& plug, void* clientData);
void zkQuorMayaObjectDirtyCallback(MObject& node, MPlug& plug, void* clientData);
void zkQuorMayaConnectedNodeDirtyCallback(MObject& node, MPlug& plug, void* clientData);
void zkQuorMayaSetChangedCallback(MObject& set, void* clientData);
void zkQuorMayaNodeNameChangedCallback(MObject& node, MString const& previousName, void* clientData);
