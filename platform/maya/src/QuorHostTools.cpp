// Tool contexts of the stand-in host: context commands and the contexts they
// make, the current tool, and pointer input delivered to it.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <maya/M3dView.h>
#include <maya/MArgList.h>
#include <maya/MCursor.h>
#include <maya/MEvent.h>
#include <maya/MEventMessage.h>
#include <maya/MFnPlugin.h>
#include <maya/MFrameContext.h>
#include <maya/MModelMessage.h>
#include <maya/MPxContext.h>
#include <maya/MPxContextCommand.h>
#include <maya/MToolsInfo.h>
#include <maya/MUIDrawManager.h>
#include <quorhost/QuorHostTools.h>

#include "QuorHostScene.h"

using namespace QuorHost;

namespace
{

// What registration keeps for each context command name: how to make a command object and which
// plug-in may remove the entry.
struct ContextCommandType
{
    MCreatorFunction creator = nullptr;
    // Only its address is compared, in deregisterContextCommand, so that one plug-in cannot remove
    // another's command.
    Plugin* owner = nullptr;
};

// A context and the command object that made it, which serves its edits and queries.
struct MadeContext
{
    // Edits and queries must come through this same command, and deregistering it drops the
    // context.
    std::string commandName;
    std::unique_ptr<MPxContextCommand> command;
    // Owned through a raw pointer: erasing the map entry frees the command object but not this, so
    // removal has to go through dropContext.
    MPxContext* context = nullptr;
};

struct Tools
{
    std::map<std::string, ContextCommandType> commands;
    std::map<std::string, MadeContext> contexts;
    // A key into contexts, empty while no tool is current. dropContext clears it along with the
    // context it names.
    std::string current;
    QWidget* widget = nullptr;
    int settingsDirty = 0;
};

// Never destroyed: contexts whose plug-in is already closed are not touched at exit.
Tools& tools()
{
    static Tools* t = new Tools;
    return *t;
}

// Shows the text through the scene and also returns it in the status, so callers can report and
// leave in one statement.
MStatus fail(std::string const& text)
{
    Scene::get().display(2, text);
    return MStatus(MStatus::kFailure, text);
}

// Invalidates the iterator passed in; a caller that is looping must step past it first.
void dropContext(std::map<std::string, MadeContext>::iterator it)
{
    Tools& t = tools();
    if (t.current == it->first)
    {
        // The cleanup runs while the context and its map entry still exist, since an override may
        // use its own members or look itself up.
        it->second.context->toolOffCleanup();
        t.current.clear();
    }
    delete it->second.context;
    t.contexts.erase(it);
}

// The host checks context-command arguments only for their number: the
// command's own getters read them and report what they cannot read.
MSyntax lenient(MSyntax syntax)
{
    // Only the types change, not how many arguments a flag takes: a flag declared with two doubles
    // still needs two values, but "abc" no longer fails the parse.
    for (MSyntax::Flag& flag : QuorHost::Handles::flags(syntax))
        for (MSyntax::MArgType& type : flag.arguments)
            type = MSyntax::kString;
    return syntax;
}

// Choosing the tool that is already current skips its cleanup but runs toolOnSetup again. A failed
// lookup leaves the current tool as it was.
MStatus setToolTo(std::vector<std::string> const& values)
{
    Tools& t = tools();
    if (values.size() != 1)
        return fail("setToolTo: one context name is needed.");
    auto const found = t.contexts.find(values[0]);
    if (found == t.contexts.end())
        return fail("setToolTo: Object '" + values[0] + "' not found.");
    if (!t.current.empty() && t.current != values[0])
    {
        auto const previous = t.contexts.find(t.current);
        // Cleared before the old tool's cleanup, so code run from there sees no current tool
        // rather than the one being left.
        t.current.clear();
        if (previous != t.contexts.end())
            previous->second.context->toolOffCleanup();
    }
    // Set before toolOnSetup, so a lookup of the current tool during setup finds the new one.
    t.current = values[0];
    MEvent event;
    found->second.context->toolOnSetup(event);
    return MStatus::kSuccess;
}

// Common path of press, drag, release, movePointer and viewPointer. The handler is 0 for press, 1
// for drag, 2 for release; any other value is a move.
MStatus pointer(int handler, short x, short y, MEvent::MouseButtonType button, int modifiers,
                MHWRender::MUIDrawManager* drawn)
{
    MPxContext* context = currentContext();
    if (!context)
        return MStatus(MStatus::kFailure, "No tool is current");
    MEvent event(x, y, button, modifiers);
    // A new draw manager for each event, so the caller receives only what this one handler drew.
    MHWRender::MUIDrawManager drawManager;
    MDagPath camera;
    M3dView::active3dView().getCamera(camera);
    MHWRender::MFrameContext const frame(MHWRender::MFrameContext::kGouraudShaded, camera);
    MStatus status;
    switch (handler)
    {
    case 0:
        status = context->doPress(event, drawManager, frame);
        break;
    case 1:
        status = context->doDrag(event, drawManager, frame);
        break;
    case 2:
        status = context->doRelease(event, drawManager, frame);
        break;
    default:
        status = context->doPtrMoved(event, drawManager, frame);
        break;
    }
    // Copied out whatever the handler's status, so drawing done before a refusal can still be
    // inspected.
    if (drawn)
        *drawn = drawManager;
    return status;
}

} // namespace

// ---------------------------------------------------------------------------
// Small host classes

MCursor const MCursor::defaultCursor(MCursor::kDefault);
MCursor const MCursor::pencilCursor(MCursor::kPencil);

void MToolsInfo::setDirtyFlag(MPxContext const&)
{
    // One count for all tools; the context passed in is not recorded.
    ++tools().settingsDirty;
}

MCallbackId MModelMessage::addCallback(Message message, MBasicFunction function, void* clientData, MStatus* status)
{
    // Selection changes are the one message supported. It is passed on as the "SelectionChanged"
    // event, so the returned id is an event callback id; 0 means nothing was registered.
    if (message != kActiveListModified || !function)
    {
        report(status, MStatus(MStatus::kInvalidParameter, "Unknown model message"));
        return 0;
    }
    return MEventMessage::addEventCallback("SelectionChanged", function, clientData, status);
}

unsigned int M3dView::numberOf3dViews()
{
    return 1;
}

MStatus M3dView::get3dView(unsigned int index, M3dView& view)
{
    // Index 0 is the one view, in step with numberOf3dViews. On failure the caller's view is left
    // untouched.
    if (index != 0)
        return MStatus(MStatus::kInvalidParameter, "No such view");
    view = M3dView();
    return MStatus::kSuccess;
}

QWidget* M3dView::widget(MStatus* status) const
{
    // Fails with a null widget until setViewWidget has supplied one.
    report(status, tools().widget ? MStatus::kSuccess : MStatus::kFailure);
    return tools().widget;
}

// ---------------------------------------------------------------------------
// MPxContext

MPxContext::MPxContext() = default;
MPxContext::~MPxContext() = default;

void MPxContext::toolOnSetup(MEvent&) {}
void MPxContext::toolOffCleanup() {}

// The default pointer handlers accept the event. Success matters here, because viewPointer reports
// any other status as the tool refusing the event.
MStatus MPxContext::doPress(MEvent&, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&)
{
    return MStatus::kSuccess;
}

MStatus MPxContext::doRelease(MEvent&, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&)
{
    return MStatus::kSuccess;
}

MStatus MPxContext::doDrag(MEvent&, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&)
{
    return MStatus::kSuccess;
}

MStatus MPxContext::doPtrMoved(MEvent&, MHWRender::MUIDrawManager&, MHWRender::MFrameContext const&)
{
    return MStatus::kSuccess;
}

void MPxContext::getClassName(MString& name) const
{
    name = MString();
}

MStatus MPxContext::setTitleString(MString const& title)
{
    m_title = title;
    return MStatus::kSuccess;
}

MStatus MPxContext::setImage(MString const& image, ImageIndex index)
{
    // Guards the array access below; the enum type alone does not stop a caller casting an
    // arbitrary integer.
    if (index < kImage1 || index > kImage3)
        return MStatus::kInvalidParameter;
    m_images[index] = image;
    return MStatus::kSuccess;
}

MString MPxContext::image(ImageIndex index, MStatus* status) const
{
    bool const valid = index >= kImage1 && index <= kImage3;
    report(status, valid ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // The array is read only for a valid index; otherwise the caller gets an empty string along
    // with the failed status.
    return valid ? m_images[index] : MString();
}

MStatus MPxContext::setHelpString(MString const& text)
{
    m_help = text;
    return MStatus::kSuccess;
}

MStatus MPxContext::setCursor(MCursor const& cursor)
{
    m_cursor = cursor;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// MPxContextCommand

MPxContextCommand::MPxContextCommand()
{
    // At most one object, the context's name, which runContextCommand reads as the context to
    // make, edit or query. It is optional because creation can choose a name itself.
    m_syntax.setObjectType(MSyntax::kStringObjects, 0, 1);
    m_syntax.enableQuery(true);
    m_syntax.enableEdit(true);
}

MPxContextCommand::~MPxContextCommand() = default;

MStatus MPxContextCommand::doEditFlags()
{
    return MStatus::kSuccess;
}

MStatus MPxContextCommand::doQueryFlags()
{
    return MStatus::kSuccess;
}

MStatus MPxContextCommand::appendSyntax()
{
    return MStatus::kSuccess;
}

// A reference, so that an appendSyntax override adds its flags to the very syntax the command is
// parsed with.
MSyntax& MPxContextCommand::syntax()
{
    return m_syntax;
}

// Filled by runContextCommand just before doEditFlags or doQueryFlags. During appendSyntax and
// makeObj it does not yet hold the current call's arguments.
MArgParser MPxContextCommand::parser()
{
    return m_parser;
}

void MPxContextCommand::setResult(bool value)
{
    // Results are kept as text in the scene's single result slot, which runContextCommand copies
    // out after an edit or query. A bool travels as the integer 1 or 0.
    Scene::get().result = Result{Result::Int, {value ? "1" : "0"}};
}

void MPxContextCommand::setResult(int value)
{
    Scene::get().result = Result{Result::Int, {std::to_string(value)}};
}

void MPxContextCommand::setResult(double value)
{
    MString text;
    // MString does the formatting, so its precision decides the digits a query returns.
    text.set(value);
    Scene::get().result = Result{Result::Double, {text.str()}};
}

void MPxContextCommand::setResult(MString const& value)
{
    Scene::get().result = Result{Result::String, {value.str()}};
}

// ---------------------------------------------------------------------------
// Registration

MStatus MFnPlugin::registerContextCommand(MString const& commandName, MCreatorFunction creatorFunction)
{
    if (!QuorHost::Handles::plugin(m_object) || commandName.isEmpty() || !creatorFunction)
        return MStatus(MStatus::kInvalidParameter, "A context command needs a plug-in, a name and a creator");
    // Refusing a taken name also keeps the assignment below from replacing another plug-in's
    // entry.
    if (QuorHost::commandExists(commandName.str()))
        return MStatus(MStatus::kInvalidParameter, "Command " + commandName.str() + " exists already");
    tools().commands[commandName.str()] = ContextCommandType{creatorFunction, QuorHost::Handles::plugin(m_object).get()};
    return MStatus::kSuccess;
}

MStatus MFnPlugin::deregisterContextCommand(MString const& commandName)
{
    Tools& t = tools();
    auto const found = t.commands.find(commandName.str());
    // Both name and owner must match. An object that resolves to no plug-in fails too, since
    // registration never stores a null owner.
    if (found == t.commands.end() || found->second.owner != QuorHost::Handles::plugin(m_object).get())
        return MStatus(MStatus::kInvalidParameter, "No context command of this plug-in has that name");
    // The host owns the contexts the command made: they go with it.
    for (auto it = t.contexts.begin(); it != t.contexts.end();)
    {
        // Taken before the drop, because erasing a map entry invalidates only the iterator to that
        // entry. Dropping runs the contexts' own cleanup and destructors, so the plug-in's code
        // must still be loaded here.
        auto const next = std::next(it);
        if (it->second.commandName == commandName.str())
            dropContext(it);
        it = next;
    }
    t.commands.erase(found);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// The language's side

namespace QuorHost
{

// Callers should test a name here before runContextCommand, whose map lookup throws for a name
// that is neither built in nor registered.
bool isContextCommand(std::string const& name)
{
    return name == "setToolTo" || name == "currentCtx" || name == "viewPointer" || tools().commands.count(name) > 0;
}

namespace
{

// viewPointer -press|-drag|-release|-move x y [-button left|middle] [-ctrl]
// [-shift]: pointer input in the view, handed to the current tool as the
// host's view would (a press, drags, a release, or a move with no button).
MStatus viewPointer(std::vector<std::string> const& values)
{
    // The numbers are the handler values that pointer switches on; the two must change together.
    static std::map<std::string, int> const actions = {{"-press", 0}, {"-drag", 1}, {"-release", 2}, {"-move", 3}};
    // With no arguments this goes straight to end(), so values[0] is never read from an empty
    // list.
    auto const action = values.empty() ? actions.end() : actions.find(values[0]);
    if (action == actions.end() || values.size() < 3)
        return fail("viewPointer: give -press, -drag, -release or -move and the pointer's x and y.");
    short position[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis)
    {
        std::string const& text = values[static_cast<std::size_t>(axis) + 1];
        char* end = nullptr;
        long const value = std::strtol(text.c_str(), &end, 10);
        // The whole text must be a number that fits a short: "12px" stops at the p and 40000 is
        // refused rather than wrapped. Empty text needs its own test, because strtol would leave
        // end at the terminator and give 0.
        if (text.empty() || *end != '\0' || value < -32768 || value > 32767)
            return fail("viewPointer: '" + text + "' is no position in the view.");
        position[axis] = static_cast<short>(value);
    }
    MEvent::MouseButtonType button = MEvent::kLeftMouse;
    int modifiers = 0;
    // Options begin after the action, x and y. "-button" also consumes the following word;
    // "-button right" falls through to the unknown-argument error.
    for (std::size_t i = 3; i < values.size(); ++i)
    {
        if (values[i] == "-ctrl")
            modifiers |= MEvent::controlKey;
        else if (values[i] == "-shift")
            modifiers |= MEvent::shiftKey;
        else if (values[i] == "-button" && i + 1 < values.size() &&
                 (values[i + 1] == "left" || values[i + 1] == "middle"))
            button = values[++i] == "left" ? MEvent::kLeftMouse : MEvent::kMiddleMouse;
        else
            return fail("viewPointer: unknown argument '" + values[i] + "'.");
    }
    // Tested ahead of pointer, which makes the same check, so that a failure from the call below
    // can be reported as the tool's own refusal.
    if (!currentContext())
        return fail("viewPointer: No tool is current.");
    if (!pointer(action->second, position[0], position[1], button, modifiers, nullptr))
        return fail("viewPointer: the tool refused the event.");
    return MStatus::kSuccess;
}

} // namespace

// Runs one command from the script side. Setting a tool, naming it and pointer input are handled
// directly; any other name is a registered command that creates, edits or queries a context. The
// value for the script goes into last, while setResult writes to scene.result, so the two are
// brought together at the end.
MStatus runContextCommand(std::string const& name, std::vector<std::string> const& values, Result& last)
{
    Tools& t = tools();
    Scene& scene = Scene::get();
    if (name == "setToolTo")
    {
        last = Result();
        return setToolTo(values);
    }
    if (name == "currentCtx")
    {
        last = Result{Result::String, {t.current}};
        return MStatus::kSuccess;
    }
    if (name == "viewPointer")
    {
        last = Result();
        return viewPointer(values);
    }
    // A copy, so the creator stays usable even if plug-in code called below changes the command
    // table.
    ContextCommandType const type = t.commands.at(name);
    MArgList args;
    for (std::string const& value : values)
        args.addArg(MString(value));

    // Edit and query find the context's own command object; creation makes one.
    std::unique_ptr<MPxContextCommand> made;
    MPxContextCommand* command = nullptr;
    {
        // Made for edits and queries as well, but there only to supply the syntax; it is then
        // destroyed on return and the context's stored command does the work.
        made.reset(static_cast<MPxContextCommand*>(type.creator()));
        if (!made)
            return fail("The context command " + name + " could not be created.");
        // Has to come before parsing, as the flags are unknown until the command has added them.
        MStatus const status = made->appendSyntax();
        if (!status)
            return fail(name + ": its syntax could not be made.");
    }
    MStatus status;
    MArgParser parsed(lenient(QuorHost::Handles::contextSyntax(*made)), args, &status);
    if (!status)
        return status;
    MStringArray objects;
    parsed.getObjects(objects);
    std::string const contextName = objects.length() ? objects[0].str() : std::string();

    // Cleared so that a query which sets nothing returns an empty result, not the previous
    // command's.
    scene.result = Result();
    if (parsed.isEdit() || parsed.isQuery())
    {
        auto const found = t.contexts.find(contextName);
        // A context made by another command counts as not found, even though its name exists.
        if (contextName.empty() || found == t.contexts.end() || found->second.commandName != name)
            return fail(name + ": Object '" + contextName + "' not found.");
        command = found->second.command.get();
        // Replaces the arguments of the stored command's previous call, so its flag methods read
        // this one's.
        QuorHost::Handles::contextParser(*command) = parsed;
        // Query wins when both flags are given.
        status = parsed.isQuery() ? command->doQueryFlags() : command->doEditFlags();
        last = scene.result;
        return status;
    }

    std::string newName = contextName;
    // Numbers start at 1 and skip names in use: with fooCtx1 and fooCtx2 present, a new fooCtx
    // becomes fooCtx3. A name given explicitly is refused if taken, never altered.
    if (newName.empty())
        for (int n = 1; newName.empty() || t.contexts.count(newName); ++n)
            newName = name + std::to_string(n);
    else if (t.contexts.count(newName))
        return fail(name + ": Object '" + newName + "' already exists.");
    // Called only once the name is settled, so a refused name leaves no context behind without an
    // owner.
    MPxContext* context = made->makeObj();
    if (!context)
        return fail(name + ": the context could not be made.");
    // Taken before the move below, which leaves made null.
    command = made.get();
    // Stored before the flags are applied, so the context can be found by name during doEditFlags.
    // It also stays when doEditFlags fails.
    t.contexts[newName] = MadeContext{name, std::move(made), context};
    QuorHost::Handles::contextParser(*command) = parsed;
    status = command->doEditFlags();
    // Creation answers with the context's name, replacing anything doEditFlags put in the result.
    last = Result{Result::String, {newName}};
    scene.result = last;
    return status;
}

// The context stays owned by the host; the pointer is good only until its command is deregistered.
MPxContext* findContext(std::string const& name)
{
    auto const found = tools().contexts.find(name);
    return found == tools().contexts.end() ? nullptr : found->second.context;
}

MPxContext* currentContext()
{
    // No context has an empty name, so this gives null while no tool is current.
    return findContext(tools().current);
}

std::string currentContextName()
{
    return tools().current;
}

void setViewWidget(QWidget* widget)
{
    // Only the pointer is kept; the widget is not owned or deleted here, so the caller must reset
    // it before destroying the widget.
    tools().widget = widget;
}

QWidget* viewWidget()
{
    return tools().widget;
}

// drawn may be null; otherwise it receives what the tool drew for this event. The same holds for
// the three calls that follow.
MStatus press(short x, short y, MEvent::MouseButtonType button, int modifiers, MHWRender::MUIDrawManager* drawn)
{
    return pointer(0, x, y, button, modifiers, drawn);
}

MStatus drag(short x, short y, MEvent::MouseButtonType button, int modifiers, MHWRender::MUIDrawManager* drawn)
{
    return pointer(1, x, y, button, modifiers, drawn);
}

MStatus release(short x, short y, MEvent::MouseButtonType button, int modifiers, MHWRender::MUIDrawManager* drawn)
{
    return pointer(2, x, y, button, modifiers, drawn);
}

MStatus movePointer(short x, short y, MHWRender::MUIDrawManager* drawn)
{
    return pointer(3, x, y, MEvent::kLeftMouse, 0, drawn);
}

// A running total that is never reset, so a caller measures a change by comparing the count before
// and after.
int toolSettingsDirtyCount()
{
    return tools().settingsDirty;
}

} // namespace QuorHost
