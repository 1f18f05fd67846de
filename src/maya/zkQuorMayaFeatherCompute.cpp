// Evaluation of the feather node into one feather geometry object.
#include "geometry/zkGeoObject.h"
#include "zkQuorMayaFeather.h"
#include "zkQuorMayaShapeSupport.h"

// Leaves the evaluation steps to computeObject and supplies the callback that fills the object.
// The callback ignores its float argument, so fillObject gets no value from it.
MStatus zkQuorMayaFeather::compute(MPlug const& plug, MDataBlock& block)
{
    return computeObject(plug, block, ZK::GeometryType::Feather, "zkQuorMayaFeather", "feather",
                         [&](ZK::GeoObject& object, float) { fillObject(object); });
}

void zkQuorMayaFeather::fillObject(ZK::GeoObject& object)
{
    if (wantsCustomGeometry())
    {
        object.setMetaDataBoolean("customFeatherGeometry", true);
        object.setMetaDataString("customFeatherGeometryFileName", getCustomGeometryFileName().str());
    }
    auto positions = object.addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static);
    auto rest = object.addAttribute<Imath::V3f>("Pundef", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static);
    zkQuorMayaShapeSupport::setWorldTransform(thisMObject(), object);

    MVectorArray cvs;
    auto& p = positions->writable(positions->time());
    // If getCVs fails, nothing is appended to p and the rest positions are not written; the
    // normals below still follow p's size.
    if (getCVs(cvs))
    {
        for (unsigned int i = 0; i < cvs.length(); ++i)
            p.emplace_back(static_cast<float>(cvs[i].x), static_cast<float>(cvs[i].y), static_cast<float>(cvs[i].z));
        // Pundef becomes a copy of P, so both hold the same points in the same order.
        rest->writable(rest->time()) = p;
    }
    for (char const* normal : {"N", "Nundef"})
    {
        auto normals = object.addAttribute<Imath::V3f>(normal, ZK::AttributeTypes::Vertex, 0,
                                                       ZK::AttributeTypes::Static);
        // Each point gets the normal +Z. Taking the count from p keeps one normal per point, for
        // example ten normals for ten control points.
        normals->writable(normals->time()).assign(p.size(), Imath::V3f(0.0f, 0.0f, 1.0f));
    }
    updateBoundingBox();
}

std::shared_ptr<ZK::GeoObject> zkQuorMayaFeather::getFeather()
{
    return evaluatedObject();
}
