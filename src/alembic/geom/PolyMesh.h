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
    class Sample
    {
    public:
        const P3fArraySamplePtr& getPositions() const { return m_positions; }
        const Int32ArraySamplePtr& getFaceIndices() const { return m_indices; }
        const Int32ArraySamplePtr& getFaceCounts() const { return m_counts; }
        // Null when the mesh stores no velocities.
        const V3fArraySamplePtr& getVelocities() const { return m_velocities; }
        const Imath::Box3d& getSelfBounds() const { return m_selfBounds; }
        bool valid() const { return m_positions && m_indices && m_counts; }
        void reset() { *this = Sample(); }

    private:
        friend class IPolyMeshSchema;
        P3fArraySamplePtr m_positions;
        Int32ArraySamplePtr m_indices;
        Int32ArraySamplePtr m_counts;
        V3fArraySamplePtr m_velocities;
        Imath::Box3d m_selfBounds;
    };

    static const char* getSchemaTitle() { return "AbcGeom_PolyMesh_v1"; }
    static const char* getSchemaBaseType() { return "AbcGeom_GeomBase_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    IPolyMeshSchema() = default;
    // Throws when ".geom" or its required properties are missing or of
    // another type.
    explicit IPolyMeshSchema(const ICompoundProperty& objectProperties,
                             const std::string& name = ".geom");

    size_t getNumSamples() const { return m_positions.getNumSamples(); }
    TimeSamplingPtr getTimeSampling() const { return m_positions.getTimeSampling(); }
    bool isConstant() const { return getTopologyVariance() == kConstantTopology; }
    MeshTopologyVariance getTopologyVariance() const;
    void get(Sample& out, const ISampleSelector& iss = ISampleSelector()) const;
    Sample getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        Sample s;
        get(s, iss);
        return s;
    }

    const IP3fArrayProperty& getPositionsProperty() const { return m_positions; }
    const IInt32ArrayProperty& getFaceIndicesProperty() const { return m_indices; }
    const IInt32ArrayProperty& getFaceCountsProperty() const { return m_counts; }
    // Invalid when absent.
    const IV3fArrayProperty& getVelocitiesProperty() const { return m_velocities; }
    const IN3fGeomParam& getNormalsParam() const { return m_normals; }
    const IV2fGeomParam& getUVsParam() const { return m_uvs; }

private:
    IP3fArrayProperty m_positions;
    IInt32ArrayProperty m_indices;
    IInt32ArrayProperty m_counts;
    IV3fArrayProperty m_velocities;
    IN3fGeomParam m_normals;
    IV2fGeomParam m_uvs;
};

class OPolyMeshSchema : public OSchemaBase
{
public:
    class Sample
    {
    public:
        Sample() = default;
        Sample(const P3fArraySample& positions, const Int32ArraySample& faceIndices,
               const Int32ArraySample& faceCounts,
               const OV2fGeomParam::Sample& uvs = OV2fGeomParam::Sample(),
               const ON3fGeomParam::Sample& normals = ON3fGeomParam::Sample())
            : m_positions(positions), m_indices(faceIndices), m_counts(faceCounts), m_uvs(uvs),
              m_normals(normals), m_hasPositions(true), m_hasTopology(true)
        {
        }
        void setPositions(const P3fArraySample& p)
        {
            m_positions = p;
            m_hasPositions = true;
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
        void setVelocities(const V3fArraySample& v)
        {
            m_velocities = v;
            m_hasVelocities = true;
        }
        // Bounds to store instead of those of the positions.
        void setSelfBounds(const Imath::Box3d& b)
        {
            m_bounds = b;
            m_hasBounds = true;
        }
        void reset() { *this = Sample(); }

    private:
        friend class OPolyMeshSchema;
        P3fArraySample m_positions;
        Int32ArraySample m_indices;
        Int32ArraySample m_counts;
        OV2fGeomParam::Sample m_uvs;
        ON3fGeomParam::Sample m_normals;
        V3fArraySample m_velocities;
        Imath::Box3d m_bounds;
        bool m_hasPositions = false;
        bool m_hasTopology = false;
        bool m_hasVelocities = false;
        bool m_hasBounds = false;
    };

    static const char* getSchemaTitle() { return "AbcGeom_PolyMesh_v1"; }
    static const char* getSchemaBaseType() { return "AbcGeom_GeomBase_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    OPolyMeshSchema() = default;
    OPolyMeshSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex = 0);

    // Appends a sample. The first must hold positions, face indices and
    // counts; a later one without them repeats the previous ones. Normals,
    // uvs and velocities start at the first sample that has them (earlier
    // samples get empty ones) and repeat when a later sample lacks them.
    void set(const Sample& s);
    size_t getNumSamples() const;
    // Only before the first sample.
    void setTimeSampling(uint32_t index);
    void setTimeSampling(const TimeSamplingPtr& ts);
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
