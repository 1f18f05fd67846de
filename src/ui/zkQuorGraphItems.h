#pragma once

// The scene's items: an IO item per node, sampler or subgraph with its port
// items and toggle switches, an arrow per connection, a note item per note, a
// group item per group (with its resize handle) and a composite item per
// container (the shown scope and every group's content). Items keep the state
// the scene hands them and report clicks through the scene's signals; their
// geometry and drawing come from the view their theme makes (see
// zkQuorGraphEditorTheme.h). They never touch the description.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QGraphicsObject>
#include <QMap>
#include <QPixmap>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include "foundation/zkID.h"
#include "zkQuorGraphEditorTheme.h"

class QGraphicsRectItem;

namespace ZK
{

class QuorGraphEditorScene;
class QuorGraphCompositeItem;
class QuorGraphIOPortItem;
class QuorGraphToggleSwitchItem;
class QuorGraphGroupResizeHandle;

class QuorGraphItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum HighlightType
    {
        Dimmed = 0,
        Normal = 1,
        SearchMatch = 2  // the current match of the editor's search
    };

    // Item kinds, as answered by type().
    enum ItemKind
    {
        IOItemType = UserType + 100,
        ArrowItemType = UserType + 101,
        IOPortItemType = UserType + 102,
        ToggleSwitchItemType = UserType + 103,
        NoteItemType = UserType + 104,
        GroupItemType = UserType + 105,
        CompositeItemType = UserType + 107,
        NodeTextType = UserType + 108
    };

    explicit QuorGraphItem(QGraphicsItem* parent = nullptr);

    ID const& id() const { return m_id; }
    void setId(ID const& id) { m_id = id; }

    HighlightType highlightType() const { return m_highlightType; }
    // Below this many pixels per scene unit, text and small details are
    // left out of the drawing.
    static constexpr qreal kReadableScale = 0.4;
    static bool isTooSmallToRead(QPainter const* painter, QStyleOptionGraphicsItem const* option);
    // Whether the item draws nothing itself at this level of detail (pixels
    // per scene unit), as a node's connectors, toggles and text far zoomed
    // out; false for any item that may draw something.
    static bool drawsNothingAt(QGraphicsItem const* item, qreal levelOfDetail);
    // A view may draw its items from several threads at once, each thread
    // over pixels of its own. Drawing text changes what the font and the
    // static text keep (the drawing thread's font engine, the layout for the
    // painter's transform), so such threads draw text with copies of their
    // own: the fonts and static texts an item draws with are passed through
    // drawingFont() and drawingText(), which give the thread's copies while
    // it draws for such a view (a BandText in use) and the item's own
    // elsewhere. Pictures, and text whose font cannot be copied, are drawn
    // holding sharedPaintLock(), one thread at a time.
    class BandText
    {
    public:
        // Makes the calling thread draw with this object's copies until the
        // guard ends.
        class Use
        {
        public:
            explicit Use(BandText& copies);
            ~Use();
            Use(Use const&) = delete;
            Use& operator=(Use const&) = delete;

        private:
            BandText* m_previous;
        };

        // The copy of a font, or null when it cannot be copied.
        QFont const* font(QFont const& font);
        QStaticText const& text(QStaticText const& text);

    private:
        std::vector<std::pair<QFont, std::unique_ptr<QFont>>> m_fonts;
        std::unordered_map<QStaticText const*, QStaticText> m_texts;
    };
    // The font to draw text with while it lives: the thread's copy, or the
    // font itself, then holding sharedPaintLock() while in a band without a
    // copy.
    class DrawingFont
    {
    public:
        explicit DrawingFont(QFont const& font);
        QFont const& font() const { return *m_font; }

    private:
        QFont const* m_font;
        std::unique_lock<std::mutex> m_turn;
    };
    static QStaticText const& drawingText(QStaticText const& text);
    static std::mutex& sharedPaintLock();
    // Whether the item itself surely draws nothing where a paint exposes
    // the area (item coordinates) at this level of detail: the parts of a
    // long wire's bounds away from it.
    static bool drawsNothingIn(QGraphicsItem const* item, QRectF const& area, qreal levelOfDetail);
    // Stores the value and refreshes the item, also when it is unchanged.
    void setHighlightType(HighlightType type);

    // The item's scene as the editor's scene; null in any other scene.
    QuorGraphEditorScene* editorScene() const;

    // Whether the scene has the mouse over the item: from the hover enter
    // event it sends to the hover leave event, as it shows the item hovered
    // in its own drawing. False for items that take no hover events.
    bool isHovered() const { return m_hovered; }
    static bool isHovered(QGraphicsItem const* item);
    // Scene areas that together cover what the item itself draws at the
    // level of detail (pixels per scene unit), in order along it: a wire's
    // pieces, any other item's bounds.
    static std::vector<QRectF> drawnAreas(QGraphicsItem const* item, qreal levelOfDetail);
    // Among top-level items of equal z value, those added to the scene (or
    // made top-level) later stack above: this grows with each such change,
    // as the scene's own stacking order does.
    quint64 stackingSerial() const { return m_stackingSerial; }

    // Rebuilds the item's view from its state; nothing in the base.
    virtual void refresh() {}

protected:
    QVariant itemChange(GraphicsItemChange change, QVariant const& value) override;
    bool sceneEvent(QEvent* event) override;
    // The mouse entering or leaving the item changes its highlight only:
    // reported to the editor's scene as such (see
    // QuorGraphEditorScene::updateHighlight).
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    ID m_id;
    HighlightType m_highlightType = Normal;
    bool m_hovered = false;
    quint64 m_stackingSerial = 0;
};

// One port of an IO item.
struct QuorGraphIOPort
{
    enum PortType
    {
        NodeInput = 0,
        NodeOutput = 1,
        SamplerOutput = 2,
        ParameterPort = 3  // a parameter that can take a sampler attachment
    };

    QuorGraphIOPort() = default;
    QuorGraphIOPort(ID const& portId, PortType portType, std::string const& portName, bool isConnected)
        : id(portId), type(portType), name(portName), connected(isConnected)
    {
    }
    bool operator==(QuorGraphIOPort const& other) const
    {
        return id == other.id && type == other.type && name == other.name && connected == other.connected;
    }
    bool operator!=(QuorGraphIOPort const& other) const { return !(*this == other); }

    ID id;
    PortType type = NodeInput;
    std::string name;  // label beside the connector; empty for node inputs and outputs
    bool connected = false;
};

struct QuorGraphIOPortLayout
{
    // The inputs followed by the parameter ports.
    std::vector<QuorGraphIOPort> getCombinedInputPorts() const;
    std::vector<QuorGraphIOPort> getCombinedOutputPorts() const { return outputs; }
    // The combined inputs followed by the combined outputs.
    std::vector<QuorGraphIOPort> getAllPorts() const;

    bool operator==(QuorGraphIOPortLayout const& other) const
    {
        return inputs == other.inputs && outputs == other.outputs && parameterPorts == other.parameterPorts;
    }
    bool operator!=(QuorGraphIOPortLayout const& other) const { return !(*this == other); }

    std::vector<QuorGraphIOPort> inputs;
    std::vector<QuorGraphIOPort> outputs;
    std::vector<QuorGraphIOPort> parameterPorts;
};

// One line of a node's text (its name or its type), laid out once when the
// text or font changes and left out where the view shows it too small to
// read. Thousands of these are made when a large graph is opened or pasted:
// a line needs none of a text document's editing and layout.
class QuorGraphNodeText : public QGraphicsItem
{
public:
    // The blank around the text, as a text document keeps around its own.
    static constexpr qreal kMargin = 4.0;

    explicit QuorGraphNodeText(QGraphicsItem* parent = nullptr);

    int type() const override { return QuorGraphItem::NodeTextType; }

    QString const& toPlainText() const { return m_text; }
    void setPlainText(QString const& text);
    QFont const& font() const { return m_font; }
    void setFont(QFont const& font);
    QColor const& defaultTextColor() const { return m_color; }
    void setDefaultTextColor(QColor const& color);
    // Where the laid out text lies, inside the margin (item coordinates).
    QRectF textRect() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    void layOut();

    QString m_text;
    QFont m_font;
    QColor m_color = QColor(Qt::black);
    QStaticText m_laidOut;
    QSizeF m_size;
};

// The child items of an IO item, all parented to it.
struct IOItemUI
{
    QuorGraphNodeText* nameText = nullptr;
    QuorGraphNodeText* typeText = nullptr;
    QuorGraphToggleSwitchItem* rootToggle = nullptr;    // toggle type 1
    QuorGraphToggleSwitchItem* ignoreToggle = nullptr;  // toggle type 0
    QMap<ID, QuorGraphIOPortItem*> ports;               // by port id
    // The name and font the name text was last fitted for: laying the text
    // out is the costly part of laying out an item, done again only when
    // either changes.
    QString fittedName;
    QFont fittedFont;
    bool fitted = false;
};

// A node, sampler or subgraph.
class QuorGraphIOItem : public QuorGraphItem
{
    Q_OBJECT
public:
    enum ElementType
    {
        NodeElement = 1,
        SubgraphElement = 2,
        SamplerElement = 3
    };
    enum ParameterView
    {
        ConnectedParameters = 0,  // only connected parameter ports are shown
        AllParameters = 1
    };

    QuorGraphIOItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return IOItemType; }

    QString const& nodeName() const { return m_name; }
    // Lays the item out again: the view decides how much of the name fits.
    void setName(QString const& name);
    // What the name text shows: the name, or as much of it as fits in the
    // body; with a shortened name the tool tip gives the whole one.
    QString const& shownName() const { return m_shownName; }
    void setShownName(QString const& text);
    QString const& typeName() const { return m_typeName; }
    void setTypeName(QString const& name);
    QPixmap const& icon() const { return m_icon; }
    void setIcon(QPixmap const& icon);
    bool isIgnored() const { return m_ignored; }
    // A changed value switches the ignore toggle and repaints.
    void setIsIgnored(bool ignored);
    bool isRoot() const { return m_root; }
    void setIsRoot(bool root);
    bool hasError() const { return m_error; }
    void setHasError(bool error);
    // The evaluation's message for the node, shown in its tool tip.
    QString const& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(QString const& message);
    QColor const& color() const { return m_color; }
    // Stores only: the caller's next update repaints.
    void setColor(QColor const& color) { m_color = color; }
    ElementType elementType() const { return m_elementType; }
    void setElementType(ElementType type);
    QString const& highlightText() const { return m_highlightText; }
    void setHighlightText(QString const& text);
    ParameterView parameterView() const { return m_parameterView; }
    void setParameterView(ParameterView view) { m_parameterView = view; }

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);

    QuorGraphIOPortLayout const& portLayout() const { return m_portLayout; }
    // Rebuilds every port item from the layout and lays the item out again.
    void setPortLayout(QuorGraphIOPortLayout const& layout);
    // The port item of that port id; null for any other id.
    QuorGraphIOPortItem* portItem(ID const& portId) const;
    IOItemUI const& ui() const { return m_ui; }
    IOItemView const* view() const { return m_view.get(); }

    void refresh() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    void createPorts();
    void updateToolTip();

    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    std::shared_ptr<IOItemView> m_view;
    ElementType m_elementType = NodeElement;
    QuorGraphIOPortLayout m_portLayout;
    QString m_name;
    QString m_shownName;
    QString m_errorMessage;
    QString m_typeName;
    QPixmap m_icon;
    QColor m_color;
    bool m_ignored = false;
    bool m_root = false;
    bool m_error = false;
    QString m_highlightText;
    ParameterView m_parameterView = ConnectedParameters;
    IOItemUI m_ui;
};

// The connector of one port, a child of its IO item. A left press on the
// connector reports the port to the scene, which starts drawing a connection.
class QuorGraphIOPortItem : public QuorGraphItem
{
    Q_OBJECT
public:
    enum PortType
    {
        Input = 0,
        Output = 1
    };
    enum PortStyle
    {
        Round = 0,
        Square = 1  // parameter ports and sampler outputs
    };

    QuorGraphIOPortItem(ID const& id, PortType type, QGraphicsItem* parent);

    int type() const override { return IOPortItemType; }

    bool connected() const { return m_connected; }
    void setConnected(bool connected);
    PortType portType() const { return m_portType; }
    // Stores only; the label side follows at the next refresh.
    void setPortType(PortType type) { m_portType = type; }
    PortStyle portStyle() const { return m_portStyle; }
    void setPortStyle(PortStyle style);
    QString const& label() const { return m_label; }
    void setLabel(QString const& label);
    // Whether an arrow attached to the port is selected; false outside an
    // editor scene.
    bool selected() const;

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);
    IOPortItemView const* view() const { return m_view.get(); }

    void refresh() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    std::shared_ptr<IOPortItemView> m_view;
    PortType m_portType = Input;
    bool m_connected = false;
    PortStyle m_portStyle = Round;
    QString m_label;
};

// One connection: a curve from an output port to the input or parameter it
// feeds. A top-level item; its end points are scene coordinates.
class QuorGraphArrowItem : public QuorGraphItem
{
    Q_OBJECT
public:
    QuorGraphArrowItem();

    int type() const override { return ArrowItemType; }

    ID const& sourceId() const { return m_sourceId; }
    void setSourceId(ID const& id) { m_sourceId = id; }
    ID const& targetId() const { return m_targetId; }
    void setTargetId(ID const& id) { m_targetId = id; }
    QPointF const& sourcePoint() const { return m_sourcePoint; }
    // A point equal to the stored one (fuzzily) changes nothing.
    void setSourcePoint(QPointF const& point);
    QPointF const& targetPoint() const { return m_targetPoint; }
    void setTargetPoint(QPointF const& point);

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);
    ArrowItemView const* view() const { return m_view.get(); }

    void refresh() override;

    QRectF boundingRect() const override;
    // The curve, as its view draws it.
    QPainterPath shape() const override;
    // Near the curve only (see ArrowItemView::hits): the area between a
    // long wire and its chord is not the wire.
    bool contains(QPointF const& point) const override;
    bool collidesWithPath(QPainterPath const& path, Qt::ItemSelectionMode mode) const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, QVariant const& value) override;

private:
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    std::shared_ptr<ArrowItemView> m_view;
    ID m_sourceId;
    ID m_targetId;
    QPointF m_sourcePoint;
    QPointF m_targetPoint;
};

// The tab under an IO item that switches the root or the ignore state. Any
// press reports it to the scene; the editor changes the description.
class QuorGraphToggleSwitchItem : public QGraphicsItem
{
public:
    enum ToggleType
    {
        IgnoreToggle = 0,
        RootToggle = 1
    };

    explicit QuorGraphToggleSwitchItem(QGraphicsItem* parent);

    int type() const override { return QuorGraphItem::ToggleSwitchItemType; }

    bool on() const { return m_on; }
    void setOn(bool on);
    ToggleType toggleType() const { return m_toggleType; }
    void setToggleType(ToggleType type) { m_toggleType = type; }

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);
    QuorGraphEditorScene* editorScene() const;
    ToggleSwitchItemView const* view() const { return m_view.get(); }
    // As for the editor's other items.
    bool isHovered() const { return m_hovered; }

    void refresh();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    bool sceneEvent(QEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, QVariant const& value) override;
    // As for the editor's other items.
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    std::shared_ptr<ToggleSwitchItemView> m_view;
    bool m_hovered = false;
    bool m_on = false;
    ToggleType m_toggleType = IgnoreToggle;
};

class QuorGraphNoteItem : public QuorGraphItem
{
    Q_OBJECT
public:
    QuorGraphNoteItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return NoteItemType; }

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);

    void refresh() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    std::shared_ptr<NoteItemView> m_view;
};

// The child items of a group item.
struct GroupItemUI
{
    QuorGraphGroupResizeHandle* resizeHandle = nullptr;
    QGraphicsRectItem* targetArea = nullptr;  // covers the body, below the members
};

// A labelled frame around a group's members: picked and dragged by its
// header, collapsed by the button in the header, resized by its handle.
class QuorGraphGroupItem : public QuorGraphItem
{
    Q_OBJECT
public:
    QuorGraphGroupItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return GroupItemType; }

    QString const& label() const { return m_label; }
    void setLabel(QString const& label);
    QSizeF const& size() const { return m_size; }
    // A size equal to the stored one (fuzzily) changes nothing.
    void setSize(QSizeF const& size);
    QColor const& color() const { return m_color; }
    // Stores the colour and hands it to the resize handle.
    void setColor(QColor const& color);
    bool collapsed() const { return m_collapsed; }
    // The content of a collapsed group and its resize handle are hidden.
    void setCollapsed(bool collapsed);
    QuorGraphCompositeItem* contentItem() const { return m_contentItem; }
    void setContentItem(QuorGraphCompositeItem* item);
    QGraphicsRectItem* targetArea() const { return m_ui.targetArea; }
    QuorGraphGroupResizeHandle* resizeHandle() const { return m_ui.resizeHandle; }
    bool collapsePressed() const { return m_collapsePressed; }

    // Group coordinates where arrows of hidden member ports end or start.
    QPointF inputAttachmentPos() const;
    QPointF outputAttachmentPos() const;

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);
    GroupItemView const* view() const { return m_view.get(); }

    void refresh() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

protected:
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    std::shared_ptr<GroupItemView> m_view;
    QuorGraphCompositeItem* m_contentItem = nullptr;  // a child item, not owned here
    QString m_label;
    QSizeF m_size = QSizeF(-1.0, -1.0);
    QColor m_color;
    bool m_collapsed = false;
    bool m_collapsePressed = false;
    GroupItemUI m_ui;
};

// The triangle in a group's bottom-right corner; dragging it resizes the
// group, never smaller than 100 by 100 nor than what its members cover.
class QuorGraphGroupResizeHandle : public QGraphicsItem
{
public:
    explicit QuorGraphGroupResizeHandle(QGraphicsItem* parent);

    QColor const& color() const { return m_color; }
    void setColor(QColor const& color);
    bool resizing() const { return m_resizing; }
    // The parent item when it is a group; null otherwise.
    QuorGraphGroupItem* groupItem() const;
    QuorGraphEditorScene* editorScene() const;

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme);

    void refresh();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    std::shared_ptr<GroupResizeHandleView> m_view;
    bool m_resizing = false;
    QPointF m_grabOffset;
    QColor m_color;
};

// The container of a scope or of a group's content; draws nothing itself.
class QuorGraphCompositeItem : public QuorGraphItem
{
    Q_OBJECT
public:
    QuorGraphCompositeItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return CompositeItemType; }

    QSizeF const& size() const { return m_size; }
    void setSize(QSizeF const& size);

    QRectF boundingRect() const override { return QRectF(QPointF(0.0, 0.0), m_size); }
    void paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) override {}

private:
    QSizeF m_size = QSizeF(-1.0, -1.0);
};

} // namespace ZK
