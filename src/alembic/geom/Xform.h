#pragma once
// Transforms ("AbcGeom_Xform_v3", compound ".xform"): a list of operations
// (scale, translate, rotations, matrix) whose channel values are sampled,
// and whether the transform composes with its parent's ("inherits").
// Matrices follow Imath's row-vector convention: the first operation of the
// list is applied last.

#include "alembic/geom/Schema.h"

namespace Alembic {
namespace AbcGeom {

enum XformOperationType : uint8_t
{
    kScaleOperation = 0,
    kTranslateOperation = 1,
    kRotateOperation = 2,
    kMatrixOperation = 3,
    kRotateXOperation = 4,
    kRotateYOperation = 5,
    kRotateZOperation = 6
};

class XformOp
{
public:
    XformOp() : XformOp(kTranslateOperation) {}
    XformOp(XformOperationType type, uint8_t hint = 0);
    // From the stored code (type << 4 | hint); throws for an unknown type.
    explicit XformOp(uint8_t encoded);

    XformOperationType getType() const { return m_type; }
    uint8_t getHint() const { return m_hint; }
    uint8_t getOpEncoding() const { return uint8_t((m_type << 4) | (m_hint & 0xf)); }
    size_t getNumChannels() const { return m_channels.size(); }
    double getChannelValue(size_t i) const { return m_channels.at(i); }
    void setChannelValue(size_t i, double v) { m_channels.at(i) = v; }

    // Translate or scale values, or the axis of a rotation.
    void setVector(const Imath::V3d& v);
    Imath::V3d getVector() const;
    // Rotation angle in degrees.
    void setAngle(double degrees);
    double getAngle() const;
    // The 16 values of a matrix operation.
    void setMatrix(const Imath::M44d& m);
    // The matrix this operation stands for.
    Imath::M44d getMatrix() const;

private:
    XformOperationType m_type;
    uint8_t m_hint;
    std::vector<double> m_channels;
};

class XformSample
{
public:
    size_t addOp(const XformOp& op);
    size_t addOp(XformOp op, const Imath::V3d& value);
    size_t addOp(XformOp op, double angle);
    size_t addOp(XformOp op, const Imath::M44d& value);
    const XformOp& getOp(size_t i) const { return m_ops.at(i); }
    XformOp& operator[](size_t i) { return m_ops.at(i); }
    size_t getNumOps() const { return m_ops.size(); }
    size_t getNumOpChannels() const;
    const std::vector<XformOp>& getOps() const { return m_ops; }

    void setInheritsXforms(bool inherits) { m_inherits = inherits; }
    bool getInheritsXforms() const { return m_inherits; }

    // Replaces the operations by one matrix operation.
    void setMatrix(const Imath::M44d& m);
    // The local matrix of the operations (identity without any).
    Imath::M44d getMatrix() const;
    // Same operation codes in the same order.
    bool isTopologyEqual(const XformSample& other) const;
    void reset() { *this = XformSample(); }

private:
    std::vector<XformOp> m_ops;
    bool m_inherits = true;
};

class IXformSchema : public ISchemaBase
{
public:
    static const char* getSchemaTitle() { return "AbcGeom_Xform_v3"; }
    static const char* getSchemaBaseType() { return ""; }
    static const char* getDefaultSchemaName() { return ".xform"; }

    IXformSchema() = default;
    // Throws when ".xform" is missing or its properties are malformed.
    explicit IXformSchema(const ICompoundProperty& objectProperties,
                          const std::string& name = ".xform");

    size_t getNumSamples() const;
    TimeSamplingPtr getTimeSampling() const;
    size_t getNumOps() const { return m_ops.size(); }
    bool isConstant() const;
    // True when the transform is the identity at every sample.
    bool isConstantIdentity() const { return !m_hasNotConstantIdentity; }
    void get(XformSample& out, const ISampleSelector& iss = ISampleSelector()) const;
    XformSample getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        XformSample s;
        get(s, iss);
        return s;
    }
    // True when absent.
    bool getInheritsXforms(const ISampleSelector& iss = ISampleSelector()) const;

private:
    size_t sampleIndex(const ISampleSelector& iss) const;

    IBoolProperty m_inherits;
    IScalarProperty m_scalarVals;
    IDoubleArrayProperty m_arrayVals;
    std::vector<XformOp> m_ops;
    size_t m_numChannels = 0;
    bool m_hasNotConstantIdentity = false;
};

class OXformSchema : public OSchemaBase
{
public:
    static const char* getSchemaTitle() { return "AbcGeom_Xform_v3"; }
    static const char* getSchemaBaseType() { return ""; }
    static const char* getDefaultSchemaName() { return ".xform"; }

    OXformSchema() : OSchemaBase("transform") {}
    OXformSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex = 0);

    // Appends a sample. Every sample must have the operation codes of the
    // first one; otherwise an Exception is thrown.
    void set(const XformSample& sample);
    size_t getNumSamples() const;

private:
    struct State;
    State& state() const;
};

using IXform = ISchemaObject<IXformSchema>;
using OXform = OSchemaObject<OXformSchema>;

}  // namespace AbcGeom
}  // namespace Alembic
