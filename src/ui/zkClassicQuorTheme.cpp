#include "zkClassicQuorTheme.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QTextOption>
#include <QVarLengthArray>

#include "zkQtUtils.h"
#include "zkQuorGraphItems.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initEditorResources() { Q_INIT_RESOURCE(zkQuor); }

namespace ZK
{

namespace
{
QColor const kOutline(20, 20, 20);
QColor const kSelection(200, 150, 70);
QColor const kErrorFill(200, 0, 15);
QColor const kErrorOutline(213, 126, 2);
QColor const kSearchMatch(255, 255, 0);
QColor const kConnector(100, 100, 100);
QColor const kConnected(108, 108, 168);
QColor const kSelectedArrow(255, 255, 40);
QColor const kIgnoreOn(40, 200, 200);
QColor const kRootOn(40, 200, 40);
QColor const kNoteBody(160, 160, 160);
QColor const kNameText(210, 210, 210);
QColor const kTypeText(10, 10, 10);
QColor const kDarkNameText(20, 20, 20);

// The name is light on the darker fills nodes have by default and dark from
// this luminance of the fill on (the yellows and oranges of the heat map,
// light custom colours); the type name is dark except on the darkest fills.
qreal const kDarkNameFrom = 0.4;
qreal const kLightTypeBelow = 0.1;
// The name ends where the output connectors begin.
qreal const kNameRight = 133.0;

qreal const kBodyWidth = 145.0;
qreal const kFirstPortY = 45.0;
qreal const kPortStep = 18.0;
qreal const kParameterGap = 12.0;
qreal const kOutputX = 139.0;

QFont makeFont(int pixelSize, int weight, QFont::Capitalization capitalization)
{
    QFont font;
    font.setPixelSize(pixelSize);
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    font.setCapitalization(capitalization);
    return font;
}

bool hovered(QStyleOptionGraphicsItem const* option) { return option && (option->state & QStyle::State_MouseOver); }
bool selected(QStyleOptionGraphicsItem const* option) { return option && (option->state & QStyle::State_Selected); }

void clipToExposed(QPainter* painter, QStyleOptionGraphicsItem const* option)
{
    if (option && !option->exposedRect.isNull())
        painter->setClipRect(option->exposedRect, Qt::IntersectClip);
}

QPen outlinePen(QColor const& color, qreal width) { return QPen(QBrush(color), width); }

// Relative luminance of a colour (sRGB, 0 black to 1 white).
qreal relativeLuminance(QColor const& color)
{
    auto linear = [](qreal channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    QColor const rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// Where a name may be cut: before a blank, '_', '-' or '.', before a capital
// that follows a small letter, and before the first digit of a number.
bool wordStartsAt(QString const& text, int index)
{
    QChar const here = text.at(index);
    QChar const before = text.at(index - 1);
    if (here == QLatin1Char(' ') || here == QLatin1Char('_') || here == QLatin1Char('-') || here == QLatin1Char('.'))
        return true;
    return (here.isUpper() && before.isLower()) || (here.isDigit() && !before.isDigit());
}

// The name as it fits into width: whole, else cut after its last word that
// fits with an ellipsis (when that keeps at least half the width), else cut
// with an ellipsis wherever it must.
QString fitName(QString const& name, QFontMetricsF const& metrics, qreal width)
{
    // A short name fits without being measured.
    if (name.size() * metrics.maxWidth() <= width || metrics.horizontalAdvance(name) <= width)
        return name;
    QString const ellipsis(QChar(0x2026));
    for (int end = int(name.size()) - 1; end > 0; --end)
    {
        if (!wordStartsAt(name, end))
            continue;
        QString kept = name.left(end);
        while (!kept.isEmpty() && !kept.back().isLetterOrNumber())
            kept.chop(1);
        qreal const advance = metrics.horizontalAdvance(kept + ellipsis);
        if (kept.isEmpty() || advance > width)
            continue;
        if (advance >= width / 2.0)
            return kept + ellipsis;
        break;
    }
    return metrics.elidedText(name, Qt::ElideRight, width);
}

// The segments (segment i joins points i - 1 and i) whose extent in one
// coordinate meets [low, high], for points whose coordinate is monotonic
// along the polyline: the run [first, last], empty when first > last.
template <typename Coordinate>
std::pair<int, int> monotonicSegmentRun(QPolygonF const& points, Coordinate coordinate, qreal low, qreal high)
{
    int const n = int(points.size());
    if (n < 2)
        return {1, 0};
    // Made non-decreasing by flipping a decreasing coordinate.
    qreal const sign = coordinate(points.back()) >= coordinate(points.front()) ? 1.0 : -1.0;
    qreal const from = sign > 0.0 ? low : -high;
    qreal const to = sign > 0.0 ? high : -low;
    auto const key = [&](QPointF const& point) { return sign * coordinate(point); };
    QPointF const* begin = points.constData();
    // The first segment whose end reaches from, the last whose start is not beyond to.
    QPointF const* reaching =
        std::partition_point(begin + 1, begin + n, [&](QPointF const& point) { return key(point) < from; });
    QPointF const* beyond =
        std::partition_point(begin, begin + n - 1, [&](QPointF const& point) { return key(point) <= to; });
    return {int(reaching - begin), int(beyond - begin)};
}

// The segments of a curve's polyline whose extents meet the area, for a
// curve whose both coordinates change monotonically from one end to the
// other (as a wire's do): one run, found by bisection in each coordinate.
std::pair<int, int> segmentsAcross(QPolygonF const& points, QRectF const& area)
{
    auto const x = [](QPointF const& point) { return point.x(); };
    auto const y = [](QPointF const& point) { return point.y(); };
    auto const [firstX, lastX] = monotonicSegmentRun(points, x, area.left(), area.right());
    auto const [firstY, lastY] = monotonicSegmentRun(points, y, area.top(), area.bottom());
    return {std::max(firstX, firstY), std::min(lastX, lastY)};
}

// Whether the segment from a to b meets the rectangle (its edges included):
// the segment clipped to each of the rectangle's four half-planes in turn
// keeps a part.
bool segmentMeetsRect(QPointF const& a, QPointF const& b, QRectF const& rect)
{
    qreal from = 0.0;
    qreal to = 1.0;
    // The part of the segment where p * t <= q.
    auto const keep = [&](qreal p, qreal q) {
        if (p == 0.0)
            return q >= 0.0;
        qreal const t = q / p;
        if (p < 0.0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
        return from <= to;
    };
    qreal const dx = b.x() - a.x();
    qreal const dy = b.y() - a.y();
    return keep(-dx, a.x() - rect.left()) && keep(dx, rect.right() - a.x()) && keep(-dy, a.y() - rect.top()) &&
           keep(dy, rect.bottom() - a.y());
}

// How far from its curve a wire can be picked.
qreal const kWireReach = 4.0;
// How far (scene units) a wire's polyline may stray from its curve: a
// tenth of a pixel at 1:1, under a third at the closest zoom.
qreal const kFlatness = 0.1;
qreal const kWireWidth = 2.5;

QPainterPath roundedRectPath(QRectF const& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
    return path;
}
} // namespace

// The fonts are made once the application exists: a font made before takes
// no family from it and falls back to the platform's first choice, often a
// serif face.
ClassicQuorThemeIOItemView::Fonts const& ClassicQuorThemeIOItemView::fonts()
{
    static Fonts const made = {makeFont(12, 700, QFont::MixedCase), makeFont(14, 700, QFont::Capitalize)};
    return made;
}

ClassicQuorThemeIOPortItemView::Fonts const& ClassicQuorThemeIOPortItemView::fonts()
{
    static Fonts const made = {makeFont(9, 0, QFont::Capitalize)};
    return made;
}

ClassicQuorThemeGroupItemView::Fonts const& ClassicQuorThemeGroupItemView::fonts()
{
    static Fonts const made = {makeFont(12, 0, QFont::MixedCase)};
    return made;
}

std::shared_ptr<QuorGraphEditorTheme> QuorGraphEditorTheme::Default = std::make_shared<ClassicQuorTheme>();

QString QuorGraphEditorTheme::getStylesheet() const { return QString(); }

// --- The theme

std::shared_ptr<IOItemView> ClassicQuorTheme::createIOItemView(QuorGraphIOItem* item) const
{
    return std::make_shared<ClassicQuorThemeIOItemView>(item, this);
}

std::shared_ptr<IOPortItemView> ClassicQuorTheme::createIOPortItemView(QuorGraphIOPortItem* item) const
{
    return std::make_shared<ClassicQuorThemeIOPortItemView>(item, this);
}

std::shared_ptr<ToggleSwitchItemView> ClassicQuorTheme::createToggleSwitchItemView(QuorGraphToggleSwitchItem* item) const
{
    return std::make_shared<ClassicQuorThemeToggleSwitchItemView>(item, this);
}

std::shared_ptr<ArrowItemView> ClassicQuorTheme::createArrowItemView(QuorGraphArrowItem* item) const
{
    return std::make_shared<ClassicQuorThemeArrowItemView>(item, this);
}

std::shared_ptr<NoteItemView> ClassicQuorTheme::createNoteItemView(QuorGraphNoteItem* item) const
{
    return std::make_shared<ClassicQuorThemeNoteItemView>(item, this);
}

std::shared_ptr<GroupItemView> ClassicQuorTheme::createGroupItemView(QuorGraphGroupItem* item) const
{
    return std::make_shared<ClassicQuorThemeGroupItemView>(item, this);
}

std::shared_ptr<GroupResizeHandleView> ClassicQuorTheme::createGroupResizeHandleView(
    QuorGraphGroupResizeHandle* item) const
{
    return std::make_shared<ClassicQuorThemeGroupResizeHandleView>(item, this);
}

QString ClassicQuorTheme::getStylesheet() const
{
    static QString sheet;
    if (sheet.isEmpty())
    {
        initEditorResources();
        sheet = QtUtils::loadStyleSheet(QStringLiteral(":/gui/zkQuor.qss"));
    }
    return sheet;
}

// --- IO items

ClassicQuorThemeIOItemView::ClassicQuorThemeIOItemView(QuorGraphIOItem* item, ClassicQuorTheme const* theme)
    : IOItemView(item), m_theme(theme)
{
}

void ClassicQuorThemeIOItemView::layout(IOItemUI* ui)
{
    QuorGraphIOItem* io = item();
    QuorGraphIOPortLayout const& ports = io->portLayout();
    qreal y = kFirstPortY;
    for (QuorGraphIOPort const& port : ports.inputs)
    {
        if (QuorGraphIOPortItem* portItem = ui->ports.value(port.id, nullptr))
        {
            portItem->setPos(0.0, y);
            y += kPortStep;
        }
    }
    bool gapDone = false;
    for (QuorGraphIOPort const& port : ports.parameterPorts)
    {
        QuorGraphIOPortItem* portItem = ui->ports.value(port.id, nullptr);
        if (!portItem)
            continue;
        bool const shown = io->parameterView() == QuorGraphIOItem::AllParameters || port.connected;
        portItem->setVisible(shown);
        if (!shown)
            continue;
        if (!gapDone && !ports.inputs.empty())
            y += kParameterGap;
        gapDone = true;
        portItem->setPos(0.0, y);
        y += kPortStep;
    }
    qreal yOut = kFirstPortY;
    bool const sampler = io->elementType() == QuorGraphIOItem::SamplerElement;
    for (QuorGraphIOPort const& port : ports.outputs)
    {
        if (QuorGraphIOPortItem* portItem = ui->ports.value(port.id, nullptr))
        {
            portItem->setPos(kOutputX, yOut);
            QuorGraphIOPortItem::PortStyle const style =
                sampler ? QuorGraphIOPortItem::Square : QuorGraphIOPortItem::Round;
            if (portItem->portStyle() != style)
                portItem->setPortStyle(style);
            yOut += kPortStep;
        }
    }
    qreal const h = std::max(y, yOut);
    m_bodyRect = QRectF(0.0, 0.0, kBodyWidth, h);
    m_boundingRect = QRectF(-6.0, -6.0, kBodyWidth + 12.0, h + 12.0);
    m_shape = roundedRectPath(m_bodyRect, 15.0);

    auto style = [](QuorGraphNodeText* text, QFont const& font, QColor const& color, QPointF const& position) {
        text->setFont(font);
        text->setDefaultTextColor(color);
        text->setPos(position);
    };
    // An item that has no colour yet keeps the usual text colours.
    QColor const fill = io->hasError() ? kErrorFill : io->color();
    qreal const luminance = fill.isValid() ? relativeLuminance(fill) : kLightTypeBelow;
    style(ui->nameText, fonts().nameFont, luminance < kDarkNameFrom ? kNameText : kDarkNameText,
          QPointF(15.0, 20.0));
    style(ui->typeText, fonts().typeFont, luminance < kLightTypeBelow ? kNameText : kTypeText, QPointF(23.0, 0.0));
    // The text's own layout may end the line beyond the font's advance (an
    // ellipsis from a fallback font): a name that was cut is measured as
    // laid out and cut shorter while it does not fit.
    if (!ui->fitted || ui->fittedName != io->nodeName() || ui->fittedFont != fonts().nameFont)
    {
        qreal const limit = kNameRight - 15.0 - 2.0 * QuorGraphNodeText::kMargin;
        QFontMetricsF const metrics(fonts().nameFont);
        qreal width = limit;
        QString shown = fitName(io->nodeName(), metrics, width);
        io->setShownName(shown);
        for (int tries = 0; shown != io->nodeName() && tries < 4; ++tries)
        {
            qreal const excess = ui->nameText->textRect().width() - limit;
            if (excess <= 0.0)
                break;
            width -= excess + 1.0;
            shown = fitName(io->nodeName(), metrics, width);
            io->setShownName(shown);
        }
        ui->fittedName = io->nodeName();
        ui->fittedFont = fonts().nameFont;
        ui->fitted = true;
    }

    ui->rootToggle->setPos(20.0, h - 10.0);
    ui->ignoreToggle->setPos(40.0, h - 10.0);
    ui->rootToggle->setVisible(!sampler);
    ui->ignoreToggle->setVisible(!sampler);
}

void ClassicQuorThemeIOItemView::paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const
{
    QuorGraphIOItem const* io = item();
    qreal const h = std::trunc(m_bodyRect.height());
    // Zoomed far out, a node is a plain box: no rounding, smoothing or icon.
    bool const small = QuorGraphItem::isTooSmallToRead(painter, option);
    if (small)
    {
        // Set and left set, as a wire zoomed far out does.
        QColor fill = io->hasError() ? kErrorFill : io->color();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(fill);
        painter->setPen(selected(option) ? QPen(kSelection, 6.0) : QPen(io->hasError() ? kErrorOutline : kOutline, 2.0));
        painter->drawRect(QRectF(0.0, 0.0, 140.0, h));
        return;
    }
    painter->save();
    clipToExposed(painter, option);
    painter->setRenderHint(QPainter::Antialiasing, true);

    if (selected(option))
    {
        painter->setBrush(kSelection);
        painter->setPen(QPen(QColor(0, 0, 0, 0), 1.0));
        painter->drawRoundedRect(QRectF(-5.0, -5.0, 150.0, h + 10.0), 10.0, 10.0, Qt::AbsoluteSize);
    }

    QColor fill = io->color();
    QColor outline = kOutline;
    if (io->hasError())
    {
        fill = kErrorFill;
        outline = kErrorOutline;
    }
    if (hovered(option))
        fill = fill.lighter(120);
    QRectF const body(0.0, 0.0, 140.0, h);
    painter->setBrush(fill);
    painter->setPen(outlinePen(outline, 2.0));
    painter->drawRoundedRect(body, 8.0, 8.0, Qt::AbsoluteSize);

    if (!io->icon().isNull())
    {
        qreal const opacity = painter->opacity();
        painter->setOpacity(0.85);
        std::lock_guard<std::mutex> const turn(QuorGraphItem::sharedPaintLock());
        painter->drawPixmap(QRectF(5.0, 5.0, 20.0, 20.0), io->icon(), QRectF(io->icon().rect()));
        painter->setOpacity(opacity);
    }

    if (io->isIgnored())
    {
        painter->setBrush(QBrush(kOutline, Qt::BDiagPattern));
        painter->setPen(outlinePen(kOutline, 0.0));
        painter->drawRoundedRect(body, 8.0, 8.0, Qt::AbsoluteSize);
    }
    if (io->highlightType() == QuorGraphItem::SearchMatch)
    {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(outlinePen(kSearchMatch, 2.0));
        painter->drawRoundedRect(QRectF(2.0, 2.0, 136.0, h - 4.0), 8.0, 8.0, Qt::AbsoluteSize);
    }
    painter->restore();
}

// --- Ports

ClassicQuorThemeIOPortItemView::ClassicQuorThemeIOPortItemView(QuorGraphIOPortItem* item,
                                                               ClassicQuorTheme const* theme)
    : IOPortItemView(item), m_theme(theme)
{
}

void ClassicQuorThemeIOPortItemView::layout()
{
    QuorGraphIOPortItem const* port = item();
    m_connectorRect = QRectF(-6.0, -6.0, 12.0, 12.0);
    m_labelRect = QRectF();
    if (!port->label().isEmpty())
    {
        QRect const text = QFontMetrics(fonts().labelFont).boundingRect(port->label());
        qreal const tw = text.right() - text.left();
        if (port->portType() == QuorGraphIOPortItem::Input)
            m_labelRect = QRectF(10.0, -6.0, tw + 17.0, 12.0);
        else
            m_labelRect = QRectF(-(tw + 27.0), -6.0, tw + 17.0, 12.0);
    }
    QRectF const covered = m_labelRect.isNull() ? m_connectorRect : m_connectorRect.united(m_labelRect);
    m_boundingRect = covered.adjusted(-5.0, -5.0, 5.0, 5.0);
    m_shape = QPainterPath();
    m_shape.addEllipse(m_boundingRect);
}

void ClassicQuorThemeIOPortItemView::paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const
{
    // Zoomed far out, connectors are left out: the wires end at the plain
    // box of the node.
    if (QuorGraphItem::isTooSmallToRead(painter, option))
        return;
    QuorGraphIOPortItem const* port = item();
    QColor color = kConnector;
    if (port->selected())
        color = kSelectedArrow;
    else if (port->connected())
        color = kConnected;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (hovered(option))
    {
        color = color.lighter(130);
        painter->scale(1.1, 1.1);
    }
    QPen const pen = outlinePen(kOutline, 2.0);
    painter->setBrush(color);
    painter->setPen(pen);
    if (port->portStyle() == QuorGraphIOPortItem::Square)
        painter->drawRoundedRect(m_connectorRect, 3.0, 3.0, Qt::AbsoluteSize);
    else
        painter->drawEllipse(m_connectorRect);
    if (!m_labelRect.isNull())
    {
        QuorGraphItem::DrawingFont const font(fonts().labelFont);
        painter->setFont(font.font());
        Qt::Alignment const side = port->portType() == QuorGraphIOPortItem::Output ? Qt::AlignRight : Qt::AlignLeft;
        painter->drawText(m_labelRect, int(Qt::AlignTop | side), port->label());
    }
    painter->restore();
}

// Zoomed far out, connectors and their labels are left out.
bool ClassicQuorThemeIOPortItemView::drawsNothingAt(qreal levelOfDetail) const
{
    return levelOfDetail < QuorGraphItem::kReadableScale;
}

// --- Toggle switches

ClassicQuorThemeToggleSwitchItemView::ClassicQuorThemeToggleSwitchItemView(QuorGraphToggleSwitchItem* item,
                                                                           ClassicQuorTheme const* theme)
    : ToggleSwitchItemView(item), m_theme(theme), m_rect(-5.0, 5.0, 10.0, 14.0)
{
    m_shape = roundedRectPath(m_rect, 2.0);
}

bool ClassicQuorThemeToggleSwitchItemView::drawsNothingAt(qreal levelOfDetail) const
{
    return levelOfDetail < QuorGraphItem::kReadableScale;
}

void ClassicQuorThemeToggleSwitchItemView::paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const
{
    QuorGraphToggleSwitchItem const* toggle = item();
    QColor color = kConnector;
    if (toggle->on() && toggle->toggleType() == QuorGraphToggleSwitchItem::IgnoreToggle)
        color = kIgnoreOn;
    else if (toggle->on() && toggle->toggleType() == QuorGraphToggleSwitchItem::RootToggle)
        color = kRootOn;
    if (hovered(option))
        color = color.lighter(130);
    if (QuorGraphItem::isTooSmallToRead(painter, option))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(color);
    painter->setPen(outlinePen(kOutline, 2.0));
    painter->drawRoundedRect(m_rect, 2.0, 2.0, Qt::AbsoluteSize);
    painter->restore();
}

// --- Arrows

ClassicQuorThemeArrowItemView::ClassicQuorThemeArrowItemView(QuorGraphArrowItem* item, ClassicQuorTheme const* theme)
    : ArrowItemView(item), m_theme(theme)
{
    QPointF const s = item->mapFromScene(item->sourcePoint());
    QPointF const t = item->mapFromScene(item->targetPoint());
    qreal const d = (t.x() - s.x()) * 0.5;
    m_path.moveTo(s);
    m_path.cubicTo(QPointF(s.x() + d, s.y()), QPointF(t.x() - d, t.y()), t);
    m_path.setFillRule(Qt::WindingFill);
    m_boundingRect = m_path.controlPointRect().normalized().adjusted(-15.0, -15.0, 15.0, 15.0);
    QPointF const c1(s.x() + d, s.y());
    QPointF const c2(t.x() - d, t.y());
    // About one point every 40 units, and enough that the polyline keeps
    // within kFlatness of the curve: evenly spaced steps of the parameter
    // stray from a cubic by at most an eighth of its largest second
    // difference over the square of their count.
    qreal const span = std::abs(t.x() - s.x()) + std::abs(t.y() - s.y());
    auto const length = [](QPointF const& v) { return std::hypot(v.x(), v.y()); };
    qreal const bend = 6.0 * std::max(length(s - 2.0 * c1 + c2), length(c1 - 2.0 * c2 + t));
    int const count = int(std::clamp(std::max(span / 40.0, std::ceil(std::sqrt(bend / (8.0 * kFlatness)))), 8.0, 1024.0));
    m_points.reserve(count + 1);
    for (int i = 0; i <= count; ++i)
    {
        qreal const u = qreal(i) / count;
        qreal const v = 1.0 - u;
        m_points.append(v * v * v * s + 3.0 * v * v * u * c1 + 3.0 * v * u * u * c2 + u * u * u * t);
    }
    // How many points of the polyline each coarse segment spans.
    int const coarseStep = std::max(1, count / 16);
    for (int i = 0; i < count; i += coarseStep)
        m_coarse.append(m_points[i]);
    m_coarse.append(m_points.back());
}

// As the paint below picks the segments it draws.
bool ClassicQuorThemeArrowItemView::drawsIn(QRectF const& area, qreal levelOfDetail) const
{
    if (!area.intersects(m_boundingRect))
        return false;
    QRectF const exposed = (area & m_boundingRect).adjusted(-5.0, -5.0, 5.0, 5.0);
    if (exposed.contains(m_boundingRect))
        return true;
    QPolygonF const& points = levelOfDetail < QuorGraphItem::kReadableScale ? m_coarse : m_points;
    auto const [first, last] = segmentsAcross(points, exposed);
    return first <= last;
}

void ClassicQuorThemeArrowItemView::paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const
{
    // Zoomed far out, a wire is a thin unsmoothed line through a few points
    // of its curve.
    bool const small = QuorGraphItem::isTooSmallToRead(painter, option);
    QPolygonF const& points = small ? m_coarse : m_points;
    // Stroking a whole long wire to show a piece of it costs as much as the
    // whole: only the segments that cross the exposed area are drawn, and a
    // wire that only passes near it (its bounds meet the area, as those of
    // many long wires do) sets nothing up at all. What is drawn needs no
    // clip of its own: it is clipped to the area being drawn again, and
    // setting a clip costs more than the line.
    QRectF const exposed =
        option && !option->exposedRect.isNull() ? option->exposedRect.adjusted(-5.0, -5.0, 5.0, 5.0) : QRectF();
    bool const whole = exposed.isNull() || exposed.contains(m_boundingRect);
    auto const [first, last] = whole ? std::pair<int, int>(1, int(points.size()) - 1) : segmentsAcross(points, exposed);
    if (first > last)
        return;
    QColor color = item()->isSelected() ? kSelectedArrow : kConnected;
    if (hovered(option))
        color = color.lighter(130);
    if (small)
    {
        // Every state the line needs is set and left set, unsaved: the
        // view draws the wires of a graph zoomed far out one after another,
        // and setting up the same pen again for each costs more than its
        // line.
        QPen pen(QBrush(color), 1.0);
        pen.setCosmetic(true);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(pen);
        painter->drawPolyline(points.constData() + first - 1, last - first + 2);
        return;
    }
    // Near by, the polyline keeps within a fraction of a pixel of the
    // curve, its segments meeting at angles too small to show a join: each
    // is a separate smooth line with square ends (the paint engine fills
    // such lines directly, several times faster than it strokes a polyline
    // with round joins). The segments at the wire's ends are stroked with
    // round ends. The wire draws the same pixels whether all or part of it
    // is drawn, as a view drawing in bands relies on.
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, true);
    int const lastSegment = int(points.size()) - 1;
    QVarLengthArray<QLineF, 256> lines;
    for (int i = std::max(first, 2); i <= std::min(last, lastSegment - 1); ++i)
        lines.append(QLineF(points[i - 1], points[i]));
    painter->setPen(QPen(QBrush(color), kWireWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->drawLines(lines.constData(), int(lines.size()));
    painter->setPen(QPen(QBrush(color), kWireWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int end : {1, lastSegment})
    {
        if (end >= first && end <= last)
            painter->drawLine(QLineF(points[end - 1], points[end]));
    }
    painter->restore();
}

bool ClassicQuorThemeArrowItemView::hits(QRectF const& area) const
{
    QRectF const reach = area.normalized().adjusted(-kWireReach, -kWireReach, kWireReach, kWireReach);
    if (!reach.intersects(m_boundingRect))
        return false;
    auto const [first, last] = segmentsAcross(m_points, reach);
    for (int i = first; i <= last; ++i)
    {
        if (segmentMeetsRect(m_points[i - 1], m_points[i], reach))
            return true;
    }
    return false;
}

// One area per segment of the polyline drawn at that level of detail, in
// order along the wire: near by the fine one (its wide line reaches no
// further than the pen around each segment), zoomed out the coarse one
// (the view widens each area by the pixels a cosmetic line takes).
std::vector<QRectF> ClassicQuorThemeArrowItemView::drawnAreas(qreal levelOfDetail) const
{
    qreal const pen = 3.0;
    QPolygonF const& points = levelOfDetail < QuorGraphItem::kReadableScale ? m_coarse : m_points;
    std::vector<QRectF> areas;
    areas.reserve(std::size_t(std::max<qsizetype>(points.size() - 1, 0)));
    for (qsizetype i = 1; i < points.size(); ++i)
        areas.push_back(QRectF(points[i - 1], points[i]).normalized().adjusted(-pen, -pen, pen, pen));
    return areas;
}

// --- Notes

ClassicQuorThemeNoteItemView::ClassicQuorThemeNoteItemView(QuorGraphNoteItem* item, ClassicQuorTheme const* theme)
    : NoteItemView(item), m_theme(theme), m_icon(QStringLiteral(":/gui/icons/zkQuor_note_mask"))
{
    m_shape = roundedRectPath(QRectF(0.0, 0.0, 21.0, 25.0), 4.0);
    m_pathRect = m_shape.boundingRect();
    m_boundingRect = m_pathRect.adjusted(-12.0, -12.0, 12.0, 12.0);
}

void ClassicQuorThemeNoteItemView::paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (selected(option))
    {
        painter->setBrush(kSelection);
        painter->setPen(QPen(QColor(0, 0, 0, 0), 1.0));
        painter->drawRoundedRect(QRectF(-4.0, -4.0, 29.0, 33.0), 4.0, 4.0, Qt::AbsoluteSize);
    }
    painter->setBrush(hovered(option) ? kNoteBody.lighter(120) : kNoteBody);
    painter->setPen(outlinePen(kOutline, 2.0));
    painter->drawRoundedRect(QRectF(0.0, 0.0, 21.0, 25.0), 4.0, 4.0, Qt::AbsoluteSize);
    if (!m_icon.isNull())
    {
        std::lock_guard<std::mutex> const turn(QuorGraphItem::sharedPaintLock());
        painter->drawPixmap(QRectF(3.0, 3.0, 15.0, 19.0), m_icon, QRectF(m_icon.rect()));
    }
    painter->restore();
}

// --- Groups

ClassicQuorThemeGroupItemView::ClassicQuorThemeGroupItemView(QuorGraphGroupItem* item, ClassicQuorTheme const* theme)
    : GroupItemView(item), m_theme(theme)
{
}

void ClassicQuorThemeGroupItemView::layout(GroupItemUI* ui)
{
    QuorGraphGroupItem* group = item();
    qreal const w = group->size().width();
    qreal const h = group->size().height();
    bool const collapsed = group->collapsed();
    qreal headerWidth = w;
    if (collapsed)
        headerWidth = std::max(100.0, qreal(QFontMetrics(fonts().labelFont).horizontalAdvance(group->label())) + 40.0);
    group->setOpacity(group->highlightType() == QuorGraphItem::Dimmed ? 0.5 : 1.0);

    m_headerRect = QRectF(-4.0, -28.0, headerWidth + 8.0, 32.0);
    m_labelRect = QRectF(30.5, -20.0, headerWidth - 13.0, 20.0);
    m_collapseButtonRect = QRectF(9.5, -18.5, 13.0, 13.0);

    ui->targetArea->setPen(Qt::NoPen);
    ui->targetArea->setRect(QRectF(0.0, 0.0, w, h));
    if (QuorGraphCompositeItem* content = group->contentItem())
    {
        content->setPos(0.0, 0.0);
        content->setSize(QSizeF(w, h));
        content->setVisible(!collapsed);
    }
    ui->resizeHandle->setPos(w, h);
    ui->resizeHandle->setVisible(!collapsed);

    m_bodyRect = QRectF(-4.0, -28.0, w + 8.0, h + 32.0);
    m_boundingRect = m_bodyRect.adjusted(-8.0, -8.0, 8.0, 8.0);
    m_shape = QPainterPath();
    m_shape.addRect(m_headerRect);
}

QPointF ClassicQuorThemeGroupItemView::inputAttachmentPos() const
{
    return QPointF(m_headerRect.x(), m_headerRect.y() + m_headerRect.height() / 2.0);
}

QPointF ClassicQuorThemeGroupItemView::outputAttachmentPos() const
{
    return QPointF(m_headerRect.x() + m_headerRect.width(), m_headerRect.y() + m_headerRect.height() / 2.0);
}

void ClassicQuorThemeGroupItemView::paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const
{
    QuorGraphGroupItem const* group = item();
    QColor const c = group->color();
    bool const collapsed = group->collapsed();
    painter->save();
    clipToExposed(painter, option);
    painter->setRenderHint(QPainter::Antialiasing, true);

    painter->setBrush(c);
    painter->setPen(Qt::NoPen);
    painter->drawRect(m_headerRect);

    // The translucent body lies under the arrows (paintBody).
    QPen const framePen = outlinePen(selected(option) ? kSelection : c, 2.0);
    QRectF const frame = collapsed ? m_headerRect : m_bodyRect;
    painter->setBrush(Qt::NoBrush);
    painter->setPen(framePen);
    painter->drawRect(frame);

    if (group->highlightType() == QuorGraphItem::SearchMatch)
    {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(outlinePen(kSearchMatch, 2.0));
        painter->drawRect(frame);
    }
    if (collapsed)
    {
        painter->setBrush(kConnector);
        painter->setPen(outlinePen(kOutline, 2.0));
        painter->drawEllipse(inputAttachmentPos(), 4.0, 4.0);
        painter->drawEllipse(outputAttachmentPos(), 4.0, 4.0);
    }

    QColor const ink = c.lightnessF() >= 0.75 ? QColor(Qt::black) : QColor(Qt::white);
    painter->setBrush(collapsed ? QBrush(Qt::NoBrush) : QBrush(ink, Qt::Dense6Pattern));
    QPen const inkPen = outlinePen(ink, 1.0);
    painter->setPen(inkPen);
    painter->drawRoundedRect(m_collapseButtonRect, 4.0, 4.0, Qt::AbsoluteSize);

    {
        QuorGraphItem::DrawingFont const font(fonts().labelFont);
        painter->setFont(font.font());
        QTextOption text(Qt::AlignLeft | Qt::AlignBaseline);
        painter->drawText(m_labelRect, group->label(), text);
    }
    painter->restore();
}

void ClassicQuorThemeGroupItemView::paintBody(QPainter* painter) const
{
    QuorGraphGroupItem const* group = item();
    if (group->collapsed())
        return;
    QColor translucent = group->color();
    translucent.setAlpha(128);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(translucent);
    painter->drawRect(m_bodyRect);
    painter->restore();
}

// --- Resize handles

ClassicQuorThemeGroupResizeHandleView::ClassicQuorThemeGroupResizeHandleView(QuorGraphGroupResizeHandle* item,
                                                                             ClassicQuorTheme const* theme)
    : GroupResizeHandleView(item), m_theme(theme)
{
    m_triangle.moveTo(0.0, 0.0);
    m_triangle.lineTo(-16.0, 0.0);
    m_triangle.lineTo(0.0, -16.0);
    m_triangle.closeSubpath();
    m_shape.addRect(QRectF(-16.0, -16.0, 24.0, 24.0));
}

void ClassicQuorThemeGroupResizeHandleView::paint(QPainter* painter, QStyleOptionGraphicsItem const* option) const
{
    QuorGraphGroupResizeHandle const* handle = item();
    painter->save();
    clipToExposed(painter, option);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected(option) ? kSelection : handle->color());
    painter->drawPath(m_triangle);
    painter->restore();
}

} // namespace ZK
