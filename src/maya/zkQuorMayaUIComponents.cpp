/*
 * Owns the single graph editor and ties it to the host's panel, menus, toolbar and selection.
 * getGraphEditor builds the editor on demand and connects its action signals to the functions that
 * refill the panel menus and the node toolbar. setCurrentGraphEditorNode binds a node by giving
 * the editor a new context around the node's graph, and followCurrentGraphEditorNode rebinds when
 * the node has come to hold another graph. The editor pointer, event filter, UI state and creation
 * lock are static and shared by all of this. The editor may also be destroyed from outside, so its
 * destroyed handler resets the shared state.
 */
#include "zkQuorMayaUIComponents.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MObjectHandle.h>
#include <maya/MQtUtil.h>
#include <maya/MSelectionList.h>

#include "framework/zkQuorTypeRegistry.h"
#include "framework/zkTypeInfo.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescriptionUtils.h"
#include "zkQtUtils.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaGraphEditorContext.h"
#include "zkQuorUserDataStore.h"

// The resource bundle the plug-in carries (style sheet and icons), compiled
// into the editor library; its generated code registers it when the library
// is loaded and unregisters it when the library goes. The plug-in's
// initialisation registers it again, which Qt takes as the same bundle.
int qInitResources_zkQuor();

// Null while no editor exists; the destroyed handler clears it whichever way the editor goes.
ZK::QuorGraphEditor* zkQuorMayaUIComponents::g_graphEditor = nullptr;
// Outlives single editors: it is installed with the first one and stays until shutdown.
QuorMayaGraphEditorEventFilter* zkQuorMayaUIComponents::g_eventFilter = nullptr;
ZK::QuorMayaUIState zkQuorMayaUIComponents::g_state;
// Taken while an editor is looked up or built and again in its destroyed handler. It isn't
// recursive, so code that holds it must not delete the editor.
std::mutex zkQuorMayaUIComponents::g_createGraphEditorLock;

namespace
{

// The host's menu of that name; null when the panel has none.
QMenu* findMenu(char const* name)
{
    // The cast also gives null when a control of that name exists but is not a menu.
    return qobject_cast<QMenu*>(MQtUtil::findControl(MString(name)));
}

// Empties a menu the panel lends us: the actions and submenus made for it
// go with it, the editor's own actions stay with the editor.
void clearMenu(QMenu* menu)
{
    // QMenu::clear doesn't delete submenus, so they are deleted first. Taking direct children
    // alone matters: a nested submenu dies with its parent, and a recursive list would still hold
    // its dangling pointer.
    for (QMenu* submenu : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete submenu;
    menu->clear();
}

// A null entry in the list stands for a separator, so an action getter that returns null also
// shows up as one.
void addActions(QMenu* menu, std::initializer_list<QAction*> actions)
{
    for (QAction* action : actions)
    {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
}

// One toolbar button that creates a node or sampler of the type.
QPushButton* makeTypeButton(ZK::TypeInfo const& info, ZK::QuorGraphEditorActions* actions)
{
    // Sizes follow the display scale, the icon rounded and the button truncated: at 1.5 the icon
    // is 48 and the button 54, at 1.1 they are 35 and 39.
    double const scale = ZK::QtUtils::scaleFactor();
    int const iconSide = static_cast<int>(std::lround(32.0 * scale));
    int const buttonSide = static_cast<int>(36.0 * scale);
    QString const typeName = QString::fromStdString(info.typeName);
    QPixmap icon(QStringLiteral(":/gui/icons/zkQuor_%1").arg(typeName));
    // A type without an icon in the bundle leaves a null pixmap; it is not scaled, and the button
    // shows just its colour.
    if (!icon.isNull())
        icon = icon.scaled(iconSide, iconSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto* button = new QPushButton(QIcon(icon), QString());
    button->setIconSize(QSize(iconSide, iconSide));
    button->setContentsMargins(0, 0, 0, 0);
    button->setFixedSize(buttonSide, buttonSide);
    button->setAutoFillBackground(false);

    QColor const base = ZK::QtUtils::vecToColor(info.color);
    QColor const hover = base.lighter(125);
    QColor const pressed = base.darker(110);
    button->setStyleSheet(QStringLiteral("QPushButton {\n    background-color: rgb(%1, %2, %3);\n    border: 0px;\n}\n"
                                         "QPushButton:hover:!pressed { background-color: rgb(%4, %5, %6); }\n"
                                         "QPushButton:pressed { background-color: rgb(%7, %8, %9); } ")
                              .arg(base.red())
                              .arg(base.green())
                              .arg(base.blue())
                              .arg(hover.red())
                              .arg(hover.green())
                              .arg(hover.blue())
                              .arg(pressed.red())
                              .arg(pressed.green())
                              .arg(pressed.blue()));
    button->setToolTip(QString::fromStdString(info.niceName));
    // The type name is the key for the action as well as part of the icon path. The kind picks
    // which of the two lookups is used.
    QAction* action = info.kind == ZK::TypeInfo::kSampler ? actions->samplerAction(typeName)
                                                          : actions->nodeAction(typeName);
    // The action is the context object of the connection, so Qt drops the connection when the
    // action is destroyed and the lambda can't run on a dead pointer. A type without an action
    // gets a button that does nothing.
    if (action)
        QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
    return button;
}

// The node toolbar: each button shows its type's name beside the icon
// when the toolbar is wide enough for all the names, only the icon when not.
class NodeToolbar : public QWidget
{
public:
    NodeToolbar()
    {
        auto* box = new QHBoxLayout(this);
        box->setContentsMargins(4, 4, 4, 4);
        box->setSpacing(4);
    }

    void addButton(QPushButton* button, QString const& name)
    {
        // The list keeps plain pointers for relabelling; adding the button to the layout makes the
        // toolbar its parent, so both go together.
        m_buttons.append({button, name});
        static_cast<QHBoxLayout*>(layout())->addWidget(button);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The width needed for names is computed from heights and text, not from the current
        // button widths, so the answer for a given toolbar width doesn't flip when the buttons
        // change size.
        showNames(namedWidth() <= width());
    }

private:
    int namedWidth() const
    {
        // The 8 is the left and right margin of 4 each, and each button adds 4 for spacing. Three
        // named buttons of 100 need 8 + 3 * 104 = 320. These numbers must follow the constructor's
        // margins and spacing.
        int total = 8;
        for (auto const& [button, name] : m_buttons)
            total += namedButtonWidth(button, name) + 4;
        return total;
    }
    static int namedButtonWidth(QPushButton* button, QString const& name)
    {
        // The height stands in for the width of the square icon part, and 12 is padding: a button
        // 36 high with a name 60 wide becomes 108 wide.
        return button->height() + button->fontMetrics().horizontalAdvance(name) + 12;
    }
    void showNames(bool named)
    {
        if (named == m_named)
            return;
        // The new state is stored before the buttons are resized, so a resize event set off by
        // this loop that reaches the same decision returns at the check above.
        m_named = named;
        for (auto const& [button, name] : m_buttons)
        {
            // The height stays the same in both modes, which is why it can restore the square size
            // when the names are hidden.
            int const side = button->height();
            button->setText(named ? name : QString());
            button->setFixedSize(named ? namedButtonWidth(button, name) : side, side);
        }
    }

    QList<QPair<QPushButton*, QString>> m_buttons;
    bool m_named = false;
};

} // namespace

void ZK::QuorMayaUIState::cleanup()
{
    // Runs from the destroyed handler, from deleteGraphEditor and before each toolbar rebuild.
    // Clearing the pointer afterwards makes a repeated call harmless, since deleting null does
    // nothing.
    delete m_nodeToolbar.data();
    m_nodeToolbar = nullptr;
}

// ---------------------------------------------------------------------------
// The editor

bool zkQuorMayaUIComponents::windowsAvailable()
{
    // Both tests are needed: the host must be in interactive mode, and the application object must
    // be a QApplication, because a plain QCoreApplication can't carry widgets.
    return MGlobal::mayaState() == MGlobal::kInteractive && qobject_cast<QApplication*>(QCoreApplication::instance());
}

ZK::QuorGraphEditor* zkQuorMayaUIComponents::getGraphEditor(bool create)
{
    // No editor while the host runs without its user interface.
    if (!windowsAvailable())
        return nullptr;
    // A caller that merely asks for an existing editor leaves here without touching the lock.
    if (!g_graphEditor && !create)
        return nullptr;
    // Held until the function returns, thus also during construction and the connects. Nothing run
    // in that span may come back here with create set, or it would wait on a lock its own thread
    // holds.
    std::lock_guard<std::mutex> const lock(g_createGraphEditorLock);
    if (g_graphEditor)
        return g_graphEditor;
    ZK::QuorGraphEditor* editor = createGraphEditor();
    ZK::QuorGraphEditorActions* actions = editor->actions();
    // Reached for a newly built editor and not for an existing one, so repeated calls don't stack
    // up connections and refill the menus several times.
    QObject::connect(actions, &ZK::QuorGraphEditorActions::basicActionsUpdated, &basicActionsUpdated);
    QObject::connect(actions, &ZK::QuorGraphEditorActions::createActionsUpdated, &createActionsUpdated);
    QObject::connect(actions, &ZK::QuorGraphEditorActions::presetActionsUpdated, &presetActionsUpdated);
    return editor;
}

ZK::QuorGraphEditor* zkQuorMayaUIComponents::createGraphEditor()
{
    g_graphEditor = new ZK::QuorGraphEditor(nullptr);
    // A second editor reuses the installed filter; a further one would handle the same Tab press
    // again.
    if (!g_eventFilter)
    {
        g_eventFilter = new QuorMayaGraphEditorEventFilter();
        QCoreApplication::instance()->installEventFilter(g_eventFilter);
    }
    // The host deletes the editor with the layout it was placed in.
    QObject::connect(g_graphEditor, &QObject::destroyed, [] {
        // The signal comes from the QObject destructor, when the editor's own parts are already
        // gone, so the handler touches the shared statics and not the editor.
        std::lock_guard<std::mutex> const lock(g_createGraphEditorLock);
        g_state.cleanup();
        g_graphEditor = nullptr;
    });
    return g_graphEditor;
}

void zkQuorMayaUIComponents::deleteGraphEditor()
{
    // The destroyed handler takes the lock: the editor is deleted without it.
    delete g_graphEditor;
    // With an editor, the handler has already done both steps and they change nothing. Without
    // one, deleting null sends no signal, and this is what removes a toolbar that is still there.
    g_state.cleanup();
    g_graphEditor = nullptr;
}

void zkQuorMayaUIComponents::registerResources()
{
    qInitResources_zkQuor();
}

void zkQuorMayaUIComponents::shutdown()
{
    deleteGraphEditor();
    if (g_eventFilter)
    {
        // The application object may already be gone at this point; the filter is then deleted
        // without being detached.
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(g_eventFilter);
        delete g_eventFilter;
        g_eventFilter = nullptr;
    }
}

void zkQuorMayaUIComponents::updateGraphEditorUI()
{
    // Rebinding comes first so that the refresh works on the graph the node holds now.
    followCurrentGraphEditorNode();
    if (ZK::QuorGraphEditor* editor = getGraphEditor(false))
        editor->refresh(false);
}

QWidget* zkQuorMayaUIComponents::getGraphEditorPanel()
{
    return MQtUtil::findControl(MString("zkQuorGraphPanel"));
}

QAction* zkQuorMayaUIComponents::getMenuItem(std::string const& name)
{
    return MQtUtil::findMenuItem(MString(name));
}

std::shared_ptr<ZK::QuorMayaGraphEditorContext> zkQuorMayaUIComponents::getGraphEditorContext()
{
    // Null without an editor, and also when the editor's context is empty or of another type.
    ZK::QuorGraphEditor* editor = getGraphEditor(false);
    return editor ? std::dynamic_pointer_cast<ZK::QuorMayaGraphEditorContext>(editor->context()) : nullptr;
}

ZK::QuorMayaUIState* zkQuorMayaUIComponents::state()
{
    return &g_state;
}

// ---------------------------------------------------------------------------
// Panel menus and toolbar

void zkQuorMayaUIComponents::basicActionsUpdated()
{
    ZK::QuorGraphEditor* editor = getGraphEditor(false);
    if (!editor)
        return;
    ZK::QuorGraphEditorActions* a = editor->actions();
    if (QMenu* menu = findMenu("zkQuorGraphPanelEditMenu"))
    {
        clearMenu(menu);
        addActions(menu, {a->undoAction(), a->redoAction(), nullptr, a->cutAction(), a->copyAction(),
                          a->pasteAction(), nullptr, a->findAction(), a->findNextAction(), nullptr,
                          a->deleteAction(), nullptr, a->groupSelectedAction(), a->disbandGroupAction(),
                          a->autoLayoutAction()});
    }
    if (QMenu* menu = findMenu("zkQuorGraphPanelViewMenu"))
    {
        clearMenu(menu);
        addActions(menu, {a->showInspectorAction(), nullptr, a->frameAllAction(), a->frameSelectedAction(), nullptr,
                          a->showHeatMapAction(), nullptr});
        // The menu owns this action, so clearMenu deletes it and every refill makes a new one. The
        // checked state therefore lives in the shared UI state, where the command's selection
        // callback reads it too.
        auto* lock = new QAction(QStringLiteral("Lock Current Selection"), menu);
        lock->setCheckable(true);
        lock->setChecked(g_state.m_lockCurrentSelection);
        QObject::connect(lock, &QAction::triggered, [](bool checked) { g_state.m_lockCurrentSelection = checked; });
        menu->addAction(lock);
    }
    if (QMenu* menu = findMenu("zkQuorGraphPanelUtilitiesMenu"))
    {
        clearMenu(menu);
        addActions(menu, {a->setCustomColorAction(), a->resetCustomColorAction(), nullptr});
        QMenu* defaults = menu->addMenu(QStringLiteral("Default Colors"));
        addActions(defaults, {a->saveDefaultColorAction(), a->resetDefaultColorAction()});
        addActions(menu, {nullptr, a->autoLayoutAction()});
    }
}

void populatePresetMenu(QMenu* menu, ZK::QuorGraphEditorActions::PresetActionGroup* group)
{
    // A null group leaves the menu as it is. Otherwise subgroups come first, each as a submenu
    // filled by the same function, followed by the group's own presets.
    if (!group)
        return;
    for (ZK::QuorGraphEditorActions::PresetActionGroup* child : group->groups())
        populatePresetMenu(menu->addMenu(child->name()), child);
    for (ZK::QuorGraphEditorActions::PresetAction* preset : group->presets())
        menu->addAction(preset->action());
}

void zkQuorMayaUIComponents::presetActionsUpdated()
{
    ZK::QuorGraphEditor* editor = getGraphEditor(false);
    QMenu* menu = findMenu("zkQuorGraphPanelPresetsMenu");
    if (!editor || !menu)
        return;
    ZK::QuorGraphEditorActions* a = editor->actions();
    clearMenu(menu);
    addActions(menu, {a->savePresetAction(), nullptr, a->openPresetFolderAction(), a->refreshPresetsAction(), nullptr});
    // The Local and Global submenus appear when the global group holds at least one preset or
    // subgroup. If it is null or empty, the local presets go straight into the menu.
    ZK::QuorGraphEditorActions::PresetActionGroup* global = a->globalPresetActions();
    if (global && (!global->presets().isEmpty() || !global->groups().isEmpty()))
    {
        populatePresetMenu(menu->addMenu(QStringLiteral("Local")), a->localPresetActions());
        populatePresetMenu(menu->addMenu(QStringLiteral("Global")), global);
    }
    else
        populatePresetMenu(menu, a->localPresetActions());
}

void zkQuorMayaUIComponents::createActionsUpdated()
{
    ZK::QuorGraphEditor* editor = getGraphEditor(false);
    if (!editor)
        return;
    ZK::QuorGraphEditorActions* a = editor->actions();
    if (QMenu* menu = findMenu("zkQuorGraphPanelCreateMenu"))
    {
        clearMenu(menu);
        menu->addAction(a->autoConnectAction());
        menu->addSection(QStringLiteral("Nodes"));
        menu->addActions(a->nodeActions());
        menu->addSection(QStringLiteral("Samplers"));
        menu->addActions(a->samplerActions());
        menu->addSection(QStringLiteral("Other"));
        menu->addAction(a->createNoteAction());
    }
    QWidget* layout = MQtUtil::findLayout(MString("zkQuorGraphPanelNodeToolbar"));
    if (!layout || !layout->layout())
        return;
    // The previous toolbar is deleted first, otherwise each update would add one more to the panel
    // layout. The new one is recorded in the shared state so that the next cleanup finds it.
    g_state.cleanup();
    auto* toolbar = new NodeToolbar();
    g_state.m_nodeToolbar = toolbar;
    layout->layout()->setContentsMargins(0, 0, 0, 0);
    layout->layout()->addWidget(toolbar);

    std::shared_ptr<zkQuorTypeRegistry> const registry = zkQuorTypeRegistry::global();
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        ZK::TypeInfo const* info = registry->getTypeInfo(i);
        // Entries without type information and hidden types get no button.
        if (info && !info->hidden)
            toolbar->addButton(makeTypeButton(*info, a), QString::fromStdString(info->niceName));
    }
}

// ---------------------------------------------------------------------------
// Binding

MObject zkQuorMayaUIComponents::getCurrentGraphEditorNode()
{
    std::shared_ptr<ZK::QuorMayaGraphEditorContext> const context = getGraphEditorContext();
    if (!context)
        return MObject();
    // A handle is not valid for a deleted node, even while the undo queue keeps it alive, so
    // callers get a null object instead of a node that has left the scene.
    MObjectHandle const handle(context->node());
    return handle.isValid() ? context->node() : MObject();
}

void zkQuorMayaUIComponents::setCurrentGraphEditorNode(MObject node)
{
    ZK::QuorGraphEditor* editor = getGraphEditor(false);
    if (!editor)
        return;
    if (!node.isNull())
    {
        std::shared_ptr<ZK::QuorMayaGraphEditorContext> const current =
            std::dynamic_pointer_cast<ZK::QuorMayaGraphEditorContext>(editor->context());
        std::shared_ptr<zkQuorGraph> const graph = getGraphFromQuorNode(node);
        std::string path;
        // Rebinding would discard the present context with its user data store, so it is skipped
        // when the node and its graph are unchanged. For a node that reads its graph from a file
        // the same node is enough, even if it now returns a different graph object.
        if (current && current->node() == node && (current->graph() == graph || isMObjectGraphAFile(node, path)))
            return;
        if (graph)
        {
            // The resolver is built from this graph's description and the global types, so each
            // binding gets its own along with a new data store.
            auto resolver = std::make_shared<ZK::QuorGraphDescriptionUtils::Resolver>(graph->description(),
                                                                                      zkQuorTypeRegistry::global());
            editor->setContext(std::make_shared<ZK::QuorMayaGraphEditorContext>(
                graph, node, std::make_shared<ZK::QuorUserDataStore>(), resolver));
            return;
        }
    }
    // Reached for a null node and for a node without a graph: the editor gets an empty context and
    // lets go of the graph it showed before.
    editor->setContext(std::make_shared<ZK::QuorMayaGraphEditorContext>(
        nullptr, MObject(), std::make_shared<ZK::QuorUserDataStore>(), nullptr));
}

void zkQuorMayaUIComponents::followCurrentGraphEditorNode()
{
    // Binding evaluates the node, which may ask for the editor again.
    static bool following = false;
    std::shared_ptr<ZK::QuorMayaGraphEditorContext> const context = getGraphEditorContext();
    if (following || !context || !context->isLoaded())
        return;
    MObject const node = getCurrentGraphEditorNode();
    std::string path;
    // A file node is left alone here too, whichever graph object it currently returns.
    if (node.isNull() || isMObjectGraphAFile(node, path))
        return;
    following = true;
    // The comparison is by pointer: if the node has replaced its graph object, the editor would go
    // on showing the old one. A node that no longer gives a graph leads to an empty context.
    if (getGraphFromQuorNode(node) != context->graph())
        setCurrentGraphEditorNode(node);
    following = false;
}

// ---------------------------------------------------------------------------
// Lookups

zkQuorMaya* zkQuorMayaUIComponents::getQuorNodeFromMObject(MObject object)
{
    if (object.isNull() || !MObjectHandle(object).isValid())
        return nullptr;
    MStatus status;
    MFnDependencyNode const node(object, &status);
    // The type id is checked before the user node is cast, so nodes of other types give null.
    // Every lookup below relies on this and passes the null on as an empty result.
    if (!status || node.typeId() != zkQuorMaya::id)
        return nullptr;
    return dynamic_cast<zkQuorMaya*>(node.userNode());
}

std::shared_ptr<zkQuorGraph> zkQuorMayaUIComponents::getGraphFromQuorNode(MObject object)
{
    zkQuorMaya* node = getQuorNodeFromMObject(object);
    return node ? node->getGraph(false) : nullptr;
}

std::shared_ptr<zkQuorMayaContext> zkQuorMayaUIComponents::getContextFromQuorNode(MObject object)
{
    zkQuorMaya* node = getQuorNodeFromMObject(object);
    return node ? node->getContext() : nullptr;
}

bool zkQuorMayaUIComponents::isMObjectGraphAFile(MObject object, std::string& path)
{
    // Cleared up front, so the path is empty whenever the result is false. Callers that need just
    // the answer pass a scratch string.
    path.clear();
    zkQuorMaya* node = getQuorNodeFromMObject(object);
    if (!node || node->fileMode() != 1)
        return false;
    path = node->getCacheFileName();
    return true;
}

MObject zkQuorMayaUIComponents::getSelectedQuorNode()
{
    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    for (unsigned int i = 0; i < selection.length(); ++i)
    {
        MDagPath path;
        // Selected items that have no DAG path, such as plain dependency nodes, are skipped. The
        // first match in selection order wins.
        if (selection.getDagPath(i, path) != MStatus::kSuccess)
            continue;
        // Selecting the transform above a shape counts as selecting the shape.
        path.extendToShape();
        MObject const node = path.node();
        if (getQuorNodeFromMObject(node))
            return node;
    }
    return MObject();
}

// ---------------------------------------------------------------------------
// Tab opens the quick menu over the placed editor

bool QuorMayaGraphEditorEventFilter::eventFilter(QObject*, QEvent* event)
{
    // The filter sees the events of the whole application, so the cheap type test comes first; it
    // also makes the cast to QKeyEvent valid.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab)
        return false;
    ZK::QuorGraphEditor* editor = zkQuorMayaUIComponents::getGraphEditor(false);
    // An editor without a parent has not been placed in a panel yet, and one in an inactive window
    // must not take the key from the window in use.
    if (!editor || !editor->parentWidget() || !editor->window() || !editor->window()->isActiveWindow())
        return false;
    // geometry() is relative to the parent, so the parent does the mapping: with the parent at
    // (100, 200) on screen and the editor at (10, 20) inside it, the area starts at (110, 220).
    QRect const area(editor->parentWidget()->mapToGlobal(editor->geometry().topLeft()), editor->geometry().size());
    if (!area.contains(QCursor::pos()))
        return false;
    editor->showQuickMenu();
    // Returning true ends the event here, so Tab doesn't also move the keyboard focus.
    return true;
}
