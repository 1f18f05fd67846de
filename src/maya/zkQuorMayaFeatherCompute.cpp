// Evaluation of the feather node into one feather geometry object.
#include <iostream>

#include <maya/MAnimControl.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPluginData.h>

#include "geometry/zkGeoObject.h"
#include "zkQuorMayaFeather.h"
#include "zkQuorMayaFeatherData.h"
#include "zkQuorMayaShapeSupport.h"

MStatus zkQuorMayaFeather::compute(MPlug const& plug, MDataBlock& block)
{
    if (plug.partialName(false, false, false, false, false, true) != "outputData")
        return MStatus::kUnknownParameter;
    float const time = static_cast<float>(MAnimControl::currentTime().value());

    MDataHandle handle;
    MObject dataObject;
    auto* data = dynamic_cast<zkQuorMayaFeatherData*>(
        zkQuorMayaShapeSupport::newOutputData(block, m_outputData, zkQuorMayaFeatherData::id, "zkQuorMayaFeather",
                                              "zkQuorMayaFeatherData", handle, dataObject));
    if (!data)
        return MStatus::kFailure;

    auto object = std::make_shared<ZK::GeoObject>(name().str(), ZK::GeometryType::Feather);
    object->setSampleTime(time);
    if (wantsCustomGeometry())
    {
        object->setMetaDataBoolean("customFeatherGeometry", true);
        object->setMetaDataString("customFeatherGeometryFileName", getCustomGeometryFileName().str());
    }
    getFeatherAttributes(object);
    auto positions = object->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static);
    auto rest = object->addAttribute<Imath::V3f>("Pundef", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static);
    zkQuorMayaShapeSupport::setWorldTransform(thisMObject(), *object);

    MVectorArray cvs;
    auto& p = positions->writable(positions->time());
    if (getCVs(cvs))
    {
        for (unsigned int i = 0; i < cvs.length(); ++i)
            p.emplace_back(static_cast<float>(cvs[i].x), static_cast<float>(cvs[i].y), static_cast<float>(cvs[i].z));
        rest->writable(rest->time()) = p;
    }
    for (char const* normal : {"N", "Nundef"})
    {
        auto normals = object->addAttribute<Imath::V3f>(normal, ZK::AttributeTypes::Vertex, 0,
                                                        ZK::AttributeTypes::Static);
        normals->writable(normals->time()).assign(p.size(), Imath::V3f(0.0f, 0.0f, 1.0f));
    }
    updateBoundingBox();
    // A scene may hold any text here; the object then keeps its own fresh UUID.
    zkQuorMayaShapeSupport::setUuid(MPlug(thisMObject(), m_uuid).asString(), *object);

    data->setFeather(object);
    zkQuorMayaShapeSupport::publishOutput(*this, block, plug, handle, dataObject);
    return MStatus::kSuccess;
}

void zkQuorMayaFeather::getFeatherAttributes(std::shared_ptr<ZK::GeoObject> object)
{
    if (object)
        zkQuorMayaShapeSupport::copyPrefixedAttributes(thisMObject(), "feather", *object);
}

std::shared_ptr<ZK::GeoObject> zkQuorMayaFeather::getFeather()
{
    MObject const self = thisMObject();
    if (self.isNull())
        return {};
    std::lock_guard<std::mutex> const lock(m_outputMutex);
    MObject holder;
    auto const* data =
        dynamic_cast<zkQuorMayaFeatherData const*>(zkQuorMayaShapeSupport::evaluatedData(self, m_outputData, holder));
    if (!data || !data->getFeather())
        return {};
    return data->getFeather()->deepCopy();
}
