// The stand-in host's user interface on Qt: the main window, windows with
// menu bars, column and row layouts, menus and menu items made by the
// command language, the current parent that layout commands and "setParent"
// move, script jobs on host events, and MQtUtil over all of it.
//
// Every element the commands make is a Qt object whose object name is its
// host name and which carries the property "quorHostElement"; full names
// join the names of the host elements above an element with "|".
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QTest>

#include <maya/MArgDatabase.h>
#include <maya/MEventMessage.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>
#include <maya/MQtUtil.h>

#include <quorhost/QuorHostInterface.h>
#include <quorhost/QuorHostTools.h>

#include "../src/QuorHostScene.h"

namespace QuorHost
{

namespace
{

// Builds the host's windows, layouts and menus as Qt objects, driven by commands that
// startInterface enters in the scene's command table. The commands work together through one
// shared Interface state: "window" sets the current parent, layouts are placed in it and then
// become it, "menu" climbs from it to the window, and "menuItem" adds to the current menu. Names
// are resolved by searching the Qt object trees for marked elements, and MQtUtil uses the same
// search. stopInterface takes it all down in the reverse sense, jobs first and the application
// last.
char const* const kElementProperty = "quorHostElement";

// Qt parents own the elements, and they can be deleted through "deleteUI" or by Qt itself. The
// QPointers then turn null, so test each one before use; windows and shown keep such null entries
// until stopInterface clears them.
struct Interface
{
    std::unique_ptr<QApplication> ownedApplication;
    std::vector<char*> arguments;
    QPointer<QMainWindow> mainWindow;
    std::vector<QPointer<QMainWindow>> windows;    // made by "window", in creation order
    QPointer<QWidget> currentParent;               // a layout or a window
    QPointer<QMenu> currentMenu;
    std::vector<QPointer<QWidget>> shown;          // windows in the order they were shown
    // Each command text sits in its own allocation because the callback holds a raw pointer to it
    // as client data; the address must stay put for as long as the callback is installed.
    std::map<MCallbackId, std::unique_ptr<std::string>> jobs;
    std::map<std::string, int> counters;           // for default names
    QPointer<QWidget> view;                        // the 3D view's window
    bool running = false;
};

// The state is made on the first call and shared by the commands, the functions below and MQtUtil.
Interface& ui()
{
    static Interface state;
    return state;
}

bool isElement(QObject const* object)
{
    // The presence of the property decides, whatever its value. The main window is not marked, so
    // it is not an element and full names start below it.
    return object && object->property(kElementProperty).isValid();
}

void markElement(QObject* object, std::string const& name, char const* kind)
{
    object->setObjectName(QString::fromStdString(name));
    object->setProperty(kElementProperty, QString::fromLatin1(kind));
}

// The name asked for, or the kind followed by a counter ("columnLayout3").
std::string elementName(MArgDatabase const& args, char const* kind)
{
    MStringArray objects;
    args.getObjects(objects);
    // An empty name counts as none given. Each kind has its own counter, raised before use, so the
    // first unnamed row layout is "rowLayout1".
    if (objects.length() > 0 && !objects[0].isEmpty())
        return objects[0].str();
    return kind + std::to_string(++ui().counters[kind]);
}

// "window1|columnLayout2" gives "columnLayout2"; a name without a bar is returned whole.
std::string shortName(std::string const& name)
{
    std::size_t const bar = name.rfind('|');
    return bar == std::string::npos ? name : name.substr(bar + 1);
}

// Every host element named by a short or a full name, newest window first.
std::vector<QObject*> findElements(std::string const& name)
{
    // Qt object names hold the short name, so the search goes by that and a full name is then
    // compared with the whole path. A partial path does not match: "a|b" misses an element whose
    // full name is "w|a|b".
    std::vector<QObject*> found;
    QString const wanted = QString::fromStdString(shortName(name));
    bool const full = name.find('|') != std::string::npos;
    auto consider = [&](QObject* object) {
        if (object->objectName() != wanted || !isElement(object))
            return;
        if (full && MQtUtil::fullName(object).str() != name)
            return;
        found.push_back(object);
    };
    Interface& state = ui();
    for (auto window = state.windows.rbegin(); window != state.windows.rend(); ++window)
    {
        if (!*window)
            continue;
        consider(*window);
        // findChildren goes through all levels below the window but leaves out the window itself,
        // which is why that is considered separately just before.
        for (QObject* child : (*window)->findChildren<QObject*>(wanted))
            consider(child);
    }
    return found;
}

// Answers the first match that is a T, so an element of another type with the same name is passed
// over, and among equals the one in the newest window wins.
template <typename T>
T* findElement(std::string const& name)
{
    for (QObject* object : findElements(name))
        if (T* typed = qobject_cast<T*>(object))
            return typed;
    return nullptr;
}

// Climbs from the widget, itself included, to the nearest host window. A null widget gives null,
// which callers rely on when there is no current parent.
QMainWindow* windowOf(QWidget* widget)
{
    for (QObject* object = widget; object; object = object->parent())
        if (auto* window = qobject_cast<QMainWindow*>(object))
            if (isElement(window) && window != ui().mainWindow)
                return window;
    return nullptr;
}

// Shows the text and returns it in a failure status, so a command can report and leave in one
// statement.
MStatus fail(std::string const& text)
{
    MGlobal::displayError(MString(text));
    return MStatus(MStatus::kFailure, text);
}

// Adds a widget to the current parent: as a window's only content, or to
// the end of a layout.
MStatus placeInCurrentParent(QWidget* widget, std::string const& command)
{
    // On success Qt's parent owns the widget; on failure nothing has taken it and the caller must
    // delete it.
    QWidget* parent = ui().currentParent;
    if (!parent)
        return fail(command + ": there is no window or layout to place the new element in.");
    if (auto* window = qobject_cast<QMainWindow*>(parent))
    {
        // setCentralWidget would delete the content already there, so a second layout is refused.
        if (window->centralWidget())
            return fail(command + ": the window " + window->objectName().toStdString() + " already has a layout.");
        window->setCentralWidget(widget);
        return MStatus::kSuccess;
    }
    if (!parent->layout())
        return fail(command + ": the current parent is not a layout.");
    parent->layout()->addWidget(widget);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Commands

template <typename Command>
void* create()
{
    return new Command();
}

// A command whose arguments are parsed by its syntax before it runs.
template <typename Command>
class ParsedCommand : public MPxCommand
{
public:
    // The syntax comes from the derived class through the template parameter. When parsing fails,
    // run is not called and the parser's status is the answer, so run may count on arguments that
    // fit its syntax.
    MStatus doIt(MArgList const& list) final
    {
        MStatus status;
        MArgDatabase const args(Command::syntax(), list, &status);
        return status ? run(args) : status;
    }

protected:
    virtual MStatus run(MArgDatabase const& args) = 0;
};

class WindowCommand : public ParsedCommand<WindowCommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("t", "title", MSyntax::kString);
        s.addFlag("mb", "menuBar", MSyntax::kBoolean);
        s.addFlag("wh", "widthHeight", MSyntax::kLong, MSyntax::kLong);
        s.addFlag("ex", "exists");
        s.setObjectType(MSyntax::kStringObjects, 0, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        std::string const name = elementName(args, "window");
        if (args.isFlagSet("exists"))
        {
            // A query makes no window and leaves the current parent alone.
            setResult(findElement<QMainWindow>(name) != nullptr);
            return MStatus::kSuccess;
        }
        // Uniqueness is asked among windows alone; a layout may carry the same name.
        if (findElement<QMainWindow>(name))
            return fail("window: the name " + name + " is not unique.");
        // The main window owns the new one, while Qt::Window keeps it a top-level window instead
        // of embedding it.
        auto* window = new QMainWindow(ui().mainWindow, Qt::Window);
        markElement(window, name, "window");
        // Defaults are set first and the flag calls overwrite them; this relies on getFlagArgument
        // leaving its variable alone when the flag is absent. Without a title the window shows its
        // name.
        MString title(name);
        args.getFlagArgument("title", 0, title);
        window->setWindowTitle(MQtUtil::toQString(title));
        bool menuBar = false;
        args.getFlagArgument("menuBar", 0, menuBar);
        window->menuBar()->setVisible(menuBar);
        int width = 800;
        int height = 600;
        args.getFlagArgument("widthHeight", 0, width);
        args.getFlagArgument("widthHeight", 1, height);
        window->resize(width, height);
        ui().windows.push_back(window);
        ui().currentParent = window;
        // Clearing the menu keeps a following "menuItem" from landing in another window's menu; it
        // fails until "menu" or "setParent -menu" chooses one.
        ui().currentMenu = nullptr;
        setResult(MQtUtil::fullName(window));
        return MStatus::kSuccess;
    }
};

template <bool Column>
class BoxLayoutCommand : public ParsedCommand<BoxLayoutCommand<Column>>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("adj", "adjustableColumn", MSyntax::kBoolean);
        s.setObjectType(MSyntax::kStringObjects, 0, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        char const* const kind = Column ? "columnLayout" : "rowLayout";
        auto* widget = new QWidget();
        // The casts give both branches one type, as the conditional operator finds no common type
        // for two sibling classes.
        QBoxLayout* layout = Column ? static_cast<QBoxLayout*>(new QVBoxLayout(widget))
                                    : static_cast<QBoxLayout*>(new QHBoxLayout(widget));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        markElement(widget, elementName(args, kind), "layout");
        MStatus const status = placeInCurrentParent(widget, kind);
        if (!status)
        {
            // The widget has no Qt parent yet, so nothing else would delete it.
            delete widget;
            return status;
        }
        // The new layout becomes the current parent, so layouts made in a row nest; "setParent .."
        // steps back out.
        ui().currentParent = widget;
        // The base class depends on the template parameter, so an unqualified setResult would not
        // be looked up there. The full name is read after placing because it comes from the chain
        // of parents.
        MPxCommand::setResult(MQtUtil::fullName(widget));
        return MStatus::kSuccess;
    }
};

class MenuCommand : public ParsedCommand<MenuCommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("l", "label", MSyntax::kString);
        s.setObjectType(MSyntax::kStringObjects, 0, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        // Climbing to the window lets a menu be added while a layout inside it is the current
        // parent.
        QMainWindow* window = windowOf(ui().currentParent);
        if (!window)
            return fail("menu: there is no window to add the menu to.");
        std::string const name = elementName(args, "menu");
        MString label(name);
        args.getFlagArgument("label", 0, label);
        // The menu bar owns the menu. The bar is not marked, so the full name is "window1|menu1"
        // with no part for the bar.
        QMenu* menu = window->menuBar()->addMenu(MQtUtil::toQString(label));
        markElement(menu, name, "menu");
        ui().currentMenu = menu;
        setResult(MQtUtil::fullName(menu));
        return MStatus::kSuccess;
    }
};

class MenuItemCommand : public ParsedCommand<MenuItemCommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("l", "label", MSyntax::kString);
        s.addFlag("c", "command", MSyntax::kString);
        s.addFlag("d", "divider", MSyntax::kBoolean);
        s.setObjectType(MSyntax::kStringObjects, 0, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        QMenu* menu = ui().currentMenu;
        if (!menu)
            return fail("menuItem: there is no menu to add the item to.");
        std::string const name = elementName(args, "menuItem");
        bool divider = false;
        args.getFlagArgument("divider", 0, divider);
        QAction* action = divider ? menu->addSeparator() : menu->addAction(QString());
        // findElements and fullName both follow Qt parents, so the item has to hang below its menu
        // to be found and named.
        action->setParent(menu);
        markElement(action, name, "menuItem");
        MString label(name);
        args.getFlagArgument("label", 0, label);
        // A divider keeps its empty text, even when a label is given.
        if (!divider)
            action->setText(MQtUtil::toQString(label));
        MString command;
        args.getFlagArgument("command", 0, command);
        // The lambda holds its own copy of the command, as the local one ends with this call. With
        // the action as context, the connection ends when the action is deleted.
        if (!command.isEmpty())
            QObject::connect(action, &QAction::triggered, action, [command] { MGlobal::executeCommand(command); });
        setResult(MQtUtil::fullName(action));
        return MStatus::kSuccess;
    }
};

class SetParentCommand : public ParsedCommand<SetParentCommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("m", "menu");
        s.setObjectType(MSyntax::kStringObjects, 1, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        MStringArray objects;
        args.getObjects(objects);
        // The syntax demands exactly one object, so index 0 exists.
        std::string const name = objects[0].str();
        Interface& state = ui();
        if (args.isFlagSet("menu"))
        {
            QMenu* menu = findElement<QMenu>(name);
            if (!menu)
                return fail("setParent: Object's name '" + name + "' is not found.");
            state.currentMenu = menu;
            setResult(MQtUtil::fullName(menu));
            return MStatus::kSuccess;
        }
        if (name == "..")
        {
            QObject* up = state.currentParent ? state.currentParent->parent() : nullptr;
            // Unmarked objects between elements are skipped. From
            // "window1|columnLayout1|rowLayout1" this reaches columnLayout1; from a window it runs
            // out at null, leaving no current parent, and the result is then an empty name.
            while (up && !isElement(up))
                up = up->parent();
            state.currentParent = qobject_cast<QWidget*>(up);
        }
        else
        {
            QWidget* widget = nullptr;
            // A QMenu is a QWidget too, so menus are passed over here; they are chosen with -menu.
            for (QObject* object : findElements(name))
                if (object->property(kElementProperty).toString() != QLatin1String("menu"))
                    if ((widget = qobject_cast<QWidget*>(object)))
                        break;
            if (!widget)
                return fail("setParent: Object's name '" + name + "' is not found.");
            state.currentParent = widget;
        }
        setResult(MQtUtil::fullName(state.currentParent));
        return MStatus::kSuccess;
    }
};

class ShowWindowCommand : public ParsedCommand<ShowWindowCommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.setObjectType(MSyntax::kStringObjects, 0, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        MStringArray objects;
        args.getObjects(objects);
        // Without a name, the window holding the current parent is shown.
        QMainWindow* window = objects.length() > 0 ? findElement<QMainWindow>(objects[0].str())
                                                   : windowOf(ui().currentParent);
        if (!window)
            return fail("showWindow: there is no such window.");
        window->show();
        window->raise();
        window->activateWindow();
        // A window shown again is entered again, so the latest one is at the back, where
        // grabWindow starts.
        ui().shown.push_back(window);
        return MStatus::kSuccess;
    }
};

class DeleteUICommand : public ParsedCommand<DeleteUICommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.setObjectType(MSyntax::kStringObjects, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        MStringArray objects;
        args.getObjects(objects);
        for (unsigned i = 0; i < objects.length(); ++i)
        {
            // Each name is looked up afresh because the deletion before it may have taken more
            // elements along: after "window1" goes, its layouts are no longer found. Elements
            // deleted before a failing name stay deleted.
            std::vector<QObject*> const found = findElements(objects[i].str());
            if (found.empty())
                return fail("deleteUI: Object '" + objects[i].str() + "' not found.");
            // Qt deletes the children as well, and the destroyed signals end script jobs that have
            // a deleted element as parent.
            delete found.front();
        }
        return MStatus::kSuccess;
    }
};

void runJob(void* clientData)
{
    // The text is copied into the MString before the command runs, so the stored string may go
    // while the command is still running.
    MGlobal::executeCommand(MString(*static_cast<std::string const*>(clientData)));
}

// Answers false for an unknown id, so ending a job by hand and deleting its parent later does no
// harm.
bool killJob(MCallbackId id)
{
    auto const found = ui().jobs.find(id);
    if (found == ui().jobs.end())
        return false;
    // The callback goes first, because erasing the entry frees the text it points to.
    MMessage::removeCallback(id);
    ui().jobs.erase(found);
    return true;
}

class ScriptJobCommand : public ParsedCommand<ScriptJobCommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("e", "event", MSyntax::kString, MSyntax::kString);
        s.addFlag("p", "parent", MSyntax::kString);
        s.addFlag("k", "kill", MSyntax::kLong);
        s.addFlag("ex", "exists", MSyntax::kLong);
        return s;
    }

    // With several flags given, -kill comes before -exists, and -exists before -event.
    MStatus run(MArgDatabase const& args) override
    {
        int job = 0;
        if (args.isFlagSet("kill"))
        {
            args.getFlagArgument("kill", 0, job);
            if (!killJob(static_cast<MCallbackId>(job)))
                return fail("scriptJob: there is no job " + std::to_string(job) + ".");
            return MStatus::kSuccess;
        }
        if (args.isFlagSet("exists"))
        {
            args.getFlagArgument("exists", 0, job);
            setResult(ui().jobs.count(static_cast<MCallbackId>(job)) > 0);
            return MStatus::kSuccess;
        }
        if (!args.isFlagSet("event"))
            return fail("scriptJob: give -event, -kill or -exists.");
        MString event;
        MString command;
        args.getFlagArgument("event", 0, event);
        args.getFlagArgument("event", 1, command);
        QObject* owner = nullptr;
        if (args.isFlagSet("parent"))
        {
            MString parent;
            args.getFlagArgument("parent", 0, parent);
            std::vector<QObject*> const found = findElements(parent.str());
            if (found.empty())
                return fail("scriptJob: Object '" + parent.str() + "' not found.");
            owner = found.front();
        }
        auto text = std::make_unique<std::string>(command.str());
        MStatus status;
        // When this fails, text still owns the string and frees it on return.
        MCallbackId const id = MEventMessage::addEventCallback(event, runJob, text.get(), &status);
        if (!status)
            return fail("scriptJob: " + status.errorString().str());
        // Moving the unique_ptr hands over ownership without moving the string, so the pointer
        // given to the callback stays valid.
        ui().jobs[id] = std::move(text);
        // A job with a parent ends when its parent is deleted.
        if (owner)
            QObject::connect(owner, &QObject::destroyed, [id] { killJob(id); });
        // This number is what -kill, -exists and the parent's destroyed handler use to find the
        // job.
        setResult(static_cast<int>(id));
        return MStatus::kSuccess;
    }
};

// viewKey [-press | -release] key [-ctrl] [-shift] [-alt]: keyboard input to
// the 3D view, as the platform delivers it to the view's window (a key
// typed: pressed and released, unless -press or -release says which). The
// key is one character ("z", "[") or a key name ("Escape", "Space").
class ViewKeyCommand : public ParsedCommand<ViewKeyCommand>
{
public:
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("p", "press");
        s.addFlag("r", "release");
        s.addFlag("c", "ctrl");
        s.addFlag("s", "shift");
        s.addFlag("a", "alt");
        s.setObjectType(MSyntax::kStringObjects, 1, 1);
        return s;
    }

    MStatus run(MArgDatabase const& args) override
    {
        MStringArray objects;
        args.getObjects(objects);
        QWidget* view = viewWidget();
        if (!view)
            return fail("viewKey: the view has no window to type into.");
        Qt::KeyboardModifiers modifiers;
        if (args.isFlagSet("ctrl"))
            modifiers |= Qt::ControlModifier;
        if (args.isFlagSet("shift"))
            modifiers |= Qt::ShiftModifier;
        if (args.isFlagSet("alt"))
            modifiers |= Qt::AltModifier;
        QString const text = QString::fromStdString(objects[0].str());
        int key = 0;
        // For visible ASCII characters Qt's key codes equal the upper-case character: "z" gives 90
        // and "[" gives 91. A blank is outside the range and must be given as "Space".
        if (text.size() == 1 && text[0].unicode() > 32 && text[0].unicode() < 127)
            key = text[0].toUpper().unicode();
        else
        {
            QKeySequence const named = QKeySequence::fromString(text);
            // Sequences of several keys and names with modifiers, such as "Ctrl+Z", leave key at 0
            // and are refused; modifiers come from the flags.
            if (named.count() == 1 && named[0].keyboardModifiers() == Qt::NoModifier &&
                named[0].key() != Qt::Key_unknown)
                key = named[0].key();
        }
        if (key == 0)
            return fail("viewKey: '" + objects[0].str() + "' is no key.");
        // A character types itself (in capitals with shift); named keys type nothing.
        QString const typed =
            text.size() == 1 ? (modifiers & Qt::ShiftModifier ? text.toUpper() : text.toLower()) : QString();
        if (!args.isFlagSet("release"))
            QTest::sendKeyEvent(QTest::Press, view, static_cast<Qt::Key>(key), typed, modifiers);
        if (!args.isFlagSet("press"))
            QTest::sendKeyEvent(QTest::Release, view, static_cast<Qt::Key>(key), typed, modifiers);
        return MStatus::kSuccess;
    }
};

struct InterfaceCommand
{
    char const* name;
    MCreatorFunction creator;
    MCreateSyntaxFunction syntax;
};

// startInterface registers these rows and stopInterface removes them by name, so a new command
// needs its class and one row here.
InterfaceCommand const kCommands[] = {
    {"window", create<WindowCommand>, WindowCommand::syntax},
    {"columnLayout", create<BoxLayoutCommand<true>>, BoxLayoutCommand<true>::syntax},
    {"rowLayout", create<BoxLayoutCommand<false>>, BoxLayoutCommand<false>::syntax},
    {"menu", create<MenuCommand>, MenuCommand::syntax},
    {"menuItem", create<MenuItemCommand>, MenuItemCommand::syntax},
    {"setParent", create<SetParentCommand>, SetParentCommand::syntax},
    {"showWindow", create<ShowWindowCommand>, ShowWindowCommand::syntax},
    {"deleteUI", create<DeleteUICommand>, DeleteUICommand::syntax},
    {"scriptJob", create<ScriptJobCommand>, ScriptJobCommand::syntax},
    {"viewKey", create<ViewKeyCommand>, ViewKeyCommand::syntax},
};

} // namespace

bool startInterface(int& argc, char** argv)
{
    Interface& state = ui();
    // A second start succeeds and changes nothing.
    if (state.running)
        return true;
    // An application made by the process is used but not owned. It must be a QApplication, since a
    // plain QCoreApplication cannot carry widgets. Qt keeps a reference to argc, so the caller's
    // variable must outlive an application made here.
    if (!QApplication::instance())
    {
        state.ownedApplication = std::make_unique<QApplication>(argc, argv);
    }
    else if (!qobject_cast<QApplication*>(QApplication::instance()))
        return false;
    state.mainWindow = new QMainWindow();
    state.mainWindow->setObjectName(QStringLiteral("MayaWindow"));
    // The 3D view gets a window of its own, for keyboard input; a view
    // widget given before keeps its place.
    state.view = new QWidget();
    // The view is not marked as an element and not entered in windows, so the commands cannot find
    // or delete it by name.
    state.view->setObjectName(QStringLiteral("modelPanel4"));
    state.view->resize(640, 480);
    if (!viewWidget())
        setViewWidget(state.view);
    Scene& scene = Scene::get();
    for (InterfaceCommand const& command : kCommands)
    {
        CommandType type;
        type.name = command.name;
        type.creator = command.creator;
        type.syntax = command.syntax;
        // An existing command of the same name is replaced.
        scene.commands[type.name] = type;
    }
    state.running = true;
    return true;
}

void stopInterface()
{
    Interface& state = ui();
    if (!state.running)
        return;
    // killJob erases the entry, so begin() moves on and the loop ends. With the jobs gone first,
    // the destroyed handlers fired by the deletions below find nothing to kill.
    while (!state.jobs.empty())
        killJob(state.jobs.begin()->first);
    // Windows already deleted read as null here, and deleting null does nothing.
    for (QPointer<QMainWindow> const& window : state.windows)
        delete window.data();
    state.windows.clear();
    state.shown.clear();
    delete state.mainWindow.data();
    // This must come before the deletion, which turns state.view null. A view widget set by
    // someone else stays.
    if (viewWidget() == state.view.data())
        setViewWidget(nullptr);
    delete state.view.data();
    Scene& scene = Scene::get();
    for (InterfaceCommand const& command : kCommands)
        scene.commands.erase(command.name);
    state.running = false;
    // The application goes last because widgets must not outlive it. When the process made its
    // own, this pointer is null and nothing happens.
    state.ownedApplication.reset();
}

bool interfaceRunning()
{
    return ui().running;
}

void processInterfaceEvents()
{
    if (!ui().running)
        return;
    QApplication::processEvents();
    // processEvents leaves objects marked with deleteLater waiting when no event loop runs, so
    // their deletion is sent separately.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool grabWindow(std::string const& path)
{
    // Pending layout and paint work is done first, so the image shows the window as laid out.
    processInterfaceEvents();
    std::vector<QPointer<QWidget>> const& shown = ui().shown;
    for (auto window = shown.rbegin(); window != shown.rend(); ++window)
        if (*window && (*window)->isVisible())
            return (*window)->grab().toImage().save(QString::fromStdString(path));
    return false;
}

int runInterface()
{
    if (!ui().running)
        return 0;
    bool visible = false;
    for (QPointer<QWidget> const& window : ui().shown)
        visible = visible || (window && window->isVisible());
    // With no window visible, no closing window would end the event loop, so it is not entered.
    if (!visible)
        return 0;
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}

} // namespace QuorHost

// ---------------------------------------------------------------------------
// MQtUtil

using QuorHost::ui;

QWidget* MQtUtil::mainWindow()
{
    return ui().mainWindow;
}

QWidget* MQtUtil::getCurrentParent()
{
    return ui().currentParent;
}

// Looks through the matches, newest window first, and skips those that are not widgets, such as
// menu items. Without an ancestor the first widget wins; with one, the widget must lie below it or
// be it.
QWidget* MQtUtil::findControl(MString const& controlName, QObject const* ancestor)
{
    for (QObject* object : QuorHost::findElements(controlName.str()))
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget)
            continue;
        bool inside = !ancestor;
        for (QObject* up = object; up && !inside; up = up->parent())
            inside = up == ancestor;
        if (inside)
            return widget;
    }
    return nullptr;
}

QWidget* MQtUtil::findLayout(MString const& layoutName, QObject const* ancestor)
{
    QWidget* widget = findControl(layoutName, ancestor);
    // Windows, layouts and controls are all widgets, so the kind stored in the property tells them
    // apart.
    return widget && widget->property(QuorHost::kElementProperty).toString() == QLatin1String("layout") ? widget
                                                                                                        : nullptr;
}

QWidget* MQtUtil::findWindow(MString const& windowName)
{
    return QuorHost::findElement<QMainWindow>(windowName.str());
}

QAction* MQtUtil::findMenuItem(MString const& itemName)
{
    return QuorHost::findElement<QAction>(itemName.str());
}

MString MQtUtil::addWidgetToMayaLayout(QWidget* control, QWidget* layout, MString const&)
{
    // A layout that did not come from the host, or a null argument, gives an empty name and leaves
    // the control where it was.
    if (!control || !layout || !QuorHost::isElement(layout) || !layout->layout())
        return MString();
    layout->layout()->addWidget(control);
    // The mark makes the control an element that findControl can find. Its object name is used as
    // it stands, so set it beforehand.
    control->setProperty(QuorHost::kElementProperty, QStringLiteral("control"));
    return fullName(control);
}

MString MQtUtil::fullName(QObject const* uiElement)
{
    std::string name;
    // Climbs from the element to the root and puts each marked ancestor's name in front:
    // "columnLayout1" becomes "window1|columnLayout1". A null element gives an empty name.
    for (QObject const* object = uiElement; object; object = object->parent())
    {
        if (!QuorHost::isElement(object))
            continue;
        std::string const part = object->objectName().toStdString();
        name = name.empty() ? part : part + "|" + name;
    }
    return MString(name);
}

QString MQtUtil::toQString(MString const& text)
{
    // Host text is read as UTF-8 here and written as UTF-8 by toMString, so text beyond ASCII
    // survives the way there and back.
    return QString::fromUtf8(text.asUTF8());
}

MString MQtUtil::toMString(QString const& text)
{
    return MString(text.toUtf8().toStdString());
}
