#include "zkQuorSamplerInspectors.h"

#include "graph/zkQuorGraphDescription.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorParameterEditor.h"
#include "zkQuorParameterInspector.h"
#include "zkQuorParameterWidgets.h"

namespace ZK
{

void setInputObjectKind(QuorDefaultGraphNodeInspector const& inspector, QString const& name,
                        QuorGraphInputObjectListModel::ImportType type)
{
    if (!inspector.parameterInspector())
        return;
    QuorParameterEditor* row = inspector.parameterInspector()->parameterEditor()->getParameterEditor(name);
    auto* widget = row ? qobject_cast<QuorInputObjectListParameterWidget*>(row->editorWidget()) : nullptr;
    if (auto* model = widget ? qobject_cast<QuorGraphInputObjectListModel*>(widget->model()) : nullptr)
        model->setImportType(type);
}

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

void QuorGraphImportNodeInspector::onRefresh()
{
    QuorDefaultGraphNodeInspector::onRefresh();
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    if (!context)
        return;
    QuorGraphNodeDescription const node = context->graphDescription()->items().getNode(inspectionSet().id(), true);
    int const kind = node ? node.asParameters().getParameter("type").getValue<int>(0) : 0;
    setInputObjectKind(*this, QStringLiteral("geometry"),
                       kind >= 1 && kind <= 5 ? QuorGraphInputObjectListModel::ImportType(kind)
                                              : QuorGraphInputObjectListModel::Geometry);
}

} // namespace ZK
