// The scene's items and the classic theme: geometry by value, drawing by
// rendering the scene into an image and reading known pixels.

#include <thread>
#include <vector>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QFontMetricsF>

#include "graph/zkQuorGraphStatistics.h"
#include "framework/zkQuorNodeInfo.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphMutation.h"
#include "editor_test_support.h"
#include "zkClassicQuorTheme.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"

using namespace ZK;

namespace
{

QuorGraphIOPort port(QuorGraphIOPort::PortType type, bool connected = false, std::string const& name = {})
{
    return QuorGraphIOPort(ID::random(), type, name, connected);
}

// Renders the scene rectangle 1:1 into an image on a black ground.
QImage renderScene(QGraphicsScene& scene, QRectF const& area)
{
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0.0, 0.0), area.size()), area);
    painter.end();
    return image;
}

QColor pixelAt(QImage const& image, QRectF const& area, QPointF const& scenePoint)
{
    QPointF const local = scenePoint - area.topLeft();
    return image.pixelColor(int(local.x()), int(local.y()));
}

// Sends a press to the scene at a scene point.
void pressAt(QGraphicsScene& scene, QPointF const& point, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(point);
    press.setButton(button);
    press.setButtons(button);
    press.setButtonDownScenePos(button, point);
    QCoreApplication::sendEvent(&scene, &press);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(point);
    release.setButton(button);
    release.setButtonDownScenePos(button, point);
    QCoreApplication::sendEvent(&scene, &release);
}

// A theme that draws like the classic one but counts the views it makes.
class CountingTheme : public ClassicQuorTheme
{
public:
    std::shared_ptr<ArrowItemView> createArrowItemView(QuorGraphArrowItem* item) const override
    {
        ++arrowViews;
        return ClassicQuorTheme::createArrowItemView(item);
    }
    std::shared_ptr<IOItemView> createIOItemView(QuorGraphIOItem* item) const override
    {
        ++ioViews;
        return ClassicQuorTheme::createIOItemView(item);
    }
    mutable int arrowViews = 0;
    mutable int ioViews = 0;
};

} // namespace

TEST(ItemLayout, IOItemHeightFollowsItsPorts)
{
    QuorGraphIOItem empty(ID::random(), nullptr);
    EXPECT_EQ(empty.boundingRect(), QRectF(-6, -6, 157, 57));  // 45 tall

    QuorGraphIOItem item(ID::random(), nullptr);
    QuorGraphIOPortLayout layout;
    layout.inputs = {port(QuorGraphIOPort::NodeInput), port(QuorGraphIOPort::NodeInput)};
    layout.outputs = {port(QuorGraphIOPort::NodeOutput), port(QuorGraphIOPort::NodeOutput),
                      port(QuorGraphIOPort::NodeOutput)};
    item.setPortLayout(layout);
    EXPECT_EQ(item.boundingRect(), QRectF(-6, -6, 157, 99 + 12));
    EXPECT_EQ(item.portItem(layout.inputs[1].id)->pos(), QPointF(0, 63));
    EXPECT_EQ(item.portItem(layout.outputs[2].id)->pos(), QPointF(139, 81));
    EXPECT_EQ(item.ui().rootToggle->pos(), QPointF(20, 89));
    EXPECT_EQ(item.ui().ignoreToggle->pos(), QPointF(40, 89));
    // A toggle, with the outer half of its outline, reaches 10 units below the body.
    EXPECT_DOUBLE_EQ(item.ui().rootToggle->mapRectToParent(item.ui().rootToggle->boundingRect()).bottom(), 109.0);
    EXPECT_EQ(item.portItem(ID::random()), nullptr);
}

TEST(ItemLayout, OnlyConnectedParameterPortsShowBelowAGap)
{
    QuorGraphIOItem item(ID::random(), nullptr);
    QuorGraphIOPortLayout layout;
    layout.inputs = {port(QuorGraphIOPort::NodeInput)};
    layout.parameterPorts = {port(QuorGraphIOPort::ParameterPort, false, "width"),
                             port(QuorGraphIOPort::ParameterPort, true, "length")};
    layout.outputs = {port(QuorGraphIOPort::NodeOutput)};
    item.setPortLayout(layout);
    QuorGraphIOPortItem* hidden = item.portItem(layout.parameterPorts[0].id);
    QuorGraphIOPortItem* shown = item.portItem(layout.parameterPorts[1].id);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->pos(), QPointF(0, 75));
    EXPECT_EQ(shown->portStyle(), QuorGraphIOPortItem::Square);
    EXPECT_EQ(item.boundingRect().height(), 93 + 12);
}

TEST(ItemLayout, SamplersHaveSquareOutputsAndNoToggles)
{
    QuorGraphIOItem item(ID::random(), nullptr);
    QuorGraphIOPortLayout layout;
    layout.outputs = {port(QuorGraphIOPort::SamplerOutput, false, "value")};
    item.setElementType(QuorGraphIOItem::SamplerElement);
    item.setPortLayout(layout);
    EXPECT_EQ(item.portItem(layout.outputs[0].id)->portStyle(), QuorGraphIOPortItem::Square);
    EXPECT_FALSE(item.ui().rootToggle->isVisible());
    EXPECT_FALSE(item.ui().ignoreToggle->isVisible());
    // The label of an output ends 4 units left of the connector.
    auto const* view = dynamic_cast<ClassicQuorThemeIOPortItemView const*>(item.portItem(layout.outputs[0].id)->view());
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->labelRect().right(), -10.0);
}

TEST(ItemLayout, PortBoundsAndLabelSides)
{
    QuorGraphIOPortItem bare(ID::random(), QuorGraphIOPortItem::Input, nullptr);
    EXPECT_EQ(bare.boundingRect(), QRectF(-11, -11, 22, 22));

    QuorGraphIOPortItem input(ID::random(), QuorGraphIOPortItem::Input, nullptr);
    input.setLabel("Length");
    auto const* view = dynamic_cast<ClassicQuorThemeIOPortItemView const*>(input.view());
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->labelRect().left(), 10.0);
    // Changing the type alone does not move the label; the next refresh does.
    input.setPortType(QuorGraphIOPortItem::Output);
    EXPECT_DOUBLE_EQ(dynamic_cast<ClassicQuorThemeIOPortItemView const*>(input.view())->labelRect().left(), 10.0);
    input.refresh();
    EXPECT_LT(dynamic_cast<ClassicQuorThemeIOPortItemView const*>(input.view())->labelRect().left(), -10.0);
    // Outside an editor scene no arrow can be selected.
    EXPECT_FALSE(input.selected());
    EXPECT_EQ(input.editorScene(), nullptr);
}

TEST(ItemLayout, PortLayoutsCompareEveryList)
{
    QuorGraphIOPort const a = port(QuorGraphIOPort::NodeInput), b = port(QuorGraphIOPort::NodeInput);
    QuorGraphIOPort const c = port(QuorGraphIOPort::NodeOutput), p = port(QuorGraphIOPort::ParameterPort);
    QuorGraphIOPortLayout layout;
    layout.inputs = {a, b};
    layout.outputs = {c};
    layout.parameterPorts = {p};
    std::vector<QuorGraphIOPort> const all = layout.getAllPorts();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);
    EXPECT_EQ(all[2], p);
    EXPECT_EQ(all[3], c);

    QuorGraphIOPortLayout other = layout;
    EXPECT_EQ(other, layout);
    other.parameterPorts[0].connected = true;
    EXPECT_NE(other, layout);
}

TEST(ItemLayout, ArrowCurveBendsTowardsBothEnds)
{
    QuorGraphArrowItem arrow;
    arrow.setSourcePoint(QPointF(200, 0));
    arrow.setTargetPoint(QPointF(100, 40));
    QPainterPath const path = arrow.shape();
    ASSERT_EQ(path.elementCount(), 4);
    // d = -50: the first control point lies left of the source, the second
    // right of the target.
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(150, 0));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(150, 40));
    EXPECT_EQ(arrow.boundingRect(), QRectF(85, -15, 130, 70));
}

// A wire is picked near its curve only: a long wire once answered for the
// whole area between its curve and its chord, so that under the mouse in a
// large graph lay many wires at once. The wire from (0, 0) to (1000, 1000)
// passes (296.875, 156.25); its chord passes (300, 300).
TEST(ItemLayout, WiresArePickedNearTheirCurveOnly)
{
    QGraphicsScene scene;
    auto* arrow = new QuorGraphArrowItem;
    scene.addItem(arrow);
    arrow->setSourcePoint(QPointF(0, 0));
    arrow->setTargetPoint(QPointF(1000, 1000));
    struct Case
    {
        char const* what;
        QPointF point;
        bool picked;
    };
    Case const cases[] = {
        {"on the curve", QPointF(296.875, 156.25), true},
        {"just beside the curve", QPointF(296.875, 158.5), true},
        {"at the source", QPointF(0, 0), true},
        {"at the target", QPointF(1000, 1000), true},
        {"between curve and chord", QPointF(300, 250), false},
        {"on the chord", QPointF(300, 300), false},
        {"a little off the curve", QPointF(296.875, 176.25), false},
        {"outside the bounds", QPointF(-100, 500), false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(arrow->contains(c.point), c.picked);
        EXPECT_EQ(scene.items(c.point).contains(arrow), c.picked);
        // A pixel around the point, as a zoomed view asks for the mouse,
        // and the rubber band.
        QRectF const pixel(c.point - QPointF(0.5, 0.5), QSizeF(1.0, 1.0));
        EXPECT_EQ(scene.items(pixel, Qt::IntersectsItemShape).contains(arrow), c.picked);
    }
    // A rubber band picks the wires it crosses, not those it only comes near.
    EXPECT_TRUE(scene.items(QRectF(280, 100, 40, 100), Qt::IntersectsItemShape).contains(arrow));
    EXPECT_FALSE(scene.items(QRectF(250, 250, 60, 60), Qt::IntersectsItemShape).contains(arrow));
    // Its bounds still cover the whole curve, for drawing.
    EXPECT_TRUE(scene.items(QRectF(250, 250, 60, 60), Qt::IntersectsItemBoundingRect).contains(arrow));
}

// When the mouse enters or leaves a wire, only the areas its view names are
// drawn again: they must hold every pixel the wire draws, near by and far
// zoomed out (where it is a coarse line of one pixel), or the old look stays
// behind where they miss.
TEST(ItemLayout, AWiresDrawnAreasHoldAllItDraws)
{
    struct Case
    {
        char const* what;
        QPointF source;
        QPointF target;
        qreal scale;
    };
    Case const cases[] = {
        {"long and steep, near by", QPointF(0, 0), QPointF(1000, 3000), 1.0},
        {"long and steep, zoomed out", QPointF(0, 0), QPointF(1000, 3000), 0.1},
        {"backwards, near by", QPointF(800, 0), QPointF(0, 600), 1.0},
        {"backwards, zoomed out", QPointF(800, 0), QPointF(0, 600), 0.1},
        {"short, near by", QPointF(0, 0), QPointF(60, 10), 1.0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        QGraphicsScene scene;
        auto* arrow = new QuorGraphArrowItem;
        scene.addItem(arrow);
        arrow->setSourcePoint(c.source);
        arrow->setTargetPoint(c.target);
        QRectF const source = arrow->boundingRect();
        QSize const size = (source.size() * c.scale).toSize();
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), source);
        }
        // The areas in the image's pixels, widened as the view widens them.
        QRegion covered;
        for (QRectF const& area : arrow->view()->drawnAreas(c.scale))
        {
            QRectF const pixels((area.topLeft() - source.topLeft()) * c.scale, area.size() * c.scale);
            covered += pixels.toAlignedRect().adjusted(-2, -2, 2, 2);
        }
        int lit = 0;
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
        {
            for (int x = 0; x < image.width(); ++x)
            {
                if (qGray(image.pixel(x, y)) == 0)
                    continue;
                ++lit;
                outside += !covered.contains(QPoint(x, y));
            }
        }
        EXPECT_GT(lit, 0);
        EXPECT_EQ(outside, 0);
        // And they are much less than the bounds of a long wire.
        if (c.source.x() == 0 && c.target.y() == 3000)
        {
            qint64 area = 0;
            for (QRect const& rect : covered)
                area += qint64(rect.width()) * rect.height();
            EXPECT_LT(area * 2, qint64(size.width()) * size.height());
        }
    }
}

TEST(ItemLayout, ViewsAreRebuiltOnlyWhenSomethingChanged)
{
    auto theme = std::make_shared<CountingTheme>();
    QuorGraphArrowItem arrow;
    arrow.setTheme(theme);
    EXPECT_EQ(theme->arrowViews, 1);
    arrow.setTheme(theme);
    arrow.setSourcePoint(QPointF(0, 0));
    arrow.setSourcePoint(QPointF(1e-13, 0));
    EXPECT_EQ(theme->arrowViews, 1);
    arrow.setSourcePoint(QPointF(10, 0));
    EXPECT_EQ(theme->arrowViews, 2);

    QGraphicsScene scene;
    scene.addItem(&arrow);
    arrow.setSelected(true);
    arrow.setSelected(false);
    EXPECT_EQ(theme->arrowViews, 4);
    scene.removeItem(&arrow);

    QuorGraphIOItem item(ID::random(), nullptr);
    item.setTheme(theme);
    int const views = theme->ioViews;
    item.setHighlightType(QuorGraphItem::Normal);
    EXPECT_EQ(theme->ioViews, views + 1);
    item.setIsIgnored(true);
    EXPECT_TRUE(item.ui().ignoreToggle->on());
    item.ui().ignoreToggle->setOn(false);
    item.setIsIgnored(true);  // unchanged: the toggle is not touched
    EXPECT_FALSE(item.ui().ignoreToggle->on());
}

// Node text is set in the application's font, whenever the editor's code
// was loaded: fonts made before the application existed fall back to a
// serif face.
TEST(ItemLayout, NodeTextUsesTheApplicationsFont)
{
    QuorGraphIOItem item(ID::random(), nullptr);
    item.setTheme(QuorGraphEditorTheme::Default);
    item.setName(QStringLiteral("scatter1"));
    item.setTypeName(QStringLiteral("Scatter"));
    item.refresh();
    ASSERT_TRUE(item.ui().nameText && item.ui().typeText);
    std::string const family = QApplication::font().family().toStdString();
    EXPECT_EQ(item.ui().nameText->font().family().toStdString(), family);
    EXPECT_EQ(item.ui().typeText->font().family().toStdString(), family);
    EXPECT_EQ(item.ui().nameText->font().pixelSize(), 12);
}

// Every node and sampler type has a picture for buttons and menus and a
// mask for node items and inspectors; the buttons and notes have theirs.
// A long name ends before the output connectors (x 133), cut after a word
// where that keeps most of it, else wherever it must, always with an
// ellipsis; the tool tip then gives the whole name, and an error below it.
TEST(ItemLayout, LongNamesEndInsideTheBodyWithTheWholeNameInTheToolTip)
{
    struct Case
    {
        QString name;
        QString shownStart;  // what the shown name begins with
        bool atWord;         // cut where a word of the name ends
    };
    Case const cases[] = {
        {"grow1", "grow1", false},
        {"scatterForTheLeftCheekAndTheChin", "scatterFor", true},
        {"scatter_for_the_left_cheek_and_the_chin", "scatter", true},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnop", "abcdefgh", false},
    };
    QChar const ellipsis(0x2026);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name.toStdString());
        QuorGraphIOItem item(ID::random(), nullptr);
        item.setColor(QColor(0, 170, 170));
        item.setName(c.name);
        QuorGraphNodeText const* text = item.ui().nameText;
        QString const shown = text->toPlainText();
        EXPECT_EQ(shown, item.shownName());
        EXPECT_TRUE(shown.startsWith(c.shownStart)) << shown.toStdString();
        // Where the laid out text ends, measured apart from the item.
        qreal const right = text->pos().x() + QuorGraphNodeText::kMargin +
                            QFontMetricsF(text->font()).horizontalAdvance(shown);
        EXPECT_LE(text->pos().x() + text->textRect().right(), 133.5) << shown.toStdString();
        EXPECT_LE(right, 133.5) << shown.toStdString();
        if (shown == c.name)
        {
            EXPECT_TRUE(item.toolTip().isEmpty());
            continue;
        }
        ASSERT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
        QString const kept = shown.chopped(1);
        EXPECT_TRUE(c.name.startsWith(kept));
        if (c.atWord)
        {
            QChar const next = c.name.at(kept.size());
            EXPECT_TRUE(next == QLatin1Char('_') || next.isUpper()) << shown.toStdString();
        }
        EXPECT_EQ(item.toolTip(), c.name);
        item.setErrorMessage(QStringLiteral("no geometry"));
        EXPECT_EQ(item.toolTip(), c.name + QStringLiteral("\nno geometry"));
    }
}

// A node's text line is drawn in its colour where the view shows it large
// enough to read, and left out below that (far zoomed out).
TEST(ItemLayout, NodeTextIsDrawnWhereReadableOnly)
{
    QGraphicsScene scene;
    auto* text = new QuorGraphNodeText;
    scene.addItem(text);
    QFont font;
    font.setPixelSize(12);
    text->setFont(font);
    text->setDefaultTextColor(QColor(255, 255, 255));
    text->setPlainText(QStringLiteral("scatter1"));
    EXPECT_NEAR(text->textRect().width(), QFontMetricsF(font).horizontalAdvance(QStringLiteral("scatter1")), 1.0);
    struct Case
    {
        qreal scale;
        bool drawn;
    };
    Case const cases[] = {{2.0, true}, {1.0, true}, {0.5, true}, {0.3, false}, {0.1, false}};
    QRectF const source = text->boundingRect();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.scale);
        QSize const size = (source.size() * c.scale).toSize().expandedTo(QSize(1, 1));
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), source);
        }
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qGray(image.pixel(x, y)) > 100;
        EXPECT_EQ(lit > 0, c.drawn) << lit << " lit pixels";
    }
}

// Node texts drawn by several threads at once, each with copies of its own
// (as a view drawing in bands draws them), look as the texts drawn on
// their own, at each scale in turn (each a new layout of every text).
TEST(ItemLayout, NodeTextDrawsTheSameFromThreadsAtOnce)
{
    QGraphicsScene scene;
    QFont pixels;
    pixels.setPixelSize(12);
    QFont bold = pixels;
    bold.setBold(true);
    struct Text
    {
        QFont font;
        char const* text;
    };
    Text const texts[] = {{pixels, "scatter1"}, {bold, "grow"}, {QFont(), "curl3 \u2026"}, {bold, "<b>import0</b>"}};
    std::vector<QuorGraphNodeText*> items;
    for (Text const& t : texts)
    {
        items.push_back(new QuorGraphNodeText);
        scene.addItem(items.back());
        items.back()->setFont(t.font);
        items.back()->setDefaultTextColor(Qt::white);
        items.back()->setPlainText(QString::fromUtf8(t.text));
    }
    qreal const scales[] = {1.0, 0.75, 1.5, 1.0};
    auto const draw = [&](qreal scale) {
        QImage image(200, 60 * int(items.size()), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            option.exposedRect = items[i]->boundingRect();
            painter.setWorldTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(0, 60.0 * i));
            items[i]->paint(&painter, &option, nullptr);
        }
        return image;
    };
    std::vector<QImage> expected;
    for (qreal scale : scales)
    {
        expected.push_back(draw(scale));
        bool lit = false;
        for (int y = 0; y < expected.back().height() && !lit; ++y)
            for (int x = 0; x < expected.back().width() && !lit; ++x)
                lit = qGray(expected.back().pixel(x, y)) > 100;
        EXPECT_TRUE(lit) << "nothing drawn at " << scale;
    }
    constexpr int kThreads = 8;
    std::vector<std::vector<QImage>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            QuorGraphItem::BandText copies;
            QuorGraphItem::BandText::Use const use(copies);
            for (qreal scale : scales)
                drawn[t].push_back(draw(scale));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(drawn[t].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(drawn[t][i], expected[i]) << "thread " << t << ", scale " << scales[i];
    }
}

// A node's connectors (round, square, labelled), toggles and texts say they
// draw nothing at a scale only where their paint leaves every pixel as it
// was; the view skips them there without painting.
TEST(ItemLayout, ItemsDrawNothingExactlyWhereTheySaySo)
{
    QGraphicsScene scene;
    auto* node = new QuorGraphIOItem(ID::random(), nullptr);
    scene.addItem(node);
    QuorGraphIOPortLayout layout;
    layout.inputs = {port(QuorGraphIOPort::NodeInput, true)};
    layout.outputs = {port(QuorGraphIOPort::NodeOutput)};
    layout.parameterPorts = {port(QuorGraphIOPort::ParameterPort, true, "density")};
    node->setPortLayout(layout);
    node->setName(QStringLiteral("scatter1"));
    node->setTypeName(QStringLiteral("scatter"));
    node->setIsRoot(true);
    QList<QGraphicsItem*> const details = node->childItems();
    ASSERT_GE(details.size(), 7);
    for (qreal const scale : {2.0, 1.0, 0.41, 0.39, 0.2, 0.05})
    {
        for (QGraphicsItem* item : details)
        {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", item type " << item->type());
            QTransform const world = item->sceneTransform() * QTransform::fromScale(scale, scale);
            bool const nothing = QuorGraphItem::drawsNothingAt(
                item, QStyleOptionGraphicsItem::levelOfDetailFromTransform(world));
            QImage image(64, 64, QImage::Format_ARGB32);
            image.fill(Qt::black);
            QImage const blank = image.copy();
            {
                QPainter painter(&image);
                // The item's bounds land in the image, whatever the scale.
                QRectF const bounds = world.mapRect(item->boundingRect());
                painter.setWorldTransform(world * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
                QStyleOptionGraphicsItem option;
                option.state = QStyle::State_Enabled;
                option.rect = item->boundingRect().toRect();
                option.exposedRect = item->boundingRect();
                item->paint(&painter, &option, nullptr);
            }
            if (nothing)
                EXPECT_TRUE(image == blank);
            if (scale >= QuorGraphItem::kReadableScale)
                EXPECT_FALSE(nothing);
        }
    }
    // Items of other kinds always draw.
    EXPECT_FALSE(QuorGraphItem::drawsNothingAt(node, 0.01));
}

// Names are light on the darker fills and dark on light ones (the yellow
// and orange of the heat map); the type name is dark but on the darkest.
TEST(ItemLayout, NodeTextReadsOnItsFill)
{
    QColor const light(210, 210, 210);
    QColor const dark(20, 20, 20);
    QColor const typeDark(10, 10, 10);
    struct Case
    {
        QColor fill;
        bool error;
        QColor name;
        QColor type;
    };
    Case const cases[] = {
        {QColor(0, 170, 170), false, light, typeDark},    // a node's usual colour
        {QColor(255, 255, 0), false, dark, typeDark},     // heat map: yellow
        {QColor(255, 165, 0), false, dark, typeDark},     // heat map: orange
        {QColor(255, 0, 0), false, light, typeDark},      // heat map: red
        {QColor(20, 20, 60), false, light, light},        // a very dark custom colour
        {QColor(255, 255, 0), true, light, typeDark},     // an error fills red whatever the colour
    };
    QGraphicsScene scene;
    qreal x = 0.0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.fill.name().toStdString() + (c.error ? " in error" : ""));
        auto* item = new QuorGraphIOItem(ID::random(), nullptr);
        scene.addItem(item);
        item->setPos(x, 0.0);
        x += 160.0;
        item->setName(QStringLiteral("scatter_for_the_left_cheek"));
        item->setTypeName(QStringLiteral("Scatter"));
        item->setColor(c.fill);
        item->setHasError(c.error);
        item->refresh();
        EXPECT_EQ(item->ui().nameText->defaultTextColor(), c.name);
        EXPECT_EQ(item->ui().typeText->defaultTextColor(), c.type);
    }
    QRectF const area(-10, -10, x + 10, 70);
    renderScene(scene, area).save(QStringLiteral(QUOR_UI_ARTEFACT_DIR "/node_text_on_fills.png"));
}

TEST(Icons, EveryTypeAndButtonHasOne)
{
    std::shared_ptr<zkQuorTypeRegistry> const registry = zkQuorTypeRegistry::global();
    QStringList names = {QStringLiteral("read"), QStringLiteral("objectlist"), QStringLiteral("note_mask"),
                         QStringLiteral("icon")};
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        QString const type = QString::fromStdString(registry->getTypeInfo(i)->typeName);
        names << type << type + QStringLiteral("_mask");
    }
    for (QString const& name : names)
    {
        QPixmap const picture(QStringLiteral(":/gui/icons/zkQuor_") + name);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_GE(picture.width(), 24) << name.toStdString();
    }
}

TEST(ItemLayout, GroupHeaderCollapseAndAttachments)
{
    QuorGraphGroupItem group(ID::random(), nullptr);
    group.setLabel("G");
    group.setSize(QSizeF(300, 200));
    auto const* view = dynamic_cast<ClassicQuorThemeGroupItemView const*>(group.view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->headerRect(), QRectF(-4, -28, 308, 32));
    EXPECT_EQ(group.boundingRect(), QRectF(-12, -36, 324, 248));
    EXPECT_EQ(group.targetArea()->rect(), QRectF(0, 0, 300, 200));
    EXPECT_EQ(group.resizeHandle()->pos(), QPointF(300, 200));
    EXPECT_EQ(group.resizeHandle()->groupItem(), &group);

    group.setCollapsed(true);
    view = dynamic_cast<ClassicQuorThemeGroupItemView const*>(group.view());
    EXPECT_DOUBLE_EQ(view->headerRect().width(), 108.0);
    EXPECT_EQ(group.inputAttachmentPos(), QPointF(-4, -12));
    EXPECT_EQ(group.outputAttachmentPos(), QPointF(104, -12));
    EXPECT_FALSE(group.resizeHandle()->isVisible());

    // An equal size changes nothing.
    GroupItemView const* before = group.view();
    group.setSize(QSizeF(300, 200));
    EXPECT_EQ(group.view(), before);

    QuorGraphGroupResizeHandle orphan(nullptr);
    EXPECT_EQ(orphan.groupItem(), nullptr);
}

// A group's label and collapse button are black on fills of lightness 0.75
// and above, white below; a dimmed group is drawn at half opacity.
TEST(ItemDrawingAlone, GroupInkFollowsTheLightnessOfItsColour)
{
    struct Case
    {
        int grey;  // lightness grey / 255
        bool blackInk;
    };
    for (Case const c : {Case{194, true}, Case{189, false}, Case{60, false}})
    {
        QGraphicsScene scene;
        auto* group = new QuorGraphGroupItem(ID::random(), nullptr);
        scene.addItem(group);
        group->setLabel("WWWWWWWW");
        group->setSize(QSizeF(300, 100));
        group->setColor(QColor(c.grey, c.grey, c.grey));
        QRectF const area(0, -24, 200, 20);  // the collapse button and the label, inside the header
        QImage const image = renderScene(scene, area);
        int dark = 0;
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
        {
            for (int x = 0; x < image.width(); ++x)
            {
                int const value = image.pixelColor(x, y).value();
                dark += value < c.grey - 100 ? 1 : 0;
                light += value > std::min(c.grey + 50, 250) ? 1 : 0;
            }
        }
        EXPECT_EQ(dark > 20, c.blackInk) << c.grey << ": " << dark << " dark pixels";
        EXPECT_EQ(light > 20, !c.blackInk) << c.grey << ": " << light << " light pixels";
    }
    QuorGraphGroupItem group(ID::random(), nullptr);
    group.setHighlightType(QuorGraphItem::Dimmed);
    EXPECT_DOUBLE_EQ(group.opacity(), 0.5);
    group.setHighlightType(QuorGraphItem::Normal);
    EXPECT_DOUBLE_EQ(group.opacity(), 1.0);
}

TEST(ItemLayout, NoteGeometry)
{
    QuorGraphNoteItem note(ID::random(), nullptr);
    EXPECT_EQ(note.boundingRect(), QRectF(-12, -12, 45, 49));
    EXPECT_EQ(note.editorScene(), nullptr);
    EXPECT_EQ(note.type(), QGraphicsItem::UserType + 104);
}

TEST(ItemClicks, PortsTogglesAndCollapseButtonsReportToTheScene)
{
    QuorGraphEditorScene scene(nullptr);
    auto* item = new QuorGraphIOItem(ID::random(), nullptr);
    scene.addItem(item);
    QuorGraphIOPortLayout layout;
    layout.inputs = {port(QuorGraphIOPort::NodeInput)};
    layout.parameterPorts = {port(QuorGraphIOPort::ParameterPort, true, "a long parameter label")};
    item->setPortLayout(layout);
    QSignalSpy ports(&scene, &QuorGraphEditorScene::ioPortClicked);
    QSignalSpy toggles(&scene, &QuorGraphEditorScene::toggleSwitchClicked);

    QuorGraphIOPortItem* input = item->portItem(layout.inputs[0].id);
    pressAt(scene, input->scenePos(), Qt::RightButton);
    EXPECT_EQ(ports.count(), 0);
    pressAt(scene, input->scenePos(), Qt::LeftButton);
    ASSERT_EQ(ports.count(), 1);
    EXPECT_EQ(ports.at(0).at(0).value<QuorGraphIOPortItem*>(), input);
    EXPECT_EQ(scene.interactionMode(), QuorGraphEditorScene::DrawingArrowMode);
    scene.endArrowDraw();

    // The label of a parameter port is no connector: the press selects the node.
    QuorGraphIOPortItem* parameter = item->portItem(layout.parameterPorts[0].id);
    pressAt(scene, parameter->mapToScene(QPointF(40, 0)), Qt::LeftButton);
    EXPECT_EQ(ports.count(), 1);
    EXPECT_TRUE(item->isSelected());

    item->setSelected(false);
    QuorGraphToggleSwitchItem* root = item->ui().rootToggle;
    pressAt(scene, root->mapToScene(QPointF(0, 10)), Qt::RightButton);
    ASSERT_EQ(toggles.count(), 1);
    EXPECT_EQ(toggles.at(0).at(0).value<QuorGraphToggleSwitchItem*>(), root);
    EXPECT_FALSE(item->isSelected());

    auto* group = new QuorGraphGroupItem(ID::random(), nullptr);
    scene.addItem(group);
    group->setSize(QSizeF(200, 100));
    group->setPos(500, 500);
    QSignalSpy collapses(&scene, &QuorGraphEditorScene::groupCollapseButtonClicked);
    pressAt(scene, group->mapToScene(QPointF(16, -12)), Qt::LeftButton);
    EXPECT_EQ(collapses.count(), 1);
    EXPECT_FALSE(group->collapsePressed());  // the release cleared it
    // The body is not the group's: a press there does not select it.
    pressAt(scene, group->mapToScene(QPointF(100, 50)), Qt::LeftButton);
    EXPECT_FALSE(group->isSelected());
    pressAt(scene, group->mapToScene(QPointF(100, -12)), Qt::LeftButton);
    EXPECT_TRUE(group->isSelected());
}

// The example graph as the editor shows it, with a group and a note.
class ItemDrawing : public UiTest::SpreadEditorFixture
{
protected:
    void SetUp() override
    {
        UiTest::SpreadEditorFixture::SetUp();
        QuorGraphMutation* mutation = context->graphMutation();
        groupId = mutation->createGroup("Shape", ID());
        QuorGraphGroupDescription group = description().items().getGroup(groupId, true);
        group.asMetadata().setMetadata<Imath::V3f>("gui:pos", Imath::V3f(380, -20, 0));
        group.asMetadata().setMetadata<Imath::V3f>("gui:size", Imath::V3f(190, 110, 0));
        group.asMetadata().setMetadata<Imath::V3f>("gui:color", Imath::V3f(90, 120, 160));
        mutation->setElementGroup(nodeId("grow1"), groupId);
        noteId = mutation->createNote("Scalp from the host", ID());
        description().items().getNote(noteId, true).asMetadata().setMetadata<Imath::V3f>("gui:pos",
                                                                                          Imath::V3f(0, -60, 0));
        editor->recordUpdate(false);
        editor->frameAll();
        QApplication::processEvents();
    }

    QuorGraphIOItem* io(std::string const& name) const
    {
        return editor->scene()->itemIndex().getIOItem(nodeId(name));
    }

    ID groupId;
    ID noteId;
};

TEST_F(ItemDrawing, PortsAndArrowsSitWhereTheThemePutsThem)
{
    QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    QuorGraphIOItem* import = io("import1");
    QuorGraphIOItem* scatter = io("scatter1");
    QuorGraphIOItem* grow = io("grow1");
    ASSERT_TRUE(import && scatter && grow);
    EXPECT_EQ(import->sceneBoundingRect(), QRectF(-6, -6, 157, 63 + 12));
    EXPECT_EQ(grow->sceneBoundingRect(), QRectF(394, -6, 157, 75));
    EXPECT_EQ(grow->parentItem(), index.getScopeItem(groupId));

    QuorGraphIODescription const scatterIO = description().items().getNode(nodeId("scatter1"), true).asIO();
    ID const input = scatterIO.inputRef(0).id();
    ID const output = scatterIO.outputRef(0).id();
    ASSERT_NE(scatter->portItem(input), nullptr);
    EXPECT_EQ(scatter->portItem(input)->scenePos(), QPointF(200, 45));
    EXPECT_EQ(scatter->portItem(output)->scenePos(), QPointF(339, 45));
    EXPECT_TRUE(scatter->portItem(input)->connected());
    EXPECT_TRUE(scatter->portItem(output)->connected());
    EXPECT_FALSE(grow->portItem(description().items().getNode(nodeId("grow1"), true).asIO().outputRef(0).id())
                     ->connected());

    QuorGraphArrowItem* arrow = index.getInputArrow(input);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->zValue(), -9999.0);
    EXPECT_EQ(arrow->sourcePoint(), QPointF(139, 45));
    EXPECT_EQ(arrow->targetPoint(), QPointF(200, 45));
    EXPECT_EQ(index.getOutputArrows(output).size(), 1);
    EXPECT_EQ(index.getOutputArrows(output).first(), index.getInputArrow(
                                                         description().items().getNode(nodeId("grow1"), true)
                                                             .asIO().inputRef(0).id()));
    EXPECT_TRUE(grow->isRoot());
    EXPECT_TRUE(grow->ui().rootToggle->on());
    EXPECT_FALSE(scatter->ui().rootToggle->on());

    UiTest::saveScreenshot(editor.get(), "items_classic");
    editor->setShowHeatMap(true);
    UiTest::saveScreenshot(editor.get(), "items_classic_heatmap");
}

TEST_F(ItemDrawing, SelectedAndErroringNodesAtKnownPixels)
{
    QuorGraphIOItem* import = io("import1");
    QuorGraphIOItem* scatter = io("scatter1");
    auto statistics = std::make_shared<zkQuorGraphStatistics>();
    auto record = std::make_shared<zkQuorNodeInfo>();
    record->hasError = true;
    record->errorMessage = "no geometry";
    statistics->addNodeStatistics(nodeId("scatter1"), record);
    context->setStatistics(statistics);
    editor->refresh(false);
    import->setSelected(true);
    EXPECT_TRUE(scatter->hasError());
    EXPECT_EQ(scatter->toolTip(), "no geometry");

    QRectF const area(-50, -100, 700, 300);
    QImage const image = renderScene(*editor->scene(), area);
    image.save(QStringLiteral(QUOR_UI_ARTEFACT_DIR "/items_selected_and_error.png"));
    std::printf("Scene picture: %s\n", QUOR_UI_ARTEFACT_DIR "/items_selected_and_error.png");

    EXPECT_EQ(pixelAt(image, area, import->mapToScene(QPointF(-3, 25))), QColor(200, 150, 70));
    EXPECT_EQ(pixelAt(image, area, scatter->mapToScene(QPointF(120, 30))), QColor(200, 0, 15));
    EXPECT_EQ(pixelAt(image, area, scatter->mapToScene(QPointF(-3, 25))), QColor(Qt::black));  // not selected
    // The body of a node in its own colour, and the root toggle of grow1.
    QuorGraphIOItem* grow = io("grow1");
    EXPECT_EQ(pixelAt(image, area, import->mapToScene(QPointF(120, 30))), import->color());
    EXPECT_EQ(pixelAt(image, area, grow->ui().rootToggle->mapToScene(QPointF(0, 12))), QColor(40, 200, 40));
    // The connected input port of scatter1.
    EXPECT_EQ(pixelAt(image, area, scatter->mapToScene(QPointF(0, 45))), QColor(108, 108, 168));
    // An arrow's middle: it runs on one line between ports at equal height.
    EXPECT_EQ(pixelAt(image, area, QPointF(170, 45)), QColor(108, 108, 168));
}

// The arrow into grow1 crosses the open group's body from its left edge (x
// 376) to the port (x 400): it lies over the translucent body, in its own
// colour, while the body still tints what lies under it.
TEST_F(ItemDrawing, ArrowsLieOverTheBodiesOfOpenGroups)
{
    QRectF const area(-50, -100, 700, 300);
    QImage const image = renderScene(*editor->scene(), area);
    image.save(QStringLiteral(QUOR_UI_ARTEFACT_DIR "/items_group_arrow.png"));
    EXPECT_EQ(pixelAt(image, area, QPointF(388, 45)), QColor(108, 108, 168));
    // The body over the black ground: the group's colour at half strength.
    QColor const body = pixelAt(image, area, QPointF(470, 90));
    EXPECT_NEAR(body.red(), 45, 2);
    EXPECT_NEAR(body.green(), 60, 2);
    EXPECT_NEAR(body.blue(), 80, 2);
    // Nodes still lie over the arrows.
    EXPECT_EQ(pixelAt(image, area, io("grow1")->mapToScene(QPointF(120, 30))), io("grow1")->color());
}

TEST_F(ItemDrawing, CollapsedGroupsGatherTheArrowsOfTheirMembers)
{
    QuorGraphGroupDescription group = description().items().getGroup(groupId, true);
    group.asMetadata().setMetadata<bool>("gui:collapse", true);
    editor->recordUpdate(false);
    QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    QuorGraphGroupItem* groupItem = index.getGroupItem(groupId);
    ASSERT_NE(groupItem, nullptr);
    EXPECT_FALSE(io("grow1")->isVisible());
    ID const input = description().items().getNode(nodeId("grow1"), true).asIO().inputRef(0).id();
    QuorGraphArrowItem* arrow = index.getInputArrow(input);
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_EQ(arrow->targetPoint(), groupItem->mapToScene(groupItem->inputAttachmentPos()));
    EXPECT_EQ(arrow->targetPoint(), QPointF(376, -32));
    UiTest::saveScreenshot(editor.get(), "items_collapsed_group");
}
