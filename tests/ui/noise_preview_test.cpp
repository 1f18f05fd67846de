// The noise preview's worker: pictures computed off the GUI thread, settings
// that change faster than pictures finish coalesced to the newest, and a
// worker that stops when its widget goes.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "editor_test_support.h"
#include "zkQuorNoisePreview.h"

using namespace ZK;

namespace
{

// The settings a noise sampler inspector would hand over.
class Settings : public QuorNoiseParameterSource
{
public:
    Imath::V3f position() override { return Imath::V3f(0.0f); }
    float time() override { return 0.0f; }
    int fbmOctaves() override { return octaves; }
    float fbmLacunarity() override { return 2.0f; }
    float fbmGain() override { return 0.5f; }
    int inputDimensions() override { return 3; }
    int outputDimensions() override { return outputs; }

    int octaves = 6;
    int outputs = 1;
};

// The picture the preview must show for these settings, computed here pixel
// by pixel through the registry.
QImage expected(QString const& algorithm, QSize size, float scale, Imath::V3f offset, Settings& settings)
{
    QuorNoisePreviewWorkerParams params;
    params.algorithm = algorithm;
    params.size = size;
    params.scale = scale;
    params.offset = offset;
    params.fbmOctaves = settings.fbmOctaves();
    params.fbmLacunarity = settings.fbmLacunarity();
    params.fbmGain = settings.fbmGain();
    params.inputDimensions = settings.inputDimensions();
    params.outputDimensions = settings.outputDimensions();
    QuorNoisePreviewParameterSource source(params);
    QImage image(size, QImage::Format_ARGB32);
    auto channel = [](float c) { return c <= 0.0f ? 0 : (c >= 1.0f ? 255 : int(c * 255.0f)); };
    for (int i = 0; i < size.width(); ++i)
        for (int j = 0; j < size.height(); ++j)
        {
            source.setPosition(Imath::V3f(float(i) / float(size.width()) * scale + offset.x,
                                          float(j) / float(size.height()) * scale + offset.y, offset.z));
            Imath::V3f const c = QuorNoise::global()->evaluate(algorithm.toStdString(), &source).asVector();
            image.setPixel(i, j, qRgba(channel(c.x), channel(c.y), channel(c.z), 255));
        }
    return image;
}

void prepare(QuorNoisePreview& preview, Settings& settings, int size, char const* algorithm, float scale)
{
    preview.resize(size, size);
    preview.setAlgorithm(QString::fromLatin1(algorithm));
    preview.setScale(scale);
    preview.setParameterSource(&settings);
}

// Counts the pictures the worker hands to the GUI thread.
std::shared_ptr<int> countPictures(QuorNoisePreview& preview)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(&preview.worker(), &QuorNoisePreviewWorkerThread::previewDone, &preview,
                     [count] { ++*count; }, Qt::QueuedConnection);
    return count;
}

QImage shown(QuorNoisePreview const& preview) { return preview.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

// Waits until the preview shows the image (or a minute passed).
bool waitFor(QuorNoisePreview const& preview, QImage const& image)
{
    QElapsedTimer clock;
    clock.start();
    while (shown(preview) != image && clock.elapsed() < 60000)
        QTest::qWait(5);
    return shown(preview) == image;
}

TEST(NoisePreview, ShowsTheNoiseOfItsSettings)
{
    Settings settings;
    QuorNoisePreview preview;
    preview.resize(64, 64);
    preview.setAlgorithm(QStringLiteral("fbm"));
    preview.setScale(4.0f);
    preview.setOffset(Imath::V3f(1.0f, 2.0f, 0.5f));
    // Without settings there is nothing to render.
    preview.refresh();
    EXPECT_FALSE(preview.worker().isRunning());
    preview.setParameterSource(&settings);
    preview.refresh();
    QImage const grey = expected(QStringLiteral("fbm"), QSize(64, 64), 4.0f, Imath::V3f(1.0f, 2.0f, 0.5f), settings);
    ASSERT_TRUE(waitFor(preview, grey));
    EXPECT_EQ(QColor(grey.pixel(10, 20)).red(), QColor(grey.pixel(10, 20)).blue());

    settings.outputs = 3;
    preview.refresh();
    QImage const colour = expected(QStringLiteral("fbm"), QSize(64, 64), 4.0f, Imath::V3f(1.0f, 2.0f, 0.5f), settings);
    ASSERT_TRUE(waitFor(preview, colour));
    bool coloured = false;
    for (int i = 0; i < 64 && !coloured; ++i)
        coloured = QColor(colour.pixel(i, i)).red() != QColor(colour.pixel(i, i)).blue();
    EXPECT_TRUE(coloured);
    preview.show();
    UiTest::saveScreenshot(&preview, QStringLiteral("noise_preview"));

    // An unknown algorithm gives black.
    preview.setAlgorithm(QStringLiteral("nosuchnoise"));
    preview.refresh();
    QImage black(64, 64, QImage::Format_ARGB32);
    black.fill(qRgba(0, 0, 0, 255));
    EXPECT_TRUE(waitFor(preview, black));
}

TEST(NoisePreview, TypingNeverWaitsAndTheLastPictureIsOfTheLastSettings)
{
    Settings settings;
    settings.octaves = 12;
    QuorNoisePreview preview;
    prepare(preview, settings, 200, "fbm", 3.0f);
    std::shared_ptr<int> const delivered = countPictures(preview);

    // A timer of the GUI thread keeps ticking while the settings change a
    // hundred times, each change followed by one turn of the event loop.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    for (int change = 0; change < 100; ++change)
    {
        preview.setOffset(Imath::V3f(0.01f * float(change), 0.0f, 0.25f));
        preview.refresh();
        QCoreApplication::processEvents();
    }
    int const ticksWhileTyping = ticks;
    ticker.stop();
    EXPECT_GE(ticksWhileTyping, 50);

    // The pictures of superseded settings are dropped, and the last one
    // shown is that of the last settings.
    QImage const last = expected(QStringLiteral("fbm"), QSize(200, 200), 3.0f, Imath::V3f(0.99f, 0.0f, 0.25f), settings);
    ASSERT_TRUE(waitFor(preview, last));
    QTest::qWait(50);
    EXPECT_EQ(shown(preview), last);
    EXPECT_LT(*delivered, 100);
    EXPECT_LE(preview.worker().passesBegun(), 101);
}

TEST(NoisePreview, ChangesDuringAPassLeadToOneMorePassWithTheLatest)
{
    Settings settings;
    settings.octaves = 16;
    QuorNoisePreview preview;
    prepare(preview, settings, 400, "fbm", 2.0f);
    std::shared_ptr<int> const delivered = countPictures(preview);
    preview.refresh();
    for (int change = 1; change <= 3; ++change)
    {
        preview.setOffset(Imath::V3f(float(change), 0.0f, 0.0f));
        preview.refresh();
    }
    QImage const third = expected(QStringLiteral("fbm"), QSize(400, 400), 2.0f, Imath::V3f(3.0f, 0.0f, 0.0f), settings);
    ASSERT_TRUE(waitFor(preview, third));
    QTest::qWait(20);
    // The first pass (far from done when the changes came) was cut short
    // without a picture, and one more pass ran with the third settings.
    EXPECT_EQ(preview.worker().passesBegun(), 2);
    EXPECT_EQ(*delivered, 1);
    EXPECT_EQ(shown(preview), third);
}

TEST(NoisePreview, WorkerStopsWhenTheWidgetGoes)
{
    Settings settings;
    settings.octaves = 16;
    {
        // Destroyed in the middle of a large pass.
        QuorNoisePreview preview;
        prepare(preview, settings, 2000, "fbm", 1.0f);
        preview.refresh();
        QElapsedTimer clock;
        clock.start();
        while (preview.worker().passesBegun() == 0 && clock.elapsed() < 60000)
            QThread::msleep(1);
        EXPECT_TRUE(preview.worker().isRunning());
    }
    {
        // Destroyed while it waits for new settings.
        QuorNoisePreview preview;
        prepare(preview, settings, 8, "noise", 1.0f);
        preview.refresh();
        QElapsedTimer clock;
        clock.start();
        while (preview.pixmap().isNull() && clock.elapsed() < 60000)
            QTest::qWait(5);
        ASSERT_FALSE(preview.pixmap().isNull());
        EXPECT_TRUE(preview.worker().isRunning());
    }
    // Events the workers posted before they stopped find no widget.
    QCoreApplication::processEvents();
}

// Refreshed before it has settings to read, the preview starts no pass and
// keeps showing nothing.
TEST(NoisePreview, WithoutSettingsNothingIsRendered)
{
    QuorNoisePreview preview;
    preview.resize(8, 8);
    preview.setAlgorithm(QStringLiteral("noise"));
    preview.refresh();
    EXPECT_FALSE(preview.worker().isRunning());
    EXPECT_TRUE(preview.pixmap().isNull());
}

} // namespace
