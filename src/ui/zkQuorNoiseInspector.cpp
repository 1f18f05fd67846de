// The noise registry's threading headers come before Qt's keywords.
#include "samplers/zkQuorNoiseRegistry.h"

#include "zkQuorNoiseInspector.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQtUtils.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorNoisePreview.h"
#include "zkQuorParameterInspector.h"

namespace ZK
{

namespace
{
// The inspected node's parameters; invalid without a graph or element.
QuorGraphParameterCollectionDescription inspectedParameters(QuorGraphEditor* editor, QuorInspectionSet const& set)
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor);
    if (!context || set.empty())
        return QuorGraphParameterCollectionDescription();
    return context->graphDescription()->items().getNode(set.id(), true).asParameters();
}

int intParameter(QuorGraphParameterCollectionDescription const& parameters, char const* name, int fallback)
{
    // The fallback covers both cases: an invalid collection returns it directly, and a valid one
    // passes it on to getValue().
    return parameters ? parameters.getParameter(name).getValue<int>(fallback) : fallback;
}

// The button ids are the dimension counts themselves: pressing "4D" stores 4, and a stored 4 finds
// its button again through group->button(4). The group is a child of page and goes with it.
QButtonGroup* dimensionButtons(QWidget* page, QString const& title, QList<QPair<QString, int>> const& buttons,
                               QHBoxLayout* row)
{
    auto* group = new QButtonGroup(page);
    group->setExclusive(true);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto const& [text, id] : buttons)
    {
        auto* button = new QRadioButton(text);
        group->addButton(button, id);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    row->addWidget(box);
    return group;
}
} // namespace

void connectDimensionRadioButtons(QuorGraphEditor* editor, QuorInspector* inspector, QButtonGroup* group,
                                  QString const& parameterName)
{
    std::string const name = parameterName.toStdString();
    // buttonPressed comes from the user's press and not from setChecked(), so refresh() can check
    // the stored button without writing it back. With the inspector as context object the
    // connection ends when the inspector is destroyed, which the captured raw pointers rely on.
    QObject::connect(group, &QButtonGroup::buttonPressed, inspector, [editor, inspector, group, name](QAbstractButton* button) {
        std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor);
        if (!context || inspector->inspectionSet().empty())
            return;
        context->graphMutation()->setParameter(inspector->inspectionSet().id(), name, group->id(button));
        editor->recordUpdate(true);
        context->invalidate();
    });
}

// --- Configuration pages

NoiseConfigInspector::NoiseConfigInspector(QuorGraphEditor* editor) : NoiseConfigInspector(editor, {3, 4}, false)
{
    // The shared constructor adds no stretch, so that the fBm page can first put its parameters
    // under the buttons. The cast holds because that constructor installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

NoiseConfigInspector::NoiseConfigInspector(QuorGraphEditor* editor, QList<int> const& inputs, bool embedded)
    : m_editor(editor)
{
    auto* outer = new QVBoxLayout;
    setLayout(outer);
    auto* row = new QHBoxLayout;
    if (embedded)
        row->setContentsMargins(0, 0, 0, 0);
    QList<QPair<QString, int>> inputButtons;
    for (int const dimensions : inputs)
        inputButtons.append({QStringLiteral("%1D").arg(dimensions), dimensions});
    m_input = dimensionButtons(this, QStringLiteral("Input"), inputButtons, row);
    m_output = dimensionButtons(this, QStringLiteral("Output"), {{QStringLiteral("1D"), 1}, {QStringLiteral("3D"), 3}}, row);
    outer->addLayout(row, 0);
    // The two parameter names have to match those refresh() reads, or the buttons would show
    // another parameter than the one they store.
    connectDimensionRadioButtons(editor, this, m_input, QStringLiteral("inputDimensions"));
    connectDimensionRadioButtons(editor, this, m_output, QStringLiteral("outputDimensions"));
}

void NoiseConfigInspector::refresh()
{
    QuorGraphParameterCollectionDescription const parameters = inspectedParameters(m_editor, inspectionSet());
    if (!loadedContext(m_editor))
        return;
    for (auto const& [group, name] : {std::pair{m_input, "inputDimensions"}, std::pair{m_output, "outputDimensions"}})
    {
        // button() gives null for an id the group lacks, such as 4 on the cell noise page with its
        // single 3D input button; the check mark then stays where it was.
        if (QAbstractButton* button = group->button(intParameter(parameters, name, 3)))
            button->setChecked(true);
    }
}

// Offers 3D input only. algorithmChosen() stores 3 together with this algorithm, so the node
// agrees with the page.
CellNoiseConfigInspector::CellNoiseConfigInspector(QuorGraphEditor* editor) : NoiseConfigInspector(editor, {3}, false)
{
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

FBMNoiseConfigInspector::FBMNoiseConfigInspector(QuorGraphEditor* editor)
    : NoiseConfigInspector(editor, {3, 4}, true), m_parameters(new QuorParameterInspector(editor))
{
    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->addWidget(m_parameters, 1);
    outer->addStretch(1);
    // The three fields are described by hand here instead of being taken from the node's type.
    // Only float fields get the expression hint, so Lacunarity and Gain have it and Octaves does
    // not.
    auto make = [](char const* name, char const* label, ParameterType type, float high) {
        ParameterInfo info;
        info.name = name;
        info.label = label;
        info.type = type;
        info.softMin = 0.0f;
        info.softMax = high;
        info.expressionHint = type == kParameterFloat;
        return info;
    };
    ParameterCollectionInfo collection;
    // QuorNoiseInspectorParameterSource reads the same three names for the preview, and the group
    // below lists them once more; a renamed parameter has to change in all these places.
    collection.parameters = {make("fbmOctaves", "Octaves", kParameterInt, 0.0f),
                             make("fbmLacunarity", "Lacunarity", kParameterFloat, 10.0f),
                             make("fbmGain", "Gain", kParameterFloat, 10.0f)};
    collection.groups = {ParameterGroupInfo{"fBM", {"fbmOctaves", "fbmLacunarity", "fbmGain"}}};
    m_parameters->setParameterCollection(collection);
}

void FBMNoiseConfigInspector::refresh()
{
    NoiseConfigInspector::refresh();
    if (loadedContext(m_editor))
        m_parameters->refresh();
}

// The nested parameter panel has its own inspection set. Without this hand-over it would keep
// showing the previous element.
void FBMNoiseConfigInspector::onInspectionSetChanged() { m_parameters->setInspectionSet(inspectionSet()); }

// --- Preview parameters

QuorNoiseInspectorParameterSource::QuorNoiseInspectorParameterSource(QuorGraphNoiseSamplerInspector* inspector)
{
    QuorGraphParameterCollectionDescription const parameters =
        inspectedParameters(inspector->editor(), inspector->inspectionSet());
    // An invalid collection leaves the member defaults in place. The fallbacks below repeat those
    // numbers (6 octaves, 1.0 for lacunarity and gain, 3 input and 1 output dimensions), so change
    // both together.
    if (!parameters)
        return;
    m_octaves = getIfConstant<int>(parameters.getParameter("fbmOctaves"), 6);
    m_lacunarity = getIfConstant<float>(parameters.getParameter("fbmLacunarity"), 1.0f);
    m_gain = getIfConstant<float>(parameters.getParameter("fbmGain"), 1.0f);
    m_inputDimensions = intParameter(parameters, "inputDimensions", 3);
    m_outputDimensions = intParameter(parameters, "outputDimensions", 1);
}

// --- Inspector

QuorGraphNoiseSamplerInspector::QuorGraphNoiseSamplerInspector(QuorGraphEditor* editor)
    : QuorDefaultGraphNodeInspector(editor)
{
}

QuorGraphNoiseSamplerInspector::~QuorGraphNoiseSamplerInspector() = default;

ParameterCollectionInfo QuorGraphNoiseSamplerInspector::getParameters()
{
    ParameterCollectionInfo const all = QuorDefaultGraphNodeInspector::getParameters();
    ParameterCollectionInfo collection;
    ParameterGroupInfo group{"Input", {}};
    // This list, not the node's type, sets the order on the page. The algorithm, the dimensions
    // and the fBm values are left out because the "Algorithm" page has controls for them.
    for (char const* name : {"position", "time", "scale", "offset"})
    {
        ParameterInfo picked;
        for (ParameterInfo const& parameter : all.parameters)
        {
            if (parameter.name == name)
            {
                picked = parameter;
                break;
            }
        }
        collection.parameters.push_back(picked);
        group.parameterNames.push_back(name);
    }
    collection.groups.push_back(group);
    return collection;
}

void QuorGraphNoiseSamplerInspector::onRebuildTabs()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_noise = new NoiseConfigInspector(editor());
    m_cellNoise = new CellNoiseConfigInspector(editor());
    m_fbm = new FBMNoiseConfigInspector(editor());
    m_pages = new QStackedLayout;
    // The pages have to stand in the same order as the chooser's items: onRefresh() uses one index
    // for both, so "fbm" is item 2 and page 2.
    m_pages->addWidget(m_noise);
    m_pages->addWidget(m_cellNoise);
    m_pages->addWidget(m_fbm);
    m_algorithm = new QComboBox;
    // The second argument is the string stored in the "algorithm" parameter and looked up by
    // findData(); the first is only the label on screen.
    m_algorithm->addItem(QStringLiteral("Noise"), QStringLiteral("noise"));
    m_algorithm->addItem(QStringLiteral("Cell Noise"), QStringLiteral("cellnoise"));
    m_algorithm->addItem(QStringLiteral("fBM"), QStringLiteral("fbm"));
    layout->addWidget(m_algorithm, 0);
    layout->addLayout(m_pages, 1);
    // Connected after the items are in: the first item added to an empty QComboBox becomes current
    // and emits currentIndexChanged, which would store "noise" in the node during the build.
    connect(m_algorithm, &QComboBox::currentIndexChanged, this, &QuorGraphNoiseSamplerInspector::algorithmChosen,
            Qt::DirectConnection);
    parameterInspector()->parameterEditor()->addCustomPage(QStringLiteral("Algorithm"), page);
    // Each page has its own inspection set, and receiving it also refreshes the page. The casts
    // give the list a single element type.
    for (QuorInspector* config : {static_cast<QuorInspector*>(m_noise), static_cast<QuorInspector*>(m_cellNoise),
                                  static_cast<QuorInspector*>(m_fbm)})
        config->setInspectionSet(inspectionSet());
}

// Only stores the choice. The visible page and the preview follow in onRefresh(), which reads the
// algorithm back from the node.
void QuorGraphNoiseSamplerInspector::algorithmChosen(int index)
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    // A QComboBox reports index -1 when it has no current item, which is no algorithm to store.
    if (index < 0 || !context)
        return;
    std::string const algorithm = m_algorithm->itemData(index).toString().toStdString();
    ID const id = inspectionSet().id();
    context->graphMutation()->setParameter(id, "algorithm", algorithm);
    // A node that used 4D noise would otherwise keep inputDimensions at 4, a value the cell noise
    // page has no button for. Both parameters are set before the one recordUpdate().
    if (algorithm == "cellnoise")
        context->graphMutation()->setParameter(id, "inputDimensions", 3);
    editor()->recordUpdate(true);
    context->invalidate();
}

void QuorGraphNoiseSamplerInspector::onRebuild()
{
    // The base build puts the parameter pages into the content layout first, so the preview added
    // afterwards lands below them. It also calls onRebuildTabs(), which creates the chooser and
    // its pages.
    QuorDefaultGraphNodeInspector::onRebuild();
    m_preview = new QuorNoisePreview;
    // The preview is a square of 200 units times the display scale: a factor of 1.5 gives 300 by
    // 300.
    int const side = int(200 * QtUtils::scaleFactor());
    m_preview->setFixedSize(side, side);
    m_previewBox = new QGroupBox(QStringLiteral("Preview"));
    auto* row = new QHBoxLayout(m_previewBox);
    row->addStretch();
    row->addWidget(m_preview);
    row->addStretch();
    inspectorLayout()->addWidget(m_previewBox);
}

void QuorGraphNoiseSamplerInspector::onRefresh()
{
    QuorDefaultGraphNodeInspector::onRefresh();
    QuorGraphParameterCollectionDescription const parameters = inspectedParameters(editor(), inspectionSet());
    // m_preview is created last in a build and turns null when its widget is deleted, so it also
    // vouches for the plain pointers to the chooser and the pages used below.
    if (!parameters || !m_preview)
        return;
    QString const algorithm =
        QString::fromStdString(parameters.getParameter("algorithm").getValue<std::string>(std::string()));
    float const scale = getIfConstant<float>(parameters.getParameter("scale"), 1.0f);
    Imath::V3f const offset = getIfConstant<Imath::V3f>(parameters.getParameter("offset"), Imath::V3f(0.0f));
    // findData() gives -1 for an algorithm that no item carries. The chooser then shows no
    // selection, and the stack stays on its current page.
    int const index = m_algorithm->findData(algorithm);
    {
        // Showing the stored algorithm is not a choice: nothing is written back.
        QSignalBlocker blocker(m_algorithm);
        m_algorithm->setCurrentIndex(index);
    }
    // The blocked chooser announces nothing, and algorithmChosen() does not switch pages either,
    // so the page is set here.
    if (index >= 0)
        m_pages->setCurrentIndex(index);
    // The hidden pages are refreshed too, so each one already shows the stored values when the
    // algorithm changes.
    m_noise->refresh();
    m_cellNoise->refresh();
    m_fbm->refresh();
    // A source reads the node's values once, in its constructor, so each refresh needs a new one;
    // the previous one would still report the old octaves or dimensions.
    m_source = std::make_shared<QuorNoiseInspectorParameterSource>(this);
    m_preview->setAlgorithm(algorithm);
    m_preview->setParameterSource(m_source.get());
    m_preview->setScale(scale);
    m_preview->setOffset(offset);
    m_preview->refresh();
}

} // namespace ZK
