#pragma once

// A small live image of a noise: computed pixel by pixel through the noise
// registry on a worker thread of its own, so that editing the noise's
// settings never waits for it. Changes that arrive while a picture is being
// computed end that pass at the next column and start one with the newest
// settings; only a finished pass for the newest settings is shown.

#include <atomic>
#include <functional>

#include <Imath/ImathVec.h>

#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <QWidget>

#include "samplers/zkQuorNoiseRegistry.h"

namespace ZK
{

struct QuorNoisePreviewWorkerParams
{
    QString algorithm;
    QSize size;
    float scale = 0.0f;
    Imath::V3f offset{0.0f, 0.0f, 0.0f};
    int inputDimensions = 3;
    int outputDimensions = 1;
    int fbmOctaves = 0;
    float fbmLacunarity = 0.0f;
    float fbmGain = 0.0f;
};

// The inputs the worker hands the registry for one pixel.
class QuorNoisePreviewParameterSource : public QuorNoiseParameterSource
{
public:
    explicit QuorNoisePreviewParameterSource(QuorNoisePreviewWorkerParams const& params) : m_params(params) {}

    Imath::V3f position() override { return m_position; }
    float time() override { return m_time; }
    int fbmOctaves() override { return m_params.fbmOctaves; }
    float fbmLacunarity() override { return m_params.fbmLacunarity; }
    float fbmGain() override { return m_params.fbmGain; }
    int inputDimensions() override { return m_params.inputDimensions; }
    int outputDimensions() override { return m_params.outputDimensions; }

    void setPosition(Imath::V3f const& position) { m_position = position; }

private:
    Imath::V3f m_position{0.0f, 0.0f, 0.0f};
    float m_time = 0.0f;
    QuorNoisePreviewWorkerParams m_params;
};

// One picture of the noise these settings give, a column of pixels at a
// time through the registry's range evaluation. `interrupted` is asked before
// every column; when it answers true the picture is left unfinished and the
// function answers false.
bool renderNoisePreview(QuorNoisePreviewWorkerParams const& params, QImage& image,
                        std::function<bool()> const& interrupted);

class QuorNoisePreviewWorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit QuorNoisePreviewWorkerThread(QObject* parent = nullptr);
    // Stops the pass in flight at its next column and waits for the thread.
    ~QuorNoisePreviewWorkerThread() override;

    // Hands new settings to the worker: starts it the first time, otherwise
    // ends the pass in flight and starts one with these settings.
    void render(QuorNoisePreviewWorkerParams const& params);

    // Passes begun so far (finished, abandoned or running).
    int passesBegun() const { return m_passes.load(); }

signals:
    void previewDone(QImage image);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
    std::atomic<bool> m_restart{false};
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_passes{0};
    QuorNoisePreviewWorkerParams m_params;
};

class QuorNoisePreview : public QWidget
{
    Q_OBJECT
public:
    explicit QuorNoisePreview(QWidget* parent = nullptr);

    void setAlgorithm(QString const& algorithm) { m_algorithm = algorithm; }
    QString const& algorithm() const { return m_algorithm; }
    // The source of the fBm settings and dimensions; not owned.
    void setParameterSource(QuorNoiseParameterSource* source) { m_source = source; }
    QuorNoiseParameterSource* parameterSource() const { return m_source; }
    void setScale(float scale) { m_scale = scale; }
    float scale() const { return m_scale; }
    void setOffset(Imath::V3f const& offset) { m_offset = offset; }
    Imath::V3f const& offset() const { return m_offset; }

    // Asks the worker for a picture of the current settings at the widget's
    // size; does nothing while no parameter source is set.
    void refresh();
    void previewDone(QImage const& image);

    QPixmap const& pixmap() const { return m_pixmap; }
    QuorNoisePreviewWorkerThread& worker() { return m_worker; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuorNoisePreviewWorkerThread m_worker;
    QPixmap m_pixmap;
    QString m_algorithm;
    QuorNoiseParameterSource* m_source = nullptr;
    Imath::V3f m_offset{0.0f, 0.0f, 0.0f};
    float m_scale = 0.0f;
};

} // namespace ZK
