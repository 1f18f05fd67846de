#include "alembic/geom/Points.h"

#include "alembic/geom/GeomInternal.h"

namespace Alembic {
namespace AbcGeom {

IPointsSchema::IPointsSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : IGeomBaseSchema(objectProperties, name)
{
    m_positions = IP3fArrayProperty(m_compound, "P");
    m_ids = detail::optionalProperty<IUInt64ArrayProperty>(m_compound, ".pointIds");
    m_velocities = detail::optionalProperty<IV3fArrayProperty>(m_compound, ".velocities");
    m_widths = detail::optionalProperty<IFloatGeomParam>(m_compound, ".widths");
}

void IPointsSchema::get(Sample& out, const ISampleSelector& iss) const
{
    out.reset();
    out.m_positions = m_positions.getValue(iss);
    out.m_ids = detail::optionalValue(m_ids, iss);
    out.m_velocities = detail::optionalValue(m_velocities, iss);
    out.m_selfBounds = detail::readBounds(m_selfBounds, iss);
}

struct OPointsSchema::State : OSchemaState
{
    OBox3dProperty selfBounds;
    OP3fArrayProperty positions;
    OUInt64ArrayProperty ids;
    OV3fArrayProperty velocities;
    OFloatGeomParam widths;
};

OPointsSchema::OPointsSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex)
{
    auto s = std::make_shared<State>();
    createCompound(s, objectProperties, getDefaultSchemaName(), getSchemaTitle(),
                   getSchemaBaseType(), tsIndex);
    s->selfBounds = OBox3dProperty(s->compound, ".selfBnds", tsIndex);
    s->positions = OP3fArrayProperty(s->compound, "P", tsIndex,
                                     detail::positionsMetaData(kVaryingScope));
    s->ids = OUInt64ArrayProperty(s->compound, ".pointIds", tsIndex,
                                  detail::positionsMetaData(kVaryingScope));
}

OPointsSchema::State& OPointsSchema::state() const
{
    if (!m_state)
        throwException("Invalid points schema");
    return static_cast<State&>(*m_state);
}

size_t OPointsSchema::getNumSamples() const { return state().positions.getNumSamples(); }

void OPointsSchema::setTimeSampling(uint32_t index)
{
    State& s = state();
    s.selfBounds.setTimeSampling(index);
    s.positions.setTimeSampling(index);
    s.ids.setTimeSampling(index);
    if (s.velocities.valid())
        s.velocities.setTimeSampling(index);
    if (s.widths.valid())
        s.widths.setTimeSampling(index);
    s.timeSamplingIndex = index;
}

void OPointsSchema::setTimeSampling(const TimeSamplingPtr& ts)
{
    if (ts)
        setTimeSampling(getCompound().getArchive().addTimeSampling(*ts));
}

void OPointsSchema::set(const Sample& sample)
{
    State& s = state();
    const size_t before = s.positions.getNumSamples();
    if (before == 0 && (!sample.m_hasPositions || !sample.m_hasIds))
        throwException("The first sample of points needs positions and ids");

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
    if (sample.m_hasIds)
        s.ids.set(sample.m_ids);
    else
        s.ids.setFromPrevious();
    detail::setOptionalArray(s.velocities, s.compound, ".velocities", sample.m_velocities,
                             sample.m_hasVelocities, before, s.timeSamplingIndex);
    detail::setOptionalParam(s.widths, s.compound, ".widths", sample.m_widths, before,
                             s.timeSamplingIndex, kVaryingScope);
}

}  // namespace AbcGeom
}  // namespace Alembic
