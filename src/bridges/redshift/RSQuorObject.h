// The Redshift objects of an evaluation result: one hair mesh per fibres
// object and one polygon mesh per mesh object, kept per object key across
// frames and refilled at every export.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>

#include <maya/MTime.h>

#include <redshift.h>

class zkQuorRedshiftContext;

namespace ZK
{
class AttributeBase;
class GeoObject;
class GeoTriMeshFn;
} // namespace ZK

// Imath's row-major matrix (translation in row 3) as Redshift's, with the
// z axis mirrored: column 2 changes sign.
void ZKConvertMatrix(Imath::M44f const& in, RSMatrix4x4& out);

// A one-element material list over storage from RSAlloc, freed with it.
class RSQuorMaterialList
{
public:
    explicit RSQuorMaterialList(RSMaterial* material);
    ~RSQuorMaterialList();
    RSQuorMaterialList(RSQuorMaterialList const&) = delete;
    RSQuorMaterialList& operator=(RSQuorMaterialList const&) = delete;

    RSArray<RSMaterial*> const& array() const { return m_array; }

private:
    RSMaterial** m_storage = nullptr;
    RSArray<RSMaterial*> m_array;
};

class RSQuorBaseObject
{
public:
    RSQuorBaseObject(std::shared_ptr<zkQuorRedshiftContext> context, std::shared_ptr<ZK::GeoObject> object);
    virtual ~RSQuorBaseObject();
    RSQuorBaseObject(RSQuorBaseObject const&) = delete;
    RSQuorBaseObject& operator=(RSQuorBaseObject const&) = delete;

    // The Redshift object's mesh-base interface; null when there is none.
    virtual RSMeshBase* meshBase() = 0;
    // Writes the strands or triangles, one position (and normal) per time.
    virtual void doExport(std::vector<float> const& times);
    virtual std::uint64_t computeMaterialRequirementsHash(RSMaterial* material);
    // Sets the object transform per transformation sample.
    virtual void postUpdateContextAndObject(std::vector<MTime>& transformationSamples);
    virtual void setRSObjectMaterial();

    // The result's renamed float and vector attributes of one value per
    // object, as user data of the mesh base.
    void addConstantUserData();

    std::uint64_t requirementHash = 0;
    RSMaterial* material = nullptr;
    std::shared_ptr<zkQuorRedshiftContext> context;
    std::shared_ptr<ZK::GeoObject> object;
    RSUserData* userData = nullptr;

protected:
    struct Extra
    {
        std::string name;
        std::shared_ptr<ZK::AttributeBase> attribute;
        bool vector = false;
    };
    // The renamed float and vector attributes of the object whose detail
    // type is one of those given, without those the context reserves.
    std::vector<Extra> selectExtras(std::vector<int> const& details) const;
    // Sets the declared vertex data up with the mesh base's material and
    // hands it to the mesh base; answers the channel offsets (0xFFFF for a
    // channel that is not present).
    std::vector<unsigned> setUpVertexData(RSVertexData& data, std::vector<float> const& times);
    std::uint64_t requirementsHashOf(RSMaterial* material) const;
    void setTransforms(std::vector<MTime> const& transformationSamples);
    // A line in the render log about this object.
    void warn(std::string const& text) const;
};

class RSQuorHairObject : public RSQuorBaseObject
{
public:
    RSQuorHairObject(std::string const& name, std::shared_ptr<zkQuorRedshiftContext> context,
                     std::shared_ptr<ZK::GeoObject> object);
    ~RSQuorHairObject() override;

    RSMeshBase* meshBase() override { return m_hair; }
    void doExport(std::vector<float> const& times) override;
    std::uint64_t computeMaterialRequirementsHash(RSMaterial* material) override;
    void postUpdateContextAndObject(std::vector<MTime>& transformationSamples) override;

private:
    RSMeshHair* m_hair = nullptr;
};

class RSQuorMeshObject : public RSQuorBaseObject
{
public:
    RSQuorMeshObject(std::string const& name, std::shared_ptr<zkQuorRedshiftContext> context,
                     std::shared_ptr<ZK::GeoObject> object);
    ~RSQuorMeshObject() override;

    RSMeshBase* meshBase() override { return m_mesh; }
    void doExport(std::vector<float> const& times) override;
    std::uint64_t computeMaterialRequirementsHash(RSMaterial* material) override;
    void postUpdateContextAndObject(std::vector<MTime>& transformationSamples) override;

private:
    RSMesh* m_mesh = nullptr;
    std::shared_ptr<ZK::GeoTriMeshFn> m_meshFn;
};
