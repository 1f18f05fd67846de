// The groom shape node "zkQuorGroom": guide strands bound to a connected mesh
// that artists edit with brushes and scripts.
//
// Evaluation. "outputData" evaluates (zkQuorMayaGroomCompute.cpp): the stored
// strands (`strandSystem`, loaded once from "zkDataStor") are re-bound to the
// input mesh's rest pose when the mesh or the time changed, strand layers and
// dynamics may replace them for the output, and two new strand data objects
// are published: the output on "outputData" and the stored strands on
// "zkDataStor", which the scene keeps. Every reader of the groom's strands
// goes through getOutputStrandSystem, which forces that evaluation under the
// node's output lock.
//
// Editing. Edits follow one pattern: take a snapshot where the edit is
// undoable (saveUndo), change the output strand system in place, then
// force_update, whose bump of the hidden "update" attribute makes the host
// re-evaluate and redraw. In the usual case the output strand system is
// `strandSystem` itself; strand layers, dynamics or "inputData" give the
// output a strand system of its own.
//
// Grooming tools (main thread):
//   saveUndo();                      // at the press of a stroke, before a fill
//   stroke(events);                  // at every drag event and at the release
//   force_update();                  // re-evaluate and redraw
//   activeStrands.clear();
//   getActive(events, activeStrands);// strands under the brush, for highlighting
//   undoEvent(); redoEvent();        // the tool's undo and redo
// Events use zkQuorBrushEvent (its modes and tools are enums there); a
// sculpt event's `view` is the host's M3dView. The strokes themselves are the
// core's (grooming/zkQuorStroke.h).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <maya/MPxSurfaceShapeUI.h>
#include <maya/MBoundingBox.h>
#include <maya/MColor.h>
#include <maya/MMessage.h>
#include <maya/MObject.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include "grooming/zkQuorBrushEvent.h"
#include "grooming/zkQuorStroke.h"
#include "zkQuorMayaDrawnShape.h"

class MPlugArray;
class zkQuorStrandSystem;
class zkQuorMayaStrandSystemSimulation;

namespace ZK
{
class GeoObject;
}

class zkQuorMayaGroom : public zkQuorMayaDrawnShape
{
public:
    zkQuorMayaGroom();
    ~zkQuorMayaGroom() override;

    // --- host operations ---------------------------------------------------
    void postConstructor() override;
    MStatus compute(MPlug const& plug, MDataBlock& block) override;
    void copyInternalData(MPxNode* source) override;
    // Display attributes reach the viewport through here: they redraw the
    // node without making "outputData" dirty.
    MStatus setDependentsDirty(MPlug const& plug, MPlugArray& affected) override;
    MStatus shouldSave(MPlug const& plug, bool& isSaving) override;
    MBoundingBox boundingBox() const override;
    MSelectionMask getShapeSelectionMask() const override;

    static void* creator();
    static MStatus initialize();

    // --- update and redraw -------------------------------------------------
    // Bumps "update" (0 .. 20, then 0 again) and redraws.
    void force_update();

    // --- strands -----------------------------------------------------------
    // The evaluated strands (evaluating when dirty), under the output lock;
    // empty before the node has any.
    std::shared_ptr<zkQuorStrandSystem> getOutputStrandSystem();
    // Replaces the stored strands; the next evaluation re-binds and publishes them.
    void setStrandSystem(std::shared_ptr<zkQuorStrandSystem> system);
    // The input mesh node, or null; its rest-pose reference mesh, or null.
    MObject getInputGeometry();
    MObject getInputReference();
    // A guide strand system from a set of NURBS curves; empty without curves.
    std::shared_ptr<zkQuorStrandSystem> retrieveGuideSet(MObject set);
    void addAttributesToGuideSet(MObject set);
    void addAttributesToGuide(MObject curveShape);

    // --- dynamics ------------------------------------------------------------
    static void addAttributesToCollisionGeometry(MObject mesh);
    static void getCollisionGeometryAttributes(MObject mesh, std::shared_ptr<ZK::GeoObject> object);

    // --- brush strokes -------------------------------------------------------
    // Applies the events in order to the output strands. Takes no snapshot
    // and redraws nothing: the caller does both.
    void stroke(std::vector<zkQuorBrushEvent>& events);
    // Adds to active every strand the events would act on; changes nothing.
    void getActive(std::vector<zkQuorBrushEvent>& events, std::set<size_t>& active);

    // --- undo and redo (at most kUndoLimit snapshots each) -------------------
    static constexpr std::size_t kUndoLimit = 64;
    void saveUndo();
    void undoEvent();
    void redoEvent();
    void purgeUndo();
    std::size_t undoCount() const { return undoStack.size(); }
    std::size_t redoCount() const { return redoStack.size(); }

    // --- strand selection (flags of the stored strands) ----------------------
    void setSelected(std::set<unsigned long>& strands);
    void setDeselected(std::set<unsigned long>& strands);
    void clearSelected();
    void invertSelected();
    bool anySelected();
    void getSelected(std::set<unsigned long>& strands);

    // --- component editing -------------------------------------------------
    // The groom's vertices as the host's curve-CV components: global vertex
    // indices, strand after strand, root first; positions are placed
    // positions in the groom's object space. Edits change the output strands
    // in place and end with force_update; the surface-shape overrides hand
    // the host's components and matrices to these.
    //
    // Control-point values: false when the groom has no output strands or g
    // names no vertex; writing takes no snapshot.
    bool getControlPoint(unsigned int g, Imath::V3f& point);
    bool setControlPoint(unsigned int g, Imath::V3f const& point);
    bool setControlPointCoordinate(unsigned int g, int axis, float value);
    // Host vertex caching modes of a transform.
    enum CachingMode
    {
        kNoPointCaching = 0,
        kSavePoints = 1,    // snapshot (saveUndo) first, then transform
        kRestorePoints = 2, // undo the snapshot instead of transforming
        kUpdatePoints = 3
    };
    // Moves the vertices (the whole groom, roots included, when empty) by the
    // row-vector matrix. Roots of a component selection stay; the tip
    // pulls its strand (reach). lengthMode (Shift held) lengthens or
    // shortens each touched strand by the tip's displacement instead.
    void transformVertices(Imath::M44f const& matrix, std::vector<unsigned int> const& vertices, int cachingMode,
                           bool lengthMode);
    // Soft selection: each vertex moved by the matrix its weight gives
    // (vertices of weight below 2^-23 stay); strands then keep their lengths
    // ("ceMaintainLength") or, in "End Points" style, follow their tips.
    struct WeightedVertex
    {
        unsigned int index;
        float weight;
    };
    void weightedTransformVertices(std::vector<WeightedVertex> const& vertices,
                                   std::function<Imath::M44f(float weight)> const& matrixAt, int cachingMode);
    // The global indices of the component name "cv[strands][vertices]" in
    // ascending (strand, vertex) order; false (an invalid range) when a
    // bound lies outside the strands or a range is reversed.
    bool matchVertices(unsigned long strandLow, unsigned long strandHigh, unsigned long vertexLow,
                       unsigned long vertexHigh, std::vector<unsigned int>& vertices);

    // The host's surface-shape interface over the operations above
    // (zkQuorMayaGroomComponents.cpp): control-point plugs, component names
    // "cv[strands][vertices]", transforms with the host's vertex caching
    // (saving points snapshots, restoring points undoes) and the point
    // iterator (zkQuorMayaStrandIterator).
    bool getInternalValue(MPlug const& plug, MDataHandle& handle) override;
    bool setInternalValue(MPlug const& plug, MDataHandle const& handle) override;
    void transformUsing(MMatrix const& matrix, MObjectArray const& componentList) override;
    void transformUsing(MMatrix const& matrix, MObjectArray const& componentList, MVertexCachingMode cachingMode,
                        MPointArray* pointCache) override;
    // Soft selection: each element moved by its weight's share of xform.
    void weightedTransformUsing(MTransformationMatrix const& xform, MMatrix const* space,
                                MObjectArray const& componentList, MVertexCachingMode cachingMode,
                                MPointArray* pointCache, MPlane const* freezePlane) override;
    void componentToPlugs(MObject& component, MSelectionList& list) const override;
    MatchResult matchComponent(MSelectionList const& item, MAttributeSpecArray const& spec,
                               MSelectionList& list) override;
    bool match(MSelectionMask const& mask, MObjectArray const& componentList) const override;
    MSelectionMask getComponentSelectionMask() const override;
    MPxGeometryIterator* geometryIteratorSetup(MObjectArray& componentList, MObject& components,
                                               bool forReadOnly = false) override;
    bool acceptsGeometryIterator(bool writeable = true) override;
    bool acceptsGeometryIterator(MObject& component, bool writeable = true, bool forReadOnly = false) override;

    // --- utilities ---------------------------------------------------------
    void bakeRootPositions();
    void saveCurrentStrandShape();
    void mirror(int axis);
    void resample();

    // --- attribute getters ---------------------------------------------------
    float getRadiusOfInfluence() const;
    void setRadiusOfInfluence(float radius);
    float getPartRandomness() const;
    float getMinVisiblePaintValue() const;
    float getMaxVisiblePaintValue() const;
    float getPaintValueDisplaySize() const;
    bool displayStrands() const;
    bool displayPaintValue() const;
    bool displayPaintValueAsHeatMap() const;
    bool displayStrandLength() const;
    bool displayStrandSegments() const;
    bool isolateSelectedStrands() const;
    bool correctiveGroom() const;
    bool applyStrandLayers() const;
    std::string paintAttribute() const;
    std::string getPaintAttributeName() const;
    float displayTransparency() const;
    float displayWidth() const;
    MColor displayColor() const;

    // --- members shared by the groom's parts --------------------------------
    std::shared_ptr<zkQuorStrandSystem> strandSystem;
    std::shared_ptr<zkQuorMayaStrandSystemSimulation> simulation;
    std::deque<std::shared_ptr<ZK::GeoObject>> undoStack;
    std::deque<std::shared_ptr<ZK::GeoObject>> redoStack;
    std::map<std::string, MCallbackId> callbacks;
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    bool inputDirty = false;
    std::set<size_t> activeStrands;
    std::mutex outputMutex;

    static MTypeId const id;
    static MString const drawDbClassification;
    static MString const drawRegistrantId;

    static MObject m_inputGeometry;
    static MObject m_initialStrandLength;
    static MObject m_collisionGeometry;
    static MObject m_simFields;
    static MObject m_minVisiblePaintValue;
    static MObject m_maxVisiblePaintValue;
    static MObject m_isolateSelectedStrands;
    static MObject m_displayStrands;
    static MObject m_displayPaintValue;
    static MObject m_displayPaintValueAsHeatMap;
    static MObject m_paintValueDisplaySize;
    static MObject m_randomSeed;
    static MObject m_update;
    static MObject m_paintAttribute;
    static MObject m_inputData;
    static MObject m_outputData;
    static MObject m_dataStor;
    static MObject m_correctiveGroom;
    static MObject m_correctiveGroomWeight;
    static MObject m_correctiveGroomTarget;
    static MObject m_radiusOfInfluence;
    static MObject m_displayStrandLength;
    static MObject m_displayStrandSegments;
    static MObject m_displayColor;
    static MObject m_displayTransparency;
    static MObject m_displayWidth;
    static MObject m_uuid;
    static MObject m_applyStrandLayers;
    static MObject m_strandLayers;
    static MObject m_strandLayerWeights;
    static MObject m_automaticParting;
    static MObject m_automaticPartingAngleThreshold;
    static MObject m_automaticPartingReferencePosition;
    static MObject m_partRandomness;
    static MObject m_strandCreationType;
    static MObject m_strandSegmentLength;
    static MObject m_strandSegmentCount;
    static MObject m_conformNewStrands;
    static MObject m_populateAtMeshPoints;
    static MObject m_minimumStrandDistance;
    static MObject m_resampleMinCount;
    static MObject m_resampleMaxCount;
    static MObject m_time;
    static MObject m_doSimulation;
    static MObject m_simStartFrame;
    static MObject m_simFPS;
    static MObject m_simGravity;
    static MObject m_simGravityVector;
    static MObject m_simIterations;
    static MObject m_simMass;
    static MObject m_simStiffness;
    static MObject m_simRootStiffness;
    static MObject m_simTipStiffness;
    static MObject m_simRestInfluence;
    static MObject m_simDamping;
    static MObject m_simDoCollision;
    static MObject m_simDensityGradientWeight;
    static MObject m_simDensityGradientRadius;
    static MObject m_ceDisplayStyle;
    static MObject m_ceMaintainLength;

private:
    MPlug plugFor(MObject const& attribute) const;
    // Installs a callback once under key; the id comes from install.
    void watchOnce(std::string const& key, std::function<MCallbackId()> const& install);
    // Evaluation steps (zkQuorMayaGroomCompute.cpp).
    void loadStoredStrands();
    void rebind();
    std::shared_ptr<zkQuorStrandSystem> applyLayers();
    std::shared_ptr<zkQuorStrandSystem> simulate(std::shared_ptr<zkQuorStrandSystem> current);
    MStatus publish(MDataBlock& block, MPlug const& plug, std::shared_ptr<zkQuorStrandSystem> output);
    // What a stroke needs of the node: the selected strands, the paint
    // attribute, whether it is corrective, the populate attributes, the views.
    zkQuorStrokeSettings strokeSettings(std::string const& paintName);
    // The output strands a component transform edits: none after restoring
    // points (an undo), after a snapshot when saving points.
    std::shared_ptr<zkQuorStrandSystem> beginTransform(int cachingMode);
    // Undo steps.
    static void push(std::deque<std::shared_ptr<ZK::GeoObject>>& stack, std::shared_ptr<ZK::GeoObject> snapshot);
    void restoreFrom(std::deque<std::shared_ptr<ZK::GeoObject>>& from, std::deque<std::shared_ptr<ZK::GeoObject>>& to);
};

// The legacy drawing class registering the shape asks for; all drawing goes
// through the shape's geometry override.
class zkQuorMayaGroomUI : public MPxSurfaceShapeUI
{
public:
    ~zkQuorMayaGroomUI() override;
    static void* creator();
};

// Host callbacks the groom installs.
void zkQuorMayaGroomNodeDirtyCallback(MObject& node, MPlug& plug, void* clientData);
void zkQuorMayaGroomRenameNodeCallback(MObject& node, MString const& oldName, void* clientData);
void zkQuorMayaStrandInputDirtyCallback(MObject& node, MPlug& plug, void* clientData);
void zkQuorMayaGroomSetChangedCallback(MObject& set, void* clientData);
