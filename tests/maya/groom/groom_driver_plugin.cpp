// A test plug-in loaded beside zkQuorMaya into the host: the command
// "quorGroomDrive action groom [argument]" grooms a groom node as the brush
// tool would, from synthetic pointer events.
//   populate: a fill of the populate brush (a strand at every mesh vertex);
//             the result is the strand count
//   comb:     a press (snapshot) and a drag of five comb events across the
//             surface, then the release event; the result is the number of
//             strands under the last event
//   undo, redo: the groom's own undo and redo
//   tip N:    the placed tip of strand N, as three numbers
//   save FILE / load FILE: the stored strand data written to FILE through
//             the data type's binary writer / read from FILE through its
//             binary reader into the node's stored strands
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <maya/MArgList.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>
#include <maya/MSelectionList.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaStrandData.h"

namespace
{

zkQuorMayaGroom* groomNamed(MString const& name)
{
    MSelectionList list;
    list.add(name);
    MObject node;
    if (list.getDependNode(0, node) != MStatus::kSuccess)
        return nullptr;
    return dynamic_cast<zkQuorMayaGroom*>(MFnDependencyNode(node).userNode());
}

zkQuorBrushEvent brush(zkQuorBrushEvent::BrushMode mode, Imath::V3f const& position)
{
    zkQuorBrushEvent event;
    event.valid = true;
    event.brushMode = mode;
    event.position = position;
    event.normal = Imath::V3f(0.0f, 1.0f, 0.0f);
    event.radius = 2.0f;
    return event;
}

class DriveCommand : public MPxCommand
{
public:
    static void* creator() { return new DriveCommand; }

    MStatus doIt(MArgList const& args) override
    {
        if (args.length() < 2)
            return fail("quorGroomDrive: give an action and a groom node.");
        std::string const action = args.asString(0).str();
        zkQuorMayaGroom* groom = groomNamed(args.asString(1));
        if (!groom)
            return fail("quorGroomDrive: " + args.asString(1).str() + " is not a groom node.");
        std::string const argument = args.length() > 2 ? args.asString(2).str() : std::string();

        if (action == "populate")
        {
            std::vector<zkQuorBrushEvent> events{brush(zkQuorBrushEvent::BrushMode::Populate, Imath::V3f(0.0f))};
            events[0].fill = true;
            groom->saveUndo();
            groom->stroke(events);
            groom->force_update();
            setResult(static_cast<int>(groom->getOutputStrandSystem()->strands.size()));
        }
        else if (action == "comb")
        {
            groom->saveUndo();  // the press
            Imath::V3f previous(-2.0f, 0.0f, 0.0f);
            std::set<size_t> active;
            for (int step = 1; step <= 6; ++step)  // five drags and the release
            {
                Imath::V3f const position(-2.0f + 0.8f * static_cast<float>(step), 0.0f, 0.0f);
                std::vector<zkQuorBrushEvent> events{brush(zkQuorBrushEvent::BrushMode::Comb, position)};
                events[0].motion = position - previous;
                previous = position;
                groom->stroke(events);
                groom->force_update();
                active.clear();
                groom->getActive(events, active);
            }
            setResult(static_cast<int>(active.size()));
        }
        else if (action == "undo")
            groom->undoEvent();
        else if (action == "redo")
            groom->redoEvent();
        else if (action == "tip")
        {
            auto const system = groom->getOutputStrandSystem();
            std::size_t const index = static_cast<std::size_t>(std::stoul(argument));
            if (!system || index >= system->strands.size())
                return fail("quorGroomDrive: no strand " + argument + ".");
            zkQuorStrand const& strand = system->strands[index];
            Imath::V3f const tip = strand.getDeformedPosition(strand.positions.size() - 1);
            MDoubleArray values;
            values.append(tip.x);
            values.append(tip.y);
            values.append(tip.z);
            setResult(values);
        }
        else if (action == "save" || action == "load")
            return storedData(*groom, action == "save", argument);
        else
            return fail("quorGroomDrive: unknown action " + action + ".");
        return MStatus::kSuccess;
    }

private:
    static MStatus fail(std::string const& text)
    {
        MGlobal::displayError(MString(text.c_str()));
        return MStatus::kFailure;
    }

    static MStatus storedData(zkQuorMayaGroom& groom, bool save, std::string const& path)
    {
        groom.getOutputStrandSystem();
        MPlug plug = MFnDependencyNode(groom.thisMObject()).findPlug("zkDataStor", true);
        if (save)
        {
            MObject value;
            plug.getValue(value);
            auto* data = dynamic_cast<zkQuorMayaStrandData*>(MFnPluginData(value).data());
            std::ofstream out(path, std::ios::binary);
            if (!data || data->writeBinary(out) != MStatus::kSuccess)
                return fail("quorGroomDrive: the strand data was not written.");
            return MStatus::kSuccess;
        }
        std::ifstream in(path, std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MFnPluginData fn;
        MObject const value = fn.create(zkQuorMayaStrandData::id);
        std::istringstream stream(bytes);
        if (fn.data()->readBinary(stream, static_cast<unsigned int>(bytes.size())) != MStatus::kSuccess)
            return fail("quorGroomDrive: the strand data was not read.");
        plug.setValue(value);
        groom.strandSystem.reset();  // the next evaluation loads the stored strands
        groom.force_update();
        return MStatus::kSuccess;
    }
};

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin, "Quor tests", "1.0", "Any");
    return fn.registerCommand("quorGroomDrive", DriveCommand::creator);
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin);
    return fn.deregisterCommand("quorGroomDrive");
}
