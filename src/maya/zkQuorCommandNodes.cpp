// Cache flushes, texture lists, graph hashes and host objects made from a
// shape node's result.
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathMatrixAlgo.h>

#include <maya/MArgDatabase.h>
#include <maya/MFloatArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnTransform.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <maya/MPointArray.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorSampler.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescription.h"
#include "io/zkGeoCacheManager.h"
#include "strands/zkQuorData.h"
#include "zkQuorCommand.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"

namespace
{

// The values of an attribute of the object at its current time; null when
// it is missing.
template <typename T>
std::vector<T> const* valuesOf(ZK::GeoObject const& object, char const* name)
{
    // The pointer leads into the attribute's own storage and not to a copy. It must not be used
    // after the object is gone or its attribute has been replaced.
    std::shared_ptr<ZK::Attribute<T>> const attribute = object.getAttributeAs<T>(name);
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// Sets a transform node's translation, rotation (XYZ order) and scale from
// a matrix.
void setTransformation(MObject const& transform, Imath::M44f const& matrix)
{
    Imath::V3f scale(1.0f);
    Imath::V3f shear(0.0f);
    Imath::V3f rotation(0.0f);
    Imath::V3f translation(0.0f);
    // The last argument makes a matrix that cannot be taken apart, such as one with a zero scale,
    // return false and not throw. The transform then keeps its values. Shear is split off so that
    // it does not distort the rotation and scale, but it is not set on the node.
    if (!Imath::extractSHRT(matrix, scale, shear, rotation, translation, false))
        return;
    MFnDependencyNode const node(transform);
    char const* const axes[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
    {
        node.findPlug((std::string("translate") + axes[axis]).c_str(), true)
            .setValue(static_cast<double>(translation[axis]));
        // The extracted angles are in radians, which is also the unit the plug takes for a plain
        // double, so no conversion is needed.
        node.findPlug((std::string("rotate") + axes[axis]).c_str(), true).setValue(static_cast<double>(rotation[axis]));
        node.findPlug((std::string("scale") + axes[axis]).c_str(), true).setValue(static_cast<double>(scale[axis]));
    }
}

// Each strand is a run of points in "P": "rootID" gives the index of its first point and
// "numVertices" its length. With counts 3 and 4 and roots 0 and 3, the second strand takes points
// 3 to 6.
void makeCurves(ZK::GeoObject const& object, MObject const& parent)
{
    auto const* counts = valuesOf<int>(object, "numVertices");
    auto const* points = valuesOf<Imath::V3f>(object, "P");
    auto const* roots = valuesOf<int>(object, "rootID");
    // Every strand needs a root index, so a shorter list is refused as a whole. Surplus entries do
    // no harm.
    if (!counts || !points || !roots || roots->size() < counts->size())
        return;
    for (std::size_t strand = 0; strand < counts->size(); ++strand)
    {
        MPointArray curve;
        int const first = (*roots)[strand];
        for (int k = 0; k < (*counts)[strand]; ++k)
        {
            std::size_t const at = static_cast<std::size_t>(first + k);
            // A run that leaves the point list is cut off at the last valid point. The check for a
            // negative start is needed separately, because the cast turns a negative index into a
            // huge one and a later k could bring it back into range.
            if (first < 0 || at >= points->size())
                break;
            Imath::V3f const& p = (*points)[at];
            curve.append(MPoint(p.x, p.y, p.z));
        }
        MFnNurbsCurve fn;
        MStatus status;
        // Because a parent is given, the call returns the curve shape and not a transform, so the
        // name below goes to the shape. A strand from which no curve can be made is skipped.
        MObject const shape =
            fn.createWithEditPoints(curve, 3, MFnNurbsCurve::kOpen, false, true, true, parent, &status);
        if (status)
            MFnDependencyNode(shape).setName(
                MString((object.getName() + "_fibre_" + std::to_string(strand)).c_str()));
    }
}

// All five attributes are required, the UVs included: a mesh object without "u" and "v" produces
// no shape.
void makeMesh(ZK::GeoObject const& object, MObject const& parent)
{
    auto const* points = valuesOf<Imath::V3f>(object, "P");
    auto const* faceCounts = valuesOf<int>(object, "numFaceVertices");
    auto const* vertexIds = valuesOf<int>(object, "vertexId");
    auto const* us = valuesOf<float>(object, "u");
    auto const* vs = valuesOf<float>(object, "v");
    if (!points || !faceCounts || !vertexIds || !us || !vs)
        return;
    MPointArray vertices;
    for (Imath::V3f const& p : *points)
        vertices.append(MPoint(p.x, p.y, p.z));
    MIntArray counts;
    for (int count : *faceCounts)
        counts.append(count);
    MIntArray connects;
    MIntArray uvIds;
    for (std::size_t i = 0; i < vertexIds->size(); ++i)
    {
        connects.append((*vertexIds)[i]);
        // UVs are held per face corner and not per point, so corner i simply uses entry i. Two
        // triangles that share an edge have 4 points but 6 corners, with UV ids 0 to 5, which lets
        // the shared points carry different UVs on each side.
        uvIds.append(static_cast<int>(i));
    }
    MFloatArray u;
    MFloatArray v;
    for (float value : *us)
        u.append(value);
    for (float value : *vs)
        v.append(value);
    MFnMesh mesh;
    MStatus status;
    MObject const shape = mesh.create(static_cast<int>(points->size()), static_cast<int>(faceCounts->size()),
                                      vertices, counts, connects, u, v, parent, &status);
    if (!status)
        return;
    // Creating the mesh only stores the UV values. This ties them to the face corners, with the
    // same counts per face as the polygons.
    mesh.assignUVs(counts, uvIds);
    // The shape takes its name from the parent, so the parent must already have its final name.
    MFnDependencyNode(shape).setName(MFnDependencyNode(parent).name() + "Shape");
}

} // namespace

using ZK::QuorMayaUtils;

// Both caches are emptied before the update is forced. Were the cached results kept, the update
// could show images read before the flush.
MStatus zkQuorCommand::flushTextureCache(MArgDatabase const&, MSelectionList const& targets)
{
    for (zkQuorMaya* node : shapeNodes(targets))
    {
        if (std::shared_ptr<zkQuorMayaContext> const context = node->getContext())
            context->flushTextureCache();
        node->resultCache().flush();
        node->forceUpdate();
    }
    return MStatus::kSuccess;
}

// Drops only the cached results. Unlike flushTextureCache it leaves the textures alone and forces
// no update.
MStatus zkQuorCommand::flushDisplayCache(MArgDatabase const&, MSelectionList const& targets)
{
    for (zkQuorMaya* node : shapeNodes(targets))
        node->resultCache().flush();
    return MStatus::kSuccess;
}

// The geometry cache is a single one shared by all nodes, so the targets play no part.
MStatus zkQuorCommand::flushGeometryCache(MArgDatabase const&, MSelectionList const&)
{
    ZK::GeoCacheManager& manager = ZK::GeoCacheManager::getInstance();
    // The total is read before the flush, since afterwards it would no longer tell what was freed.
    // Bytes are divided by 1048576, so 3145728 bytes are reported as 3.
    QuorMayaUtils::logMessage("Flushing geometry cache... " + std::to_string(manager.total() / 1048576) +
                              "mb freed.");
    manager.flush();
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::listTextures(MArgDatabase const&, MSelectionList const& targets)
{
    for (zkQuorMaya* node : shapeNodes(targets))
    {
        std::shared_ptr<zkQuorGraph> const graph = node->getGraph(false);
        if (!graph)
            continue;
        // The texture samplers, at every depth, in the order the description
        // lists them. The retired Texture nodes read no image: they are left out.
        MStringArray files;
        for (ZK::ID const& id : graph->description().items().listNodesOfType("texture", true))
        {
            // An id may belong to a node or to a sampler. The node is tried first and the sampler
            // is looked up only if there is none. The shared pointer to the sampler stays in scope
            // for the rest of the pass, so the raw owner pointer remains valid.
            ZK::QuorParameterContainer const* owner = graph->getNode(id).get();
            std::shared_ptr<ZK::QuorSampler> const sampler = owner ? nullptr : graph->getSampler(id);
            if (sampler)
                owner = sampler.get();
            if (!owner)
                continue;
            if (auto const parameter = owner->getParameterPtr("file_name"))
            {
                std::string const file = parameter->asString();
                if (!file.empty())
                    files.append(MString(file.c_str()));
            }
        }
        clearResult();
        setResult(files);
    }
    return MStatus::kSuccess;
}

// Hashes the graph of the first shape node only. With no shape node among the targets no result is
// set.
MStatus zkQuorCommand::currentHash(MArgDatabase const&, MSelectionList const& targets)
{
    std::vector<zkQuorMaya*> const nodes = shapeNodes(targets);
    if (nodes.empty())
        return MStatus::kSuccess;
    ZK::MurmurHash hash;
    // This has to be set before the graph is hashed, since the graph reads the hash object as it
    // adds to it.
    hash.m_dynamic = false;
    if (std::shared_ptr<zkQuorGraph> const graph = nodes.front()->getGraph(false))
        graph->hash(hash);
    clearResult();
    // The result is a single 32-bit number, so the low halves of two hash words are folded
    // together: 0x0F and 0xF0 give 0xFF. Different graphs can therefore, though rarely, give the
    // same number.
    setResult(static_cast<unsigned int>(static_cast<std::uint32_t>(hash.word(0)) ^
                                        static_cast<std::uint32_t>(hash.word(1))));
    return MStatus::kSuccess;
}

// Builds a small hierarchy for each shape node: a group at the top, below it a transform for each
// fibre or mesh object, and the shapes below that. Running it again makes a new group and does not
// update the earlier one.
MStatus zkQuorCommand::generateMayaObjects(MArgDatabase const&, MSelectionList const& targets)
{
    for (zkQuorMaya* node : shapeNodes(targets))
    {
        std::shared_ptr<zkQuorData> const result = node->getResult();
        if (!result)
            continue;
        MFnTransform top;
        MObject const group = top.create();
        top.setName(node->name() + "_generated_");
        for (std::shared_ptr<ZK::GeoObject> const& object : result->objects())
        {
            if (!object)
                continue;
            ZK::GeometryType const type = object->getGeometryType();
            // Other kinds of geometry are passed over before a transform is made, so they leave no
            // empty node in the group.
            if (type != ZK::GeometryType::Fibres && type != ZK::GeometryType::Mesh)
                continue;
            MFnTransform fn;
            MObject const transform = fn.create(group);
            // The object's matrix goes on the transform while makeCurves and makeMesh copy the
            // points unchanged. Applying the matrix to the points as well would transform them
            // twice.
            setTransformation(transform, object->xform());
            bool const fibres = type == ZK::GeometryType::Fibres;
            // The transform is named before the shapes are made because makeMesh derives the
            // shape's name from it.
            fn.setName(MString((object->getName() + (fibres ? "_fibres_" : "_mesh_")).c_str()));
            if (fibres)
                makeCurves(*object, transform);
            else
                makeMesh(*object, transform);
        }
    }
    return MStatus::kSuccess;
}
