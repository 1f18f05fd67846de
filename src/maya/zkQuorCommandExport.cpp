// -exportUnrealAbc and -objExport: the current state of one shape node as an
// Alembic archive in the Unreal groom layout, or as Wavefront OBJ text.
#include <memory>
#include <string>

#include <maya/MArgDatabase.h>
#include <maya/MComputation.h>
#include <maya/MSelectionList.h>

#include "execution/zkQuorGraphExecution.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkGeoObjIO.h"
#include "strands/zkQuorData.h"
#include "zkQuorCommand.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"

namespace flags = zkQuorCommandFlags;

namespace
{

// An export that did not replace its file: said, and a failed command.
MStatus notWritten(char const* flag, MString const& fileName, zkQuorMaya& node, bool hadResult)
{
    ZK::QuorMayaUtils::logError(std::string("zkQuorCommand ") + flag + ": " + fileName.str() + " was not written" +
                                (hadResult ? std::string() : ": " + node.name().str() + " has no result"));
    return MStatus::kFailure;
}

} // namespace

MStatus zkQuorCommand::exportUnrealAbc(MArgDatabase const& arguments, MSelectionList const& targets)
{
    MString fileName;
    arguments.getFlagArgument(flags::exportUnrealAbc, 0, fileName);
    std::vector<zkQuorMaya*> const nodes = exportedNodes(targets, flags::exportUnrealAbc);
    if (nodes.empty())
        return MStatus::kFailure;
    MComputation computation;
    computation.beginComputation(false, true, true);
    zkQuorMaya& node = *nodes.front();
    std::shared_ptr<zkQuorData> const result = node.getResult();
    bool const written = result && node.exportEpicHairABC(result, fileName);
    computation.endComputation();
    // The archive is replaced only when it was written whole: a failure is
    // said rather than leave the caller with the previous file unawares.
    return written ? MStatus(MStatus::kSuccess) : notWritten(flags::exportUnrealAbc, fileName, node, result != nullptr);
}

MStatus zkQuorCommand::objExport(MArgDatabase const& arguments, MSelectionList const& targets)
{
    double density = 1.0;
    bool densityGiven = false;
    MString fileName;
    bool writeUVs = false;
    bool writeNormals = false;
    if (!factorArgument(arguments, flags::objExport, 0, density, densityGiven))
        return MStatus::kFailure;
    arguments.getFlagArgument(flags::objExport, 1, fileName);
    arguments.getFlagArgument(flags::objExport, 2, writeUVs);
    arguments.getFlagArgument(flags::objExport, 3, writeNormals);
    std::vector<zkQuorMaya*> const nodes = exportedNodes(targets, flags::objExport);
    if (nodes.empty())
        return MStatus::kFailure;
    MComputation computation;
    computation.beginComputation(false, true, true);
    zkQuorMaya& node = *nodes.front();
    // A copy, so that the node's own graph and its display stay as they are.
    std::shared_ptr<zkQuorGraph> const graph = node.getGraph(false);
    std::shared_ptr<zkQuorData> result;
    if (graph)
    {
        auto context = std::make_shared<zkQuorMayaContext>();
        context->density = static_cast<float>(density);
        zkQuorGraphExecution execution(graph->copy());
        result = execution.execute(context, node.sampleTime(), std::make_shared<zkQuorGraphStatistics>(), true);
    }
    // An OBJ file holds meshes only: a result without one has nothing to put in it.
    if (result && !result->contains(ZK::GeometryType::Mesh))
    {
        computation.endComputation();
        ZK::QuorMayaUtils::logError(std::string("zkQuorCommand ") + flags::objExport + ": " + fileName.str() +
                                    " was not written: the result of " + node.name().str() +
                                    " holds no mesh, and an OBJ file takes meshes only");
        return MStatus::kFailure;
    }
    // The file is written under a temporary name and moved into place, so a
    // failed export leaves an earlier file as it was.
    bool const written =
        result && ZK::GeoObjIO::write(result, fileName.str(), node.name().str(), writeUVs, writeNormals);
    computation.endComputation();
    return written ? MStatus(MStatus::kSuccess) : notWritten(flags::objExport, fileName, node, result != nullptr);
}
