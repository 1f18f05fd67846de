#pragma once
// Polygon meshes ("AbcGeom_PolyMesh_v1", compound ".geom"): positions "P",
// ".faceIndices" (a point per face-vertex, faces wound clockwise),
// ".faceCounts", optional normals "N" and uvs "uv", velocities, bounds.

#include "alembic/geom/Schema.h"

namespace Alembic {
namespace AbcGeom {

enum MeshTopologyVariance
{
    kConstantTopology,
    kHomogenousTopology,
    kHeterogenousTopology
};

class IPolyMeshSchema : public IGeomBaseSchema
{
public:
    class Sample : public IGeomSampleBase
    {
    public:
        const Int32ArraySamplePtr& getFaceIndices() const { return m_indices; }
        const Int32ArraySamplePtr& getFaceCounts() const { return m_counts; }
        bool valid() const { return m_positions && m_indices && m_counts; }
        void reset() { *this = Sample(); }

    private:
        friend class IPolyMeshSchema;
        Int32ArraySamplePtr m_indices;
        Int32ArraySamplePtr m_counts;
    };

    static const char* getSchemaTitle() { return "AbcGeom_PolyMesh_v1"; }

    IPolyMeshSchema() = default;
    // Throws when ".geom" or its required properties are missing or of
    // another type.
    explicit IPolyMeshSchema(const ICompoundProperty& objectProperties,
                             const std::string& name = ".geom");

    bool isConstant() const { return getTopologyVariance() == kConstantTopology; }
    MeshTopologyVariance getTopologyVariance() const;
    void get(Sample& out, const ISampleSelector& iss = ISampleSelector()) const;
    Sample getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        Sample s;
        get(s, iss);
        return s;
    }

    const IInt32ArrayProperty& getFaceIndicesProperty() const { return m_indices; }
    const IInt32ArrayProperty& getFaceCountsProperty() const { return m_counts; }
    // Invalid when absent.
    const IN3fGeomParam& getNormalsParam() const { return m_normals; }
    const IV2fGeomParam& getUVsParam() const { return m_uvs; }

private:
    IInt32ArrayProperty m_indices;
    IInt32ArrayProperty m_counts;
    IN3fGeomParam m_normals;
    IV2fGeomParam m_uvs;
};

class OPolyMeshSchema : public OGeomBaseSchema
{
public:
    class Sample : public OGeomSampleBase
    {
    public:
        Sample() = default;
        Sample(const P3fArraySample& positions, const Int32ArraySample& faceIndices,
               const Int32ArraySample& faceCounts,
               const OV2fGeomParam::Sample& uvs = OV2fGeomParam::Sample(),
               const ON3fGeomParam::Sample& normals = ON3fGeomParam::Sample())
            : OGeomSampleBase(positions), m_indices(faceIndices), m_counts(faceCounts), m_uvs(uvs),
              m_normals(normals), m_hasTopology(true)
        {
        }
        void setFaceIndices(const Int32ArraySample& i)
        {
            m_indices = i;
            m_hasTopology = true;
        }
        void setFaceCounts(const Int32ArraySample& c)
        {
            m_counts = c;
            m_hasTopology = true;
        }
        void setUVs(const OV2fGeomParam::Sample& uvs) { m_uvs = uvs; }
        void setNormals(const ON3fGeomParam::Sample& n) { m_normals = n; }
        void reset() { *this = Sample(); }

    private:
        friend class OPolyMeshSchema;
        Int32ArraySample m_indices;
        Int32ArraySample m_counts;
        OV2fGeomParam::Sample m_uvs;
        ON3fGeomParam::Sample m_normals;
        bool m_hasTopology = false;
    };

    static const char* getSchemaTitle() { return "AbcGeom_PolyMesh_v1"; }

    OPolyMeshSchema() : OGeomBaseSchema("poly mesh") {}
    OPolyMeshSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex = 0);

    // Appends a sample. The first must hold positions, face indices and
    // counts; a later one without them repeats the previous ones. Normals,
    // uvs and velocities start at the first sample that has them (earlier
    // samples get empty ones) and repeat when a later sample lacks them.
    void set(const Sample& s);
    // The name of the uv set in the source application ("sourceName" of
    // "uv"); only before the uvs are first written.
    void setUVSourceName(const std::string& name);

private:
    struct State;
    State& state() const;
};

using IPolyMesh = ISchemaObject<IPolyMeshSchema>;
using OPolyMesh = OSchemaObject<OPolyMeshSchema>;

}  // namespace AbcGeom
}  // namespace Alembic
