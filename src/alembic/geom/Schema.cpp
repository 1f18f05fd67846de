/*
 * Implements what the geometry schemas share: opening and creating the schema compound, time
 * sampling, scopes in metadata, and the common bounds, positions and velocities. On writing,
 * createGeomCompound() has to come first, since it installs the state that stateAs() and
 * checkedState() hand out and throw without. A schema's set() then calls writeBoundsAndPositions()
 * and passes the count it returns on to writeVelocities(). The state sits behind a shared pointer,
 * so copies of a writing schema append to the same properties.
 */
#include "alembic/geom/Schema.h"

#include "alembic/geom/GeomInternal.h"

namespace Alembic {
namespace AbcGeom {

namespace {
// Indexed by GeometryScope in both directions, so the order must follow the enum: "vtx" is found
// at 3 and read as GeometryScope(3).
const char* const kScopeNames[] = {"con", "uni", "var", "vtx", "fvr"};
}

GeometryScope GetGeometryScope(const MetaData& md)
{
    const std::string s = md.get("geoScope");
    // An empty scope means constant; only a non-empty name that is not in the table gives
    // kUnknownScope.
    if (s.empty())
        return kConstantScope;
    for (int i = 0; i < 5; ++i)
        if (s == kScopeNames[i])
            return GeometryScope(i);
    return kUnknownScope;
}

void SetGeometryScope(MetaData& md, GeometryScope scope)
{
    // A scope outside the table, such as kUnknownScope, writes nothing and leaves any "geoScope"
    // already in md.
    if (scope >= kConstantScope && scope <= kFacevaryingScope)
        md.set("geoScope", kScopeNames[scope]);
}

MetaData GeomParamMetaData(const DataType& dt, const char* interpretation, GeometryScope scope,
                           size_t arrayExtent, const MetaData& extra)
{
    // Starts from the caller's entries so that the keys set below replace any of the same name.
    MetaData md = extra;
    md.set("isGeomParam", "true");
    md.set("podName", PODName(dt.getPod()));
    md.set("podExtent", std::to_string(int(dt.getExtent())));
    md.set("arrayExtent", std::to_string(arrayExtent));
    if (interpretation && *interpretation)
        md.set("interpretation", interpretation);
    SetGeometryScope(md, scope);
    return md;
}

ICompoundProperty ISchemaBase::childCompound(const std::string& name) const
{
    const PropertyHeader* h = m_compound.getPropertyHeader(name);
    // Checks the header first, so a missing name or one that is not a compound gives an invalid
    // result instead of an attempt to open it.
    if (!h || !h->isCompound())
        return ICompoundProperty();
    return ICompoundProperty(m_compound, name);
}

IBox3dProperty ISchemaBase::getChildBoundsProperty() const
{
    return detail::optionalProperty<IBox3dProperty>(m_compound, ".childBnds");
}

IGeomBaseSchema::IGeomBaseSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : ISchemaBase(objectProperties, name)
{
    m_selfBounds = detail::optionalProperty<IBox3dProperty>(m_compound, ".selfBnds");
    // The one property opened without the optional helper: a geometry schema cannot be read
    // without positions.
    m_positions = IP3fArrayProperty(m_compound, "P");
    m_velocities = detail::optionalProperty<IV3fArrayProperty>(m_compound, ".velocities");
}

void IGeomBaseSchema::readPositions(IGeomSampleBase& out, const ISampleSelector& iss) const
{
    out.m_positions = m_positions.getValue(iss);
}

void IGeomBaseSchema::readVelocitiesAndBounds(IGeomSampleBase& out,
                                              const ISampleSelector& iss) const
{
    out.m_velocities = detail::optionalValue(m_velocities, iss);
    out.m_selfBounds = detail::readBounds(m_selfBounds, iss);
}

const OCompoundProperty& OSchemaBase::getCompound() const
{
    if (!m_state)
        throwException("Invalid schema");
    return m_state->compound;
}

OCompoundProperty OSchemaBase::getArbGeomParams() const
{
    OCompoundProperty c = getCompound();
    return c.getOrCreateCompound(".arbGeomParams");
}

OCompoundProperty OSchemaBase::getUserProperties() const
{
    OCompoundProperty c = getCompound();
    return c.getOrCreateCompound(".userProperties");
}

uint32_t OSchemaBase::getTimeSamplingIndex() const
{
    // Called only for its check, which throws before m_state is dereferenced.
    getCompound();
    return m_state->timeSamplingIndex;
}

TimeSamplingPtr OSchemaBase::getTimeSampling() const
{
    return getCompound().getArchive().getTimeSampling(m_state->timeSamplingIndex);
}

// Dispatches to the most derived state, so the schema's own properties move along with the shared
// ones.
void OSchemaBase::setTimeSampling(uint32_t index) { checkedState().setTimeSampling(index); }

void OSchemaBase::setTimeSampling(const TimeSamplingPtr& ts)
{
    // A null pointer leaves the current sampling unchanged.
    if (ts)
        setTimeSampling(getCompound().getArchive().addTimeSampling(*ts));
}

OSchemaState& OSchemaBase::checkedState() const
{
    if (!m_state)
        throwException(std::string("Invalid ") + m_kind + " schema");
    return *m_state;
}

void OSchemaBase::createCompound(std::shared_ptr<OSchemaState> state,
                                 const OCompoundProperty& objectProperties, const std::string& name,
                                 const char* title, const char* baseType, uint32_t tsIndex)
{
    MetaData md;
    md.set("schema", title);
    if (baseType && *baseType)
        md.set("schemaBaseType", baseType);
    // The result is dropped; looking the index up here means that a failing lookup leaves no
    // compound behind.
    objectProperties.getArchive().getTimeSampling(tsIndex);
    state->compound = OCompoundProperty(objectProperties, name, md);
    state->timeSamplingIndex = tsIndex;
    // Installed last, so if a step above throws, the schema does not take on a half-built state.
    m_state = std::move(state);
}

void OGeomState::setTimeSampling(uint32_t index)
{
    selfBounds.setTimeSampling(index);
    positions.setTimeSampling(index);
    detail::setTimeSamplingOfCreated(index, velocities);
    // Records the index only after the existing properties have moved; optional ones created later
    // are given this index.
    OSchemaState::setTimeSampling(index);
}

size_t OGeomBaseSchema::getNumSamples() const
{
    return stateAs<OGeomState>().positions.getNumSamples();
}

void OGeomBaseSchema::createGeomCompound(std::shared_ptr<OGeomState> state,
                                         const OCompoundProperty& objectProperties,
                                         const char* title, uint32_t tsIndex,
                                         GeometryScope positionsScope)
{
    // Taken before the move below empties `state`; the object itself lives on in m_state.
    OGeomState& s = *state;
    createCompound(std::move(state), objectProperties, getDefaultSchemaName(), title,
                   getSchemaBaseType(), tsIndex);
    s.selfBounds = OBox3dProperty(s.compound, ".selfBnds", tsIndex);
    s.positions =
        OP3fArrayProperty(s.compound, "P", tsIndex, detail::positionsMetaData(positionsScope));
}

size_t OGeomBaseSchema::writeBoundsAndPositions(const OGeomSampleBase& sample, bool complete,
                                                const char* incomplete)
{
    OGeomState& s = stateAs<OGeomState>();
    const size_t before = s.positions.getNumSamples();
    // Runs before any write, so a refused first sample leaves bounds and positions without
    // samples.
    if (before == 0 && (!sample.m_hasPositions || !complete))
        throwException(incomplete);

    // Explicit bounds win, then bounds computed from new positions, then the previous ones. Each
    // branch adds one bounds sample, so a sample holding only velocities repeats both bounds and
    // positions.
    if (sample.m_hasBounds)
        s.selfBounds.set(sample.m_bounds);
    else if (sample.m_hasPositions)
        s.selfBounds.set(ComputeBoundsFromPositions(sample.m_positions));
    else
        s.selfBounds.setFromPrevious();
    detail::setOrRepeat(s.positions, sample.m_hasPositions, sample.m_positions);
    return before;
}

void OGeomBaseSchema::writeVelocities(const OGeomSampleBase& sample, size_t samplesBefore)
{
    OGeomState& s = stateAs<OGeomState>();
    detail::setOptionalArray(s.velocities, s.compound, ".velocities", sample.m_velocities,
                             sample.m_hasVelocities, samplesBefore, s.timeSamplingIndex);
}

uint32_t TimeSamplingIndexFromArguments(const OObject& parent, const Argument& a0,
                                        const Argument& a1)
{
    // The first argument that carries a time sampling wins, so a1 counts only when a0 has none. A
    // sampling given by value is added to the archive; otherwise the argument's index is used as
    // it is.
    for (const Argument* a : {&a0, &a1})
        if (a->hasTimeSampling())
            return a->sampling() ? parent.getArchive().addTimeSampling(*a->sampling()) : a->index();
    return 0;
}

MetaData SchemaObjectMetaData(const char* title, const char* baseType, const char* compound,
                              const Argument& a0, const Argument& a1)
{
    MetaData md;
    for (const Argument* a : {&a0, &a1})
        if (a->hasMetaData())
            md.append(a->metaData());
    // Set after the callers' metadata is appended, so the arguments cannot replace the schema's
    // identity. For points, "schemaObjTitle" becomes "AbcGeom_Points_v1:.geom", the string
    // ISchemaObject::matches() compares with.
    md.set("schema", title);
    if (baseType && *baseType)
        md.set("schemaBaseType", baseType);
    md.set("schemaObjTitle", std::string(title) + ":" + compound);
    return md;
}

Imath::Box3d ComputeBoundsFromPositions(const P3fArraySample& positions)
{
    const size_t n = positions.size();
    // Also guards the reads of v[0] to v[2] below, which need at least one point.
    if (n == 0)
        return Imath::Box3d();
    // Float extremes convert exactly to double; a plain loop over floats
    // vectorises well.
    const float* v = reinterpret_cast<const float*>(positions.get());
    // Seeded from the first point, not from zero, so a cloud far from the origin is not stretched
    // to include it. Points (1,5,2) and (3,-1,2) give lo (1,-1,2) and hi (3,5,2).
    float lo[3] = {v[0], v[1], v[2]}, hi[3] = {v[0], v[1], v[2]};
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
        {
            // Points lie as consecutive x, y, z floats, so point 2's y is v[7].
            const float x = v[3 * i + size_t(k)];
            lo[k] = x < lo[k] ? x : lo[k];
            hi[k] = x > hi[k] ? x : hi[k];
        }
    return Imath::Box3d(Imath::V3d(lo[0], lo[1], lo[2]), Imath::V3d(hi[0], hi[1], hi[2]));
}

}  // namespace AbcGeom
}  // namespace Alembic
