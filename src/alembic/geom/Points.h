/*
 * Declares the reading and writing sides of the points schema and the sample classes they
 * exchange. A caller fills an OPointsSchema::Sample and passes it to set(), where flags in the
 * sample tell data that was given from data to be repeated. On reading, get() fills a sample of
 * shared array pointers at the time a selector picks. The aliases at the end pair each schema with
 * its object.
 */
#pragma once
// Points ("AbcGeom_Points_v1", compound ".geom"): positions "P", ids
// ".pointIds", optional velocities and widths (".widths").

#include "alembic/geom/Schema.h"

namespace Alembic {
namespace AbcGeom {

class IPointsSchema : public IGeomBaseSchema
{
public:
    class Sample : public IGeomSampleBase
    {
    public:
        const UInt64ArraySamplePtr& getIds() const { return m_ids; }
        bool valid() const { return bool(m_positions); }
        void reset() { *this = Sample(); }

    private:
        friend class IPointsSchema;
        UInt64ArraySamplePtr m_ids;
    };

    static const char* getSchemaTitle() { return "AbcGeom_Points_v1"; }

    IPointsSchema() = default;
    // Throws when ".geom" or its positions are missing or of another type.
    explicit IPointsSchema(const ICompoundProperty& objectProperties,
                           const std::string& name = ".geom");

    bool isConstant() const
    {
        // Ids are optional on reading, so their property is asked only when it exists; absent ids
        // count as constant.
        return m_positions.isConstant() && (!m_ids.valid() || m_ids.isConstant());
    }
    void get(Sample& out, const ISampleSelector& iss = ISampleSelector()) const;
    Sample getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        Sample s;
        get(s, iss);
        return s;
    }
    // Invalid when absent.
    const IUInt64ArrayProperty& getIdsProperty() const { return m_ids; }
    const IFloatGeomParam& getWidthsParam() const { return m_widths; }

private:
    IUInt64ArrayProperty m_ids;
    IFloatGeomParam m_widths;
};

class OPointsSchema : public OGeomBaseSchema
{
public:
    class Sample : public OGeomSampleBase
    {
    public:
        Sample() = default;
        Sample(const P3fArraySample& positions, const UInt64ArraySample& ids,
               const V3fArraySample& velocities = V3fArraySample(),
               const OFloatGeomParam::Sample& widths = OFloatGeomParam::Sample())
            : OGeomSampleBase(positions), m_ids(ids), m_widths(widths), m_hasIds(true)
        {
            m_velocities = velocities;
            // A null data pointer, as from the default argument, means no velocities were given.
            // setVelocities() differs: it raises the flag whatever the pointer is.
            m_hasVelocities = velocities.getData() != nullptr;
        }
        void setIds(const UInt64ArraySample& ids)
        {
            m_ids = ids;
            m_hasIds = true;
        }
        void setWidths(const OFloatGeomParam::Sample& w) { m_widths = w; }
        // Clears the has-flags along with the arrays, so a reset sample passed to set() repeats
        // the previous positions and ids, or throws if it would be the first.
        void reset() { *this = Sample(); }

    private:
        friend class OPointsSchema;
        UInt64ArraySample m_ids;
        OFloatGeomParam::Sample m_widths;
        // Kept apart from the array so that ids given as an empty array are still written, not
        // taken as missing.
        bool m_hasIds = false;
    };

    static const char* getSchemaTitle() { return "AbcGeom_Points_v1"; }

    // Creates no compound and no state: valid() is false and set() throws, with "points" in the
    // message.
    OPointsSchema() : OGeomBaseSchema("points") {}
    OPointsSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex = 0);

    // Appends a sample. The first must hold positions and ids; a later one
    // without them repeats the previous ones.
    void set(const Sample& s);

private:
    struct State;
    State& state() const;
};

using IPoints = ISchemaObject<IPointsSchema>;
using OPoints = OSchemaObject<OPointsSchema>;

}  // namespace AbcGeom
}  // namespace Alembic
