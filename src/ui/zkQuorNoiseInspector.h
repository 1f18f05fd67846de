#pragma once

// The noise sampler's inspector: its placement parameters on the "Input"
// page, the algorithm and its dimensions on the "Algorithm" page, and a live
// preview of the noise under the pages.

#include <memory>

#include "samplers/zkQuorNoiseRegistry.h"
#include "zkQuorNoisePreview.h"

#include <QPointer>
#include "zkQuorNodeInspector.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QStackedLayout;

namespace ZK
{

class QuorNoisePreview;
class QuorParameterInspector;
class QuorGraphNoiseSamplerInspector;

// Presses of a dimension button store the button's id into the parameter
// `parameterName` of the inspected node.
void connectDimensionRadioButtons(QuorGraphEditor* editor, QuorInspector* inspector, QButtonGroup* group,
                                  QString const& parameterName);

// One page of algorithm settings: radio buttons for the input and output
// dimensions.
class NoiseConfigInspector : public QuorInspector
{
    Q_OBJECT
public:
    explicit NoiseConfigInspector(QuorGraphEditor* editor);
    void refresh() override;
    QButtonGroup* inputGroup() const { return m_input; }
    QButtonGroup* outputGroup() const { return m_output; }

protected:
    NoiseConfigInspector(QuorGraphEditor* editor, QList<int> const& inputs, bool embedded);

    QuorGraphEditor* m_editor;
    QButtonGroup* m_input;
    QButtonGroup* m_output;
};

class CellNoiseConfigInspector : public NoiseConfigInspector
{
    Q_OBJECT
public:
    explicit CellNoiseConfigInspector(QuorGraphEditor* editor);
};

class FBMNoiseConfigInspector : public NoiseConfigInspector
{
    Q_OBJECT
public:
    explicit FBMNoiseConfigInspector(QuorGraphEditor* editor);
    void refresh() override;
    void onInspectionSetChanged() override;
    QuorParameterInspector* parameterInspector() const { return m_parameters; }

private:
    QuorParameterInspector* m_parameters;
};

// The fBm and dimension settings of the inspected node, read once.
class QuorNoiseInspectorParameterSource : public QuorNoiseParameterSource
{
public:
    explicit QuorNoiseInspectorParameterSource(QuorGraphNoiseSamplerInspector* inspector);
    Imath::V3f position() override { return Imath::V3f(0.0f); }
    float time() override { return 0.0f; }
    int fbmOctaves() override { return m_octaves; }
    float fbmLacunarity() override { return m_lacunarity; }
    float fbmGain() override { return m_gain; }
    int inputDimensions() override { return m_inputDimensions; }
    int outputDimensions() override { return m_outputDimensions; }

private:
    int m_octaves = 6;
    float m_lacunarity = 1.0f;
    float m_gain = 1.0f;
    int m_inputDimensions = 3;
    int m_outputDimensions = 1;
};

class QuorGraphNoiseSamplerInspector : public QuorDefaultGraphNodeInspector
{
    Q_OBJECT
public:
    explicit QuorGraphNoiseSamplerInspector(QuorGraphEditor* editor);
    ~QuorGraphNoiseSamplerInspector() override;

    void onRefresh() override;
    void onRebuild() override;
    ParameterCollectionInfo getParameters() override;
    void onRebuildTabs() override;

    QComboBox* algorithmChooser() const { return m_algorithm; }
    QStackedLayout* algorithmPages() const { return m_pages; }
    NoiseConfigInspector* noisePage() const { return m_noise; }
    CellNoiseConfigInspector* cellNoisePage() const { return m_cellNoise; }
    FBMNoiseConfigInspector* fbmPage() const { return m_fbm; }
    QuorNoisePreview* preview() const { return m_preview.data(); }
    QGroupBox* previewBox() const { return m_previewBox; }

private:
    void algorithmChosen(int index);

    // The widgets of the latest build; they go with it.
    QPointer<QuorNoisePreview> m_preview;
    QGroupBox* m_previewBox = nullptr;
    QComboBox* m_algorithm = nullptr;
    QStackedLayout* m_pages = nullptr;
    NoiseConfigInspector* m_noise = nullptr;
    CellNoiseConfigInspector* m_cellNoise = nullptr;
    FBMNoiseConfigInspector* m_fbm = nullptr;
    std::shared_ptr<QuorNoiseInspectorParameterSource> m_source;
};

} // namespace ZK
