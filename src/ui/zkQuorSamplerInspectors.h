#pragma once

// Default node inspectors whose input-object field lists only the inputs the
// node can read: groom inputs for the groom sampler, geometry for the
// geometry sampler, and for the Import node the kind its "type" names.

#include <QPointer>

#include "zkQuorExprCurve.h"
#include "zkQuorGraphInputObjectListModel.h"
#include "zkQuorParameterWidgets.h"
#include "zkQuorNodeInspector.h"

class QLabel;

namespace ZK
{

class QuorExprCurve;
class QuorExpressionParameterWidget;

// Lists only objects of that kind in the object-list field of the parameter
// `name`; other fields are left alone.
void setInputObjectKind(QuorDefaultGraphNodeInspector const& inspector, QString const& name,
                        QuorGraphInputObjectListModel::ImportType type);

class QuorGraphGroomSamplerInspector : public QuorDefaultGraphNodeInspector
{
    Q_OBJECT
public:
    using QuorDefaultGraphNodeInspector::QuorDefaultGraphNodeInspector;
    void onRefresh() override;
};

class QuorGraphGeometrySamplerInspector : public QuorDefaultGraphNodeInspector
{
    Q_OBJECT
public:
    using QuorDefaultGraphNodeInspector::QuorDefaultGraphNodeInspector;
    void onRefresh() override;
};

class QuorGraphImportNodeInspector : public QuorDefaultGraphNodeInspector
{
    Q_OBJECT
public:
    using QuorDefaultGraphNodeInspector::QuorDefaultGraphNodeInspector;
    void onRefresh() override;
};

// The float-curve sampler: its parameters and, below them, a ramp editor
// whose points are stored in the node's configuration text.
class QuorGraphFloatCurveSamplerInspector : public QuorDefaultGraphNodeInspector
{
    Q_OBJECT
public:
    using QuorDefaultGraphNodeInspector::QuorDefaultGraphNodeInspector;
    void onRefresh() override;
    void onRebuild() override;
    QuorExprCurve* curveEditor() const { return m_curve.data(); }

private:
    void writeRamp();

    QPointer<QuorExprCurve> m_curve;
};

// The expression sampler: the expression text on one tab, the sampler's
// inputs on the other.
class QuorGraphExpressionSamplerInspector : public QuorGraphNodeInspector
{
    Q_OBJECT
public:
    using QuorGraphNodeInspector::QuorGraphNodeInspector;
    void onRefresh() override;
    void onRebuild() override;
    QuorExpressionParameterWidget* expressionWidget() const { return m_expression.data(); }
    QuorParameterInspector* parameterInspector() const { return m_parameters.data(); }

private:
    void writeExpression(ID const& id, QString const& text);

    QPointer<QuorExpressionParameterWidget> m_expression;
    QPointer<QuorParameterInspector> m_parameters;
};

QLabel* createDescLabel(QString const& text);
QLabel* createVarLabel(QString const& text);

} // namespace ZK
