#pragma once
// What every schema shares: the schema compound of its object, the
// arbitrary-parameter (".arbGeomParams") and user-property
// (".userProperties") compounds, the child bounds, time sampling, and the
// schema objects that wrap an object together with its schema. The
// geometry schemas further share their positions, velocities and bounds.

#include "alembic/geom/GeomParam.h"

namespace Alembic {
namespace AbcGeom {

// Reading.
class ISchemaBase
{
public:
    bool valid() const { return m_compound.valid(); }
    explicit operator bool() const { return valid(); }
    const ICompoundProperty& getCompound() const { return m_compound; }
    // Invalid compounds when the schema has none.
    ICompoundProperty getArbGeomParams() const { return childCompound(".arbGeomParams"); }
    ICompoundProperty getUserProperties() const { return childCompound(".userProperties"); }
    // Invalid when the schema stores no child bounds.
    IBox3dProperty getChildBoundsProperty() const;

protected:
    ISchemaBase() = default;
    // The schema compound `name` of an object; throws when it is missing.
    ISchemaBase(const ICompoundProperty& objectProperties, const std::string& name)
        : m_compound(objectProperties, name)
    {
    }
    ICompoundProperty childCompound(const std::string& name) const;
    ICompoundProperty m_compound;
};

// What every geometry schema's samples hold when read.
class IGeomSampleBase
{
public:
    const P3fArraySamplePtr& getPositions() const { return m_positions; }
    // Null when the schema stores no velocities.
    const V3fArraySamplePtr& getVelocities() const { return m_velocities; }
    const Imath::Box3d& getSelfBounds() const { return m_selfBounds; }

protected:
    IGeomSampleBase() = default;
    friend class IGeomBaseSchema;
    P3fArraySamplePtr m_positions;
    V3fArraySamplePtr m_velocities;
    Imath::Box3d m_selfBounds;
};

// Reading of the geometry schemas' common properties: positions "P",
// optional velocities and bounds.
class IGeomBaseSchema : public ISchemaBase
{
public:
    static const char* getSchemaBaseType() { return "AbcGeom_GeomBase_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    size_t getNumSamples() const { return m_positions.getNumSamples(); }
    TimeSamplingPtr getTimeSampling() const { return m_positions.getTimeSampling(); }
    IBox3dProperty getSelfBoundsProperty() const { return m_selfBounds; }
    const IP3fArrayProperty& getPositionsProperty() const { return m_positions; }
    // Invalid when absent.
    const IV3fArrayProperty& getVelocitiesProperty() const { return m_velocities; }

protected:
    IGeomBaseSchema() = default;
    // Throws when the compound or its positions are missing.
    IGeomBaseSchema(const ICompoundProperty& objectProperties, const std::string& name);
    // A sample is read in the order: positions, what the schema adds,
    // velocities and bounds.
    void readPositions(IGeomSampleBase& out, const ISampleSelector& iss) const;
    void readVelocitiesAndBounds(IGeomSampleBase& out, const ISampleSelector& iss) const;
    IBox3dProperty m_selfBounds;
    IP3fArrayProperty m_positions;
    IV3fArrayProperty m_velocities;
};

template <class SCHEMA>
class ISchemaObject : public IObject
{
public:
    using schema_type = SCHEMA;

    ISchemaObject() = default;
    // The named child of `parent`, read with this schema; throws when the
    // child is missing or lacks the schema's required properties.
    ISchemaObject(const IObject& parent, const std::string& name) : IObject(parent, name)
    {
        m_schema = SCHEMA(getProperties());
    }
    // `object` read with this schema; throws when it lacks the schema's
    // required properties.
    explicit ISchemaObject(const IObject& object, WrapExistingFlag = kWrapExisting)
        : IObject(object)
    {
        m_schema = SCHEMA(getProperties());
    }

    static std::string getSchemaObjTitle()
    {
        return std::string(SCHEMA::getSchemaTitle()) + ":" + SCHEMA::getDefaultSchemaName();
    }
    // Whether an object's metadata names this schema.
    static bool matches(const MetaData& md, SchemaInterpMatching = kStrictMatching)
    {
        const std::string title = getSchemaObjTitle();
        return md.get("schemaObjTitle") == title || md.get("schema") == title;
    }
    static bool matches(const ObjectHeader& h, SchemaInterpMatching m = kStrictMatching)
    {
        return matches(h.getMetaData(), m);
    }

    bool valid() const { return IObject::valid() && m_schema.valid(); }
    explicit operator bool() const { return valid(); }
    SCHEMA& getSchema() { return m_schema; }
    const SCHEMA& getSchema() const { return m_schema; }

private:
    SCHEMA m_schema;
};

// Writing.
struct OSchemaState
{
    virtual ~OSchemaState() = default;
    // Moves the schema's properties to time sampling `index`.
    virtual void setTimeSampling(uint32_t index) { timeSamplingIndex = index; }
    OCompoundProperty compound;
    uint32_t timeSamplingIndex = 0;
};

class OSchemaBase
{
public:
    bool valid() const { return m_state && m_state->compound.valid(); }
    explicit operator bool() const { return valid(); }
    const OCompoundProperty& getCompound() const;
    // Created on first use, without metadata.
    OCompoundProperty getArbGeomParams() const;
    OCompoundProperty getUserProperties() const;
    uint32_t getTimeSamplingIndex() const;
    TimeSamplingPtr getTimeSampling() const;
    // Only before the first sample.
    void setTimeSampling(uint32_t index);
    void setTimeSampling(const TimeSamplingPtr& ts);

protected:
    // `kind` names the schema in the error for one that was never created.
    explicit OSchemaBase(const char* kind) : m_kind(kind) {}
    // Creates the schema compound `name` with the schema metadata.
    void createCompound(std::shared_ptr<OSchemaState> state, const OCompoundProperty& objectProperties,
                        const std::string& name, const char* title, const char* baseType,
                        uint32_t tsIndex);
    // The state of a created schema as the schema's own type.
    template <class STATE>
    STATE& stateAs() const
    {
        return static_cast<STATE&>(checkedState());
    }
    OSchemaState& checkedState() const;
    std::shared_ptr<OSchemaState> m_state;

private:
    const char* m_kind;
};

// What every geometry schema's samples hold when written: positions,
// velocities and bounds to store instead of those of the positions.
class OGeomSampleBase
{
public:
    void setPositions(const P3fArraySample& p)
    {
        m_positions = p;
        m_hasPositions = true;
    }
    void setVelocities(const V3fArraySample& v)
    {
        m_velocities = v;
        m_hasVelocities = true;
    }
    void setSelfBounds(const Imath::Box3d& b)
    {
        m_bounds = b;
        m_hasBounds = true;
    }

protected:
    OGeomSampleBase() = default;
    explicit OGeomSampleBase(const P3fArraySample& positions)
        : m_positions(positions), m_hasPositions(true)
    {
    }
    friend class OGeomBaseSchema;
    P3fArraySample m_positions;
    V3fArraySample m_velocities;
    Imath::Box3d m_bounds;
    bool m_hasPositions = false;
    bool m_hasVelocities = false;
    bool m_hasBounds = false;
};

struct OGeomState : OSchemaState
{
    void setTimeSampling(uint32_t index) override;
    OBox3dProperty selfBounds;
    OP3fArrayProperty positions;
    OV3fArrayProperty velocities;
};

// Writing of the geometry schemas' common properties.
class OGeomBaseSchema : public OSchemaBase
{
public:
    static const char* getSchemaBaseType() { return "AbcGeom_GeomBase_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    size_t getNumSamples() const;

protected:
    using OSchemaBase::OSchemaBase;
    // Creates the ".geom" compound with its bounds and positions.
    void createGeomCompound(std::shared_ptr<OGeomState> state,
                            const OCompoundProperty& objectProperties, const char* title,
                            uint32_t tsIndex, GeometryScope positionsScope);
    // Checks that a first sample holds positions and all else the schema
    // requires (`complete`), then writes the bounds and positions. Returns
    // the number of samples written before this one.
    size_t writeBoundsAndPositions(const OGeomSampleBase& sample, bool complete,
                                   const char* incomplete);
    void writeVelocities(const OGeomSampleBase& sample, size_t samplesBefore);
};

// The time sampling index an argument list names (0 when none), added to
// the archive when it is given by value.
uint32_t TimeSamplingIndexFromArguments(const OObject& parent, const Argument& a0,
                                        const Argument& a1);
MetaData SchemaObjectMetaData(const char* title, const char* baseType, const char* compound,
                              const Argument& a0, const Argument& a1);

template <class SCHEMA>
class OSchemaObject : public OObject
{
public:
    using schema_type = SCHEMA;

    OSchemaObject() = default;
    // A new child of `parent` carrying this schema; the arguments may give
    // the schema's time sampling and extra object metadata.
    OSchemaObject(const OObject& parent, const std::string& name, const Argument& a0 = Argument(),
                  const Argument& a1 = Argument())
        : OObject(parent, name,
                  SchemaObjectMetaData(SCHEMA::getSchemaTitle(), SCHEMA::getSchemaBaseType(),
                                       SCHEMA::getDefaultSchemaName(), a0, a1))
    {
        m_schema = SCHEMA(getProperties(), TimeSamplingIndexFromArguments(parent, a0, a1));
    }

    bool valid() const { return OObject::valid() && m_schema.valid(); }
    explicit operator bool() const { return valid(); }
    SCHEMA& getSchema() { return m_schema; }
    const SCHEMA& getSchema() const { return m_schema; }

private:
    SCHEMA m_schema;
};

// Bounds of positions in double precision; the empty box for no points.
Imath::Box3d ComputeBoundsFromPositions(const P3fArraySample& positions);

}  // namespace AbcGeom
}  // namespace Alembic
