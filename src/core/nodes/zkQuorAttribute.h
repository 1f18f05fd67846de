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
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 17 us.
    static constexpr std::size_t kEngineGrain = 8;
    std::size_t engineGrain() const override { return kEngineGrain; }

    void initialize() override;
    bool accepts(ZK::GeometryType type) const override;
    bool preObject() override;
    void engine(Range const& range) override;
    void postObject() override;

private:
    // What preObject gathers of the current object for the engine, read and
    // never written by it.
    struct Tables
    {
        // The new attribute's detail type.
        int detail = 0;
        // The groom to sample, its attribute (when its element type matches
        // the new attribute's), and the element data its queries need.
        std::shared_ptr<zkQuorStrandSystem> groom;
        std::shared_ptr<ZK::AttributeBase> groomAttribute;
        std::vector<Imath::V3f> const* Pundef = nullptr;
        std::vector<Imath::V3f> const* Nundef = nullptr;
        std::vector<float> const* ids = nullptr;
        std::int64_t seed = 0;
        // The mesh function set for per-point texture coordinates.
        std::shared_ptr<ZK::GeoTriMeshFn> mesh;
        bool fibres = false;
        ZK::StrandLayout layout;
        std::vector<float> const* length = nullptr;
        bool setLength = false;

        // The rest position and normal and the element id of element e, for
        // the groom query.
        void groomQueryPoint(std::size_t e, Imath::V3f& position, Imath::V3f& normal, int& id) const;
    };

    // What the engine writes: the attribute under construction and its
    // values, the geometric attributes' values, and the strands' lengths.
    struct Outputs
    {
        std::shared_ptr<ZK::AttributeBase> attribute;
        std::vector<float>* floatValues = nullptr;
        std::vector<Imath::V3f>* vectorValues = nullptr;
        std::vector<Imath::V3f>* root = nullptr;
        std::vector<Imath::V3f>* tangent = nullptr;
        std::vector<float>* arcLength = nullptr;
        std::vector<Imath::V3f>* vtxcoord = nullptr;
        std::unique_ptr<ZK::GeoFibresFn> fibresFn;

        template <typename T>
        std::vector<T>* targetValues() const;
    };

    void clear();
    void prepareGroom(Tables& tables, bool floatKind);
    void prepareGeometric(Tables& tables, Outputs& outputs, std::shared_ptr<ZK::GeoObject> const& object);
    void geometricValues(Tables const& tables, Range const& range, Outputs& outputs);

    template <typename T>
    void assignAttribute(Tables const& tables, Range const& range, Outputs& outputs);
    template <typename T>
    void sampleGroomAttribute(Tables const& tables, Range const& range, ZK::Attribute<T> const& groomAttribute,
                                bool interpolate, std::vector<T>& multipliers);

    // The current object's tables, set by preObject only, and the engine's outputs.
    Tables m_tables;
    Outputs m_outputs;
};
