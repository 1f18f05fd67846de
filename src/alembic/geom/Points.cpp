/*
 * Writes point clouds as positions and ids, with velocities and widths added when supplied, and
 * reads them back. The writer keeps its properties in a State held by the base class: the
 * constructor fills it, and set() then appends bounds, positions, ids, velocities and widths. The
 * reader opens ids and widths as optional properties and fetches one sample per get().
 */
#include "alembic/geom/Points.h"

#include "alembic/geom/GeomInternal.h"

namespace Alembic {
namespace AbcGeom {

IPointsSchema::IPointsSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : IGeomBaseSchema(objectProperties, name)
{
    m_ids = detail::optionalProperty<IUInt64ArrayProperty>(m_compound, ".pointIds");
    m_widths = detail::optionalProperty<IFloatGeomParam>(m_compound, ".widths");
}

void IPointsSchema::get(Sample& out, const ISampleSelector& iss) const
{
    out.reset();
    readPositions(out, iss);
    out.m_ids = detail::optionalValue(m_ids, iss);
    readVelocitiesAndBounds(out, iss);
}

struct OPointsSchema::State : OGeomState
{
    void setTimeSampling(uint32_t index) override
    {
        OGeomState::setTimeSampling(index);
        ids.setTimeSampling(index);
        // Widths may not exist yet; when created later they take the index the base call has just
        // recorded in timeSamplingIndex.
        detail::setTimeSamplingOfCreated(index, widths);
    }

    OUInt64ArrayProperty ids;
    OFloatGeomParam widths;
};

OPointsSchema::OPointsSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex)
    : OPointsSchema()
{
    auto s = std::make_shared<State>();
    // Fills s->compound, so it must run before the ids property is created inside it.
    createGeomCompound(s, objectProperties, getSchemaTitle(), tsIndex, kVaryingScope);
    s->ids = OUInt64ArrayProperty(s->compound, ".pointIds", tsIndex,
                                  detail::positionsMetaData(kVaryingScope));
}

OPointsSchema::State& OPointsSchema::state() const { return stateAs<State>(); }

void OPointsSchema::set(const Sample& sample)
{
    const size_t before = writeBoundsAndPositions(
        sample, sample.m_hasIds, "The first sample of points needs positions and ids");
    State& s = state();
    detail::setOrRepeat(s.ids, sample.m_hasIds, sample.m_ids);
    writeVelocities(sample, before);
    detail::setOptionalParam(s.widths, s.compound, ".widths", sample.m_widths, before,
                             s.timeSamplingIndex, kVaryingScope);
}

}  // namespace AbcGeom
}  // namespace Alembic
