#pragma once
// Points ("AbcGeom_Points_v1", compound ".geom"): positions "P", ids
// ".pointIds", optional velocities and widths (".widths").

#include "alembic/geom/Schema.h"

namespace Alembic {
namespace AbcGeom {

class IPointsSchema : public IGeomBaseSchema
{
public:
    class Sample
    {
    public:
        const P3fArraySamplePtr& getPositions() const { return m_positions; }
        const UInt64ArraySamplePtr& getIds() const { return m_ids; }
        const V3fArraySamplePtr& getVelocities() const { return m_velocities; }
        const Imath::Box3d& getSelfBounds() const { return m_selfBounds; }
        bool valid() const { return bool(m_positions); }
        void reset() { *this = Sample(); }

    private:
        friend class IPointsSchema;
        P3fArraySamplePtr m_positions;
        UInt64ArraySamplePtr m_ids;
        V3fArraySamplePtr m_velocities;
        Imath::Box3d m_selfBounds;
    };

    static const char* getSchemaTitle() { return "AbcGeom_Points_v1"; }
    static const char* getSchemaBaseType() { return "AbcGeom_GeomBase_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    IPointsSchema() = default;
    // Throws when ".geom" or its positions are missing or of another type.
    explicit IPointsSchema(const ICompoundProperty& objectProperties,
                           const std::string& name = ".geom");

    size_t getNumSamples() const { return m_positions.getNumSamples(); }
    TimeSamplingPtr getTimeSampling() const { return m_positions.getTimeSampling(); }
    bool isConstant() const
    {
        return m_positions.isConstant() && (!m_ids.valid() || m_ids.isConstant());
    }
    void get(Sample& out, const ISampleSelector& iss = ISampleSelector()) const;
    Sample getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        Sample s;
        get(s, iss);
        return s;
    }
    const IP3fArrayProperty& getPositionsProperty() const { return m_positions; }
    // Invalid when absent.
    const IUInt64ArrayProperty& getIdsProperty() const { return m_ids; }
    const IV3fArrayProperty& getVelocitiesProperty() const { return m_velocities; }
    const IFloatGeomParam& getWidthsParam() const { return m_widths; }

private:
    IP3fArrayProperty m_positions;
    IUInt64ArrayProperty m_ids;
    IV3fArrayProperty m_velocities;
    IFloatGeomParam m_widths;
};

class OPointsSchema : public OSchemaBase
{
public:
    class Sample
    {
    public:
        Sample() = default;
        Sample(const P3fArraySample& positions, const UInt64ArraySample& ids,
               const V3fArraySample& velocities = V3fArraySample(),
               const OFloatGeomParam::Sample& widths = OFloatGeomParam::Sample())
            : m_positions(positions), m_ids(ids), m_velocities(velocities), m_widths(widths),
              m_hasPositions(true), m_hasIds(true), m_hasVelocities(velocities.getData() != nullptr)
        {
        }
        void setPositions(const P3fArraySample& p)
        {
            m_positions = p;
            m_hasPositions = true;
        }
        void setIds(const UInt64ArraySample& ids)
        {
            m_ids = ids;
            m_hasIds = true;
        }
        void setVelocities(const V3fArraySample& v)
        {
            m_velocities = v;
            m_hasVelocities = true;
        }
        void setWidths(const OFloatGeomParam::Sample& w) { m_widths = w; }
        void setSelfBounds(const Imath::Box3d& b)
        {
            m_bounds = b;
            m_hasBounds = true;
        }
        void reset() { *this = Sample(); }

    private:
        friend class OPointsSchema;
        P3fArraySample m_positions;
        UInt64ArraySample m_ids;
        V3fArraySample m_velocities;
        OFloatGeomParam::Sample m_widths;
        Imath::Box3d m_bounds;
        bool m_hasPositions = false;
        bool m_hasIds = false;
        bool m_hasVelocities = false;
        bool m_hasBounds = false;
    };

    static const char* getSchemaTitle() { return "AbcGeom_Points_v1"; }
    static const char* getSchemaBaseType() { return "AbcGeom_GeomBase_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    OPointsSchema() = default;
    OPointsSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex = 0);

    // Appends a sample. The first must hold positions and ids; a later one
    // without them repeats the previous ones.
    void set(const Sample& s);
    size_t getNumSamples() const;
    // Only before the first sample.
    void setTimeSampling(uint32_t index);
    void setTimeSampling(const TimeSamplingPtr& ts);

private:
    struct State;
    State& state() const;
};

using IPoints = ISchemaObject<IPointsSchema>;
using OPoints = OSchemaObject<OPointsSchema>;

}  // namespace AbcGeom
}  // namespace Alembic
