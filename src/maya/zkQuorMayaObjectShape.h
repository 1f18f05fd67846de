// What the feather and braid shape nodes share: each evaluates into one
// geometry object of its data type on "outputData", named after the node,
// at the current time, holding the node's prefixed parameters and taking
// its UUID from the "uuid" plug; readers get deep copies of the evaluated
// object; the node keeps its own bounding box.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <maya/MAnimControl.h>
#include <maya/MBoundingBox.h>
#include <maya/MDataBlock.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPoint.h>

#include "geometry/zkGeoObject.h"
#include "zkQuorMayaDrawnShape.h"
#include "zkQuorMayaGeoObjectData.h"
#include "zkQuorMayaShapeSupport.h"

template <typename Data>
class zkQuorMayaObjectShape : public zkQuorMayaDrawnShape
{
public:
    MBoundingBox boundingBox() const override { return m_boundingBox; }

    static inline MObject m_uuid;
    static inline MObject m_outputData;

protected:
    // Evaluates "outputData" (any other plug is not this node's to compute):
    // a new object of the type at the current time with the node's
    // parameters named prefix + "_", which fill(object, time) completes;
    // nodeClass names the node in failures.
    template <typename Fill>
    MStatus computeObject(MPlug const& plug, MDataBlock& block, ZK::GeometryType type, char const* nodeClass,
                          std::string const& prefix, Fill fill)
    {
        namespace S = zkQuorMayaShapeSupport;
        if (plug.partialName(false, false, false, false, false, true) != "outputData")
            return MStatus::kUnknownParameter;
        float const time = static_cast<float>(MAnimControl::currentTime().value());

        MDataHandle handle;
        MObject dataObject;
        auto* data = dynamic_cast<Data*>(
            S::newOutputData(block, m_outputData, Data::id, nodeClass, Data::typeName.asChar(), handle, dataObject));
        if (!data)
            return MStatus::kFailure;

        auto object = std::make_shared<ZK::GeoObject>(name().str(), type);
        object->setSampleTime(time);
        S::copyPrefixedAttributes(thisMObject(), prefix, *object);
        fill(*object, time);
        // A scene may hold any text here; the object then keeps its own fresh UUID.
        S::setUuid(MPlug(thisMObject(), m_uuid).asString(), *object);

        data->setObject(object);
        S::publishOutput(*this, block, plug, handle, dataObject);
        return MStatus::kSuccess;
    }

    // A deep copy of the evaluated object (evaluated when out of date); empty when there is none.
    std::shared_ptr<ZK::GeoObject> evaluatedObject()
    {
        MObject const self = thisMObject();
        if (self.isNull())
            return {};
        std::lock_guard<std::mutex> const lock(m_outputMutex);
        MObject holder;
        auto const* data = dynamic_cast<Data const*>(zkQuorMayaShapeSupport::evaluatedData(self, m_outputData, holder));
        if (!data || !data->object())
            return {};
        return data->object()->deepCopy();
    }

    // A unit outline until the first evaluation.
    MBoundingBox m_boundingBox{MPoint(-0.25, 0.0, -1.0), MPoint(0.25, 1.0, 1.0)};

private:
    std::mutex m_outputMutex;
};
