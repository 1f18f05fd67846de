#pragma once

// The graph editor widget: edits one graph description visually. It builds
// the view over its scene, the find bar, the status bar and the floating
// inspector window; it owns the action set, the undo list, the search state
// and the inspector registry; and it is bound to at most one graph at a time
// through a QuorGraphEditorContext. Everything it shows comes from the
// description reached through the context; everything it changes goes back
// into that description in place, through the context's mutation interface,
// inside transactions that record whole-description snapshots for undo.
//
// Every operation first requires a bound context whose isLoaded() is true,
// and otherwise does nothing. GUI thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include <QColor>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "foundation/zkID.h"
#include "graph/zkQuorGraphDescription.h"

class QGraphicsItem;
class QStatusBar;
class QTimer;
class QVBoxLayout;

namespace ZK
{

class GraphEditorGraphicsView;
class QuorGraphEditorActions;
class QuorGraphEditorContext;
class QuorGraphEditorScene;
class QuorGraphEditorSearchPanel;
class QuorGraphEditorTheme;
class QuorGraphGroupItem;
class QuorGraphIOItem;
class QuorGraphItem;
class QuorGraphNoteItem;
class QuorGraphIOPortItem;
class QuorGraphToggleSwitchItem;
class QuorInspector;

// One undo snapshot: the whole description's text after a committed change.
struct GraphTransaction
{
    QString xml;
    bool invalidate = false;  // a recorded change affects evaluation
    bool changed = false;     // the description differs from the state before
    bool recorded = false;    // edits were recorded since the text was taken
    // Until the commit: the elements the recorded edits moved, when moving
    // them is all the edits did; the scene then only moves their items.
    std::vector<ID> moved;
    bool onlyMoves = true;
};

class QuorGraphEditor : public QWidget
{
    Q_OBJECT
public:
    // Undo keeps the current state plus at most this many steps back.
    static constexpr int kMaxUndoSteps = 100;

    using InspectorFactory = std::function<QSharedPointer<QuorInspector>(QuorGraphEditor*)>;

    struct CreateOptions
    {
        bool autoConnect = false;  // feed the new node from the first selected node
        int hasPosition = 0;       // non-zero: place the node at position
        QPointF position;          // scene position ("gui:pos" x and y)
    };

    struct SearchState
    {
        bool active = false;
        QString query;
        std::map<ID, QuorGraphQueryItem> matches;
        QList<ID> visibleMatches;
        int current = 0;
    };

    explicit QuorGraphEditor(QWidget* parent = nullptr);
    ~QuorGraphEditor() override;

    // --- Binding
    std::shared_ptr<QuorGraphEditorContext> context() const { return m_context; }
    // Binds a graph (an empty pointer unbinds); binding the bound context
    // again does nothing, any other binding resets the editor.
    void setContext(std::shared_ptr<QuorGraphEditorContext> const& context);
    // Forgets undo history, inspector and view state and shows the bound graph.
    void reset();
    // Re-synchronises scene, inspector and status bar with the description.
    void refresh(bool full);

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme) { m_theme = theme; }
    ID scopeId() const { return m_scopeId; }
    void setScopeId(ID const& id);
    // The shown container; invalid without a loaded context.
    QuorGraphContainerDescription getScopeContainer() const;
    bool showHeatMap() const { return m_showHeatMap; }
    void setShowHeatMap(bool show);
    bool autoConnectNodes() const { return m_autoConnect; }
    void setAutoConnectNodes(bool autoConnect) { m_autoConnect = autoConnect; }

    QuorGraphEditorActions* actions() const { return m_actions; }
    QuorGraphEditorScene* scene() const { return m_scene; }
    GraphEditorGraphicsView* view() const { return m_view; }
    QuorGraphEditorSearchPanel* searchPanel() const { return m_searchPanel; }
    QStatusBar* statusBar() const { return m_statusBar; }
    QWidget* inspectorWindow() const { return m_inspectorWindow; }

    // --- View
    // Stores / applies the view's scale and scroll position in the graph
    // globals "view_scale" and "view_pan".
    void saveViewport();
    bool restoreViewport();
    void frameAll();
    void viewAll();
    void frameSelected();
    QPointF screenToScene(QPoint const& globalPos);
    void updateStatus();
    // Logs an error the artist caused (a refused edit, a failed paste) and
    // shows it in the status bar for a while.
    void reportError(std::string const& text);
    // Shows the text in the status bar for a while (logged elsewhere).
    void showNotice(QString const& text);
    // Writes the description's XML to the debug stream.
    void debugDumpGraph();
    void printGraph() {}
    void clearSearchHighlight() {}
    // Connected to the scene's selection signal; a selection change alone
    // changes neither the inspector nor the search.
    void selectionChanged() {}

    // --- Transactions and undo
    void beginTransaction();
    // Snapshots the description into the open transaction; opens and commits
    // one of its own when none is open. invalidate: the change affects what
    // the graph computes.
    void recordUpdate(bool invalidate);
    void commitTransaction();
    void rollbackTransaction();
    void undo();
    void redo();
    int undoIndex() const { return m_undoIndex; }
    QList<std::shared_ptr<GraphTransaction>> const& undoList() const { return m_undoList; }
    bool hasOpenTransaction() const { return m_transaction != nullptr; }

    // --- Clipboard and presets
    void copySelected();
    void cutSelected();
    void paste();
    // Inserts the elements of a selection XML text at the insertion point,
    // in one transaction, and selects them. Returns the new IDs.
    std::set<ID> insertXml(QString const& xml);
    void saveSelectedAsPreset();
    void insertPreset(QString const& path);
    // The selection XML of the selected nodes, subgraphs and notes, and of
    // the selected groups when asked; empty when none of them is selected.
    QString selectionXml(bool includeGroups) const;

    // --- Inspectors
    void registerCustomNodeInspector(QString const& typeName, InspectorFactory const& factory);
    void registerDefaultNodeInspectors();
    QSharedPointer<QuorInspector> createNodeInspector(QString const& typeName);
    void inspectSelected();
    void setInspector(QSharedPointer<QuorInspector> inspector);
    QSharedPointer<QuorInspector> currentInspector() const { return m_inspector; }
    void showInspector();
    void hideInspector();
    void elementDoubleClicked(QuorGraphIOItem* item);
    void noteDoubleClicked(QuorGraphNoteItem* item);
    void groupDoubleClicked(QuorGraphGroupItem* item);
    void elementRightClicked(QuorGraphIOItem* item);
    void displayInfoPopup(ID const& id);

    // --- Search
    void setSearchQuery(QString const& text);
    void refreshSearchState();
    void cycleSearchHighlight();
    void showFindWidget();
    void dismissSearchWidget();
    void searchLostFocus();
    SearchState const& searchState() const { return m_search; }

    // --- Node creation
    ID createNode(std::string const& name, std::string const& type, CreateOptions const& options);
    QString createUniqueName(QString const& name, QString const& base);
    // Pops up the quick create menu at the cursor.
    void showQuickMenu();
    QMenu* quickMenu() const { return m_quickMenu.data(); }

    // --- Selection and element edits
    void selectItems(QList<ID> const& ids);
    void deselectItems(QList<ID> const& ids);
    void clearSelection();
    // The IDs of the selected node items, in the scene's selection order.
    QList<ID> selectedItems() const;
    QList<QuorGraphItem*> getSelectedGraphItems() const;
    void deleteNode(ID const& id);
    void deleteNote(ID const& id);
    void deleteGroup(ID const& id);
    void deleteSelectedIOs();
    void deleteSelectedNotes();
    void deleteSelectedGroups();
    // Deletes the whole selection as one undo step.
    void deleteSelected();
    // Whether the element exists and is not inside a collapsed group.
    bool isVisible(ID const& id) const;
    ID createNote();
    // Sets the group's position and shifts every element inside it alike.
    void moveGroup(ID const& id, Imath::V3f const& position);
    // Top-left corner of a free rectangle of that size near the view centre.
    QPointF getInsertionPoint(QSizeF const& size) const;
    bool checkInsertionRect(QRectF const& rect, float radius) const;
    // Clears the connection that ends at the input ref or parameter.
    void deleteConnection(ID const& target);
    void deleteSelectedArrows();
    void setRootNode(ID const& id);
    void setIgnoreNode(ID const& id, bool ignore);
    // The root or ignore switch of a node item was pressed. The ignore
    // switch of a selected node sets the whole selection alike, as one step.
    void toggleSwitchClicked(QuorGraphToggleSwitchItem* toggle);

    // --- Positions, sizes and dragging ("gui:pos", "gui:size"; never evaluated)
    void setElementPosition(ID const& id, int x, int y);
    void setElementSize(ID const& id, int width, int height);
    // Writes the item's scene position (a group's also for its direct members).
    void saveItemPosition(QuorGraphItem* item);
    void dragStarted();
    // Writes the final positions and moves the items into the drop group, or
    // out of their group onto the open canvas, as one undo step.
    void dragEnded(QList<ZK::QuorGraphItem*> const& items, ZK::QuorGraphGroupItem* dropTarget);
    void itemDragged(QGraphicsItem* item);
    bool isDragging() const { return m_dragging; }

    // --- Connections
    // Connects an output ref to an input ref or parameter; a connection that
    // would close a cycle is refused with an error.
    void createConnection(ID const& source, ID const& target);
    void arrowDrawCompletedPort(ZK::QuorGraphIOPortItem* start, ZK::QuorGraphIOPortItem* end);
    void arrowDrawCompletedItem(ZK::QuorGraphIOPortItem* start, ZK::QuorGraphIOItem* item);
    // Pops up the node's parameters that the sampler output can drive.
    void showParameterAttachmentMenu(ID const& source, ID const& node, QPointF const& position);

    // --- Groups and subgraphs
    void groupSelected();
    void ungroupSelected();
    // Moves the group's members to the shown scope and deletes the group.
    void disbandGroup(ID const& id);
    void disbandSelectedGroups();
    // Grows the group around its direct members' items; true when it changed.
    bool expandGroupToFit(ID const& id);
    // Fits the group to its direct members' items; true when it changed. A
    // group without member items keeps its rectangle.
    bool shrinkGroupToFit(ID const& id);
    void shrinkSelectedGroupToFit();
    void groupResized(ZK::QuorGraphGroupItem* item);
    void groupCollapseButtonClicked(ZK::QuorGraphGroupItem* item);
    // Selects the group's direct member nodes and notes.
    void groupRightClicked(ZK::QuorGraphGroupItem* item);
    // Moves the selected nodes into a new subgraph whose inputs and outputs
    // carry their connections with the rest of the graph.
    void subgraphSelected();

    // --- Auto layout
    // Depth of each item and of everything upstream: 0 for the items that
    // feed none of the others, one more per step upstream.
    QMap<ID, int> computeItemDepths(QList<QuorGraphIOItem*> const& items) const;
    // Arranges the selected node items (all when nothing is selected) in
    // columns by depth, the deepest on the left, as one undo step.
    void autoLayoutSelectedNodes();

    // --- Colours ("gui:color"; never evaluated)
    // An invalid colour has the components 0 and is written as black.
    void setSelectedElementsColor(QColor const& color);
    // A colour dialog that previews on the selected node and group items.
    void chooseSelectedElementsColor();
    void resetSelectedNodesColor();
    // Makes each selected node's colour the saved default of its type and
    // drops its own colour; resets the saved default of each selected
    // node's type.
    void saveSelectedNodesDefaultColor();
    void resetSelectedNodesDefaultColor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab opens the quick menu instead of moving the focus (except inside
    // the find bar).
    bool focusNextPrevChild(bool next) override;
    // Frames the opened graph again when the view changes size (see frameOpened).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isBound() const;
    QuorGraphDescription* boundDescription() const;
    std::string currentXml() const;
    // Records an edit; moved names the one element it moved, when moving it
    // is all the edit did.
    void recordEdit(bool invalidate, ID const* moved);
    void appendUndoEntry(std::shared_ptr<GraphTransaction> const& entry);
    bool loadUndoEntry(int index);
    bool recordOutsideEdits();
    void confirmTypedValue();
    bool placesNothing() const;
    QPointF freeNodePlace(QPointF place, QPointF const& step) const;
    // Shows a graph opened without a stored view whole, at 1:1 at most.
    void frameOpened();
    QRectF elementsRect() const;
    std::string pastableElements(std::string const& text);
    // Moves a node, note or subgraph out of its group into the shown scope.
    void moveToScope(ID const& id);
    // One undo step that edits a group's display metadata (never evaluated).
    void editGroupDisplay(QuorGraphGroupItem* item, std::function<void(QuorGraphMetadataDescription)> const& edit);

    QVBoxLayout* m_layout = nullptr;
    ID m_scopeId;
    std::shared_ptr<QuorGraphEditorContext> m_context;
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    QSharedPointer<QuorInspector> m_inspector;
    GraphEditorGraphicsView* m_view = nullptr;
    QuorGraphEditorScene* m_scene = nullptr;
    QWidget* m_inspectorWindow = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QString m_notice;  // the latest reported error while it is shown
    QTimer* m_noticeTimer = nullptr;
    bool m_showHeatMap = false;
    QuorGraphEditorSearchPanel* m_searchPanel = nullptr;
    std::shared_ptr<GraphTransaction> m_transaction;
    int m_undoIndex = 0;
    QList<std::shared_ptr<GraphTransaction>> m_undoList;
    SearchState m_search;
    // The items drawn as the current match.
    QList<QPointer<QuorGraphItem>> m_searchShown;
    QMap<QString, InspectorFactory> m_inspectorRegistry;
    QPointer<QMenu> m_quickMenu;
    QuorGraphEditorActions* m_actions = nullptr;
    bool m_autoConnect = true;
    bool m_dragging = false;
    // The opened graph is framed again at each change of the view's size
    // until the user zooms, pans or frames the selection: a host places
    // the editor, and gives it its size, after binding it.
    bool m_frameUntilMoved = false;
};

} // namespace ZK
