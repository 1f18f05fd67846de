#pragma once
// What every schema shares: the schema compound of its object, the
// arbitrary-parameter (".arbGeomParams") and user-property
// (".userProperties") compounds, and the schema objects that wrap an object
// together with its schema.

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

// Reading of the geometry schemas' common properties.
class IGeomBaseSchema : public ISchemaBase
{
public:
    IBox3dProperty getSelfBoundsProperty() const { return m_selfBounds; }

protected:
    IGeomBaseSchema() = default;
    IGeomBaseSchema(const ICompoundProperty& objectProperties, const std::string& name);
    IBox3dProperty m_selfBounds;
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

protected:
    OSchemaBase() = default;
    // Creates the schema compound `name` with the schema metadata.
    void createCompound(std::shared_ptr<OSchemaState> state, const OCompoundProperty& objectProperties,
                        const std::string& name, const char* title, const char* baseType,
                        uint32_t tsIndex);
    std::shared_ptr<OSchemaState> m_state;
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
