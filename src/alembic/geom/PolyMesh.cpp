#include "alembic/geom/PolyMesh.h"

#include "alembic/geom/GeomInternal.h"

namespace Alembic {
namespace AbcGeom {

IPolyMeshSchema::IPolyMeshSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : IGeomBaseSchema(objectProperties, name)
{
    m_positions = IP3fArrayProperty(m_compound, "P");
    m_indices = IInt32ArrayProperty(m_compound, ".faceIndices");
    m_counts = IInt32ArrayProperty(m_compound, ".faceCounts");
    m_velocities = detail::optionalProperty<IV3fArrayProperty>(m_compound, ".velocities");
    m_normals = detail::optionalProperty<IN3fGeomParam>(m_compound, "N");
    m_uvs = detail::optionalProperty<IV2fGeomParam>(m_compound, "uv");
}

MeshTopologyVariance IPolyMeshSchema::getTopologyVariance() const
{
    if (m_indices.isConstant() && m_counts.isConstant())
        return m_positions.isConstant() ? kConstantTopology : kHomogenousTopology;
    return kHeterogenousTopology;
}

void IPolyMeshSchema::get(Sample& out, const ISampleSelector& iss) const
{
    out.reset();
    out.m_positions = m_positions.getValue(iss);
    out.m_indices = m_indices.getValue(iss);
    out.m_counts = m_counts.getValue(iss);
    out.m_velocities = detail::optionalValue(m_velocities, iss);
    out.m_selfBounds = detail::readBounds(m_selfBounds, iss);
}

struct OPolyMeshSchema::State : OSchemaState
{
    OBox3dProperty selfBounds;
    OP3fArrayProperty positions;
    OInt32ArrayProperty indices;
    OInt32ArrayProperty counts;
    OV2fGeomParam uvs;
    ON3fGeomParam normals;
    OV3fArrayProperty velocities;
    std::string uvSourceName;
};

OPolyMeshSchema::OPolyMeshSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex)
{
    auto s = std::make_shared<State>();
    createCompound(s, objectProperties, getDefaultSchemaName(), getSchemaTitle(),
                   getSchemaBaseType(), tsIndex);
    s->selfBounds = OBox3dProperty(s->compound, ".selfBnds", tsIndex);
    s->positions = OP3fArrayProperty(s->compound, "P", tsIndex,
                                     detail::positionsMetaData(kVertexScope));
    s->indices = OInt32ArrayProperty(s->compound, ".faceIndices", tsIndex);
    s->counts = OInt32ArrayProperty(s->compound, ".faceCounts", tsIndex);
}

OPolyMeshSchema::State& OPolyMeshSchema::state() const
{
    if (!m_state)
        throwException("Invalid poly mesh schema");
    return static_cast<State&>(*m_state);
}

size_t OPolyMeshSchema::getNumSamples() const { return state().positions.getNumSamples(); }

void OPolyMeshSchema::setTimeSampling(uint32_t index)
{
    State& s = state();
    s.selfBounds.setTimeSampling(index);
    s.positions.setTimeSampling(index);
    s.indices.setTimeSampling(index);
    s.counts.setTimeSampling(index);
    if (s.uvs.valid())
        s.uvs.setTimeSampling(index);
    if (s.normals.valid())
        s.normals.setTimeSampling(index);
    if (s.velocities.valid())
        s.velocities.setTimeSampling(index);
    s.timeSamplingIndex = index;
}

void OPolyMeshSchema::setTimeSampling(const TimeSamplingPtr& ts)
{
    if (ts)
        setTimeSampling(getCompound().getArchive().addTimeSampling(*ts));
}

void OPolyMeshSchema::setUVSourceName(const std::string& name)
{
    State& s = state();
    if (s.uvs.valid())
        throwException("The uv source name must be set before the uvs are written");
    MetaData check;
    check.set("sourceName", name);
    s.uvSourceName = name;
}

void OPolyMeshSchema::set(const Sample& sample)
{
    State& s = state();
    const size_t before = s.positions.getNumSamples();
    if (before == 0 && (!sample.m_hasPositions || !sample.m_hasTopology))
        throwException("The first sample of a poly mesh needs positions, face indices and counts");

    if (sample.m_hasBounds)
        s.selfBounds.set(sample.m_bounds);
    else if (sample.m_hasPositions)
        s.selfBounds.set(ComputeBoundsFromPositions(sample.m_positions));
    else
        s.selfBounds.setFromPrevious();

    if (sample.m_hasPositions)
        s.positions.set(sample.m_positions);
    else
        s.positions.setFromPrevious();
    if (sample.m_hasTopology)
    {
        s.indices.set(sample.m_indices);
        s.counts.set(sample.m_counts);
    }
    else
    {
        s.indices.setFromPrevious();
        s.counts.setFromPrevious();
    }
    MetaData uvMetaData;
    if (!s.uvSourceName.empty())
        uvMetaData.set("sourceName", s.uvSourceName);
    detail::setOptionalParam(s.uvs, s.compound, "uv", sample.m_uvs, before, s.timeSamplingIndex,
                             kFacevaryingScope, uvMetaData);
    detail::setOptionalParam(s.normals, s.compound, "N", sample.m_normals, before,
                             s.timeSamplingIndex, kFacevaryingScope);
    detail::setOptionalArray(s.velocities, s.compound, ".velocities", sample.m_velocities,
                             sample.m_hasVelocities, before, s.timeSamplingIndex);
}

}  // namespace AbcGeom
}  // namespace Alembic
