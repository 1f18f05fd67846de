#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "geometry/zkAttribute.h"
#include "samplers/zkQuorSamplerObjectCache.h"

class zkQuorParameter;

namespace ZK
{

class GeoTriMeshFn;
class QuorTypeFactory;

// Drives a parameter of a particle or fibre node from a mesh among the
// graph's inputs: each element, moved by its pending motion, is projected
// onto the mesh, and the closest point, its normal, the vector or distance to
// it, the face hit or a mesh point attribute there is returned in the
// element's rest frame.
class QuorGeometrySampler : public QuorSampler
{
public:
    enum Mode
    {
        kClosestPoint = 0,
        kClosestNormal = 1,
        kVectorToClosestPoint = 2,
        kDistance = 3,
        kFaceIndex = 4,
        kAttribute = 5
    };

    QuorGeometrySampler();
    ~QuorGeometrySampler() override;

    std::shared_ptr<QuorSamplerBinding> prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                int output) override;
    std::string samplerTypeName() const override { return "geometry"; }
    std::string niceName() const override { return "Geometry"; }

    std::shared_ptr<zkQuorParameter> const& geometryNameParameter() const { return m_geometryName; }
    std::shared_ptr<zkQuorParameter> const& attributeNameParameter() const { return m_attributeName; }
    std::shared_ptr<zkQuorParameter> const& modeParameter() const { return m_mode; }

    // The mesh function set of a mesh object over "P" and "N", with its k-d
    // tree built; one copy serves every binding while the object is unchanged.
    std::shared_ptr<GeoTriMeshFn> meshFunctionSet(std::shared_ptr<GeoObject> const& mesh);

    // "Closest Point", "Closest Normal", "Vector To Closest Point", "Distance",
    // "Face Index", "Attribute": the values 0 to 5 of "mode".
    static char const* const modeEnum[];

    static std::shared_ptr<QuorTypeFactory> const factory;

private:
    std::shared_ptr<zkQuorParameter> m_geometryName;
    std::shared_ptr<zkQuorParameter> m_mode;
    std::shared_ptr<zkQuorParameter> m_attributeName;
    QuorSamplerObjectCache<GeoTriMeshFn> m_meshes;
};

class QuorGeometrySamplerBinding : public QuorSamplerBinding
{
public:
    QuorGeometrySamplerBinding(std::shared_ptr<QuorGeometrySampler> const& sampler,
                               std::shared_ptr<QuorSamplerContext> const& context, int output);
    ~QuorGeometrySamplerBinding() override;

    QuorSample evaluate() override;
    bool validateSelf() override { return m_valid; }

    std::shared_ptr<GeoTriMeshFn> const& mesh() const { return m_mesh; }

private:
    bool m_valid = false;
    std::int32_t m_mode = 0;
    std::shared_ptr<GeoTriMeshFn> m_mesh;
    std::shared_ptr<GeoObject> m_object;
    std::shared_ptr<AttributeBase> m_meshAttribute;
    std::shared_ptr<Attribute<Imath::V3f>> m_positions;
    std::shared_ptr<Attribute<Imath::V3f>> m_motionOffsets;
    std::shared_ptr<Attribute<float>> m_motionRotations;
    std::shared_ptr<Attribute<int>> m_rootIndices;
    // The mesh attribute's values at its current time, read once (mode 5).
    std::vector<float> const* m_floatValues = nullptr;
    std::vector<Imath::V3f> const* m_vectorValues = nullptr;
};

} // namespace ZK
