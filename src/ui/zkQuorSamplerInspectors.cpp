// The ramp text of the core comes first: its threading headers must be read
// before Qt defines its keywords.
#include "samplers/zkQuorCurveSampler.h"

#include "zkQuorSamplerInspectors.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQuorExprCurve.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorParameterEditor.h"
#include "zkQuorParameterInspector.h"
#include "zkQuorParameterWidgets.h"

namespace ZK
{

// Finds the row by parameter name and narrows the object list its button offers. A missing
// inspector, row or model, or a row with another kind of widget, ends the call without effect, so
// the rows must exist before it is called.
void setInputObjectKind(QuorDefaultGraphNodeInspector const& inspector, QString const& name,
                        QuorGraphInputObjectListModel::ImportType type)
{
    if (!inspector.parameterInspector())
        return;
    QuorParameterEditor* row = inspector.parameterInspector()->parameterEditor()->getParameterEditor(name);
    auto* widget = row ? qobject_cast<QuorInputObjectListParameterWidget*>(row->editorWidget()) : nullptr;
    if (QuorGraphInputObjectListModel* model = widget ? widget->model() : nullptr)
        model->setImportType(type);
}

// The base refresh runs first, so the kind is applied to the rows as they stand after it.
void QuorGraphGroomSamplerInspector::onRefresh()
{
    QuorDefaultGraphNodeInspector::onRefresh();
    setInputObjectKind(*this, QStringLiteral("groom"), QuorGraphInputObjectListModel::Groom);
}

void QuorGraphGeometrySamplerInspector::onRefresh()
{
    QuorDefaultGraphNodeInspector::onRefresh();
    setInputObjectKind(*this, QStringLiteral("geometry"), QuorGraphInputObjectListModel::Geometry);
}

// The object list follows the node's own "type" parameter, so it is set again on each refresh.
void QuorGraphImportNodeInspector::onRefresh()
{
    QuorDefaultGraphNodeInspector::onRefresh();
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    if (!context)
        return;
    QuorGraphNodeDescription const node = context->graphDescription()->items().getNode(inspectionSet().id(), true);
    // A missing node counts as 0, as does a parameter without a value. The cast below takes 1 to 5
    // straight over as ImportType, so those enumerators and the node's type numbers have to stay
    // in step; 0 or 6 falls back to Geometry.
    int const kind = node ? node.asParameters().getParameter("type").getValue<int>(0) : 0;
    setInputObjectKind(*this, QStringLiteral("geometry"),
                       kind >= 1 && kind <= 5 ? QuorGraphInputObjectListModel::ImportType(kind)
                                              : QuorGraphInputObjectListModel::Geometry);
}

// --- Float curve

void QuorGraphFloatCurveSamplerInspector::onRebuild()
{
    QuorDefaultGraphNodeInspector::onRebuild();
    m_curve = new QuorExprCurve(this, QStringLiteral("Pos"), QStringLiteral("Val"), QStringLiteral("Interp"), false);
    auto* box = new QVBoxLayout;
    box->addWidget(m_curve);
    box->addStretch(1);
    inspectorLayout()->addLayout(box);
    inspectorLayout()->addStretch(1);
    CurveScene* scene = m_curve->scene();
    // The scene's start and end signals open and commit a transaction, so the ramps written
    // between them form one undo step. Direct connections run each handler before the scene's emit
    // returns, which keeps begin, write and commit in the order of the signals.
    connect(scene, &CurveScene::interactionStarted, this, [this] { editor()->beginTransaction(); },
            Qt::DirectConnection);
    connect(scene, &CurveScene::interactionEnded, this, [this] { editor()->commitTransaction(); },
            Qt::DirectConnection);
    connect(scene, &CurveScene::curveChanged, this, &QuorGraphFloatCurveSamplerInspector::writeRamp,
            Qt::DirectConnection);
}

// Writes the whole ramp, not just the moved point: all control points are copied in scene order
// and replace the node's config text. onRefresh() does the reverse, so the two must agree on how
// position, value and interpolation are carried over.
void QuorGraphFloatCurveSamplerInspector::writeRamp()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    if (!context || !m_curve)
        return;
    std::vector<QuorRampPoint> points;
    for (ExprCurve::CV const& cv : m_curve->scene()->cvs)
        points.push_back({cv._pos, cv._val, int(cv._interp)});
    context->graphMutation()->setNodeConfig(inspectionSet().id(), QuorRampText::write(points));
    editor()->recordUpdate(true);
}

// Rebuilds the scene's points from the node's config text. A node that is not found leaves the
// list empty, which clears the curve.
void QuorGraphFloatCurveSamplerInspector::onRefresh()
{
    QuorDefaultGraphNodeInspector::onRefresh();
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    if (!context || !m_curve)
        return;
    QuorGraphNodeDescription const node = context->graphDescription()->items().getNode(inspectionSet().id(), true);
    std::vector<QuorRampPoint> points;
    if (node)
        QuorRampText::read(node.config(), points);
    CurveScene* scene = m_curve->scene();
    scene->cvs.clear();
    for (QuorRampPoint const& point : points)
        scene->cvs.emplace_back(point.position, point.value, T_INTERP(point.interpolation));
    // The selection is an index and may outlive its point: with three points left, index 2 is kept
    // and index 3 is dropped. This is settled before the points are drawn.
    if (scene->selectedIndex() >= int(scene->cvs.size()))
        scene->setSelectedIndex(-1);
    // The points were replaced directly in the container, so the curve has to be rebuilt from them
    // before it and its points are drawn.
    scene->rebuildCurve();
    scene->drawPoly();
    scene->drawPoints();
}

// --- Expression

QLabel* createDescLabel(QString const& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #999999;"));
    return label;
}

QLabel* createVarLabel(QString const& text)
{
    auto* label = new QLabel(text);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return label;
}

// Builds its own pages without calling the base onRebuild(), which is why onRefresh() fills both
// the expression field and the parameter inspector itself.
void QuorGraphExpressionSamplerInspector::onRebuild()
{
    m_expression = new QuorExpressionParameterWidget;
    auto* tabs = new QTabWidget;

    auto* expressionPage = new QWidget;
    auto* expressionLayout = new QVBoxLayout(expressionPage);
    expressionLayout->addWidget(m_expression, 1);
    auto* help = new QWidget;
    auto* grid = new QGridLayout(help);
    grid->addWidget(new QLabel(QStringLiteral("Press %1 to evaluate expression while typing.")
                                   .arg(QKeySequence(QStringLiteral("Ctrl+Return")).toString(QKeySequence::NativeText))),
                    0, 0, 1, 2);
    grid->addWidget(createDescLabel(QStringLiteral("Float inputs:")), 2, 0);
    grid->addWidget(createVarLabel(QStringLiteral("$f0...$f3")), 2, 1, Qt::AlignLeft);
    grid->addWidget(createDescLabel(QStringLiteral("Vector inputs:")), 3, 0);
    grid->addWidget(createVarLabel(QStringLiteral("$v0...$v3")), 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    expressionLayout->addWidget(help, 0);

    auto* parametersPage = new QWidget;
    auto* parametersLayout = new QVBoxLayout(parametersPage);
    m_parameters = new QuorParameterInspector(editor());
    parametersLayout->addWidget(m_parameters);
    ParameterCollectionInfo collection;
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    TypeInfo const* info = context ? context->typeRegistry()->getTypeInfo("expression") : nullptr;
    // The size test protects the index below. Without a context or a second group the collection
    // stays empty and the Parameters page has no rows.
    if (info && info->parameterGroups.size() > 1)
    {
        // The sampler's inputs are its second group.
        ParameterGroupInfo const& inputs = info->parameterGroups[1];
        collection.groups.push_back(inputs);
        // Collects the descriptions in the order the group names them. The first match wins, and a
        // name without a match still adds a default entry, so there is one parameter for each
        // name.
        for (std::string const& name : inputs.parameterNames)
        {
            ParameterInfo parameter;
            for (ParameterInfo const& candidate : info->parameters)
            {
                if (candidate.name == name)
                {
                    parameter = candidate;
                    break;
                }
            }
            collection.parameters.push_back(parameter);
        }
    }
    // At most one group is passed in, so a tab bar inside this page would have a single tab.
    m_parameters->parameterEditor()->setNoTabsForSingleGroup(true);
    m_parameters->setParameterCollection(collection);
    m_parameters->setInspectionSet(inspectionSet());

    tabs->addTab(expressionPage, QStringLiteral("Expression"));
    tabs->addTab(parametersPage, QStringLiteral("Parameters"));
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->addWidget(tabs);
    inspectorLayout()->addWidget(holder);
    // Captured by value, so text reported late, for instance when the field loses focus, still
    // goes to the element this page was built for and not to whatever is inspected by then.
    ID const id = inspectionSet().id();
    connect(m_expression, &QuorParameterWidget::valueChanged, this,
            [this, id](QString const& text) { writeExpression(id, text); });
}

// Stores the text, records the update and then invalidates the context, in that order, so the
// record and whatever is evaluated afterwards both rest on the new expression.
void QuorGraphExpressionSamplerInspector::writeExpression(ID const& id, QString const& text)
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    if (!context)
        return;
    QuorGraphElementDescription const element = context->graphDescription()->items().getElement(id, true);
    std::string const stored =
        element ? element.asParameters().getParameter("expression").getValue<std::string>(std::string()) : std::string();
    std::string const value = text.toStdString();
    // Unchanged text must not add an undo step or cause a new evaluation. An element that is not
    // found compares as an empty string.
    if (value == stored)
        return;
    context->graphMutation()->setParameter(id, "expression", value);
    editor()->recordUpdate(true);
    context->invalidate();
}

// Uses setValue(), which emits nothing, so a refresh never leads back into writeExpression().
// After the user's own edit the stored text is the same, and the field and its cursor are left
// alone.
void QuorGraphExpressionSamplerInspector::onRefresh()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    // Testing m_expression also covers m_parameters, since onRebuild() creates both.
    if (!context || !m_expression)
        return;
    QuorGraphElementDescription const element = context->graphDescription()->items().getElement(inspectionSet().id(), true);
    m_expression->setValue(
        element ? QString::fromStdString(element.asParameters().getParameter("expression").getValue<std::string>(std::string()))
                : QString());
    m_parameters->refresh();
}

} // namespace ZK
