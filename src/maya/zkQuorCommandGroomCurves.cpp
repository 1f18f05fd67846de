// The main command's actions that give a groom strands made from other scene
// data: a strand object of a shape node's graph, the curves of a guide set,
// selected curves appended one strand each, and the splines of an
// interactive-groom spline node turned into a new groom.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnSet.h>
#include <maya/MFnTransform.h>
#include <maya/MGlobal.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MItSelectionList.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPoint.h>
#include <maya/MPxData.h>
#include <maya/MSelectionList.h>

#include "foundation/zkString.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorCommand.h"
#include "zkQuorCommandGroom.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaUtils.h"

namespace flags = zkQuorCommandFlags;

namespace
{

// Strand points are stored relative to the strand's placement, so the two are added: a first point
// of (0, 1, 0) with a placement of (2, 0, 0) gives (2, 1, 0). A strand without points counts as
// rooted at its placement, which also keeps front() from being called on an empty list.
Imath::V3f rootOf(zkQuorStrand const& strand)
{
    return strand.positions.empty() ? strand.placementTranslation
                                    : strand.positions.front() + strand.placementTranslation;
}

// The first mesh upstream of node with a "worldMesh" plug, depth first
// through its incoming connections; null when there is none.
MObject firstMeshUpstream(MObject const& node, std::set<std::string>& visited)
{
    MFnDependencyNode const fn(node);
    // A name already in the set ends this branch. The graph may join again or loop back on itself,
    // and without this test the recursion might not end. The caller passes in an empty set, which
    // is shared by the whole walk.
    if (!visited.insert(fn.name().str()).second)
        return MObject();
    MPlugArray plugs;
    fn.getConnections(plugs);
    for (unsigned int i = 0; i < plugs.length(); ++i)
    {
        MPlugArray sources;
        // The flags ask for the plugs that feed this one and not for those it feeds, so the walk
        // only goes upstream.
        plugs[i].connectedTo(sources, true, false);
        for (unsigned int j = 0; j < sources.length(); ++j)
        {
            MObject const upstream = sources[j].node();
            // A source is tested before its own inputs are searched, so the start node itself is
            // not tested. Plugs are taken in order and each is followed to its end: a mesh far
            // behind the first plug wins over one connected directly to the second.
            if (upstream.hasFn(MFn::kMesh) && MFnDependencyNode(upstream).hasAttribute("worldMesh"))
                return upstream;
            MObject const found = firstMeshUpstream(upstream, visited);
            if (!found.isNull())
                return found;
        }
    }
    return MObject();
}

// Runs a line of the host's command language; false when it fails.
bool execute(std::string const& line)
{
    // The call's defaults apply: the line is not echoed and does not go on the undo queue.
    return MGlobal::executeCommand(MString(line.c_str())) == MStatus::kSuccess;
}

} // namespace

// Takes two names from the flag, the shape node's and the object's. Each early exit comes before
// the groom is touched, so the groom keeps the strands it had. Those exits still return kSuccess,
// so a script cannot tell from the status whether strands were set.
MStatus zkQuorCommand::setStrands(MArgDatabase const& arguments, MSelectionList const& targets)
{
    MString nodeName;
    MString objectName;
    arguments.getFlagArgument(flags::setStrands, 0, nodeName);
    arguments.getFlagArgument(flags::setStrands, 1, objectName);
    // Strands go only into a groom: any other first target is left alone.
    zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false);
    if (!groom)
        return MStatus::kSuccess;
    // Three tests narrow the name down: it must be a plugin shape, have this plugin's type id, and
    // have a user node of the expected class. The null test comes first so that the type id is
    // asked only of a real node.
    MObject const sourceNode = zkQuorCommandGroom::nodeNamed(nodeName.str(), MFn::kPluginShape);
    MFnDependencyNode const sourceFn(sourceNode);
    auto* source = sourceNode.isNull() || sourceFn.typeId() != zkQuorMaya::id
                       ? nullptr
                       : dynamic_cast<zkQuorMaya*>(sourceFn.userNode());
    if (!source)
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand -setStrands: No Quor node found!");
        return MStatus::kSuccess;
    }
    std::shared_ptr<zkQuorGraph> const graph = source->getGraph(false);
    // The object is asked of a copy, not of the graph that the shape node holds.
    std::shared_ptr<zkQuorGraph> const copy = graph ? graph->copy() : nullptr;
    if (!copy)
        return MStatus::kSuccess;
    std::shared_ptr<ZK::GeoObject> const object = copy->getObject(objectName.str());
    if (!object)
        return MStatus::kSuccess;
    // The strands pass through two systems: the first reads the graph's object and writes it out
    // as a new object, and the second, which the groom receives, is built from that. The surface
    // is handed over separately from the first system to the second.
    auto const first = std::make_shared<zkQuorStrandSystem>(object);
    std::shared_ptr<ZK::GeoObject> const written = first->object(nullptr);
    if (!written)
        return MStatus::kSuccess;
    auto const second = std::make_shared<zkQuorStrandSystem>(written);
    second->setSurface(first->surface, false);
    // Type 0 marks groom strands, the same value that xgenToGroom writes as an attribute.
    second->systemType = 0;
    // The node's radius is taken from the new system before the system is handed over, so the two
    // agree.
    groom->setRadiusOfInfluence(second->radiusOfInfluence);
    groom->setStrandSystem(second);
    return MStatus::kSuccess;
}

// Reads the guide curves of a set into a strands object and builds the groom's system from it. The
// step size and the mesh are optional. As in setStrands, the early exits leave the groom's strands
// alone and return kSuccess.
MStatus zkQuorCommand::convertFromCurves(MArgDatabase const& arguments, MSelectionList const& targets)
{
    MString setName;
    arguments.getFlagArgument(flags::convertFromCurves, 0, setName);
    // This default stands unless the stepSize flag is given.
    double stepSize = 0.1;
    if (arguments.isFlagSet(flags::stepSize))
        arguments.getFlagArgument(flags::stepSize, 0, stepSize);
    MString meshName;
    if (arguments.isFlagSet(flags::inputGeometry))
        arguments.getFlagArgument(flags::inputGeometry, 0, meshName);
    zkQuorMayaGroom* groom = zkQuorCommandGroom::firstGroom(targets, false);
    if (!groom)
        return MStatus::kSuccess;
    MObject const set = zkQuorCommandGroom::nodeNamed(setName.str(), MFn::kSet);
    // Only the set is required. When no mesh is found the strands keep the normals they were built
    // with.
    MObject const mesh = zkQuorCommandGroom::nodeNamed(meshName.str(), MFn::kMesh);
    if (set.isNull())
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand -convertFromCurves: No guide set with that name!");
        return MStatus::kSuccess;
    }
    std::string const name = zkQuorMayaContext::handleObjectNames(MFnDependencyNode(set).name()).str();
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Strands);
    // The sample time is set while the object is still empty, before retrieveGuideSet fills it.
    object->setSampleTime(groom->currentTime);
    if (!zkQuorMayaContext::retrieveGuideSet(set, object, stepSize))
        return MStatus::kSuccess;
    auto const system = std::make_shared<zkQuorStrandSystem>(object);
    system->systemType = 0;
    // Both attributes are dropped only after the system has been built from the object, so the
    // constructor still sees them.
    system->removeAttribute("Pundef");
    system->removeAttribute("Nundef");
    groom->setRadiusOfInfluence(system->radiusOfInfluence);
    if (!mesh.isNull())
        if (std::shared_ptr<ZK::GeoObject> const meshObject = zkQuorMayaContext::retrieveObject(mesh, mesh, nullptr))
        {
            ZK::GeoTriMeshFn surface(meshObject, "P", "N");
            // The transforms are built once, ahead of the closest-point queries in the loop below.
            surface.buildTransforms();
            for (zkQuorStrand& strand : system->strands)
            {
                Imath::V3f point;
                Imath::V3f normal;
                Imath::V3f bary;
                int triangle = -1;
                // Only the normal is taken from the mesh. The root stays where the guide put it,
                // unlike in addCurveToStrandSystem, which moves the curve onto the surface. A
                // strand for which the query finds nothing keeps its normal.
                if (surface.closestPoint(rootOf(strand), point, normal, bary, triangle, nullptr))
                    strand.normal = normal;
            }
        }
    // The system is handed over last, when the normals are final, and the update is forced after
    // that.
    groom->setStrandSystem(system);
    groom->force_update();
    return MStatus::kSuccess;
}

// Finds the groom among the same targets that hold the curves, then appends one strand for each
// usable curve. A curve that cannot be used is passed over and the others still go in.
MStatus zkQuorCommand::addSelectedCurvesToGroom(MArgDatabase const&, MSelectionList const& targets)
{
    zkQuorMayaGroom* groom = zkQuorCommandGroom::selectedGroomShape(targets);
    if (!groom)
        return MStatus::kSuccess;
    MObject const groomNode = groom->thisMObject();
    zkQuorCommandGroom::forEachCurve(
        targets, [&](MDagPath const& curve) { addCurveToStrandSystem(groomNode, curve.node()); });
    // The surface update waits until all curves are in, so it runs once for the whole selection
    // and not once per strand.
    if (std::shared_ptr<zkQuorStrandSystem> const strands = groom->getOutputStrandSystem())
        strands->updateSurface(true);
    groom->force_update();
    return MStatus::kSuccess;
}

// Samples the curve at even arc lengths in world space, moves the samples so that the first lies
// on the groom's surface, and appends them as one strand. It takes node handles and looks the
// groom up again itself, so it depends on no state of the caller.
void zkQuorCommand::addCurveToStrandSystem(MObject groomNode, MObject curveNode)
{
    MDagPath path;
    // A curve shape can be instanced under several transforms. This takes one of its paths, and
    // the world-space samples below follow that path's transform.
    if (MDagPath::getAPathTo(curveNode, path) != MStatus::kSuccess)
        return;
    MStatus status;
    MFnNurbsCurve const curve(path, &status);
    if (!status)
        return;
    auto* groom = dynamic_cast<zkQuorMayaGroom*>(MFnDependencyNode(groomNode).userNode());
    std::shared_ptr<zkQuorStrandSystem> const strands = groom ? groom->getOutputStrandSystem() : nullptr;
    if (!strands)
        return;
    float const step = zkQuorCommandGroom::floatAttribute(*groom, "strandSegmentLength");
    double const length = curve.length(0.001);
    // A point every segment length: a length far smaller than the curve would
    // ask for points without end, as the guide conversion bounds its samples.
    constexpr double kMaxPoints = 1.0e6;
    // The step is tested first, so the division never sees zero. A curve 50 long at a step of
    // 0.00001 would need 5,000,000 points and is left out, while one 50 long at 0.1 needs about
    // 500 and passes.
    if (step > 0.0f && length / static_cast<double>(step) >= kMaxPoints)
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand -addSelectedCurvesToGroom: " + path.partialPathName().str() +
                                    " of length " + ZK::String::to_string(length) + " at a strandSegmentLength of " +
                                    ZK::String::to_string(step) +
                                    " takes more than a million points - the curve is left out");
        return;
    }

    std::vector<Imath::V3f> points;
    // The arc length is turned into a curve parameter before the point is read. Stepping the
    // parameter directly would bunch the points wherever the parametrisation is uneven.
    auto sample = [&](double at) {
        MPoint point;
        curve.getPointAtParam(curve.findParamFromLength(at), point, MSpace::kWorld);
        points.emplace_back(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
    };
    if (length > 0.0)
    {
        // Without a segment length only the ends are taken.
        if (step > 0.0f)
            for (double at = 0.0; at < length; at += static_cast<double>(step))
                sample(at);
        else
            sample(0.0);
        // The loop stops short of the full length, so the tip is added here. A length of 1 at a
        // step of 0.3 gives points at 0, 0.3, 0.6, 0.9 and 1, the last segment being shorter than
        // the others.
        sample(length);
    }
    // A curve of zero length has no samples and ends here. The direction below needs two points.
    if (points.size() < 2)
        return;

    Imath::V3f direction = points[1] - points[0];
    if (direction.length2() > 0.0f)
        direction.normalize();
    Imath::V3f root = points[0];
    // The curve's starting direction serves as the normal when the groom has no surface or the
    // query finds no point on it.
    Imath::V3f normal = direction;
    if (strands->surface)
    {
        Imath::V3f point;
        Imath::V3f surfaceNormal;
        Imath::V3f bary;
        int triangle = -1;
        if (strands->surface->closestPoint(points[0], point, surfaceNormal, bary, triangle, &direction))
        {
            // The whole curve moves by the offset of its root, so its shape is kept. With a root
            // at (0, 1.2, 0) and a surface point at (0, 1, 0), each sample drops by 0.2. Moving
            // the first point alone would bend the first segment.
            Imath::V3f const shift = point - points[0];
            root = point;
            normal = surfaceNormal;
            for (Imath::V3f& p : points)
                p += shift;
        }
    }
    // The order matters: addStrand makes the strand, and the sampled points then replace the
    // positions of the last strand in the list. This relies on new strands being added at the end.
    strands->addStrand(root, normal, static_cast<float>(length), step, true, 0.0f, false);
    if (!strands->strands.empty())
        strands->strands.back().setAllRawPositions(points);
}

// Works on the first target only and leaves without a change unless it is a spline node of the
// expected type. Nothing is created in the scene until the splines have been read, so a failed
// read leaves no empty groom behind.
MStatus zkQuorCommand::xgenToGroom(MArgDatabase const&, MSelectionList const& targets)
{
    MObject xgen;
    if (targets.getDependNode(0, xgen) != MStatus::kSuccess)
        return MStatus::kSuccess;
    MFnDependencyNode const xgenFn(xgen);
    if (xgenFn.typeId() != ZK::QuorMayaUtils::XGenSplineNodeTypeID)
        return MStatus::kSuccess;
    MStatus status;
    MPlug const plug = xgenFn.findPlug("outRenderData", true, &status);
    if (!status)
        return MStatus::kSuccess;
    MObject const dataObject = plug.asMObject(&status);
    if (!status || dataObject.isNull())
        return MStatus::kSuccess;
    MFnPluginData pluginData(dataObject, &status);
    // The pointer stays null if the function set did not accept the data object, so the one test
    // below covers both failures.
    MPxData* data = status ? pluginData.data(&status) : nullptr;
    if (!data)
        return MStatus::kSuccess;
    // The splines are reached through the data object's own binary form: it is written to a stream
    // in memory, and retrieveXGenSplines makes strands from those bytes.
    std::ostringstream stream;
    data->writeBinary(stream);
    std::string bytes = stream.str();
    std::shared_ptr<ZK::GeoObject> const object = zkQuorMayaContext::retrieveXGenSplines(xgen, bytes, nullptr);
    if (!object)
        return MStatus::kSuccess;
    // Any type already on the object is removed before the new one is added. This has to happen
    // before the strand system is built from the object further down.
    object->removeAttribute("system_type");
    // One value, 0: groom strands.
    object->addAttribute<int>("system_type", ZK::AttributeTypes::Constant, 1, ZK::AttributeTypes::Static);

    MFnTransform transformFn;
    MObject const transform = transformFn.create(MObject::kNullObj, &status);
    if (!status)
        return MStatus::kSuccess;
    // setName returns the name that was really given. If "hair_groom" is taken the host may answer
    // "hair_groom1", and the shape must be parented under that name, not the one asked for.
    MString const transformName = transformFn.setName(MString((object->getName() + "_groom").c_str()));
    // The shape below it, named as asked (the host keeps names unique).
    MString shapeName;
    if (MGlobal::executeCommand(MString(("createNode zkQuorGroom -n " + object->getName() + "_groomShape -p " +
                                         transformName.str())
                                            .c_str()),
                                shapeName) != MStatus::kSuccess)
        return MStatus::kSuccess;
    // The command hands back only a name, again the one really given, so the node is looked up by
    // it to reach the groom object behind it.
    MObject const groomNode = zkQuorCommandGroom::nodeNamed(shapeName.str(), MFn::kPluginShape);
    MFnDependencyNode const groomFn(groomNode);
    if (auto* groom = dynamic_cast<zkQuorMayaGroom*>(groomFn.userNode()))
        groom->setStrandSystem(std::make_shared<zkQuorStrandSystem>(object));

    std::set<std::string> visited;
    MObject const mesh = firstMeshUpstream(xgen, visited);
    // Instance 0 of the mesh's world-space output becomes the groom's input geometry. The result
    // of execute is not used: if the connection fails, the groom still keeps its strands.
    if (!mesh.isNull())
        execute("connectAttr " + MFnDependencyNode(mesh).name().str() + ".worldMesh[0] " + shapeName.str() +
                ".inputGeometry");
    // The scene's first time node.
    for (MItDependencyNodes time(MFn::kTime); !time.isDone(); time.next())
    {
        MFnDependencyNode const timeFn(time.thisNode());
        if (!timeFn.hasAttribute("outTime"))
            continue;
        execute("connectAttr " + timeFn.name().str() + ".outTime " + shapeName.str() + ".currentTime");
        // One time node is enough, because the currentTime plug can have only one incoming
        // connection.
        break;
    }
    return MStatus::kSuccess;
}
