/*
 * Draws a noise picture on a worker thread and hands it to a widget. refresh() copies the settings
 * into a parameter struct and passes it to render(), which stores it under the mutex and starts or
 * wakes the worker. The worker computes from its own copy, sends the image back through a queued
 * signal and sleeps until woken. The restart and abort flags are atomic because the pixel loop
 * polls them without the lock; they are changed only under it.
 */
#include "zkQuorNoisePreview.h"

#include <vector>

#include <QMutexLocker>
#include <QPainter>

#include "zkQuorParameterWidgets.h"

namespace ZK
{

QuorNoisePreviewWorkerThread::QuorNoisePreviewWorkerThread(QObject* parent) : QThread(parent)
{
    m_params.size = QSize();
}

QuorNoisePreviewWorkerThread::~QuorNoisePreviewWorkerThread()
{
    {
        // Without the lock the flag could be set between the worker's last test and its sleep; the
        // wake-up would be lost and wait() would never return.
        QMutexLocker locker(&m_mutex);
        m_abort = true;
        m_condition.wakeOne();
    }
    wait();
}

void QuorNoisePreviewWorkerThread::render(QuorNoisePreviewWorkerParams const& params)
{
    QMutexLocker locker(&m_mutex);
    m_params = params;
    // Only a running worker is told to restart: a newly started one copies m_params as it begins,
    // and the flag would end that first pass at column 0.
    if (isRunning())
    {
        m_restart = true;
        m_condition.wakeOne();
    }
    else
        start(QThread::LowPriority);
}

bool renderNoisePreview(QuorNoisePreviewWorkerParams const& params, QImage& image,
                        std::function<bool()> const& interrupted)
{
    QuorNoise* const registry = QuorNoise::global();
    QuorNoisePreviewParameterSource source(params);
    // The algorithm is looked up once per pass, not per pixel.
    QuorNoise::Algorithm const algorithm = registry->find(params.algorithm.toStdString());
    int const width = image.width();
    int const height = image.height();
    std::vector<Imath::V3f> positions(static_cast<std::size_t>(height));
    std::vector<Imath::V3f> colours(static_cast<std::size_t>(height));
    // Has to precede bits(), as the conversion replaces the image; the loop below writes four-byte
    // QRgb values.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // The pixels are written in place: detached once, not on every write.
    uchar* const pixels = image.bits();
    qsizetype const stride = image.bytesPerLine();
    for (int i = 0; i < width; ++i)
    {
        if (interrupted())
            return false;
        // Each axis spans scale whatever its pixel count, far edge excluded: at width 200, scale 4
        // and offset.x 1, column 50 gives 0.25 * 4 + 1 = 2.
        float const x = float(i) / float(width) * params.scale + params.offset.x;
        for (int j = 0; j < height; ++j)
        {
            float const y = float(j) / float(height) * params.scale + params.offset.y;
            positions[static_cast<std::size_t>(j)] = Imath::V3f(x, y, params.offset.z);
        }
        registry->evaluateRange(algorithm, source, positions.data(), positions.size(), colours.data());
        for (int j = 0; j < height; ++j)
        {
            Imath::V3f const& c = colours[static_cast<std::size_t>(j)];
            reinterpret_cast<QRgb*>(pixels + stride * j)[i] =
                qRgba(colorChannel(c.x), colorChannel(c.y), colorChannel(c.z), 255);
        }
    }
    return true;
}

void QuorNoisePreviewWorkerThread::run()
{
    for (;;)
    {
        QuorNoisePreviewWorkerParams params;
        {
            QMutexLocker locker(&m_mutex);
            params = m_params;
        }
        ++m_passes;
        // An unset QSize is -1 by -1; clamped to 0 it gives a null image, for which the column
        // loop runs zero times.
        int const width = std::max(0, params.size.width());
        int const height = std::max(0, params.size.height());
        QImage image(width, height, QImage::Format_ARGB32);
        bool const complete = renderNoisePreview(params, image, [this] { return m_abort || m_restart; });
        if (m_abort)
            return;
        if (complete && !m_restart && !m_abort)
            emit previewDone(image);
        QMutexLocker locker(&m_mutex);
        // A render() during the pass has left m_restart set, so the sleep is skipped and the newer
        // settings are taken up at once.
        if (!m_restart && !m_abort)
            m_condition.wait(&m_mutex);
        m_restart = false;
        if (m_abort)
            return;
    }
}

QuorNoisePreview::QuorNoisePreview(QWidget* parent) : QWidget(parent)
{
    connect(&m_worker, &QuorNoisePreviewWorkerThread::previewDone, this, &QuorNoisePreview::previewDone,
            Qt::QueuedConnection);
}

void QuorNoisePreview::refresh()
{
    if (!m_source)
        return;
    QuorNoisePreviewWorkerParams params;
    params.algorithm = m_algorithm;
    params.size = QSize(width(), height());
    params.scale = m_scale;
    params.offset = m_offset;
    // Read here and passed on as plain values, so the worker never touches m_source.
    params.fbmOctaves = m_source->fbmOctaves();
    params.fbmGain = m_source->fbmGain();
    params.fbmLacunarity = m_source->fbmLacunarity();
    params.inputDimensions = m_source->inputDimensions();
    params.outputDimensions = m_source->outputDimensions();
    m_worker.render(params);
}

void QuorNoisePreview::previewDone(QImage const& image)
{
    m_pixmap = QPixmap::fromImage(image);
    update();
}

void QuorNoisePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
}

} // namespace ZK
