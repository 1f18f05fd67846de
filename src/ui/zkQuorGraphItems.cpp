/*
 * Graph items keep the state handed to them and leave measuring, hit areas and drawing to a view
 * object made by their theme. A setter stores a value and then repaints, lays out again or calls
 * refresh(), which replaces the view; constructors end in refresh() where there is a view, so
 * paint() can use it unchecked. Mouse presses on connectors, toggles and collapse buttons become
 * signals of the editor scene, which is looked up at each use and may be absent. Text painting
 * goes through per-thread copies of fonts and static texts when a BandText is in use on the
 * calling thread.
 */
#include "zkQuorGraphItems.h"

#include <algorithm>

#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include "zkQuorGraphEditorScene.h"

namespace ZK
{

namespace
{
// Null for an item in no scene as well as for a scene of another class, so callers test the result
// before they emit or query.
QuorGraphEditorScene* editorSceneOf(QGraphicsItem const* item)
{
    return dynamic_cast<QuorGraphEditorScene*>(item->scene());
}

// Stores a theme other than the held one; true when the view must be rebuilt.
bool storeTheme(std::shared_ptr<QuorGraphEditorTheme>& held, std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    // A null theme is refused because refresh() dereferences the held one without a check. The
    // held pointer thus stays as it was after a failed call.
    if (theme == held || !theme)
        return false;
    held = theme;
    return true;
}

// Follows the hover events the scene sends: hovered from the entering to the
// leaving, and not in a scene the item has just joined.
void followHover(bool& hovered, QEvent const* event)
{
    // Other event types leave the flag alone, so it is enough to pass every event of an item
    // through here.
    if (event->type() == QEvent::GraphicsSceneHoverEnter)
        hovered = true;
    else if (event->type() == QEvent::GraphicsSceneHoverLeave)
        hovered = false;
}

// The item's highlight changed: the editor's scene reports it apart from
// its changes; any other scene draws the item again as for any change.
void reportHighlight(QGraphicsItem* item)
{
    // The cast also gives null for an item without a scene; update() is then harmless.
    if (QuorGraphEditorScene* scene = qobject_cast<QuorGraphEditorScene*>(item->scene()))
        scene->updateHighlight(item);
    else
        item->update();
}
} // namespace

// --- Base

QuorGraphItem::QuorGraphItem(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    // Without this flag Qt does not send the position and transform notifications that
    // itemChange() relies on to clear the area children leave behind.
    setFlag(ItemSendsGeometryChanges);
}

// refresh() is virtual: an item with a theme gets a new view here, while a composite item runs the
// empty base version.
void QuorGraphItem::setHighlightType(HighlightType type)
{
    m_highlightType = type;
    refresh();
}

QuorGraphEditorScene* QuorGraphItem::editorScene() const { return editorSceneOf(this); }

// ItemPositionChange and ItemTransformChange arrive before the change is applied, so
// mapRectToScene() still yields the old place of the children. The "HasChanged" kinds arrive
// afterwards, when the new scene or parent is already set.
QVariant QuorGraphItem::itemChange(GraphicsItemChange change, QVariant const& value)
{
    // A scene that reports its changed areas (as the editor's view follows
    // them) reports where a moving item was but not where its children were:
    // the parts of a node's connectors and toggles beyond its body would be
    // left drawn there.
    if ((change == ItemPositionChange || change == ItemTransformChange) && scene() && !childItems().isEmpty())
        scene()->update(mapRectToScene(childrenBoundingRect()));
    // An item taken out of a scene under the mouse may get no leave event, so the flag is dropped
    // on each scene change.
    if (change == ItemSceneHasChanged)
        m_hovered = false;
    if (change == ItemSceneHasChanged || change == ItemParentHasChanged)
    {
        // One counter serves all items, so serials compare across item kinds. An item that joins a
        // scene and is later given another parent takes a new, higher number each time.
        static quint64 serial = 0;  // items live on the application's thread
        m_stackingSerial = ++serial;
    }
    return QGraphicsItem::itemChange(change, value);
}

bool QuorGraphItem::sceneEvent(QEvent* event)
{
    // The flag is set before the base class dispatches the event, since that dispatch runs
    // hoverEnterEvent() or hoverLeaveEvent(), and the scene told from there must already read the
    // new state.
    followHover(m_hovered, event);
    return QGraphicsObject::sceneEvent(event);
}

// QGraphicsItem's own hover handlers call update(); leaving them out is what keeps a hover from
// counting as an ordinary change in the editor's scene.
void QuorGraphItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) { reportHighlight(this); }
void QuorGraphItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) { reportHighlight(this); }

bool QuorGraphItem::drawsNothingIn(QGraphicsItem const* item, QRectF const& area, qreal levelOfDetail)
{
    // The answer errs towards drawing: an item that is not an arrow, or an arrow without a view,
    // gives false. The type() test is also what makes the static_cast below valid.
    if (item->type() != ArrowItemType)
        return false;
    ArrowItemView const* view = static_cast<QuorGraphArrowItem const*>(item)->view();
    return view && !view->drawsIn(area, levelOfDetail);
}

std::vector<QRectF> QuorGraphItem::drawnAreas(QGraphicsItem const* item, qreal levelOfDetail)
{
    if (item->type() == ArrowItemType)
    {
        auto const* const arrow = static_cast<QuorGraphArrowItem const*>(item);
        if (ArrowItemView const* view = arrow->view())
        {
            // The view answers in the arrow's own coordinates, so each piece is mapped to the
            // scene; order is kept.
            std::vector<QRectF> areas = view->drawnAreas(levelOfDetail);
            for (QRectF& area : areas)
                area = arrow->mapRectToScene(area);
            return areas;
        }
    }
    return {item->sceneBoundingRect()};
}

bool QuorGraphItem::isHovered(QGraphicsItem const* item)
{
    // Toggle switches derive from QGraphicsItem directly and so need a cast of their own. Kinds
    // not listed, such as node text, keep no hover flag and answer false. A new hoverable kind has
    // to be added here.
    switch (item->type())
    {
    case IOItemType:
    case ArrowItemType:
    case IOPortItemType:
    case NoteItemType:
    case GroupItemType:
    case CompositeItemType:
        return static_cast<QuorGraphItem const*>(item)->isHovered();
    case ToggleSwitchItemType:
        return static_cast<QuorGraphToggleSwitchItem const*>(item)->isHovered();
    default:
        return false;
    }
}

// --- Port layout

std::vector<QuorGraphIOPort> QuorGraphIOPortLayout::getCombinedInputPorts() const
{
    // With inputs A, B, a parameter port P and an output O, this gives A, B, P and getAllPorts()
    // gives A, B, P, O.
    std::vector<QuorGraphIOPort> ports = inputs;
    ports.insert(ports.end(), parameterPorts.begin(), parameterPorts.end());
    return ports;
}

std::vector<QuorGraphIOPort> QuorGraphIOPortLayout::getAllPorts() const
{
    std::vector<QuorGraphIOPort> ports = getCombinedInputPorts();
    ports.insert(ports.end(), outputs.begin(), outputs.end());
    return ports;
}

// --- IO items

QuorGraphNodeText::QuorGraphNodeText(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    // Names containing markup are shown literally; the default format would let Qt guess whether a
    // text is rich text.
    m_laidOut.setTextFormat(Qt::PlainText);
    // Laid out for any painter: the text is drawn at many scales.
    m_laidOut.setPerformanceHint(QStaticText::ModerateCaching);
    // Gives an empty line its font height from the start, so the bounds are valid before a text is
    // set.
    layOut();
}

void QuorGraphNodeText::setPlainText(QString const& text)
{
    if (text == m_text)
        return;
    m_text = text;
    layOut();
}

void QuorGraphNodeText::setFont(QFont const& font)
{
    if (font == m_font)
        return;
    m_font = font;
    layOut();
}

// Colour does not affect the layout, so a repaint is enough.
void QuorGraphNodeText::setDefaultTextColor(QColor const& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// Shared by the text and font setters. The scene must be told before m_size changes, because
// boundingRect() is computed from it and the old area would otherwise not be cleared.
void QuorGraphNodeText::layOut()
{
    prepareGeometryChange();
    m_laidOut.setText(m_text);
    // Prepared with the identity transform so that size() is measured in item units with this
    // font, whatever scale the text is later drawn at.
    m_laidOut.prepare(QTransform(), m_font);
    // A line as high as the font's even when empty, as a text document lays one out.
    QFontMetricsF const metrics(m_font);
    m_size = QSizeF(m_text.isEmpty() ? 0.0 : m_laidOut.size().width(), metrics.height());
}

QRectF QuorGraphNodeText::textRect() const { return QRectF(QPointF(kMargin, kMargin), m_size); }

// Adds the margin back on all sides, so the bounds start at the origin: a text of 50 by 16 lies at
// (4, 4) and gives bounds of 58 by 24.
QRectF QuorGraphNodeText::boundingRect() const
{
    return textRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

void QuorGraphNodeText::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    // Laying out and drawing thousands of glyph runs is what makes a
    // zoomed-out view of a large graph slow.
    if (m_text.isEmpty() || QuorGraphItem::isTooSmallToRead(painter, option))
        return;
    // Kept as a local until the end of the function: it may hold the shared paint lock, which has
    // to cover the drawing below and not just the choice of font.
    QuorGraphItem::DrawingFont const font(m_font);
    painter->setFont(font.font());
    painter->setPen(m_color);
    painter->drawStaticText(QPointF(kMargin, kMargin), QuorGraphItem::drawingText(m_laidOut));
}

namespace
{
// The copies the calling thread draws with, if any.
thread_local QuorGraphItem::BandText* t_bandText = nullptr;
} // namespace

// The previous copies are remembered, so guards can be nested on one thread; they must end in
// reverse order on the thread that made them.
QuorGraphItem::BandText::Use::Use(BandText& copies) : m_previous(t_bandText) { t_bandText = &copies; }

QuorGraphItem::BandText::Use::~Use() { t_bandText = m_previous; }

// Searches by value, so items with equal fonts share one copy. The returned pointer stays valid as
// the list grows, because the fonts are held through unique_ptr and do not move with the vector.
QFont const* QuorGraphItem::BandText::font(QFont const& font)
{
    for (auto const& [original, copy] : m_fonts)
    {
        // QFont's comparison leaves out the resolve mask, the record of which attributes were set
        // explicitly. A painter resolves a font by that mask, so fonts that differ in it alone get
        // separate copies.
        if (original == font && original.resolveMask() == font.resolveMask())
            return copy.get();
    }
    // Made from the font's description, the copy has a font data of its own
    // (a copy of the font object would share the font's); one that does not
    // come out the same is not used.
    auto copy = std::make_unique<QFont>();
    // The description does not carry the resolve mask, so it is set by hand afterwards; the
    // comparison then rejects a copy that lost some attribute on the way.
    if (!copy->fromString(font.toString()))
        copy.reset();
    else
    {
        copy->setResolveMask(font.resolveMask());
        if (!(*copy == font))
            copy.reset();
    }
    // A failure is stored too, as a null copy, so the same font is not converted again at each
    // drawing; callers then fall back on the lock.
    m_fonts.emplace_back(font, std::move(copy));
    return m_fonts.back().second.get();
}

// Copies are found by the address of the original, not by its content. The originals must
// therefore stay alive and unchanged for as long as this object is used, or an outdated copy is
// drawn. References returned stay valid when later texts are added, since unordered_map does not
// move its elements.
QStaticText const& QuorGraphItem::BandText::text(QStaticText const& text)
{
    auto const found = m_texts.find(&text);
    if (found != m_texts.end())
        return found->second;
    // A new static text, laid out when first drawn (with the painter's
    // font, the thread's copy).
    QStaticText copy(text.text());
    // The settings that shape the layout are carried over one by one; copying the object itself
    // would share its implicitly shared data with the other threads.
    copy.setTextFormat(text.textFormat());
    copy.setTextWidth(text.textWidth());
    copy.setTextOption(text.textOption());
    copy.setPerformanceHint(text.performanceHint());
    return m_texts.emplace(&text, std::move(copy)).first->second;
}

// Three cases: outside a band the font itself is used without a lock; in a band with a copy, the
// copy is used without a lock; in a band without one, the font itself is used and the lock is held
// until this object ends. The lock is not recursive, so a thread already holding it must not come
// here in the third case.
QuorGraphItem::DrawingFont::DrawingFont(QFont const& font) : m_font(&font)
{
    if (!t_bandText)
        return;
    if (QFont const* copy = t_bandText->font(font))
        m_font = copy;
    else
        m_turn = std::unique_lock<std::mutex>(sharedPaintLock());
}

// Outside a band the caller's own object is returned, by reference, so it must outlive the
// drawing.
QStaticText const& QuorGraphItem::drawingText(QStaticText const& text)
{
    return t_bandText ? t_bandText->text(text) : text;
}

std::mutex& QuorGraphItem::sharedPaintLock()
{
    // A function-local static is initialised once even when several threads arrive together.
    static std::mutex lock;
    return lock;
}

bool QuorGraphItem::isTooSmallToRead(QPainter const* painter, QStyleOptionGraphicsItem const* option)
{
    // Without an option the scale is unknown and the text counts as readable. At 0.25 pixels per
    // unit the text is left out; at exactly 0.4 it is drawn.
    return option && option->levelOfDetailFromTransform(painter->worldTransform()) < kReadableScale;
}

bool QuorGraphItem::drawsNothingAt(QGraphicsItem const* item, qreal levelOfDetail)
{
    switch (item->type())
    {
    case NodeTextType:
        // The same two conditions under which QuorGraphNodeText::paint() returns early. They must
        // change together, or a line would be skipped that paint() would have drawn.
        return static_cast<QuorGraphNodeText const*>(item)->toPlainText().isEmpty() || levelOfDetail < kReadableScale;
    case IOPortItemType:
    {
        IOPortItemView const* view = static_cast<QuorGraphIOPortItem const*>(item)->view();
        // A missing view gives false, the answer that never suppresses a drawing.
        return view && view->drawsNothingAt(levelOfDetail);
    }
    case ToggleSwitchItemType:
    {
        ToggleSwitchItemView const* view = static_cast<QuorGraphToggleSwitchItem const*>(item)->view();
        return view && view->drawsNothingAt(levelOfDetail);
    }
    default:
        return false;
    }
}

QuorGraphIOItem::QuorGraphIOItem(ID const& id, QGraphicsItem* parent)
    : QuorGraphItem(parent), m_theme(QuorGraphEditorTheme::Default)
{
    // The children are made first because the view's layout, run by refresh() at the end of the
    // constructor, is handed all of them through m_ui.
    m_ui.nameText = new QuorGraphNodeText;
    m_ui.typeText = new QuorGraphNodeText;
    m_ui.rootToggle = new QuorGraphToggleSwitchItem(nullptr);
    m_ui.ignoreToggle = new QuorGraphToggleSwitchItem(nullptr);
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setZValue(1.0);
    setId(id);
    m_ui.nameText->setParentItem(this);
    m_ui.typeText->setParentItem(this);
    m_ui.rootToggle->setParentItem(this);
    m_ui.ignoreToggle->setParentItem(this);
    m_ui.rootToggle->setToggleType(QuorGraphToggleSwitchItem::RootToggle);
    m_ui.ignoreToggle->setToggleType(QuorGraphToggleSwitchItem::IgnoreToggle);
    refresh();
}

// The text setters skip equal values: rebuilding a text document is the
// most expensive part of synchronising a large scene.
void QuorGraphIOItem::setName(QString const& name)
{
    if (name == m_name)
        return;
    m_name = name;
    prepareGeometryChange();
    // A layout by the existing view is enough here; the view itself is not replaced. The bounds
    // may change, hence the notice to the scene before it.
    m_view->layout(&m_ui);
    update();
}

void QuorGraphIOItem::setShownName(QString const& text)
{
    if (text == m_shownName)
        return;
    m_shownName = text;
    m_ui.nameText->setPlainText(text);
    updateToolTip();
}

void QuorGraphIOItem::setErrorMessage(QString const& message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    updateToolTip();
}

// For a name shown shortened and an error message the tip has two lines, the whole name first.
// With the name shown in full and no error it is empty, and Qt then shows no tip.
void QuorGraphIOItem::updateToolTip()
{
    QStringList lines;
    if (m_shownName != m_name)
        lines.append(m_name);
    if (!m_errorMessage.isEmpty())
        lines.append(m_errorMessage);
    setToolTip(lines.join(QLatin1Char('\n')));
}

void QuorGraphIOItem::setTypeName(QString const& name)
{
    if (name == m_typeName)
        return;
    m_typeName = name;
    m_ui.typeText->setPlainText(name);
    update();
}

void QuorGraphIOItem::setIcon(QPixmap const& icon)
{
    // The cache key identifies the pixmap's data, so the test costs no pixel comparison. A
    // separately loaded pixmap with the same picture has another key and counts as a change.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    update();
}

void QuorGraphIOItem::setIsIgnored(bool ignored)
{
    if (ignored == m_ignored)
        return;
    m_ignored = ignored;
    // The toggle only mirrors the item's flag; this is where a click on it becomes visible once
    // the new state has been handed back.
    m_ui.ignoreToggle->setOn(ignored);
    update();
}

void QuorGraphIOItem::setIsRoot(bool root)
{
    if (root == m_root)
        return;
    m_root = root;
    m_ui.rootToggle->setOn(root);
    update();
}

void QuorGraphIOItem::setHasError(bool error)
{
    if (error == m_error)
        return;
    m_error = error;
    update();
}

// Existing port items are kept with their style. Since createPorts() reads the element type to
// choose square outputs, a sampler's type has to be set before its port layout.
void QuorGraphIOItem::setElementType(ElementType type)
{
    if (type == m_elementType)
        return;
    prepareGeometryChange();
    m_elementType = type;
    m_view->layout(&m_ui);
    update();
}

void QuorGraphIOItem::setHighlightText(QString const& text)
{
    m_highlightText = text;
    update();
}

void QuorGraphIOItem::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    if (!storeTheme(m_theme, theme))
        return;
    // The children get the theme before refresh(), so the item is laid out around parts already
    // drawn in the new theme.
    m_ui.rootToggle->setTheme(theme);
    m_ui.ignoreToggle->setTheme(theme);
    for (QuorGraphIOPortItem* port : m_ui.ports)
        port->setTheme(theme);
    refresh();
}

// Port items are replaced even when the layout is equal to the stored one, so pointers obtained
// from portItem() before the call are no longer valid.
void QuorGraphIOItem::setPortLayout(QuorGraphIOPortLayout const& layout)
{
    prepareGeometryChange();
    m_portLayout = layout;
    createPorts();
    m_view->layout(&m_ui);
    update();
}

QuorGraphIOPortItem* QuorGraphIOItem::portItem(ID const& portId) const { return m_ui.ports.value(portId, nullptr); }

void QuorGraphIOItem::createPorts()
{
    // Deleting a port item also takes it out of its parent and scene. The map is cleared at once,
    // as it still holds the deleted pointers.
    qDeleteAll(m_ui.ports);
    m_ui.ports.clear();
    auto add = [this](QuorGraphIOPort const& port, QuorGraphIOPortItem::PortType type) {
        auto* item = new QuorGraphIOPortItem(port.id, type, this);
        if (m_theme != item->theme())
            item->setTheme(m_theme);
        // The map holds one item per id, so ids must be distinct across inputs, outputs and
        // parameter ports.
        m_ui.ports.insert(port.id, item);
        return item;
    };
    for (QuorGraphIOPort const& port : m_portLayout.inputs)
        add(port, QuorGraphIOPortItem::Input)->setLabel(QString::fromStdString(port.name));
    for (QuorGraphIOPort const& port : m_portLayout.outputs)
    {
        QuorGraphIOPortItem* item = add(port, QuorGraphIOPortItem::Output);
        item->setLabel(QString::fromStdString(port.name));
        // Node and subgraph outputs keep the default round style.
        if (m_elementType == SamplerElement)
            item->setPortStyle(QuorGraphIOPortItem::Square);
    }
    for (QuorGraphIOPort const& port : m_portLayout.parameterPorts)
    {
        QuorGraphIOPortItem* item = add(port, QuorGraphIOPortItem::Input);
        item->setPortStyle(QuorGraphIOPortItem::Square);
        item->setLabel(QString::fromStdString(port.name));
    }
}

// The new view is made and laid out after the scene has been told, while the old view still
// answers for the old bounds. Pointers obtained earlier from view() may end here.
void QuorGraphIOItem::refresh()
{
    prepareGeometryChange();
    m_view = m_theme->createIOItemView(this);
    m_view->layout(&m_ui);
    // The connected flags are handed over here from the stored layout, not in createPorts(). A
    // port without an item is passed over.
    for (QuorGraphIOPort const& port : m_portLayout.getAllPorts())
    {
        if (QuorGraphIOPortItem* item = portItem(port.id))
            item->setConnected(port.connected);
    }
    update();
}

// Qt can ask for bounds while the constructor is still setting flags and parents, before the first
// refresh(); the item is empty until then.
QRectF QuorGraphIOItem::boundingRect() const { return m_view ? m_view->boundingRect() : QRectF(); }
QPainterPath QuorGraphIOItem::shape() const { return m_view ? m_view->shape() : QPainterPath(); }

void QuorGraphIOItem::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    m_view->paint(painter, option);
}

// --- Port items

QuorGraphIOPortItem::QuorGraphIOPortItem(ID const& id, PortType type, QGraphicsItem* parent)
    : QuorGraphItem(parent), m_theme(QuorGraphEditorTheme::Default), m_portType(type)
{
    setAcceptHoverEvents(true);
    setId(id);
    refresh();
}

void QuorGraphIOPortItem::setConnected(bool connected)
{
    m_connected = connected;
    update();
}

void QuorGraphIOPortItem::setPortStyle(PortStyle style)
{
    m_portStyle = style;
    refresh();
}

void QuorGraphIOPortItem::setLabel(QString const& label)
{
    m_label = label;
    refresh();
}

// Computed at each call from the scene's index, not stored. An input is looked up as having one
// arrow; an output may feed several, and one selected arrow among them is enough.
bool QuorGraphIOPortItem::selected() const
{
    QuorGraphEditorScene const* scene = editorScene();
    if (!scene)
        return false;
    QuorGraphEditorScene::ItemIndex const& index = scene->itemIndex();
    if (m_portType == Input)
    {
        QuorGraphArrowItem const* arrow = index.getInputArrow(id());
        return arrow && arrow->isSelected();
    }
    if (m_portType == Output)
    {
        QList<QuorGraphArrowItem*> const arrows = index.getOutputArrows(id());
        return std::any_of(arrows.begin(), arrows.end(),
                           [](QuorGraphArrowItem const* arrow) { return arrow && arrow->isSelected(); });
    }
    return false;
}

void QuorGraphIOPortItem::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    if (!storeTheme(m_theme, theme))
        return;
    refresh();
}

void QuorGraphIOPortItem::refresh()
{
    prepareGeometryChange();
    m_view = m_theme->createIOPortItemView(this);
    m_view->layout();
    update();
}

QRectF QuorGraphIOPortItem::boundingRect() const { return m_view ? m_view->boundingRect() : QRectF(); }

void QuorGraphIOPortItem::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    m_view->paint(painter, option);
}

void QuorGraphIOPortItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    bool const outside = m_view->hitTest(event->pos());
    if (event->button() == Qt::LeftButton && !outside)
    {
        event->accept();
        // The press has made this item the mouse grabber. Giving the grab up lets the following
        // moves and the release reach the scene's other handling instead of ending at the
        // connector.
        ungrabMouse();
        if (QuorGraphEditorScene* scene = editorScene())
            emit scene->ioPortClicked(this);
        return;
    }
    // The default handler ignores a press on an item that is neither selectable nor movable, so
    // the press goes on to the item beneath.
    QuorGraphItem::mousePressEvent(event);
}

// --- Arrows

QuorGraphArrowItem::QuorGraphArrowItem() : QuorGraphItem(nullptr), m_theme(QuorGraphEditorTheme::Default)
{
    setFlag(ItemIsSelectable);
    // The paint option then carries the exposed part of the item rather
    // than its whole bounds: a long wire draws only what is in view.
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptHoverEvents(true);
    setZValue(99.0);
    refresh();
}

void QuorGraphArrowItem::setSourcePoint(QPointF const& point)
{
    if (point == m_sourcePoint)
        return;
    m_sourcePoint = point;
    // The view is made anew for each end point that really moves, so moving both ends rebuilds it
    // twice.
    refresh();
}

void QuorGraphArrowItem::setTargetPoint(QPointF const& point)
{
    if (point == m_targetPoint)
        return;
    m_targetPoint = point;
    refresh();
}

void QuorGraphArrowItem::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    if (!storeTheme(m_theme, theme))
        return;
    refresh();
}

// Unlike IO items, ports and groups, an arrow has no layout step: its view is complete when made.
void QuorGraphArrowItem::refresh()
{
    prepareGeometryChange();
    m_view = m_theme->createArrowItemView(this);
    update();
}

QRectF QuorGraphArrowItem::boundingRect() const { return m_view ? m_view->boundingRect() : QRectF(); }
QPainterPath QuorGraphArrowItem::shape() const { return m_view ? m_view->shape() : QPainterPath(); }

bool QuorGraphArrowItem::contains(QPointF const& point) const
{
    // A point is passed as a rectangle of no size, so clicks and rubber bands go through the same
    // test of the view.
    return m_view && m_view->hits(QRectF(point, QSizeF()));
}

// A path is taken by its bounds: the scene asks with the pixel under the
// mouse or the rubber band, rectangles in a view that only pans and zooms.
bool QuorGraphArrowItem::collidesWithPath(QPainterPath const& path, Qt::ItemSelectionMode mode) const
{
    // Containment and bounding-rectangle modes ask a different question than hits() answers, so
    // they take Qt's general path test.
    if (mode != Qt::IntersectsItemShape || !m_view)
        return QuorGraphItem::collidesWithPath(path, mode);
    return m_view->hits(path.boundingRect());
}

void QuorGraphArrowItem::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    m_view->paint(painter, option);
}

QVariant QuorGraphArrowItem::itemChange(GraphicsItemChange change, QVariant const& value)
{
    // Sent after the selection has changed, so the new view already finds isSelected() with its
    // new value.
    if (change == ItemSelectedHasChanged)
        refresh();
    return QuorGraphItem::itemChange(change, value);
}

// --- Toggle switches

QuorGraphToggleSwitchItem::QuorGraphToggleSwitchItem(QGraphicsItem* parent)
    : QGraphicsItem(parent), m_theme(QuorGraphEditorTheme::Default)
{
    setAcceptHoverEvents(true);
    refresh();
}

void QuorGraphToggleSwitchItem::setOn(bool on)
{
    // Stored and repainted even when equal; the IO item's setters have already filtered out
    // unchanged values.
    m_on = on;
    update();
}

void QuorGraphToggleSwitchItem::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    if (!storeTheme(m_theme, theme))
        return;
    refresh();
}

QuorGraphEditorScene* QuorGraphToggleSwitchItem::editorScene() const { return editorSceneOf(this); }

// This class does not derive from QuorGraphItem, so it repeats the hover handling of that class:
// flag first, then dispatch, and a reset on a scene change.
bool QuorGraphToggleSwitchItem::sceneEvent(QEvent* event)
{
    followHover(m_hovered, event);
    return QGraphicsItem::sceneEvent(event);
}

void QuorGraphToggleSwitchItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) { reportHighlight(this); }
void QuorGraphToggleSwitchItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) { reportHighlight(this); }

QVariant QuorGraphToggleSwitchItem::itemChange(GraphicsItemChange change, QVariant const& value)
{
    if (change == ItemSceneHasChanged)
        m_hovered = false;
    return QGraphicsItem::itemChange(change, value);
}

void QuorGraphToggleSwitchItem::refresh()
{
    prepareGeometryChange();
    m_view = m_theme->createToggleSwitchItemView(this);
    update();
}

QRectF QuorGraphToggleSwitchItem::boundingRect() const { return m_view ? m_view->boundingRect() : QRectF(); }
QPainterPath QuorGraphToggleSwitchItem::shape() const { return m_view ? m_view->shape() : QPainterPath(); }

void QuorGraphToggleSwitchItem::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    m_view->paint(painter, option);
}

void QuorGraphToggleSwitchItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Kept here: the IO item below is neither selected nor dragged.
    event->accept();
    // The switch does not flip itself here. It changes when setIsRoot() or setIsIgnored() of the
    // IO item calls setOn().
    if (QuorGraphEditorScene* scene = editorScene())
        emit scene->toggleSwitchClicked(this);
}

// --- Notes

QuorGraphNoteItem::QuorGraphNoteItem(ID const& id, QGraphicsItem* parent)
    : QuorGraphItem(parent), m_theme(QuorGraphEditorTheme::Default)
{
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setId(id);
    refresh();
}

void QuorGraphNoteItem::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    if (!storeTheme(m_theme, theme))
        return;
    refresh();
}

// A note keeps no text or size of its own here; its view is made from the item alone and there is
// no layout step.
void QuorGraphNoteItem::refresh()
{
    prepareGeometryChange();
    m_view = m_theme->createNoteItemView(this);
    update();
}

QRectF QuorGraphNoteItem::boundingRect() const { return m_view ? m_view->boundingRect() : QRectF(); }

void QuorGraphNoteItem::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    m_view->paint(painter, option);
}

// --- Groups

QuorGraphGroupItem::QuorGraphGroupItem(ID const& id, QGraphicsItem* parent)
    : QuorGraphItem(parent), m_theme(QuorGraphEditorTheme::Default)
{
    m_ui.resizeHandle = new QuorGraphGroupResizeHandle(nullptr);
    m_ui.targetArea = new QGraphicsRectItem;
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setId(id);
    m_ui.resizeHandle->setParentItem(this);
    m_ui.targetArea->setParentItem(this);
    // Keeps the area below its siblings, the members included. It is still drawn above the group
    // itself, as negative z values put a child behind its parent only with an extra item flag.
    m_ui.targetArea->setZValue(-9999.0);
    setZValue(-999.0);
    refresh();
}

void QuorGraphGroupItem::setLabel(QString const& label)
{
    if (label == m_label)
        return;
    m_label = label;
    refresh();
}

void QuorGraphGroupItem::setSize(QSizeF const& size)
{
    // Both sides must match for the call to be skipped. The tolerance is relative, so tiny
    // rounding differences during a drag do not rebuild the view.
    if (qFuzzyCompare(size.width(), m_size.width()) && qFuzzyCompare(size.height(), m_size.height()))
        return;
    m_size = size;
    refresh();
}

void QuorGraphGroupItem::setColor(QColor const& color)
{
    m_color = color;
    m_ui.resizeHandle->setColor(color);
}

void QuorGraphGroupItem::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    refresh();
}

void QuorGraphGroupItem::setContentItem(QuorGraphCompositeItem* item)
{
    if (item == m_contentItem)
        return;
    // Only the pointer is kept, and the resize handle reads it during a drag; it must be replaced
    // or set to null before the content item is deleted.
    m_contentItem = item;
    refresh();
}

QPointF QuorGraphGroupItem::inputAttachmentPos() const { return m_view->inputAttachmentPos(); }
QPointF QuorGraphGroupItem::outputAttachmentPos() const { return m_view->outputAttachmentPos(); }

void QuorGraphGroupItem::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    if (!storeTheme(m_theme, theme))
        return;
    m_ui.resizeHandle->setTheme(theme);
    refresh();
}

void QuorGraphGroupItem::refresh()
{
    prepareGeometryChange();
    m_view = m_theme->createGroupItemView(this);
    m_view->layout(&m_ui);
    update();
}

QRectF QuorGraphGroupItem::boundingRect() const { return m_view ? m_view->boundingRect() : QRectF(); }
QPainterPath QuorGraphGroupItem::shape() const { return m_view ? m_view->shape() : QPainterPath(); }

void QuorGraphGroupItem::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    m_view->paint(painter, option);
}

// False lets a watched item handle its event as usual.
bool QuorGraphGroupItem::sceneEventFilter(QGraphicsItem*, QEvent*) { return false; }

void QuorGraphGroupItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_view->hitTest(event->pos()))
    {
        // Set before the signal, so a slot already sees the button as pressed. The group does not
        // collapse itself here; that takes a call of setCollapsed().
        m_collapsePressed = true;
        if (QuorGraphEditorScene* scene = editorScene())
            emit scene->groupCollapseButtonClicked(this);
        // The base handler is not reached, so pressing the button does not select the group.
        event->accept();
        return;
    }
    QuorGraphItem::mousePressEvent(event);
}

void QuorGraphGroupItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_view->hitTest(event->pos()))
    {
        m_collapsePressed = false;
        event->accept();
        return;
    }
    QuorGraphItem::mouseReleaseEvent(event);
}

// --- Resize handles

QuorGraphGroupResizeHandle::QuorGraphGroupResizeHandle(QGraphicsItem* parent)
    : QGraphicsItem(parent), m_theme(QuorGraphEditorTheme::Default)
{
    refresh();
    setCursor(Qt::SizeFDiagCursor);
}

void QuorGraphGroupResizeHandle::setColor(QColor const& color)
{
    m_color = color;
    update();
}

QuorGraphGroupItem* QuorGraphGroupResizeHandle::groupItem() const
{
    QGraphicsItem* parent = parentItem();
    // The type test makes the cast valid and keeps the handle usable under another parent or none.
    return parent && parent->type() == QuorGraphItem::GroupItemType ? static_cast<QuorGraphGroupItem*>(parent)
                                                                    : nullptr;
}

QuorGraphEditorScene* QuorGraphGroupResizeHandle::editorScene() const { return editorSceneOf(this); }

void QuorGraphGroupResizeHandle::setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme)
{
    if (!storeTheme(m_theme, theme))
        return;
    refresh();
}

void QuorGraphGroupResizeHandle::refresh()
{
    prepareGeometryChange();
    m_view = m_theme->createGroupResizeHandleView(this);
    update();
}

QRectF QuorGraphGroupResizeHandle::boundingRect() const { return m_view ? m_view->boundingRect() : QRectF(); }
QPainterPath QuorGraphGroupResizeHandle::shape() const { return m_view ? m_view->shape() : QPainterPath(); }

void QuorGraphGroupResizeHandle::paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget*)
{
    m_view->paint(painter, option);
}

void QuorGraphGroupResizeHandle::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_resizing = true;
    // The distance from the handle's origin to the mouse, so the corner does not jump at the first
    // move. With the handle at (200, 150) and a press at (205, 158) it is (5, 8).
    m_grabOffset = event->scenePos() - scenePos();
    if (QuorGraphEditorScene* scene = editorScene())
        scene->setResizing(true);
    event->accept();
}

void QuorGraphGroupResizeHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QuorGraphGroupItem* group = groupItem();
    if (!m_resizing || !group)
    {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    QPointF const g = group->scenePos();
    QPointF const p = event->scenePos();
    // Measured from the group's top-left corner. With the group at (0, 0), the offset (5, 8) and
    // the mouse at (255, 208) the size becomes 250 by 200; a mouse at (60, 40) gives the minimum
    // of 100 by 100.
    qreal width = std::max(100.0, p.x() - g.x() - m_grabOffset.x());
    qreal height = std::max(100.0, p.y() - g.y() - m_grabOffset.y());
    if (QuorGraphCompositeItem* content = group->contentItem())
    {
        // Members are compared in scene coordinates, like the frame. A frame at (0, 0) dragged to
        // a width of 150 with members reaching to 220 stays 220 wide. An empty content leaves the
        // dragged size as it is.
        QRectF const members = content->mapRectToScene(content->childrenBoundingRect());
        QRectF const united = QRectF(g, QSizeF(width, height)).united(members);
        width = united.width();
        height = united.height();
    }
    group->setSize(QSizeF(width, height));
    event->accept();
}

void QuorGraphGroupResizeHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_resizing)
        return;
    m_resizing = false;
    QuorGraphEditorScene* scene = editorScene();
    QuorGraphGroupItem* group = groupItem();
    // Emitted while the scene still counts as resizing, so slots run before that state ends. The
    // state is cleared even when there is no group to report.
    if (scene && group)
        emit scene->groupResized(group);
    if (scene)
        scene->setResizing(false);
    event->accept();
}

// --- Composites

QuorGraphCompositeItem::QuorGraphCompositeItem(ID const& id, QGraphicsItem* parent) : QuorGraphItem(parent)
{
    setId(id);
    // Tells Qt not to call paint() for this item at all; its children are drawn as usual.
    setFlag(ItemHasNoContents);
}

void QuorGraphCompositeItem::setSize(QSizeF const& size)
{
    // No refresh() follows, as there is no view: the bounds come straight from m_size, so the
    // scene has to be told before it changes.
    prepareGeometryChange();
    m_size = size;
}

} // namespace ZK
