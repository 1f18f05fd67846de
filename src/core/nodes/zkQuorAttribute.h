#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkStrandLayout.h"

class zkQuorStrandSystem;
namespace ZK
{
class GeoFibresFn;
class GeoTriMeshFn;
} // namespace ZK

// Gives every object it accepts one new named attribute, float or vector, at
// a chosen detail level, from the "default" parameter evaluated per element
// (so an expression or any sampler can drive it), optionally multiplied by a
// value sampled from a groom on input 1 at the element's undeformed root.
// It can map an attribute to the name hosts and renderers emit, and offers
// ready-made geometric attributes: reference positions ("Pref"), strand roots
// ("root"), tangents, the face index, arc lengths, a curve basis marker,
// per-point texture coordinates of meshes ("vtxcoord") and a new length per
// strand.
//
//   preObject   the new attribute (held apart from the object), the groom,
//               the geometric attributes, sized
//   engine      geometric values, then the new attribute's values
//   postObject  installs the new attribute, records the mapping
class zkQuorAttribute : public zkQuorDeclaredNode<zkQuorAttribute>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorAttribute() override;

    void initialize() override;
    bool accepts(ZK::GeometryType type) const override;
    bool preObject() override;
    void engine(Range const& range) override;
    void postObject() override;

private:
    void m_clear();
    void m_prepareGroom(bool floatKind);
    void m_prepareGeometric(std::shared_ptr<ZK::GeoObject> const& object);
    void m_geometricValues(Range const& range);

    template <typename T>
    void m_assignAttribute(Range const& range);
    template <typename T>
    void m_sampleGroomAttribute(Range const& range, ZK::Attribute<T>& groomAttribute, bool interpolate,
                                std::vector<T>& multipliers);
    template <typename T>
    std::vector<T>* m_targetValues() const;
    // The rest position and normal and the element id of element e, for the
    // groom query.
    void m_groomQueryPoint(std::size_t e, Imath::V3f& position, Imath::V3f& normal, int& id) const;

    // The attribute under construction, its detail type and its values.
    std::shared_ptr<ZK::AttributeBase> m_attribute;
    int m_detail = 0;
    std::vector<float>* m_floatValues = nullptr;
    std::vector<Imath::V3f>* m_vectorValues = nullptr;
    // The groom to sample, its attribute (when its element type matches the
    // new attribute's), and the element data its queries need.
    std::shared_ptr<zkQuorStrandSystem> m_groom;
    std::shared_ptr<ZK::AttributeBase> m_groomAttribute;
    std::vector<Imath::V3f> const* m_Pundef = nullptr;
    std::vector<Imath::V3f> const* m_Nundef = nullptr;
    std::vector<float> const* m_id = nullptr;
    std::int64_t m_seed = 0;
    // The mesh function set for per-point texture coordinates.
    std::shared_ptr<ZK::GeoTriMeshFn> m_mesh;

    // Per-object tables of the geometric attributes.
    bool m_fibres = false;
    ZK::StrandLayout m_layout;
    std::unique_ptr<ZK::GeoFibresFn> m_fibresFn;
    std::vector<Imath::V3f>* m_root = nullptr;
    std::vector<Imath::V3f>* m_tangent = nullptr;
    std::vector<float>* m_arcLength = nullptr;
    std::vector<Imath::V3f>* m_vtxcoord = nullptr;
    std::vector<float> const* m_length = nullptr;
    bool m_setLength = false;
};
