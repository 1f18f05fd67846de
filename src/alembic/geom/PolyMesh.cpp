/*
 * Writes polygon meshes as positions plus face indices and counts, with optional normals, uvs and
 * velocities, and reads them back. The writer's constructor creates the required properties in a
 * shared State, and set() appends to them and hands the optional ones the number of earlier
 * samples. A uv source name is only remembered until set() puts it in the uv metadata, so it has
 * to be given first.
 */
#include "alembic/geom/PolyMesh.h"

#include "alembic/geom/GeomInternal.h"

namespace Alembic {
namespace AbcGeom {

IPolyMeshSchema::IPolyMeshSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : IGeomBaseSchema(objectProperties, name)
{
    m_indices = IInt32ArrayProperty(m_compound, ".faceIndices");
    m_counts = IInt32ArrayProperty(m_compound, ".faceCounts");
    m_normals = detail::optionalProperty<IN3fGeomParam>(m_compound, "N");
    m_uvs = detail::optionalProperty<IV2fGeomParam>(m_compound, "uv");
}

MeshTopologyVariance IPolyMeshSchema::getTopologyVariance() const
{
    // Positions matter only once both topology arrays are constant: a deforming mesh with fixed
    // faces is homogenous, while one whose counts change is heterogenous even if its points never
    // move.
    if (m_indices.isConstant() && m_counts.isConstant())
        return m_positions.isConstant() ? kConstantTopology : kHomogenousTopology;
    return kHeterogenousTopology;
}

void IPolyMeshSchema::get(Sample& out, const ISampleSelector& iss) const
{
    out.reset();
    readPositions(out, iss);
    out.m_indices = m_indices.getValue(iss);
    out.m_counts = m_counts.getValue(iss);
    readVelocitiesAndBounds(out, iss);
}

struct OPolyMeshSchema::State : OGeomState
{
    void setTimeSampling(uint32_t index) override
    {
        OGeomState::setTimeSampling(index);
        indices.setTimeSampling(index);
        counts.setTimeSampling(index);
        detail::setTimeSamplingOfCreated(index, uvs, normals);
    }

    OInt32ArrayProperty indices;
    OInt32ArrayProperty counts;
    OV2fGeomParam uvs;
    ON3fGeomParam normals;
    // Held here because the "uv" property, whose metadata carries it, may not be created until a
    // later sample.
    std::string uvSourceName;
};

OPolyMeshSchema::OPolyMeshSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex)
    : OPolyMeshSchema()
{
    auto s = std::make_shared<State>();
    createGeomCompound(s, objectProperties, getSchemaTitle(), tsIndex, kVertexScope);
    s->indices = OInt32ArrayProperty(s->compound, ".faceIndices", tsIndex);
    s->counts = OInt32ArrayProperty(s->compound, ".faceCounts", tsIndex);
}

OPolyMeshSchema::State& OPolyMeshSchema::state() const { return stateAs<State>(); }

void OPolyMeshSchema::setUVSourceName(const std::string& name)
{
    State& s = state();
    // A valid uvs parameter has already been created with its metadata, so a new name would come
    // too late.
    if (s.uvs.valid())
        throwException("The uv source name must be set before the uvs are written");
    // A throwaway trial: if MetaData refuses the name, the error comes here and the stored name
    // stays as it was, rather than in set() after bounds, positions and topology have been
    // written.
    MetaData check;
    check.set("sourceName", name);
    s.uvSourceName = name;
}

void OPolyMeshSchema::set(const Sample& sample)
{
    // Must come first: it rejects an incomplete first sample before anything is written, and
    // returns the count the optional properties need to make up for samples before their start.
    const size_t before = writeBoundsAndPositions(
        sample, sample.m_hasTopology,
        "The first sample of a poly mesh needs positions, face indices and counts");
    State& s = state();
    detail::setOrRepeat(s.indices, sample.m_hasTopology, sample.m_indices);
    detail::setOrRepeat(s.counts, sample.m_hasTopology, sample.m_counts);
    MetaData uvMetaData;
    if (!s.uvSourceName.empty())
        uvMetaData.set("sourceName", s.uvSourceName);
    detail::setOptionalParam(s.uvs, s.compound, "uv", sample.m_uvs, before, s.timeSamplingIndex,
                             kFacevaryingScope, uvMetaData);
    detail::setOptionalParam(s.normals, s.compound, "N", sample.m_normals, before,
                             s.timeSamplingIndex, kFacevaryingScope);
    writeVelocities(sample, before);
}

}  // namespace AbcGeom
}  // namespace Alembic
