// A small plug-in the host's tests load: a node that adds its inputs (and
// sums an array), a command with a flag syntax, a command that watches a
// node through dirty-plug and name-changed callbacks, a tool that records
// the pointer events it is given and, where the host has a user interface, a
// command that records the keys its view's window receives.
#include <sstream>
#include <string>
#include <vector>

#include <maya/MArgDatabase.h>
#include <maya/MDGMessage.h>
#include <maya/MEventMessage.h>
#include <maya/MSceneMessage.h>
#include <maya/MDataBlock.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MNodeMessage.h>
#include <maya/MEvent.h>
#include <maya/MPxCommand.h>
#include <maya/MPxContext.h>
#include <maya/MPxContextCommand.h>
#include <maya/MPxNode.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MPxSurfaceShapeUI.h>
#include <maya/MSelectionList.h>

#if defined(QUOR_HOST_TEST_KEYS)
#include <memory>

#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <maya/M3dView.h>
#endif

namespace
{

// Gives the host's tests a plug-in whose effects can be read back as text. The callbacks, the
// adder node and the pointer tool write into the file-level counters and strings below, and
// testWatch -report turns these into a command result. testFlags answers how its own arguments
// were parsed, and the plain shape only exercises registration. initializePlugin registers the
// types and commands and uninitializePlugin takes them back; testKeys joins them only where
// QUOR_HOST_TEST_KEYS is defined.
int g_computes = 0;
// Like the other two counters this is a running total: a report prints it without resetting it, so
// a test compares the numbers before and after a step.
int g_dirty = 0;
int g_renamed = 0;
std::string g_dirtyPlugs;
std::string g_previousName;
std::string g_events;   // what the global callbacks saw, in order
// Kept from testWatch -global until -stop, which needs the ids to remove the callbacks.
std::vector<MCallbackId> g_globalIds;

void onNodeAdded(MObject& node, void*)
{
    g_events += "added:" + MFnDependencyNode(node).name().str() + " ";
}

void onNodeRemoved(MObject& node, void*)
{
    g_events += "removed:" + MFnDependencyNode(node).name().str() + " ";
}

// The flag tells making from breaking, so one function serves both, for instance
// "connected:a.output>b.input1 ".
void onConnection(MPlug& source, MPlug& destination, bool made, void*)
{
    g_events += std::string(made ? "connected:" : "disconnected:") + source.name().str() + ">" +
                destination.name().str() + " ";
}

void onTime(MTime& time, void*)
{
    // The cast drops the fraction, so a time of 12.5 is written as 12.
    g_events += "time:" + std::to_string(static_cast<int>(time.value())) + " ";
}

// Serves several registrations; the client data is the text to write. It must stay valid as long
// as the callback is registered, which is why WatchCommand passes static arrays.
void onEvent(void* name)
{
    g_events += std::string(static_cast<char const*>(name)) + " ";
}

// Adds two numbers and an array: inputs 1 and 2 with the array elements 3 and 4 give 10. Each
// computation is counted, which shows whether the host recomputes only when it has to.
class Adder : public MPxNode
{
public:
    static void* creator() { return new Adder; }

    // Runs once for the node type, when it is registered. The one function set always works on the
    // attribute it created last, so each setting has to follow its own create call.
    static MStatus initialize()
    {
        MFnNumericAttribute fn;
        input1 = fn.create("input1", "i1", MFnNumericData::kDouble, 0.0);
        input2 = fn.create("input2", "i2", MFnNumericData::kDouble, 0.0);
        // Limits input2 only, since that is the attribute created last.
        fn.setMin(-100.0);
        fn.setMax(100.0);
        values = fn.create("values", "vals", MFnNumericData::kDouble, 0.0);
        fn.setArray(true);
        // Breaking a connection removes the element as well, so its value drops out of the sum.
        fn.setDisconnectBehavior(MFnAttribute::kDelete);
        output = fn.create("output", "out", MFnNumericData::kDouble, 0.0);
        // The output is only ever computed, so it can be neither set from outside nor saved with
        // the scene.
        fn.setWritable(false);
        fn.setStorable(false);
        for (MObject const& attribute : {input1, input2, values, output})
        {
            MStatus const status = addAttribute(attribute);
            if (!status)
                return status;
        }
        // These relations make output dirty when an input changes; without them a reader would
        // keep the old sum. Both attributes must have been added to the node before.
        attributeAffects(input1, output);
        attributeAffects(input2, output);
        attributeAffects(values, output);
        return MStatus::kSuccess;
    }

    MStatus compute(MPlug const& plug, MDataBlock& block) override
    {
        // Output is the one attribute computed here. For other plugs this answer leaves the work
        // to the host's default handling.
        if (plug != MPlug(thisMObject(), output))
            return MStatus::kUnknownParameter;
        ++g_computes;
        double sum = block.inputValue(input1).asDouble() + block.inputValue(input2).asDouble();
        MArrayDataHandle elements = block.inputArrayValue(values);
        for (unsigned int i = 0; i < elements.elementCount(); ++i)
        {
            // Goes by position and not by element index, so gaps do no harm: with elements 0 and 5
            // the loop visits positions 0 and 1.
            elements.jumpToArrayElement(i);
            sum += elements.inputValue().asDouble();
        }
        block.outputValue(output).set(sum);
        // Marks the result as valid, so that later reads take the stored sum until an input
        // changes.
        block.setClean(plug);
        return MStatus::kSuccess;
    }

    static MObject input1;
    static MObject input2;
    static MObject values;
    static MObject output;
};

MObject Adder::input1;
MObject Adder::input2;
MObject Adder::values;
MObject Adder::output;

// Echoes what the parser understood. "testFlags -n 3 -s 1.5 2 -nm a -nm b plane" answers "number=3
// scale=1.5,2 verbose=0 names=2 plane", provided plane exists.
class FlagsCommand : public MPxCommand
{
public:
    static void* creator() { return new FlagsCommand; }

    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-n", "-number", MSyntax::kLong);
        syntax.addFlag("-s", "-scale", MSyntax::kDouble, MSyntax::kDouble);
        syntax.addFlag("-nm", "-name", MSyntax::kString);
        syntax.addFlag("-v", "-verbose");
        // Without this a second -name would be an error; doIt reports how often the flag was
        // given.
        syntax.makeFlagMultiUse("-name");
        // At least one object and at most two; other counts are a parsing failure.
        syntax.setObjectType(MSyntax::kSelectionList, 1, 2);
        return syntax;
    }

    MStatus doIt(MArgList const& args) override
    {
        MStatus status;
        MArgDatabase db(syntax(), args, &status);
        if (!status)
            return status;
        std::ostringstream out;
        // The variables start at zero because a flag that is not given leaves them alone, and they
        // are printed in any case.
        int number = 0;
        if (db.isFlagSet("-n"))
            db.getFlagArgument("-n", 0, number);
        double a = 0.0;
        double b = 0.0;
        // Flags are asked for by short name with a dash, and by long name with and without one, so
        // each way of writing them is exercised.
        if (db.isFlagSet("scale"))
        {
            db.getFlagArgument("scale", 0, a);
            db.getFlagArgument("scale", 1, b);
        }
        out << "number=" << number << " scale=" << a << "," << b << " verbose=" << db.isFlagSet("-v")
            << " names=" << db.numberOfFlagUses("-name");
        MSelectionList objects;
        status = db.getObjects(objects);
        if (!status)
            return status;
        MStringArray names;
        objects.getSelectionStrings(names);
        for (unsigned int i = 0; i < names.length(); ++i)
            out << " " << names[i];
        setResult(MString(out.str()));
        return MStatus::kSuccess;
    }
};

// Writes the long attribute name without the node's name.
void onDirty(MObject&, MPlug& plug, void*)
{
    ++g_dirty;
    g_dirtyPlugs += plug.partialName(false, false, false, false, false, true).str() + " ";
}

void onRename(MObject&, MString const& previous, void*)
{
    ++g_renamed;
    g_previousName = previous.str();
}

// Without flags it watches one node; -global watches the whole scene, -report answers what was
// seen and -stop ends both kinds of watching.
class WatchCommand : public MPxCommand
{
public:
    static void* creator() { return new WatchCommand; }

    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-r", "-report");
        syntax.addFlag("-st", "-stop");
        syntax.addFlag("-g", "-global");
        syntax.setObjectType(MSyntax::kSelectionList, 0, 1);
        return syntax;
    }

    // The flags are tested in the order report, global, stop, and the first one found decides; the
    // others are then ignored.
    MStatus doIt(MArgList const& args) override
    {
        // Each run of the command gets a new object from creator, so the ids must be static to
        // reach a later -stop. Zero means that nothing is registered.
        static MCallbackId ids[2] = {0, 0};
        MArgDatabase db(syntax(), args);
        if (db.isFlagSet("report"))
        {
            std::ostringstream out;
            out << "events=" << g_events << "| computes=" << g_computes << " dirty=" << g_dirty << " renamed=" << g_renamed
                << " previous=" << g_previousName << " plugs=" << g_dirtyPlugs;
            setResult(MString(out.str()));
            // The texts start afresh after each report, so the next one holds only what happened
            // since.
            g_dirtyPlugs.clear();
            g_events.clear();
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("global"))
        {
            static char timeChanged[] = "timeChanged";
            static char selection[] = "SelectionChanged";
            static char afterNew[] = "afterNew";
            g_events.clear();
            // The list replaces the ids held before, so -stop belongs before a second -global.
            // Additions are reported for adder nodes only, removals for other types too. A time
            // change is seen twice, as "time:" with the number and as "timeChanged".
            g_globalIds = {MDGMessage::addNodeAddedCallback(onNodeAdded, "adder"),
                           MDGMessage::addNodeRemovedCallback(onNodeRemoved),
                           MDGMessage::addConnectionCallback(onConnection),
                           MDGMessage::addTimeChangeCallback(onTime),
                           MEventMessage::addEventCallback("timeChanged", onEvent, timeChanged),
                           MEventMessage::addEventCallback("SelectionChanged", onEvent, selection),
                           MSceneMessage::addCallback(MSceneMessage::kAfterNew, onEvent, afterNew)};
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("stop"))
        {
            for (MCallbackId id : g_globalIds)
                MMessage::removeCallback(id);
            g_globalIds.clear();
            // Setting the ids back to zero lets -stop run again, or without a watched node, and do
            // nothing.
            for (MCallbackId& id : ids)
                if (id)
                {
                    MMessage::removeCallback(id);
                    id = 0;
                }
            return MStatus::kSuccess;
        }
        MSelectionList list;
        db.getObjects(list);
        MObject node;
        // The syntax allows zero objects, so a call with neither flag nor node gets this far and
        // is refused here.
        if (list.getDependNode(0, node) != MStatus::kSuccess)
            return MStatus::kInvalidParameter;
        ids[0] = MNodeMessage::addNodeDirtyPlugCallback(node, onDirty);
        ids[1] = MNodeMessage::addNameChangedCallback(node, onRename);
        return MStatus::kSuccess;
    }
};

// Writes "kind:x,y,button,modifiers " into the watched events; a press at
// x < 0 is refused.
class RecordingTool : public MPxContext
{
public:
    // What record returns goes back to the host, so a test can see how the host treats a refused
    // event.
    MStatus doPress(MEvent& event, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&) override
    {
        return record("press", event);
    }
    MStatus doDrag(MEvent& event, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&) override
    {
        return record("drag", event);
    }
    MStatus doRelease(MEvent& event, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&) override
    {
        return record("release", event);
    }
    MStatus doPtrMoved(MEvent& event, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&) override
    {
        return record("move", event);
    }

private:
    // Writes, for example, "press:10,20,left,0 ". Buttons other than the middle one count as left,
    // and the modifiers are printed as the plain number. The event is written down before it is
    // refused, so a refused one appears in the report too.
    static MStatus record(char const* kind, MEvent& event)
    {
        short x = 0;
        short y = 0;
        event.getPosition(x, y);
        std::ostringstream out;
        out << kind << ":" << x << "," << y << "," << (event.mouseButton() == MEvent::kMiddleMouse ? "middle" : "left")
            << "," << event.modifiers() << " ";
        g_events += out.str();
        return x < 0 ? MStatus::kFailure : MStatus::kSuccess;
    }
};

class RecordingToolCommand : public MPxContextCommand
{
public:
    static void* creator() { return new RecordingToolCommand; }
    // Makes a new tool for each call and hands it over to the host.
    MPxContext* makeObj() override { return new RecordingTool; }
};

#if defined(QUOR_HOST_TEST_KEYS)
// Writes "kind:key,text,modifiers,origin " for every key event that reaches
// the view's window: modifiers as c, s and a; origin "platform" for events
// the window system delivered (spontaneous), "posted" for the others.
class KeyRecorder : public QObject
{
public:
    // Only listens: the base class's answer lets the event go on to the view as if no filter were
    // there.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        {
            auto const* key = static_cast<QKeyEvent*>(event);
            Qt::KeyboardModifiers const modifiers = key->modifiers();
            std::string held;
            // The letters come in a fixed order whatever was pressed first, so control with alt is
            // "ca".
            if (modifiers & Qt::ControlModifier)
                held += 'c';
            if (modifiers & Qt::ShiftModifier)
                held += 's';
            if (modifiers & Qt::AltModifier)
                held += 'a';
            // Pressing A without modifiers at the keyboard gives "press:A,a,,platform "; the empty
            // third field means that no modifier was held.
            keys += std::string(event->type() == QEvent::KeyPress ? "press:" : "release:") +
                    QKeySequence(key->key()).toString().toStdString() + "," + key->text().toStdString() + "," + held +
                    "," + (event->spontaneous() ? "platform" : "posted") + " ";
        }
        return QObject::eventFilter(watched, event);
    }
    std::string keys;
};

// One recorder for the whole plug-in. Destroying it also takes it off the view, as Qt drops a
// filter whose object is gone.
std::unique_ptr<KeyRecorder> g_keys;

// testKeys -start: records the keys of the view's window from now on;
// testKeys -report: answers what it recorded and forgets it.
class KeysCommand : public MPxCommand
{
public:
    static void* creator() { return new KeysCommand; }

    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-st", "-start");
        syntax.addFlag("-r", "-report");
        return syntax;
    }

    MStatus doIt(MArgList const& args) override
    {
        MArgDatabase db(syntax(), args);
        if (db.isFlagSet("start"))
        {
            QWidget* const view = M3dView::active3dView().widget();
            if (!view)
            {
                displayError("testKeys: the view has no window");
                return MStatus::kFailure;
            }
            // A second -start keeps the same recorder. Installing it again does not make it see
            // events twice, since Qt holds a filter only once per object.
            if (!g_keys)
                g_keys = std::make_unique<KeyRecorder>();
            view->installEventFilter(g_keys.get());
            g_keys->keys.clear();
            return MStatus::kSuccess;
        }
        // Reached without -start, so a call with no flag reports too. Before the first -start the
        // answer is an empty string.
        setResult(MString(g_keys ? g_keys->keys : std::string()));
        if (g_keys)
            g_keys->keys.clear();
        return MStatus::kSuccess;
    }
};
#endif

// A shape with nothing but its user-interface class.
class PlainShape : public MPxSurfaceShape
{
public:
    static void* creator() { return new PlainShape; }
    // Adds no attributes of its own, so there is nothing that could fail.
    static MStatus initialize() { return MStatus::kSuccess; }
};

class PlainShapeUI : public MPxSurfaceShapeUI
{
public:
    static void* creator() { return new PlainShapeUI; }
};

} // namespace

// Registers one item after another and stops at the first failure, whose status is returned to the
// host.
PLUGIN_EXPORT MStatus initializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin, "Quor tests", "1.0", "Any");
    MStatus status = fn.registerNode("adder", MTypeId(0x7f001), Adder::creator, Adder::initialize);
    if (status)
        status = fn.registerCommand("testFlags", FlagsCommand::creator, FlagsCommand::newSyntax);
    // A shape is registered with a second creator, for the class that stands for it in the user
    // interface.
    if (status)
        status = fn.registerShape("plainShape", MTypeId(0x7f002), PlainShape::creator, PlainShape::initialize,
                                  PlainShapeUI::creator);
    if (status)
        status = fn.registerCommand("testWatch", WatchCommand::creator, WatchCommand::newSyntax);
    if (status)
        status = fn.registerContextCommand("testTool", RecordingToolCommand::creator);
#if defined(QUOR_HOST_TEST_KEYS)
    if (status)
        status = fn.registerCommand("testKeys", KeysCommand::creator, KeysCommand::newSyntax);
#endif
    return status;
}

// Takes back each registration under the same name or type id it was made with. As in
// initializePlugin, the first failure skips the remaining steps.
PLUGIN_EXPORT MStatus uninitializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin);
    MStatus status = MStatus::kSuccess;
#if defined(QUOR_HOST_TEST_KEYS)
    // Must happen before the plug-in's code is unloaded, or the view would still call the
    // recorder's eventFilter.
    g_keys.reset();
    status = fn.deregisterCommand("testKeys");
    // Guards the statement after the #endif. Where testKeys is not built, that statement runs
    // unconditionally as the first step.
    if (status)
#endif
        status = fn.deregisterContextCommand("testTool");
    if (status)
        status = fn.deregisterCommand("testWatch");
    if (status)
        status = fn.deregisterCommand("testFlags");
    // The shape has no call of its own here; it is taken back as a node by its type id.
    if (status)
        status = fn.deregisterNode(MTypeId(0x7f002));
    if (status)
        status = fn.deregisterNode(MTypeId(0x7f001));
    return status;
}
