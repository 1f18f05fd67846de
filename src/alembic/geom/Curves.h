/*
 * Declares the reading and writing schema for curves, each with its own Sample class. A reading
 * sample holds shared pointers that ICurvesSchema::get() fills, and null means the data are
 * absent. A writing sample holds array samples with flags that tell data never given from data
 * given but empty, and OCurvesSchema::set() uses them to choose between writing and repeating. The
 * enums at the top are stored as single bytes, so both sides depend on the same numbers.
 */
#pragma once
// Curves ("AbcGeom_Curve_v2", compound ".geom"): all curves' control
// points "P" one curve after another, points per curve "nVertices", type,
// wrap and basis ("curveBasisAndType"), optional widths, normals, uvs,
// velocities, rational weights "w", orders and knots.

#include "alembic/geom/PolyMesh.h"

namespace Alembic {
namespace AbcGeom {

// These numbers are stored in files as the first byte of "curveBasisAndType"; changing one would
// alter the meaning of existing data.
enum CurveType : uint8_t
{
    kCubic = 0,
    kLinear = 1,
    kVariableOrder = 2
};

// Stored as the second byte of "curveBasisAndType".
enum CurvePeriodicity : uint8_t
{
    kNonPeriodic = 0,
    kPeriodic = 1
};

// Stored as the third byte of "curveBasisAndType", and repeated in the fourth when writing.
enum BasisType : uint8_t
{
    kNoBasis = 0,
    kBezierBasis = 1,
    kBsplineBasis = 2,
    kCatmullromBasis = 3,
    kHermiteBasis = 4,
    kPowerBasis = 5
};

class ICurvesSchema : public IGeomBaseSchema
{
public:
    // One sample as read. Widths, normals and uvs are not in it; they are read through the
    // parameters the schema returns.
    class Sample : public IGeomSampleBase
    {
    public:
        // Splits the positions into curves: counts of 4 and 3 give points 0 to 3 to the first
        // curve and 4 to 6 to the second.
        const Int32ArraySamplePtr& getCurvesNumVertices() const { return m_numVertices; }
        size_t getNumCurves() const { return m_numVertices ? m_numVertices->size() : 0; }
        CurveType getType() const { return m_type; }
        CurvePeriodicity getWrap() const { return m_wrap; }
        BasisType getBasis() const { return m_basis; }
        // Null when the curves store none.
        const FloatArraySamplePtr& getPositionWeights() const { return m_weights; }
        const UCharArraySamplePtr& getOrders() const { return m_orders; }
        const FloatArraySamplePtr& getKnots() const { return m_knots; }
        // Checks the required arrays for presence only; it does not compare the counts with the
        // number of positions.
        bool valid() const { return m_positions && m_numVertices; }
        // Drops this sample's references to its arrays and restores the default type, wrap and
        // basis.
        void reset() { *this = Sample(); }

    private:
        friend class ICurvesSchema;
        Int32ArraySamplePtr m_numVertices;
        CurveType m_type = kCubic;
        CurvePeriodicity m_wrap = kNonPeriodic;
        // Differs from the writing sample, whose default is kBezierBasis. This value remains when
        // no "curveBasisAndType" sample is stored.
        BasisType m_basis = kNoBasis;
        FloatArraySamplePtr m_weights;
        UCharArraySamplePtr m_orders;
        FloatArraySamplePtr m_knots;
    };

    static const char* getSchemaTitle() { return "AbcGeom_Curve_v2"; }

    ICurvesSchema() = default;
    // Throws when ".geom" or its required properties are missing or of
    // another type.
    explicit ICurvesSchema(const ICompoundProperty& objectProperties,
                           const std::string& name = ".geom");

    // Rests on vertex counts, type, positions and weights alone; widths, normals, uvs, orders and
    // knots may still change over time when this is true.
    bool isConstant() const { return getTopologyVariance() == kConstantTopology; }
    MeshTopologyVariance getTopologyVariance() const;
    void get(Sample& out, const ISampleSelector& iss = ISampleSelector()) const;
    Sample getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        Sample s;
        get(s, iss);
        return s;
    }

    const IInt32ArrayProperty& getNumVerticesProperty() const { return m_numVertices; }
    // Invalid when absent.
    const IFloatArrayProperty& getPositionWeightsProperty() const { return m_weights; }
    const IUCharArrayProperty& getOrdersProperty() const { return m_orders; }
    const IFloatArrayProperty& getKnotsProperty() const { return m_knots; }
    const IFloatGeomParam& getWidthsParam() const { return m_widths; }
    const IN3fGeomParam& getNormalsParam() const { return m_normals; }
    const IV2fGeomParam& getUVsParam() const { return m_uvs; }

private:
    IInt32ArrayProperty m_numVertices;
    IScalarProperty m_basisAndType;
    // This and the members below stay invalid when the compound lacks the property, so test
    // valid() before reading through them.
    IFloatArrayProperty m_weights;
    IUCharArrayProperty m_orders;
    IFloatArrayProperty m_knots;
    IFloatGeomParam m_widths;
    IN3fGeomParam m_normals;
    IV2fGeomParam m_uvs;
};

class OCurvesSchema : public OGeomBaseSchema
{
public:
    // One sample to write. Whatever is left unset is repeated from the previous sample if it was
    // written before, except type, wrap and basis, which are always written from here.
    class Sample : public OGeomSampleBase
    {
    public:
        Sample() = default;
        // Marks the vertex counts as given, so a sample built this way can be the first one.
        // Weights, orders and knots have to be added through their setters.
        Sample(const P3fArraySample& positions, const Int32ArraySample& numVertices,
               CurveType type = kCubic, CurvePeriodicity wrap = kNonPeriodic,
               const OFloatGeomParam::Sample& widths = OFloatGeomParam::Sample(),
               const OV2fGeomParam::Sample& uvs = OV2fGeomParam::Sample(),
               const ON3fGeomParam::Sample& normals = ON3fGeomParam::Sample(),
               BasisType basis = kBezierBasis)
            : OGeomSampleBase(positions), m_numVertices(numVertices), m_type(type), m_wrap(wrap),
              m_basis(basis), m_widths(widths), m_uvs(uvs), m_normals(normals),
              m_hasNumVertices(true)
        {
        }
        void setCurvesNumVertices(const Int32ArraySample& n)
        {
            m_numVertices = n;
            m_hasNumVertices = true;
        }
        void setType(CurveType t) { m_type = t; }
        void setWrap(CurvePeriodicity w) { m_wrap = w; }
        void setBasis(BasisType b) { m_basis = b; }
        void setWidths(const OFloatGeomParam::Sample& w) { m_widths = w; }
        void setUVs(const OV2fGeomParam::Sample& uvs) { m_uvs = uvs; }
        void setNormals(const ON3fGeomParam::Sample& n) { m_normals = n; }
        // The flag makes even an empty array count as given: set() then stores an empty sample
        // instead of repeating the previous weights. Orders and knots work the same way.
        void setPositionWeights(const FloatArraySample& w)
        {
            m_weights = w;
            m_hasWeights = true;
        }
        void setOrders(const UCharArraySample& o)
        {
            m_orders = o;
            m_hasOrders = true;
        }
        void setKnots(const FloatArraySample& k)
        {
            m_knots = k;
            m_hasKnots = true;
        }
        // Clears the flags as well, so a reused sample does not write the arrays of its last use
        // again.
        void reset() { *this = Sample(); }

    private:
        friend class OCurvesSchema;
        Int32ArraySample m_numVertices;
        CurveType m_type = kCubic;
        CurvePeriodicity m_wrap = kNonPeriodic;
        BasisType m_basis = kBezierBasis;
        OFloatGeomParam::Sample m_widths;
        OV2fGeomParam::Sample m_uvs;
        ON3fGeomParam::Sample m_normals;
        FloatArraySample m_weights;
        UCharArraySample m_orders;
        FloatArraySample m_knots;
        // Widths, uvs and normals need no flag here because their own Sample classes record
        // whether values were given.
        bool m_hasNumVertices = false;
        bool m_hasWeights = false;
        bool m_hasOrders = false;
        bool m_hasKnots = false;
    };

    static const char* getSchemaTitle() { return "AbcGeom_Curve_v2"; }

    OCurvesSchema() : OGeomBaseSchema("curves") {}
    OCurvesSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex = 0);

    // Appends a sample. The first must hold positions and vertex counts; a
    // later one without them repeats the previous ones. Optional data start
    // at the first sample that has them and repeat when a later one lacks them.
    void set(const Sample& s);

private:
    // Defined in the source file, which keeps the output properties out of this header.
    struct State;
    State& state() const;
};

using ICurves = ISchemaObject<ICurvesSchema>;
using OCurves = OSchemaObject<OCurvesSchema>;

}  // namespace AbcGeom
}  // namespace Alembic
