/*
 * Draws and edits a curve through control points. CurveScene keeps the points in cvs, builds an
 * evaluable curve from them and draws three layers: background, filled curve and one circle per
 * point. A change to cvs must be followed by rebuildCurve(), then drawPoly() and drawPoints(),
 * because the curve and the items are derived copies. QuorExprCurve links the scene to the text
 * fields and the interpolation list: cvSelected fills them in, and their edits return to the scene
 * through its slots. curveChanged announces finished edits, and a drag holds it back until the
 * mouse is released.
 */
#include "zkQuorExprCurve.h"

#include <algorithm>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGraphicsEllipseItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include "zkQtUtils.h"

namespace ZK
{

namespace
{
// Circles lie above the background (0) and the curve (1). mousePressEvent() also uses this value
// to tell a circle from the other items.
constexpr qreal kCircleZ = 2.0;

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

QPen blackPen(QColor const& color = Qt::black)
{
    return QPen(QBrush(color), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}
} // namespace

// --- scene

CurveScene::CurveScene() : m_curve(std::make_unique<ExprCurve>())
{
    // The curve has to be prepared first, because resize() draws it.
    rebuildCurve();
    resize(320, 170);
}

CurveScene::~CurveScene() = default;

void CurveScene::addPoint(double pos, double val, T_INTERP interp, bool select)
{
    // The point goes at the end whatever its position, so existing indexes, including the
    // selection, stay valid. No curveChanged is sent here; the caller decides when to announce.
    cvs.emplace_back(unit(pos), unit(val), interp);
    rebuildCurve();
    if (select)
        m_selected = int(cvs.size()) - 1;
    drawPoly();
    drawPoints();
}

void CurveScene::removePoint(int index)
{
    if (index < 0 || index >= int(cvs.size()))
        return;
    cvs.erase(cvs.begin() + index);
    // Later points have moved down by one, so the old selection index would name another point or
    // none.
    m_selected = -1;
    rebuildCurve();
    drawPoly();
    drawPoints();
    emit curveChanged();
}

// Empties the points only. The curve and the drawn items keep their old state until the caller
// rebuilds and redraws.
void CurveScene::removeAll()
{
    cvs.clear();
    m_selected = -1;
}

void CurveScene::rebuildCurve()
{
    // A fresh curve replaces the old one, so a reference obtained from curve() ends here. cvs
    // itself is not reordered, which keeps its indexes matched with m_circles.
    m_curve = std::make_unique<ExprCurve>();
    for (auto const& cv : cvs)
        m_curve->addPoint(cv._pos, cv._val, cv._interp);
    // Must come after the last addPoint() and before getValue() is called.
    m_curve->preparePoints();
}

void CurveScene::resize(int width, int height)
{
    // Leaves a margin for circles on the border. A 320 by 170 view gives a 304 by 154 drawing
    // area, with the scene running from -9 to 311 across and from -7 to 163 upward. A view of 16
    // pixels or less gives a size of zero or below, which the mouse handlers check for before
    // dividing.
    m_width = width - 16;
    m_height = height - 16;
    setSceneRect(-9, -7, width, height);
    drawRect();
    drawPoly();
    drawPoints();
}

void CurveScene::drawRect()
{
    if (!m_rect)
        m_rect = addRect(QRectF(), blackPen(), QBrush(Qt::gray));
    m_rect->setRect(0, 0, m_width, m_height);
    m_rect->setZValue(0);
}

void CurveScene::drawPoly()
{
    if (!m_poly)
        m_poly = addPolygon(QPolygonF(), blackPen(), QBrush(Qt::darkGray));
    QPolygonF polygon;
    // Two starting corners, 1000 samples and one closing corner make 1003 points. The samples run
    // from x = 0 to 0.999, and the corners on the zero line close the shape so that it can be
    // filled.
    polygon.reserve(1003);
    polygon << QPointF(m_width, 0) << QPointF(0, 0);
    for (int i = 0; i < 1000; ++i)
    {
        double const x = double(i) / 1000.0;
        polygon << QPointF(m_width * x, m_height * m_curve->getValue(x));
    }
    polygon << QPointF(m_width, 0);
    m_poly->setPolygon(polygon);
    m_poly->setZValue(1);
}

void CurveScene::drawPoints()
{
    // Deleting an item also takes it out of the scene. Any circle pointer held from before this
    // call is then dangling.
    for (QGraphicsEllipseItem* circle : m_circles)
        delete circle;
    m_circles.clear();
    for (std::size_t i = 0; i < cvs.size(); ++i)
    {
        auto const& cv = cvs[i];
        QGraphicsEllipseItem* circle =
            addEllipse(m_width * cv._pos - 4, m_height * cv._val - 4, 8, 8,
                       blackPen(int(i) == m_selected ? Qt::white : Qt::black), QBrush());
        circle->setFlag(QGraphicsItem::ItemIsMovable, true);
        circle->setZValue(kCircleZ);
        m_circles.push_back(circle);
    }
}

// Needs a valid selection; the index is not checked here.
void CurveScene::selectedChanged()
{
    auto const& cv = cvs[std::size_t(m_selected)];
    emit cvSelected(cv._pos, cv._val, cv._interp);
}

void CurveScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Set before any branch, so a point added by this press can be dragged without a second click.
    // interactionStarted likewise goes out for every press and is paired with interactionEnded on
    // release.
    m_mousePressed = true;
    emit interactionStarted();
    QPointF const at = event->scenePos();
    QList<QGraphicsItem*> const under = items(at, Qt::IntersectsItemShape, Qt::DescendingOrder);
    if (under.isEmpty())
    {
        m_selected = -1;
        // The negative coordinates tell cvSelectedSlot() to blank the fields.
        emit cvSelected(-1, -1, m_interp);
        drawPoints();
        return;
    }
    QGraphicsItem* top = under.first();
    if (top->zValue() != kCircleZ)
    {
        if (event->buttons() == Qt::LeftButton && m_width > 0 && m_height > 0)
        {
            double const x = at.x() / m_width;
            // The new point takes the interpolation of the curve's control point at or before it,
            // or the monotone spline if that is none. A click at x = 76 in a width of 304 looks up
            // position 0.25.
            T_INTERP interp = m_curve->getLowerBoundCV(unit(x))._interp;
            if (interp == ExprCurve::kNone)
                interp = ExprCurve::kMonotoneSpline;
            addPoint(x, at.y() / m_height, interp, true);
            // The new point is the selected one: its fields show it.
            selectedChanged();
            emit curveChanged();
        }
        else
        {
            m_selected = -1;
            drawPoints();
        }
        return;
    }
    // Other buttons leave the selection alone, which contextMenuEvent() relies on.
    if (event->buttons() != Qt::LeftButton)
        return;
    auto const found = std::find(m_circles.begin(), m_circles.end(), top);
    if (found == m_circles.end())
        return;
    // m_circles and cvs run in parallel, so the circle's place is the point's index.
    m_selected = int(found - m_circles.begin());
    m_interp = cvs[std::size_t(m_selected)]._interp;
    selectedChanged();
    // Both branches delete and redraw the circles, so top must not be used after this.
    if (event->modifiers() == Qt::ControlModifier)
        removePoint(m_selected);
    else
        drawPoints();
}

void CurveScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The selection can be gone during a press, for instance after Ctrl+click removed the point.
    if (!m_mousePressed || m_selected < 0 || m_width <= 0 || m_height <= 0)
        return;
    auto& cv = cvs[std::size_t(m_selected)];
    // Dragging outside the area holds the point at the border: 380 in a width of 304 is 1.25 and
    // becomes 1. Passing a neighbour does not change the point's index.
    cv._pos = unit(event->scenePos().x() / m_width);
    cv._val = unit(event->scenePos().y() / m_height);
    rebuildCurve();
    selectedChanged();
    drawPoly();
    drawPoints();
    // Only noted here, so that a whole drag sends one curveChanged on release.
    m_curveChanged = true;
}

void CurveScene::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    m_mousePressed = false;
    if (m_curveChanged)
    {
        m_curveChanged = false;
        // Sent before interactionEnded, so listeners receive the change while the interaction is
        // still open.
        emit curveChanged();
    }
    emit interactionEnded();
}

void CurveScene::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && m_selected >= 0)
    {
        removePoint(m_selected);
        event->accept();
        return;
    }
    QGraphicsScene::keyPressEvent(event);
}

void CurveScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    if (m_selected < 0)
        return;
    QMenu menu(event->widget());
    QAction* remove = menu.addAction(QStringLiteral("Delete Point"));
    // exec() runs its own event loop, during which the selection may change, so it is tested
    // again. Dismissing the menu returns null, which does not match the action.
    if (menu.exec(event->screenPos()) == remove && m_selected >= 0)
        removePoint(m_selected);
}

// Edits of the selected point through the fields or the list are announced
// at once: there may be no mouse release to carry them.
void CurveScene::interpChanged(int interp)
{
    // Remembered even without a selection: clicking outside the area sends this value back to the
    // list.
    m_interp = T_INTERP(std::clamp(interp, 0, 4));
    if (m_selected < 0)
        return;
    cvs[std::size_t(m_selected)]._interp = m_interp;
    rebuildCurve();
    drawPoly();
    emit curveChanged();
}

void CurveScene::selPosChanged(double pos) { moveSelected(&ExprCurve::CV::_pos, pos); }

void CurveScene::selValChanged(double val) { moveSelected(&ExprCurve::CV::_val, val); }

// The pointer to member chooses position or value, so both fields share the clamping, rebuilding
// and redrawing.
void CurveScene::moveSelected(double ExprCurve::CV::*field, double value)
{
    if (m_selected < 0)
        return;
    cvs[std::size_t(m_selected)].*field = unit(value);
    rebuildCurve();
    drawPoly();
    drawPoints();
    emit curveChanged();
}

// --- view

void CurveGraphicsView::resizeEvent(QResizeEvent* event)
{
    // Passes the size on to CurveScene::resize(), which makes the scene fit the view at one unit
    // per pixel.
    emit resizeSignal(event->size().width(), event->size().height());
}

// --- widget

namespace
{
// The interpolation list: as wide as its longest name needs beside the
// drop-down arrow of the style in use (a style sheet's frame and arrow take
// more room than the plain style's), and never narrower than asked.
class InterpolationList : public QComboBox
{
public:
    QSize sizeHint() const override
    {
        QSize hint = QComboBox::sizeHint();
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // A trial width, used to measure what the style takes on both sides of the text. With a
        // field from 4 to 175, an arrow at 178 and a 60-pixel name, the need is 4 + 60 + 8 + (199
        // - 175) = 96.
        option.rect = QRect(QPoint(0, 0), QSize(200, hint.height()));
        QRect const field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        QRect const arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        int text = 0;
        for (int index = 0; index < count(); ++index)
            text = std::max(text, fontMetrics().horizontalAdvance(itemText(index)));
        // The name starts a few pixels into its field and ends clear of the arrow.
        int const needed = field.left() + text + 8 + (option.rect.right() - std::min(field.right(), arrow.left()));
        hint.setWidth(std::max({hint.width(), needed, minimumWidth()}));
        return hint;
    }
    // Keeps a layout from squeezing the list below the width its names need.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QLineEdit* addFieldRow(QVBoxLayout* column, QString const& caption, float f)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(int(f));
    layout->setContentsMargins(int(f), int(f), int(f), int(f));
    auto* field = new QLineEdit;
    // Owned by the field. With a validator set, QLineEdit sends returnPressed only for acceptable
    // text, here numbers from 0 to 1.
    auto* validator = new QDoubleValidator(0.0, 1.0, 6, field);
    field->setValidator(validator);
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("9.999")) + 8);
    field->setFixedHeight(int(20 * f));
    layout->addStretch(50);
    layout->addWidget(new QLabel(caption));
    layout->addWidget(field);
    column->addWidget(row);
    return field;
}
} // namespace

QuorExprCurve::QuorExprCurve(QWidget* parent, QString positionCaption, QString valueCaption, QString,
                             bool expandable)
    : QWidget(parent)
{
    float const f = QtUtils::scaleFactor();
    if (positionCaption.isEmpty())
        positionCaption = QStringLiteral("Selected Position:  ");
    if (valueCaption.isEmpty())
        valueCaption = QStringLiteral("Selected Value:  ");
    auto* main = new QHBoxLayout(this);
    main->setSpacing(int(2 * f));
    main->setContentsMargins(int(4 * f), int(4 * f), int(4 * f), int(4 * f));

    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_position = addFieldRow(column, positionCaption, f);
    m_value = addFieldRow(column, valueCaption, f);
    m_interp = new InterpolationList;
    // The order must follow the values of InterpType, because the index is cast to the type in
    // interpChanged() and back in cvSelectedSlot().
    m_interp->addItems({QStringLiteral("None"), QStringLiteral("Linear"), QStringLiteral("Smooth"),
                        QStringLiteral("Spline"), QStringLiteral("MSpline")});
    m_interp->setCurrentIndex(4);
    m_interp->setMinimumWidth(int(70 * f));
    m_interp->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_interp->setFixedHeight(int(20 * f));
    column->addWidget(m_interp);

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLineWidth(int(f));
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new CurveGraphicsView;
    m_view->setTransformationAnchor(QGraphicsView::NoAnchor);
    m_view->setResizeAnchor(QGraphicsView::NoAnchor);
    m_view->setFrameShape(QFrame::Panel);
    m_view->setFrameShadow(QFrame::Sunken);
    m_view->setLineWidth(int(f));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scene = new CurveScene;
    // setScene() does not take ownership, so the scene needs this parent to be freed.
    m_scene->setParent(this);
    m_view->setScene(m_scene);
    // Flips the y axis so that larger values are drawn higher up.
    m_view->setTransform(QTransform::fromScale(1, -1));
    m_view->setRenderHint(QPainter::Antialiasing);
    frameLayout->addWidget(m_view);

    main->addWidget(left);
    main->addWidget(frame, 100);
    if (expandable)
    {
        auto* more = new QPushButton(QStringLiteral(">"));
        more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        more->setFixedWidth(int(15 * f));
        main->addWidget(more);
        connect(more, &QPushButton::clicked, this, &QuorExprCurve::openDetail);
    }

    connect(m_scene, &CurveScene::cvSelected, this, &QuorExprCurve::cvSelectedSlot);
    // activated fires only for the user's choice, so setCurrentIndex() in cvSelectedSlot() does
    // not change the point again.
    connect(m_interp, &QComboBox::activated, m_scene, &CurveScene::interpChanged);
    connect(m_position, &QLineEdit::returnPressed, this, &QuorExprCurve::selPosChanged);
    connect(this, &QuorExprCurve::selPosChangedSignal, m_scene, &CurveScene::selPosChanged);
    connect(m_value, &QLineEdit::returnPressed, this, &QuorExprCurve::selValChanged);
    connect(this, &QuorExprCurve::selValChangedSignal, m_scene, &CurveScene::selValChanged);
    connect(m_view, &CurveGraphicsView::resizeSignal, m_scene, &CurveScene::resize);
}

void QuorExprCurve::addPoint(double pos, double val, T_INTERP interp, bool select)
{
    m_scene->addPoint(pos, val, interp, select);
}

void QuorExprCurve::cvSelectedSlot(double pos, double val, T_INTERP interp)
{
    // Three decimals are shown while the point keeps full precision; pressing Return in the field
    // then stores the rounded number, 0.333 for 0.33333.
    m_position->setText(pos >= 0.0 ? QString::number(pos, 'f', 3) : QString());
    m_value->setText(val >= 0.0 ? QString::number(val, 'f', 3) : QString());
    m_interp->setCurrentIndex(int(interp));
}

void QuorExprCurve::selPosChanged()
{
    // Text that is not a number reads as 0. The scene clamps the position when it stores it.
    double const pos = m_position->text().toDouble();
    m_position->setText(QString::number(pos, 'f', 3));
    emit selPosChangedSignal(pos);
}

void QuorExprCurve::selValChanged()
{
    double const val = unit(m_value->text().toDouble());
    m_value->setText(QString::number(val, 'f', 3));
    emit selValChangedSignal(val);
}

void QuorExprCurve::openDetail()
{
    QDialog dialog(this);
    dialog.setMinimumSize(1024, 400);
    auto* layout = new QVBoxLayout(&dialog);
    // Edits a copy, so Cancel leaves this curve untouched. The copy has no expand button, and the
    // dialog owns it once it is in the layout.
    auto* detail = new QuorExprCurve(nullptr, QString(), QString(), QString(), false);
    for (auto const& cv : m_scene->cvs)
        detail->addPoint(cv._pos, cv._val, cv._interp, false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(detail);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The selection is dropped as well, since its index may not fit the edited points.
    m_scene->removeAll();
    for (auto const& cv : detail->scene()->cvs)
        m_scene->addPoint(cv._pos, cv._val, cv._interp, false);
    // Needed when every point was removed in the dialog: the loop then adds nothing, and the old
    // curve and circles would stay visible.
    m_scene->rebuildCurve();
    m_scene->drawPoly();
    m_scene->drawPoints();
    // addPoint() is silent, so listeners hear of the replacement once, with all points in place.
    m_scene->emitCurveChanged();
}

} // namespace ZK
