/*
 * Reads a Maya mesh into a ZK::GeoObject: points, normals, topology, UVs, undeformed shape,
 * subdivision hints, per-vertex values, face sets and colour sets. retrieveObject leads; it checks
 * the mesh and its UVs before it touches the object, so a refused mesh leaves a passed object as
 * it was. The helpers then each add their attributes through store, which writes at the
 * attribute's current time. Points and normals are Dynamic, with samples over time, while the rest
 * is Static, so the vertex count has to stay the same across the samples of one object.
 * addAttributesToMesh supplies the controls that a later retrieveObject reads.
 */
#include "zkQuorMayaContext.h"

#include <map>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include <maya/MAnimControl.h>
#include <maya/MDagPath.h>
#include <maya/MFloatArray.h>
#include <maya/MColorArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnVectorArrayData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnSet.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MObjectArray.h>
#include <maya/MPointArray.h>
#include <maya/MStringArray.h>
#include <maya/MVectorArray.h>

#include "geometry/zkGeoObject.h"
#include "zkQuorMayaUtils.h"

using ZK::AttributeTypes::Dynamic;
using ZK::AttributeTypes::Static;

MString zkQuorMayaContext::handleObjectNames(MString name)
{
    // Cuts after the last colon, so nested namespaces go too. substring takes an inclusive end:
    // for "a:b:mesh" the colon is at 3 and characters 4 to 7 give "mesh".
    int const colon = name.rindex(':');
    return colon < 0 ? name : name.substring(colon + 1, static_cast<int>(name.length()) - 1);
}

void zkQuorMayaContext::addAttributesToMesh(MObject mesh)
{
    MFnDependencyNode node(mesh);
    // Each attribute is tested for by itself, so repeated calls add nothing twice and values
    // already set on the mesh are kept.
    if (!node.hasAttribute("quorSubdivision"))
    {
        MFnNumericAttribute fn;
        node.addAttribute(fn.create("quorSubdivision", "qsd", MFnNumericData::kBoolean, 0.0));
    }
    if (!node.hasAttribute("quorSubdivisionIterations"))
    {
        MFnNumericAttribute fn;
        // The default of 2 has no effect by itself: subdivisionHints reads the count only while
        // quorSubdivision is on, and that starts off.
        node.addAttribute(fn.create("quorSubdivisionIterations", "qsi", MFnNumericData::kInt, 2.0));
    }
    if (!node.hasAttribute("quorUVSetName"))
    {
        MFnTypedAttribute fn;
        MObject const attribute = fn.create("quorUVSetName", "qst", MFnData::kString);
        // Storable, so that the chosen name is saved with the scene.
        fn.setStorable(true);
        node.addAttribute(attribute);
    }
}

namespace
{

template <typename T>
void store(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
           ZK::AttributeTypes::TemporalType temporal, std::vector<T> values)
{
    // The element count is taken from the list here, before the next line moves the list away.
    auto const attribute = object.addAttribute<T>(name, detail, static_cast<int>(values.size()), temporal);
    attribute->writable(attribute->time()) = std::move(values);
}

bool findPlug(MFnDependencyNode const& node, char const* name, MPlug& plug)
{
    MStatus status;
    // The caller's plug is overwritten even when the search fails, so it must not be used after a
    // false result.
    plug = node.findPlug(name, true, &status);
    return status == MStatus::kSuccess && !plug.isNull();
}

// The subdivision hints of the renderers and of our own attributes; writes
// the hints it finds and answers the subdivision level.
int subdivisionHints(MFnDependencyNode const& node, ZK::GeoObject& object)
{
    MPlug plug;
    if (findPlug(node, "smoothShading", plug))
        store<int>(object, "smoothShading", ZK::AttributeTypes::Constant, Static, {plug.asBool() ? 1 : 0});
    // The tests below run from weakest to strongest, and a later hit replaces the level. With
    // aiSubdivType 1 and 3 iterations the level is 3, vraySubdivEnable would make it 2, and
    // quorSubdivision with 4 iterations would make it 4 in the end.
    int level = 0;
    if (findPlug(node, "_3delight_geo_polyAsSubd", plug) && plug.asBool())
        level = 2;
    if (findPlug(node, "rman__torattr___subdivScheme", plug) && (plug.asInt() == 0 || plug.asInt() == 1))
        level = 2;
    // Stays 0 when the mesh has no aiSubdivType, so an iteration count alone doesn't raise the
    // level.
    int arnoldType = 0;
    if (findPlug(node, "aiSubdivType", plug))
    {
        arnoldType = plug.asInt();
        store<int>(object, "aiSubdivType", ZK::AttributeTypes::Constant, Static, {arnoldType});
    }
    if (findPlug(node, "aiSubdivIterations", plug))
    {
        int const iterations = plug.asInt();
        store<int>(object, "aiSubdivIterations", ZK::AttributeTypes::Constant, Static, {iterations});
        // The iterations are stored as a hint in any case, but they set the level only for type 1
        // and a count above 0.
        if (iterations > 0 && arnoldType == 1)
            level = iterations;
    }
    if (findPlug(node, "aiSubdivAdaptiveMetric", plug))
        store<int>(object, "aiSubdivAdaptiveMetric", ZK::AttributeTypes::Constant, Static, {plug.asInt()});
    if (findPlug(node, "aiSubdivPixelError", plug))
        store<float>(object, "aiSubdivPixelError", ZK::AttributeTypes::Constant, Static, {plug.asFloat()});
    if (findPlug(node, "vraySubdivEnable", plug) && plug.asBool())
        level = 2;
    // The second findPlug reuses the variable, so the level read next is the iteration count and
    // not the switch. Being last, a count of 0 also cancels a level set by the renderers'
    // attributes.
    if (findPlug(node, "quorSubdivision", plug) && plug.asBool() && findPlug(node, "quorSubdivisionIterations", plug))
        level = plug.asInt();
    return level;
}

std::vector<int> toVector(MIntArray const& values)
{
    // Sized up front, because get writes straight into the buffer and doesn't grow it.
    std::vector<int> out(values.length());
    values.get(out.data());
    return out;
}

std::vector<Imath::V3f> toVectors(MPointArray const& points)
{
    std::vector<Imath::V3f> out;
    out.reserve(points.length());
    for (unsigned int i = 0; i < points.length(); ++i)
        out.emplace_back(static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                         static_cast<float>(points[i].z));
    return out;
}

std::vector<Imath::V3f> toVectors(MFloatVectorArray const& normals)
{
    std::vector<Imath::V3f> out;
    out.reserve(normals.length());
    for (unsigned int i = 0; i < normals.length(); ++i)
        out.emplace_back(normals[i].x, normals[i].y, normals[i].z);
    return out;
}

// The mesh's own per-vertex values: double-array attributes named
// quorAttributeF_<name> and vector-array attributes named quorAttributeV_<name>,
// one value per vertex, under their own names. Others are passed over.
void userAttributes(MFnDependencyNode const& meshNode, MObject const& mesh, ZK::GeoObject& object,
                    unsigned int vertexCount)
{
    // Floats are handled first and vectors second; the two passes differ in the prefix and in the
    // type of array data they read.
    for (bool const vector : {false, true})
    {
        MStringArray const names =
            ZK::QuorMayaUtils::findAttributesByPrefix(mesh, vector ? "quorAttributeV" : "quorAttributeF", false);
        for (unsigned int i = 0; i < names.length(); ++i)
        {
            MPlug plug;
            MStringArray pieces;
            names[i].split('_', pieces);
            MObject data;
            if (!findPlug(meshNode, names[i].asChar(), plug) || pieces.length() < 2 ||
                plug.getValue(data) != MStatus::kSuccess || data.isNull())
                continue;
            MStatus status;
            if (vector)
            {
                MVectorArray const values = MFnVectorArrayData(data, &status).array(&status);
                // A Vertex attribute needs exactly one value per vertex, so an array left over
                // from another topology is passed over rather than cut or padded.
                if (!status || values.length() != vertexCount)
                    continue;
                std::vector<Imath::V3f> out;
                out.reserve(values.length());
                for (unsigned int k = 0; k < values.length(); ++k)
                    out.emplace_back(static_cast<float>(values[k].x), static_cast<float>(values[k].y),
                                     static_cast<float>(values[k].z));
                // Stored under the full attribute name, prefix included, as in
                // quorAttributeV_flow.
                store(object, names[i].str(), ZK::AttributeTypes::Vertex, Static, std::move(out));
            }
            else
            {
                MDoubleArray const values = MFnDoubleArrayData(data, &status).array(&status);
                if (!status || values.length() != vertexCount)
                    continue;
                // Maya hands these out as doubles, so they are copied at that width first and
                // narrowed to float after.
                std::vector<double> all(values.length());
                values.get(all.data());
                std::vector<float> out(all.begin(), all.end());
                store(object, names[i].str(), ZK::AttributeTypes::Vertex, Static, std::move(out));
            }
        }
    }
}

// The faces of the mesh instance in each of its object sets, as int
// attributes of element sets named after the sets. Shading groups, layers,
// sets restricted to other components and sets without a face of the mesh
// are passed over.
void faceSets(MDagPath const& path, MFnMesh const& fn, ZK::GeoObject& object)
{
    MObjectArray sets;
    MObjectArray components;
    // The two arrays run in parallel: components[i] holds the members of sets[i]. The instance
    // number matters because instances of a mesh can belong to different sets, and false asks for
    // all sets, not just the renderable ones.
    if (fn.getConnectedSetsAndMembers(path.instanceNumber(), sets, components, false) != MStatus::kSuccess)
        return;
    // Sets whose names differ only by namespace share their attribute.
    std::vector<std::string> order;
    // The map merges faces by set name but sorts its keys; the order vector keeps the names as
    // they were first met, and the attributes are stored in that order.
    std::map<std::string, std::vector<int>> faces;
    for (unsigned int i = 0; i < sets.length() && i < components.length(); ++i)
    {
        MStatus status;
        MItMeshPolygon it(path, components[i], &status);
        // A null component would make the iterator walk the whole mesh, so it is turned away here.
        if (!status || components[i].isNull())
            continue;
        MFnSet const set(sets[i], &status);
        if (!status)
            continue;
        MPlug plug;
        // A surfaceShader attribute marks a shading group. For a layer the attribute alone isn't
        // enough; isLayer also has to be on.
        if (findPlug(set, "surfaceShader", plug) || (findPlug(set, "isLayer", plug) && plug.asBool()))
            continue;
        MFnSet::Restriction const restriction = set.restriction();
        if (restriction != MFnSet::kNone && restriction != MFnSet::kFacetsOnly)
            continue;
        // Tested before the name is recorded, so a set without faces doesn't leave an empty
        // attribute behind.
        if (it.isDone())
            continue;
        std::string const name = zkQuorMayaContext::handleObjectNames(set.name()).str();
        if (faces.find(name) == faces.end())
            order.push_back(name);
        std::vector<int>& members = faces[name];
        for (; !it.isDone(); it.next())
            members.push_back(it.index());
    }
    for (std::string const& name : order)
    {
        store(object, name, ZK::AttributeTypes::Set, Static, faces[name]);
        auto const attribute = object.getAttribute(name);
        // Clears the bits for the kind of set before putting in FaceSet, and leaves the other
        // flags as they are.
        attribute->setFlags((attribute->flags() & ~ZK::AttributeTypes::SetKindMask) | ZK::AttributeTypes::FaceSet);
    }
}

// Each colour set as a per-vertex colour "quorAttributeV_<set>": the mean of
// the red, green and blue the host reports for the vertex's face-vertices
// (a vertex without any stays black).
void colourSets(MDagPath const& path, MFnMesh const& fn, ZK::GeoObject& object, unsigned int vertexCount)
{
    MStringArray names;
    if (fn.getColorSetNames(names) != MStatus::kSuccess)
        return;
    for (unsigned int s = 0; s < names.length(); ++s)
    {
        std::vector<Imath::V3f> colours(vertexCount, Imath::V3f(0.0f));
        MStatus status;
        // The status is part of the loop condition, so if the iterator can't be made the loop
        // doesn't run and the set is stored all black.
        for (MItMeshVertex it(path, MObject::kNullObj, &status); status && !it.isDone(); it.next())
        {
            MColorArray reported;
            int const vertex = it.index();
            if (it.getColors(reported, &names[s]) != MStatus::kSuccess || reported.length() == 0 || vertex < 0 ||
                static_cast<unsigned int>(vertex) >= vertexCount)
                continue;
            Imath::V3f sum(0.0f);
            for (unsigned int k = 0; k < reported.length(); ++k)
                sum += Imath::V3f(reported[k].r, reported[k].g, reported[k].b);
            // Two face-vertices coloured (1, 0, 0) and (0, 1, 0) give the vertex (0.5, 0.5, 0).
            // The length was checked above, so this doesn't divide by zero.
            colours[static_cast<unsigned int>(vertex)] = sum / static_cast<float>(reported.length());
        }
        store(object, "quorAttributeV_" + names[s].str(), ZK::AttributeTypes::Vertex, Static, std::move(colours));
    }
}

} // namespace

// Fills the given object, or a new one when it is null, and returns it. Null means that the mesh
// couldn't be read or has no usable UVs; a caller that has already registered the object must then
// remove it.
std::shared_ptr<ZK::GeoObject> zkQuorMayaContext::retrieveObject(MObject mesh, MObject reference,
                                                                  std::shared_ptr<ZK::GeoObject> object)
{
    // Used just for an object made here. One that is passed in keeps the sample time its caller
    // gave it, which can differ from the current frame while samples are generated.
    float const time = static_cast<float>(MAnimControl::currentTime().value());
    if (mesh.isNull())
        return nullptr;
    MFnDependencyNode const meshNode(mesh);
    std::string const name = handleObjectNames(meshNode.name()).str();

    MDagPath path;
    MDagPath::getAPathTo(mesh, path);
    MStatus status;
    // Built on the path and not on the node, since world-space points and normals need a place in
    // the DAG.
    MFnMesh fn(path, &status);
    if (!status)
        return nullptr;

    // The UV set: the one named by quorUVSetName when the mesh has it, else the current one.
    MString uvSet;
    MPlug plug;
    MStringArray uvSets;
    if (findPlug(meshNode, "quorUVSetName", plug) && fn.getUVSetNames(uvSets) == MStatus::kSuccess)
    {
        MString const wanted = plug.asString();
        // A name the mesh doesn't have is passed over without a message, and the current UV set is
        // used.
        if (!wanted.isEmpty() && uvSets.indexOf(wanted) >= 0)
            uvSet = wanted;
    }
    MString const* setName = uvSet.isEmpty() ? nullptr : &uvSet;

    MPointArray points;
    MFloatVectorArray normals;
    MIntArray faceCounts;
    MIntArray faceVertices;
    fn.getPoints(points, MSpace::kWorld);
    fn.getVertexNormals(false, normals, MSpace::kWorld);
    fn.getVertices(faceCounts, faceVertices);
    MFloatArray us;
    MFloatArray vs;
    MIntArray uvCounts;
    MIntArray uvIds;
    // Requires both the UV values and their assignment to faces, with one count per face, because
    // the loop below walks the faces by these counts.
    bool validUVs = fn.getUVs(us, vs, setName) == MStatus::kSuccess &&
                    fn.getAssignedUVs(uvCounts, uvIds, setName) == MStatus::kSuccess &&
                    uvCounts.length() == faceCounts.length();
    std::vector<float> u;
    std::vector<float> v;
    if (validUVs)
    {
        // Runs on over all faces, since the ids lie end to end: for two quads the first face reads
        // ids 0 to 3 and the second 4 to 7.
        unsigned int running = 0;
        for (unsigned int f = 0; f < uvCounts.length() && validUVs; ++f)
        {
            // A single face without UVs is enough to refuse the whole mesh, because u and v need a
            // value for each face-vertex.
            if (uvCounts[f] == 0)
                validUVs = false;
            for (int k = 0; k < uvCounts[f] && validUVs; ++k, ++running)
            {
                // Running past the end of the ids gives -1, so one test catches missing, negative
                // and too large ids.
                int const id = running < uvIds.length() ? uvIds[running] : -1;
                if (id < 0 || static_cast<unsigned int>(id) >= us.length() || static_cast<unsigned int>(id) >= vs.length())
                {
                    validUVs = false;
                    break;
                }
                u.push_back(us[static_cast<unsigned int>(id)]);
                v.push_back(vs[static_cast<unsigned int>(id)]);
            }
        }
    }
    if (!validUVs)
    {
        ZK::QuorMayaUtils::logMessage("zkQuor WARNING: Object " + meshNode.name().str() +
                                      " doesn't seem to have valid UVs, it will be ignored.");
        return nullptr;
    }

    if (!reference.isNull() && !reference.hasFn(MFn::kMesh))
    {
        ZK::QuorMayaUtils::logError("Reference object for " + name +
                                    " isn't valid, it should be a mesh but is actually a " + reference.apiTypeStr() +
                                    ", defaulting to NO reference object.");
        // Falling back to the mesh itself makes its present shape the undeformed one, as if there
        // were no reference.
        reference = mesh;
    }
    MPointArray referencePoints;
    MFloatVectorArray referenceNormals;
    if (!reference.isNull())
    {
        MDagPath referencePath;
        MDagPath::getAPathTo(reference, referencePath);
        MFnMesh referenceFn(referencePath);
        referenceFn.getPoints(referencePoints, MSpace::kWorld);
        referenceFn.getVertexNormals(false, referenceNormals, MSpace::kWorld);
    }

    if (!object)
    {
        object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
        object->setSampleTime(time);
    }

    int const level = subdivisionHints(meshNode, *object);
    // At level 0 neither attribute is written by this block.
    if (level > 0)
    {
        store<int>(*object, "subd", ZK::AttributeTypes::Constant, Static, {1});
        store<int>(*object, "quorSubdivisionIterations", ZK::AttributeTypes::Constant, Static, {level});
    }

    // Topology is stored once per object: positions of other sample times
    // with another vertex count could not go with it, so they are dropped.
    if (auto const existing = object->getAttributeAs<Imath::V3f>("P"))
    {
        std::vector<float> times;
        existing->getSampleTimes(times);
        bool changed = false;
        // Compares every stored time with the new count. If the samples so far have 100 points and
        // the mesh now has 120, P and N both go and are started anew below at the current time.
        for (float t : times)
            changed = changed || existing->readable(t).size() != points.length();
        if (changed)
        {
            ZK::QuorMayaUtils::logError("zkQuor: the vertex count of " + meshNode.name().str() +
                                        " changed between samples; only its sample at " +
                                        std::to_string(object->getSampleTime()) + " is kept.");
            object->removeAttribute("P");
            // Normals are per vertex as well, so the old ones can't stay once the points have
            // gone.
            object->removeAttribute("N");
        }
    }

    // Converted once and handed to store as copies, because the same lists may be needed again
    // below for the undeformed shape.
    std::vector<Imath::V3f> const positions = toVectors(points);
    std::vector<Imath::V3f> const vertexNormals = toVectors(normals);
    store(*object, "P", ZK::AttributeTypes::Vertex, Dynamic, positions);
    store(*object, "N", ZK::AttributeTypes::Vertex, Dynamic, vertexNormals);
    store(*object, "numFaceVertices", ZK::AttributeTypes::Face, Static, toVector(faceCounts));
    store(*object, "vertexId", ZK::AttributeTypes::FaceVarying, Static, toVector(faceVertices));
    if (!u.empty())
        store(*object, "u", ZK::AttributeTypes::FaceVarying, Static, u);
    if (!v.empty())
        store(*object, "v", ZK::AttributeTypes::FaceVarying, Static, v);

    userAttributes(meshNode, mesh, *object, points.length());

    // Points and normals must both match, so Pundef and Nundef come from the same shape. For a
    // mesh of 500 vertices and a reference of 480, both fall back to the mesh's own.
    bool const sameCount = referencePoints.length() == points.length() && referenceNormals.length() == normals.length();
    store(*object, "Pundef", ZK::AttributeTypes::Vertex, Static,
          sameCount && !reference.isNull() ? toVectors(referencePoints) : positions);
    store(*object, "Nundef", ZK::AttributeTypes::Vertex, Static,
          sameCount && !reference.isNull() ? toVectors(referenceNormals) : vertexNormals);
    faceSets(path, fn, *object);
    colourSets(path, fn, *object, points.length());
    return object;
}
