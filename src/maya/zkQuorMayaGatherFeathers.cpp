// The main shape node's gathering of connected feather and braid nodes: each
// hands over a copy of its object, which enters the graph's inputs.
#include <maya/MFnDependencyNode.h>

#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaBraid.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaFeather.h"

void zkQuorMaya::gatherFeather(MFnDependencyNode const& node)
{
    auto* feather = dynamic_cast<zkQuorMayaFeather*>(node.userNode());
    if (!feather)
        return;
    std::shared_ptr<ZK::GeoObject> const object = feather->getFeather();
    if (!object)
        return;
    object->setSampleTime(m_sampleTime);
    object->setName(zkQuorMayaContext::handleObjectNames(MString(object->getName().c_str())).str());
    // Replaces an object of that name: a feather keeps no earlier time samples.
    m_graph->addObject(object);
}

void zkQuorMaya::gatherBraid(MFnDependencyNode const& node)
{
    auto* braid = dynamic_cast<zkQuorMayaBraid*>(node.userNode());
    if (!braid)
        return;
    std::shared_ptr<ZK::GeoObject> const object = braid->getBraid();
    if (!object)
        return;
    object->setSampleTime(m_sampleTime);
    object->setName(zkQuorMayaContext::handleObjectNames(MString(object->getName().c_str())).str());
    // Braids keep their earlier time samples (render sample generation gathers several).
    std::shared_ptr<ZK::GeoObject> const existing = m_graph->getObject(object->getName());
    if (existing && existing->getGeometryType() == object->getGeometryType())
        existing->combineDynamicSamples(object);
    else
        m_graph->addObject(object);
}
