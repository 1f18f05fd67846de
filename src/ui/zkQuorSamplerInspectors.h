#pragma once

// Default node inspectors whose input-object field lists only the inputs the
// node can read: groom inputs for the groom sampler, geometry for the
// geometry sampler, and for the Import node the kind its "type" names.

#include "zkQuorGraphInputObjectListModel.h"
#include "zkQuorNodeInspector.h"

namespace ZK
{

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

} // namespace ZK
