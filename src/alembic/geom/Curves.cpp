#include "alembic/geom/Curves.h"

#include "alembic/geom/GeomInternal.h"

namespace Alembic {
namespace AbcGeom {

ICurvesSchema::ICurvesSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : IGeomBaseSchema(objectProperties, name)
{
    m_positions = IP3fArrayProperty(m_compound, "P");
    m_numVertices = IInt32ArrayProperty(m_compound, "nVertices");
    m_basisAndType = IScalarProperty(m_compound, "curveBasisAndType");
    if (m_basisAndType.getDataType() != DataType(kUint8POD, 4))
        throwException("curveBasisAndType is not of type uint8_t[4]");
    m_weights = detail::optionalProperty<IFloatArrayProperty>(m_compound, "w");
    m_orders = detail::optionalProperty<IUCharArrayProperty>(m_compound, ".orders");
    m_knots = detail::optionalProperty<IFloatArrayProperty>(m_compound, ".knots");
    m_velocities = detail::optionalProperty<IV3fArrayProperty>(m_compound, ".velocities");
    m_widths = detail::optionalProperty<IFloatGeomParam>(m_compound, "width");
    m_normals = detail::optionalProperty<IN3fGeomParam>(m_compound, "N");
    m_uvs = detail::optionalProperty<IV2fGeomParam>(m_compound, "uv");
}

MeshTopologyVariance ICurvesSchema::getTopologyVariance() const
{
    const bool topologyConstant = m_numVertices.isConstant() && m_basisAndType.isConstant();
    if (!topologyConstant)
        return kHeterogenousTopology;
    const bool pointsConstant =
        m_positions.isConstant() && (!m_weights.valid() || m_weights.isConstant());
    return pointsConstant ? kConstantTopology : kHomogenousTopology;
}

void ICurvesSchema::get(Sample& out, const ISampleSelector& iss) const
{
    out.reset();
    out.m_positions = m_positions.getValue(iss);
    out.m_numVertices = m_numVertices.getValue(iss);
    if (m_basisAndType.getNumSamples() > 0)
    {
        uint8_t bytes[4] = {0, 0, 0, 0};
        m_basisAndType.get(bytes, iss);
        out.m_type = CurveType(bytes[0]);
        out.m_wrap = CurvePeriodicity(bytes[1]);
        out.m_basis = BasisType(bytes[2]);
    }
    out.m_weights = detail::optionalValue(m_weights, iss);
    out.m_orders = detail::optionalValue(m_orders, iss);
    out.m_knots = detail::optionalValue(m_knots, iss);
    out.m_velocities = detail::optionalValue(m_velocities, iss);
    out.m_selfBounds = detail::readBounds(m_selfBounds, iss);
}

struct OCurvesSchema::State : OSchemaState
{
    OBox3dProperty selfBounds;
    OP3fArrayProperty positions;
    OInt32ArrayProperty numVertices;
    OScalarProperty basisAndType;
    OV2fGeomParam uvs;
    ON3fGeomParam normals;
    OFloatGeomParam widths;
    OV3fArrayProperty velocities;
    OFloatArrayProperty weights;
    OUCharArrayProperty orders;
    OFloatArrayProperty knots;
};

OCurvesSchema::OCurvesSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex)
{
    auto s = std::make_shared<State>();
    createCompound(s, objectProperties, getDefaultSchemaName(), getSchemaTitle(),
                   getSchemaBaseType(), tsIndex);
    s->selfBounds = OBox3dProperty(s->compound, ".selfBnds", tsIndex);
    s->positions = OP3fArrayProperty(s->compound, "P", tsIndex,
                                     detail::positionsMetaData(kVertexScope));
    s->numVertices = OInt32ArrayProperty(s->compound, "nVertices", tsIndex);
    s->basisAndType =
        OScalarProperty(s->compound, "curveBasisAndType", DataType(kUint8POD, 4), tsIndex);
}

OCurvesSchema::State& OCurvesSchema::state() const
{
    if (!m_state)
        throwException("Invalid curves schema");
    return static_cast<State&>(*m_state);
}

size_t OCurvesSchema::getNumSamples() const { return state().positions.getNumSamples(); }

void OCurvesSchema::setTimeSampling(uint32_t index)
{
    State& s = state();
    s.selfBounds.setTimeSampling(index);
    s.positions.setTimeSampling(index);
    s.numVertices.setTimeSampling(index);
    s.basisAndType.setTimeSampling(index);
    for (OSimpleProperty* p : {static_cast<OSimpleProperty*>(&s.velocities),
                               static_cast<OSimpleProperty*>(&s.weights),
                               static_cast<OSimpleProperty*>(&s.orders),
                               static_cast<OSimpleProperty*>(&s.knots)})
        if (p->valid())
            p->setTimeSampling(index);
    if (s.uvs.valid())
        s.uvs.setTimeSampling(index);
    if (s.normals.valid())
        s.normals.setTimeSampling(index);
    if (s.widths.valid())
        s.widths.setTimeSampling(index);
    s.timeSamplingIndex = index;
}

void OCurvesSchema::setTimeSampling(const TimeSamplingPtr& ts)
{
    if (ts)
        setTimeSampling(getCompound().getArchive().addTimeSampling(*ts));
}

void OCurvesSchema::set(const Sample& sample)
{
    State& s = state();
    const size_t before = s.positions.getNumSamples();
    if (before == 0 && (!sample.m_hasPositions || !sample.m_hasNumVertices))
        throwException("The first sample of curves needs positions and vertex counts");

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
    if (sample.m_hasNumVertices)
        s.numVertices.set(sample.m_numVertices);
    else
        s.numVertices.setFromPrevious();
    const uint8_t basis[4] = {uint8_t(sample.m_type), uint8_t(sample.m_wrap),
                              uint8_t(sample.m_basis), uint8_t(sample.m_basis)};
    s.basisAndType.set(basis);

    const uint32_t ts = s.timeSamplingIndex;
    detail::setOptionalParam(s.uvs, s.compound, "uv", sample.m_uvs, before, ts, kUniformScope);
    detail::setOptionalParam(s.normals, s.compound, "N", sample.m_normals, before, ts,
                             kVertexScope);
    detail::setOptionalParam(s.widths, s.compound, "width", sample.m_widths, before, ts,
                             kVertexScope);
    detail::setOptionalArray(s.velocities, s.compound, ".velocities", sample.m_velocities,
                             sample.m_hasVelocities, before, ts);
    detail::setOptionalArray(s.weights, s.compound, "w", sample.m_weights, sample.m_hasWeights,
                             before, ts);
    detail::setOptionalArray(s.orders, s.compound, ".orders", sample.m_orders,
                             sample.m_hasOrders, before, ts);
    detail::setOptionalArray(s.knots, s.compound, ".knots", sample.m_knots, sample.m_hasKnots,
                             before, ts);
}

}  // namespace AbcGeom
}  // namespace Alembic
