/*
 * Reads and writes curve samples through the properties of one compound. The reader opens its
 * properties in the constructor, and get() then fills a sample from them at the selected time. The
 * writer keeps its properties in a State: the required ones are made with the schema, the optional
 * ones at the first sample that brings them. After that, set() adds to or repeats each created
 * property, which keeps their sample indices aligned.
 */
#include "alembic/geom/Curves.h"

#include "alembic/geom/GeomInternal.h"

namespace Alembic {
namespace AbcGeom {

ICurvesSchema::ICurvesSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : IGeomBaseSchema(objectProperties, name)
{
    m_numVertices = IInt32ArrayProperty(m_compound, "nVertices");
    m_basisAndType = IScalarProperty(m_compound, "curveBasisAndType");
    // get() reads this property into a four-byte buffer, so a wider type must be rejected before
    // any sample is read.
    if (m_basisAndType.getDataType() != DataType(kUint8POD, 4))
        throwException("curveBasisAndType is not of type uint8_t[4]");
    // From here on, an absent property or one of another type leaves an invalid member instead of
    // throwing.
    m_weights = detail::optionalProperty<IFloatArrayProperty>(m_compound, "w");
    m_orders = detail::optionalProperty<IUCharArrayProperty>(m_compound, ".orders");
    m_knots = detail::optionalProperty<IFloatArrayProperty>(m_compound, ".knots");
    m_widths = detail::optionalProperty<IFloatGeomParam>(m_compound, "width");
    m_normals = detail::optionalProperty<IN3fGeomParam>(m_compound, "N");
    m_uvs = detail::optionalProperty<IV2fGeomParam>(m_compound, "uv");
}

MeshTopologyVariance ICurvesSchema::getTopologyVariance() const
{
    const bool topologyConstant = m_numVertices.isConstant() && m_basisAndType.isConstant();
    if (!topologyConstant)
        return kHeterogenousTopology;
    // Weights count as part of the points. With fixed vertex counts and type, moving positions or
    // changing weights give kHomogenousTopology.
    const bool pointsConstant =
        m_positions.isConstant() && (!m_weights.valid() || m_weights.isConstant());
    return pointsConstant ? kConstantTopology : kHomogenousTopology;
}

void ICurvesSchema::get(Sample& out, const ISampleSelector& iss) const
{
    out.reset();
    readPositions(out, iss);
    out.m_numVertices = m_numVertices.getValue(iss);
    // With no stored sample, the type, wrap and basis keep the defaults that reset() gave them.
    if (m_basisAndType.getNumSamples() > 0)
    {
        uint8_t bytes[4] = {0, 0, 0, 0};
        m_basisAndType.get(bytes, iss);
        // The enums have uint8_t as underlying type, so a byte outside the named values is passed
        // on unchanged. bytes[3] is not used.
        out.m_type = CurveType(bytes[0]);
        out.m_wrap = CurvePeriodicity(bytes[1]);
        out.m_basis = BasisType(bytes[2]);
    }
    out.m_weights = detail::optionalValue(m_weights, iss);
    out.m_orders = detail::optionalValue(m_orders, iss);
    out.m_knots = detail::optionalValue(m_knots, iss);
    readVelocitiesAndBounds(out, iss);
}

struct OCurvesSchema::State : OGeomState
{
    void setTimeSampling(uint32_t index) override
    {
        OGeomState::setTimeSampling(index);
        numVertices.setTimeSampling(index);
        basisAndType.setTimeSampling(index);
        // Optional properties not yet created are skipped; set() passes them s.timeSamplingIndex
        // when it creates them.
        detail::setTimeSamplingOfCreated(index, weights, orders, knots, uvs, normals, widths);
    }

    OInt32ArrayProperty numVertices;
    OScalarProperty basisAndType;
    OV2fGeomParam uvs;
    ON3fGeomParam normals;
    OFloatGeomParam widths;
    OFloatArrayProperty weights;
    OUCharArrayProperty orders;
    OFloatArrayProperty knots;
};

OCurvesSchema::OCurvesSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex)
    : OCurvesSchema()
{
    auto s = std::make_shared<State>();
    // Must come first, as the two properties below are created inside s->compound.
    createGeomCompound(s, objectProperties, getSchemaTitle(), tsIndex, kVertexScope);
    s->numVertices = OInt32ArrayProperty(s->compound, "nVertices", tsIndex);
    s->basisAndType =
        OScalarProperty(s->compound, "curveBasisAndType", DataType(kUint8POD, 4), tsIndex);
}

OCurvesSchema::State& OCurvesSchema::state() const { return stateAs<State>(); }

void OCurvesSchema::set(const Sample& sample)
{
    // The returned count is what the optional data below are padded with. If widths first arrive
    // with the third sample, before is 2 and two empty width samples precede the real one.
    const size_t before = writeBoundsAndPositions(
        sample, sample.m_hasNumVertices,
        "The first sample of curves needs positions and vertex counts");
    State& s = state();
    detail::setOrRepeat(s.numVertices, sample.m_hasNumVertices, sample.m_numVertices);
    // Written from the sample on every call, even when the vertex counts repeat. The basis fills
    // both the third and fourth byte, so a sample left at its defaults stores 0, 0, 1, 1.
    const uint8_t basis[4] = {uint8_t(sample.m_type), uint8_t(sample.m_wrap),
                              uint8_t(sample.m_basis), uint8_t(sample.m_basis)};
    s.basisAndType.set(basis);

    const uint32_t ts = s.timeSamplingIndex;
    detail::setOptionalParam(s.uvs, s.compound, "uv", sample.m_uvs, before, ts, kUniformScope);
    detail::setOptionalParam(s.normals, s.compound, "N", sample.m_normals, before, ts,
                             kVertexScope);
    detail::setOptionalParam(s.widths, s.compound, "width", sample.m_widths, before, ts,
                             kVertexScope);
    writeVelocities(sample, before);
    detail::setOptionalArray(s.weights, s.compound, "w", sample.m_weights, sample.m_hasWeights,
                             before, ts);
    detail::setOptionalArray(s.orders, s.compound, ".orders", sample.m_orders,
                             sample.m_hasOrders, before, ts);
    detail::setOptionalArray(s.knots, s.compound, ".knots", sample.m_knots, sample.m_hasKnots,
                             before, ts);
}

}  // namespace AbcGeom
}  // namespace Alembic
