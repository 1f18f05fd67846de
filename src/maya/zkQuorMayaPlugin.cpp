// The plug-in's entry points: registration of its data types, nodes and
// commands in a fixed order, and the plug-in's script.
#include <functional>
#include <string>
#include <vector>

#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>

#include "foundation/zkProductVersion.h"
#include "zkQuorMaya.h"
#include "zkQuorCommand.h"
#include "zkQuorGraphCommand.h"
#include "zkQuorMayaData.h"
#include "zkQuorMayaBraid.h"
#include "zkQuorMayaFeather.h"
#include "zkQuorMayaGeoObjectData.h"
#include "zkQuorRenderCommand.h"
#include "zkQuorMayaSubSceneOverride.h"
#include <maya/MDrawRegistry.h>
#include "zkQuorMayaStrandData.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaBraidGeometryOverride.h"
#include "zkQuorMayaFeatherGeometryOverride.h"
#include "zkQuorMayaGroomGeometryOverride.h"
#if defined(QUOR_MAYA_EDITOR)
#include "zkQuorMayaUICommand.h"
#include "zkQuorMayaUIComponents.h"
#endif
#include "zkQuorMayaGroomCtxCommand.h"
#include "zkQuorMayaUtils.h"

namespace
{

// The vendor the plug-in reports to the host when it loads.
char const* const kVendor = "Quor";

// One registration or deregistration together with the message for its failure. Both entry points
// build a list of these, so the order of the list is the order of the host calls, and the error
// handling is written once, in runSteps.
struct Step
{
    // Holds a lambda without captures: a step works from its argument and from static members.
    // Steps that go through static functions, such as those of the draw registry, ignore the
    // argument.
    std::function<MStatus(MFnPlugin&)> run;
    // Null when the step reports its own failure, as the context command steps do; runSteps then
    // prints nothing.
    char const* failure;
};

// Runs the steps in order; the first that fails prints its message and its
// status is returned, keeping what the steps before it did.
MStatus runSteps(MFnPlugin& plugin, std::vector<Step> const& steps)
{
    for (Step const& step : steps)
    {
        MStatus const status = step.run(plugin);
        // Any status but kSuccess ends the loop, so a step can rely on the ones before it having
        // succeeded.
        if (status != MStatus::kSuccess)
        {
            // A step that has logged its failure already must not be reported a second time.
            if (step.failure)
                status.perror(step.failure);
            return status;
        }
    }
    // Also the answer for an empty list.
    return MStatus::kSuccess;
}

} // namespace

// Builds the list of registrations and runs it. The script and the editor's resources follow only
// when the whole list succeeded; otherwise the failing step's status goes back to the host.
PLUGIN_EXPORT MStatus initializePlugin(MObject object)
{
    // Kept in a named string because MFnPlugin is given a pointer into it; a temporary would be
    // gone after the statement.
    std::string const version = ZK::getProductVersionString();
    // "Any" accepts every API version of the host.
    MFnPlugin plugin(object, kVendor, version.c_str(), "Any");
    // Data types come first, so they are known by the time a shape's initialize function runs
    // inside registerShape. Commands come after the nodes, and the context command is last.
    std::vector<Step> const steps = {
        {[](MFnPlugin& p) {
             // Unloading finds the type by this id, not by its name. Scene files can refer to it
             // by the id as well, so a changed id breaks saved scenes.
             return p.registerData(zkQuorMayaData::typeName, zkQuorMayaData::id, zkQuorMayaData::creator,
                                   MPxData::kData);
         },
         "Can't register zkQuorMayaData node!"},
        {[](MFnPlugin& p) {
             return p.registerData(zkQuorMayaStrandData::typeName, zkQuorMayaStrandData::id,
                                   zkQuorMayaStrandData::creator, MPxData::kGeometryData);
         },
         "Can't register zkQuorMayaStrandData node!"},
        // Geometry data, although the feather and braid data classes derive
        // from the plain data base.
        {[](MFnPlugin& p) {
             return p.registerData(zkQuorMayaFeatherData::typeName, zkQuorMayaFeatherData::id,
                                   zkQuorMayaFeatherData::creator, MPxData::kGeometryData);
         },
         "Can't register zkQuorMayaFeatherData node!"},
        {[](MFnPlugin& p) {
             return p.registerData(zkQuorMayaBraidData::typeName, zkQuorMayaBraidData::id,
                                   zkQuorMayaBraidData::creator, MPxData::kGeometryData);
         },
         "Can't register zkQuorMayaBraidData node!"},
        {[](MFnPlugin& p) {
             // The node has no UI class, hence the null. The classification string ties the shape
             // to its draw override: the next step registers the override's creator under the same
             // string.
             return p.registerShape("zkQuorMaya", zkQuorMaya::id, zkQuorMaya::creator, zkQuorMaya::initialize,
                                    nullptr, &zkQuorMaya::drawDbClassification);
         },
         "Can't register zkQuorMaya node!"},
        {[](MFnPlugin&) {
             // Goes to the host's global draw registry and not through the plug-in object. The
             // pair of classification and registrant id is the key, and unloading must give the
             // same pair to remove the creator.
             return MHWRender::MDrawRegistry::registerSubSceneOverrideCreator(
                 zkQuorMaya::drawDbClassification, zkQuorMaya::drawRegistrantId, zkQuorMayaSubSceneOverride::Creator);
         },
         "Can't register zkQuorMaya Geometry Override!"},
        {[](MFnPlugin& p) {
             // Unlike zkQuorMaya this shape brings a UI class. It is registered as zkQuorGroom,
             // while its class is zkQuorMayaGroom, so scripts must use the shorter name.
             return p.registerShape("zkQuorGroom", zkQuorMayaGroom::id, zkQuorMayaGroom::creator,
                                    zkQuorMayaGroom::initialize, zkQuorMayaGroomUI::creator,
                                    &zkQuorMayaGroom::drawDbClassification);
         },
         "Can't register zkQuorGroom node!"},
        {[](MFnPlugin&) {
             // A geometry override, where zkQuorMaya has a sub-scene override; the two kinds have
             // separate register and deregister calls that must not be mixed.
             return MHWRender::MDrawRegistry::registerGeometryOverrideCreator(
                 zkQuorMayaGroom::drawDbClassification, zkQuorMayaGroom::drawRegistrantId,
                 zkQuorMayaGroomGeometryOverride::Creator);
         },
         "Can't register zkQuorMayaGroom Geometry Override!"},
        {[](MFnPlugin&) { return zkQuorMayaGroomGeometryOverride::registerComponentConverters(); },
         "Can't register zkQuorMayaGroomGeometryOverride Component Converters!"},
        {[](MFnPlugin& p) {
             // The feather follows the groom's pattern: the shape, then its override's creator,
             // then the component converters.
             return p.registerShape("zkQuorMayaFeather", zkQuorMayaFeather::id, zkQuorMayaFeather::creator,
                                    zkQuorMayaFeather::initialize, zkQuorMayaFeatherUI::creator,
                                    &zkQuorMayaFeather::drawDbClassification);
         },
         "Can't register zkQuorMayaFeather node!"},
        {[](MFnPlugin&) {
             return MHWRender::MDrawRegistry::registerGeometryOverrideCreator(
                 zkQuorMayaFeather::drawDbClassification, zkQuorMayaFeather::drawRegistrantId,
                 zkQuorMayaFeatherGeometryOverride::Creator);
         },
         "Can't register zkQuorMayaFeather Geometry Override!"},
        {[](MFnPlugin&) { return zkQuorMayaFeatherGeometryOverride::registerComponentConverters(); },
         "Can't register zkQuorMayaFeatherGeometryOverride Component Converters!"},
        // The braid's override goes before its node; the braid has no component converters.
        {[](MFnPlugin&) {
             // The registry pairs override and shape by the classification string, so the creator
             // can be registered before the shape type exists.
             return MHWRender::MDrawRegistry::registerGeometryOverrideCreator(
                 zkQuorMayaBraid::drawDbClassification, zkQuorMayaBraid::drawRegistrantId,
                 zkQuorMayaBraidGeometryOverride::Creator);
         },
         "Can't register zkQuorMayaBraid Geometry Override!"},
        {[](MFnPlugin& p) {
             return p.registerShape("zkQuorMayaBraid", zkQuorMayaBraid::id, zkQuorMayaBraid::creator,
                                    zkQuorMayaBraid::initialize, zkQuorMayaBraidUI::creator,
                                    &zkQuorMayaBraid::drawDbClassification);
         },
         "Can't register zkQuorMayaBraid node!"},
        {[](MFnPlugin& p) {
             // The name is repeated as a literal when the command is deregistered; the two must
             // stay equal. The same holds for the commands below.
             return p.registerCommand("zkQuorCommand", zkQuorCommand::creator, zkQuorCommand::newSyntax);
         },
         "Can't register zkQuorCommand command!"},
#if defined(QUOR_MAYA_EDITOR)
        {[](MFnPlugin& p) {
             // Exists only in builds with the editor. The includes, this step and its counterpart
             // at unload depend on the same macro, so that unloading does not ask for a command
             // that was not registered.
             return p.registerCommand("zkQuorMayaUI", zkQuorMayaUICommand::creator, zkQuorMayaUICommand::newSyntax);
         },
         "Can't register zkQuorMayaUI command!"},
#endif
        {[](MFnPlugin& p) {
             return p.registerCommand("zkQuorGraph", zkQuorGraphCommand::creator, zkQuorGraphCommand::newSyntax);
         },
         "Can't register zkQuorGraph command!"},
        {[](MFnPlugin& p) {
             return p.registerCommand("zkQuorRenderCommand", zkQuorRenderCommand::creator,
                                      zkQuorRenderCommand::newSyntax);
         },
         "Can't register zkQuorRenderCommand command!"},
        // The context command reports its failure through the logger.
        {[](MFnPlugin& p) {
             MStatus const status =
                 p.registerContextCommand("zkQuorGroomCtxCommand", zkQuorMayaGroomCtxCommand::creator);
             // Logged here because the step's message is null. The status is still returned, so a
             // failure stops the load like that of the other steps.
             if (!status)
                 ZK::QuorMayaUtils::logError("Error registering zkQuorGroomCtxCommand command");
             return status;
         },
         nullptr},
    };
    MStatus const status = runSteps(plugin, steps);
    if (status != MStatus::kSuccess)
        return status;
    // Runs after the registrations, so the script finds the plug-in's nodes and commands in place.
    // The two flags keep the command from being echoed and from entering the undo queue. An error
    // in the script does not fail the load.
    MGlobal::executeCommand("source zkQuor;", false, false);
#if defined(QUOR_MAYA_EDITOR)
    zkQuorMayaUIComponents::registerResources();
#endif
    return MStatus::kSuccess;
}

// Takes things down roughly in the reverse order: first the script's own clean-up and the editor,
// which may still use commands and nodes, then the registrations.
PLUGIN_EXPORT MStatus uninitializePlugin(MObject object)
{
    // The existence of zkQuorInit tells that the script was sourced; without the test, a load that
    // stopped before sourcing it would end in a call of an unknown procedure. It must run while
    // the commands are still registered.
    MGlobal::executeCommand("if (`exists zkQuorInit`) zkQuorUnInit;", false, false);
#if defined(QUOR_MAYA_EDITOR)
    // The editor and its event filter run the plug-in's code: they go first.
    zkQuorMayaUIComponents::shutdown();
#endif
    // The real vendor and version were given at load; here the object only serves the deregister
    // calls.
    MFnPlugin plugin(object, "Unknown", "Unknown", "Any");
    // Commands go first, then for each shape its component converters, if it has them, its
    // override's creator and its node, in that order. The data types go last, after the nodes that
    // may hold them.
    std::vector<Step> const steps = {
        // The context command reports its failure through the logger.
        {[](MFnPlugin& p) {
             MStatus const status = p.deregisterContextCommand("zkQuorGroomCtxCommand");
             if (!status)
                 ZK::QuorMayaUtils::logError("Error deregistering zkQuorGroomCtxCommand command");
             return status;
         },
         nullptr},
        {[](MFnPlugin& p) { return p.deregisterCommand("zkQuorRenderCommand"); },
         "Can't de-register zkQuorRenderCommand command!"},
        {[](MFnPlugin& p) { return p.deregisterCommand("zkQuorCommand"); },
         "Can't de-register zkQuorCommand command!"},
#if defined(QUOR_MAYA_EDITOR)
        {[](MFnPlugin& p) { return p.deregisterCommand("zkQuorMayaUI"); }, "Can't de-register zkQuorMayaUI command!"},
#endif
        {[](MFnPlugin& p) { return p.deregisterCommand("zkQuorGraph"); }, "Can't de-register zkQuorGraph command!"},
        {[](MFnPlugin&) { return zkQuorMayaGroomGeometryOverride::deregisterComponentConverters(); },
         "Can't de-register zkQuorMayaGroomGeometryOverride Component Converters!"},
        {[](MFnPlugin&) {
             // Must name the same classification and registrant id as the registration did.
             return MHWRender::MDrawRegistry::deregisterGeometryOverrideCreator(zkQuorMayaGroom::drawDbClassification,
                                                                                zkQuorMayaGroom::drawRegistrantId);
         },
         "Can't de-register zkQuorMayaGroom Geometry Override!"},
        {[](MFnPlugin&) {
             return MHWRender::MDrawRegistry::deregisterGeometryOverrideCreator(zkQuorMayaBraid::drawDbClassification,
                                                                                zkQuorMayaBraid::drawRegistrantId);
         },
         "Can't de-register zkQuorMayaBraid Geometry Override!"},
        {[](MFnPlugin& p) { return p.deregisterNode(zkQuorMayaBraid::id); }, "Can't de-register zkQuorMayaBraid node!"},
        {[](MFnPlugin&) { return zkQuorMayaFeatherGeometryOverride::deregisterComponentConverters(); },
         "Can't de-register zkQuorMayaFeatherGeometryOverride Component Converters!"},
        {[](MFnPlugin&) {
             return MHWRender::MDrawRegistry::deregisterGeometryOverrideCreator(
                 zkQuorMayaFeather::drawDbClassification, zkQuorMayaFeather::drawRegistrantId);
         },
         "Can't de-register zkQuorMayaFeather Geometry Override!"},
        {[](MFnPlugin& p) { return p.deregisterNode(zkQuorMayaFeather::id); },
         "Can't de-register zkQuorMayaFeather node!"},
        {[](MFnPlugin& p) { return p.deregisterNode(zkQuorMayaGroom::id); }, "Can't de-register zkQuorMayaGroom node!"},
        {[](MFnPlugin&) {
             // The sub-scene counterpart of the calls above, for the one shape drawn that way.
             return MHWRender::MDrawRegistry::deregisterSubSceneOverrideCreator(zkQuorMaya::drawDbClassification,
                                                                                zkQuorMaya::drawRegistrantId);
         },
         "Can't de-register zkQuorMaya Geometry Override!"},
        {[](MFnPlugin& p) { return p.deregisterNode(zkQuorMaya::id); }, "Can't de-register zkQuorMaya node!"},
        {[](MFnPlugin& p) { return p.deregisterData(zkQuorMayaBraidData::id); },
         "Can't de-register zkQuorMayaBraidData node!"},
        {[](MFnPlugin& p) { return p.deregisterData(zkQuorMayaFeatherData::id); },
         "Can't de-register zkQuorMayaFeatherData node!"},
        {[](MFnPlugin& p) { return p.deregisterData(zkQuorMayaStrandData::id); },
         "Can't de-register zkQuorMayaStrandData node!"},
        {[](MFnPlugin& p) { return p.deregisterData(zkQuorMayaData::id); }, "Can't de-register zkQuorMayaData node!"},
    };
    // A failing step ends the list here too: the steps after it do not run, and its status is what
    // the host gets.
    return runSteps(plugin, steps);
}
