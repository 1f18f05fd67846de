/*
 * Turns lists of transform operations into matrices, and stores and reloads them as sampled
 * properties. An operation is a type, a hint and a flat run of channel values; a sample chains
 * operations and multiplies them into one matrix. On writing, the first sample fixes the operation
 * codes and the property layout, later ones only add values, and a summary is written once at the
 * end. On reading, the codes are loaded at construction, and get() pours the chosen sample's
 * values into copies of those operations in the same order.
 */
#include "alembic/geom/Xform.h"

#include "alembic/geom/GeomInternal.h"

#include <cmath>

namespace Alembic {
namespace AbcGeom {
namespace {

size_t channelCount(XformOperationType type)
{
    switch (type)
    {
    case kScaleOperation:
    case kTranslateOperation: return 3;
    case kRotateOperation: return 4;
    case kMatrixOperation: return 16;
    default: return 1;
    }
}

// Axis-angle matrix for row vectors, so the sine terms sit transposed compared with the
// column-vector form. For 90 degrees about (0, 0, 1), c = 0, s = 1 and t = 1, which makes the
// first row (0, 1, 0, 0): the x axis turns onto y.
Imath::M44d rotation(Imath::V3d axis, double degrees)
{
    const double len = axis.length();
    // A new kRotateOperation has all channels at zero, so its axis has no length; that counts as
    // no rotation instead of dividing by zero.
    if (len == 0.0)
        return Imath::M44d();
    axis /= len;
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    return Imath::M44d(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0,
                       t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0,
                       t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0,
                       0.0, 0.0, 0.0, 1.0);
}

}  // namespace

XformOp::XformOp(XformOperationType type, uint8_t hint)
    : m_type(type), m_hint(uint8_t(hint & 0xf)), m_channels(channelCount(type), 0.0)
{
    if (type > kRotateZOperation)
        throwException("Invalid transform operation type " + std::to_string(int(type)));
}

// Code 0x42 splits into type 4, kRotateXOperation, and hint 2; 0x70 gives type 7, for which the
// delegated constructor throws.
XformOp::XformOp(uint8_t encoded) : XformOp(XformOperationType(encoded >> 4), uint8_t(encoded & 0xf))
{
}

void XformOp::setVector(const Imath::V3d& v)
{
    // Only the single-angle rotations have fewer than three channels. On a kRotateOperation this
    // sets the axis and leaves the angle in the fourth channel as it was.
    if (m_channels.size() < 3)
        throwException("This transform operation has no vector");
    m_channels[0] = v.x;
    m_channels[1] = v.y;
    m_channels[2] = v.z;
}

Imath::V3d XformOp::getVector() const
{
    if (m_channels.size() < 3)
        throwException("This transform operation has no vector");
    return Imath::V3d(m_channels[0], m_channels[1], m_channels[2]);
}

void XformOp::setAngle(double degrees)
{
    // The general rotation keeps its angle behind the axis, in channel 3; the X, Y and Z rotations
    // have it as their sole channel. The >= test relies on those three being the last enumerators.
    if (m_type == kRotateOperation)
        m_channels[3] = degrees;
    else if (m_type >= kRotateXOperation)
        m_channels[0] = degrees;
    else
        throwException("This transform operation has no angle");
}

double XformOp::getAngle() const
{
    if (m_type == kRotateOperation)
        return m_channels[3];
    if (m_type >= kRotateXOperation)
        return m_channels[0];
    throwException("This transform operation has no angle");
}

void XformOp::setMatrix(const Imath::M44d& m)
{
    if (m_type != kMatrixOperation)
        throwException("This transform operation is not a matrix");
    // Values are stored row by row, so the x translation m[3][0] lands in channel 12; getMatrix()
    // must unpack in the same order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_channels[size_t(4 * r + c)] = m[r][c];
}

Imath::M44d XformOp::getMatrix() const
{
    Imath::M44d m;
    const std::vector<double>& v = m_channels;
    switch (m_type)
    {
    case kTranslateOperation:
        m[3][0] = v[0];
        m[3][1] = v[1];
        m[3][2] = v[2];
        return m;
    case kScaleOperation:
        m[0][0] = v[0];
        m[1][1] = v[1];
        m[2][2] = v[2];
        return m;
    case kMatrixOperation:
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = v[size_t(4 * r + c)];
        return m;
    case kRotateOperation: return rotation(Imath::V3d(v[0], v[1], v[2]), v[3]);
    case kRotateXOperation: return rotation(Imath::V3d(1, 0, 0), v[0]);
    case kRotateYOperation: return rotation(Imath::V3d(0, 1, 0), v[0]);
    case kRotateZOperation: return rotation(Imath::V3d(0, 0, 1), v[0]);
    }
    return m;
}

size_t XformSample::addOp(const XformOp& op)
{
    m_ops.push_back(op);
    return m_ops.size() - 1;
}

size_t XformSample::addOp(XformOp op, const Imath::V3d& value)
{
    // A mismatch between operation and value throws here, before the list has changed.
    op.setVector(value);
    return addOp(op);
}

size_t XformSample::addOp(XformOp op, double angle)
{
    op.setAngle(angle);
    return addOp(op);
}

size_t XformSample::addOp(XformOp op, const Imath::M44d& value)
{
    op.setMatrix(value);
    return addOp(op);
}

size_t XformSample::getNumOpChannels() const
{
    size_t n = 0;
    for (const auto& op : m_ops)
        n += op.getNumChannels();
    return n;
}

void XformSample::setMatrix(const Imath::M44d& m)
{
    m_ops.clear();
    addOp(XformOp(kMatrixOperation), m);
}

Imath::M44d XformSample::getMatrix() const
{
    Imath::M44d m;
    // Multiplying each later operation in on the left makes it act earlier on a row vector. With a
    // translation by (5, 0, 0) followed in the list by a scale of 2, the point (1, 0, 0) is first
    // scaled to (2, 0, 0) and then moved to (7, 0, 0).
    for (const auto& op : m_ops)
        m = op.getMatrix() * m;
    return m;
}

bool XformSample::isTopologyEqual(const XformSample& other) const
{
    if (m_ops.size() != other.m_ops.size())
        return false;
    // Codes include the hint, so lists that differ only in a hint are unequal; channel values are
    // not compared.
    for (size_t i = 0; i < m_ops.size(); ++i)
        if (m_ops[i].getOpEncoding() != other.m_ops[i].getOpEncoding())
            return false;
    return true;
}

// ---------------------------------------------------------------- reading

IXformSchema::IXformSchema(const ICompoundProperty& objectProperties, const std::string& name)
    : ISchemaBase(objectProperties, name)
{
    if (const PropertyHeader* h = m_compound.getPropertyHeader(".inherits"))
        if (IBoolProperty::matches(*h, kNoMatching))
            m_inherits = IBoolProperty(m_compound, ".inherits");
    if (const PropertyHeader* h = m_compound.getPropertyHeader(".ops"))
    {
        if (!h->isScalar() || h->getDataType().getPod() != kUint8POD)
            throwException("The transform operations of " + name + " are not uint8_t values");
        IScalarProperty ops(m_compound, ".ops");
        // Each component of .ops is one operation code. Sample 0 serves for all samples, since the
        // operations may not change over time.
        if (ops.getNumSamples() > 0)
        {
            std::vector<uint8_t> codes(h->getDataType().getExtent());
            ops.get(codes.data(), ISampleSelector(index_t(0)));
            for (uint8_t code : codes)
            {
                m_ops.emplace_back(code);
                m_numChannels += m_ops.back().getNumChannels();
            }
        }
    }
    if (const PropertyHeader* h = m_compound.getPropertyHeader(".vals"))
    {
        if (h->getDataType().getPod() != kFloat64POD)
            throwException("The transform values of " + name + " are not float64_t values");
        // Values come either as one scalar with a component per channel or as an array of single
        // doubles, the form the writer picks above 255 channels. At most one of the two members
        // becomes valid.
        if (h->isScalar())
            m_scalarVals = IScalarProperty(m_compound, ".vals");
        else if (h->isArray() && h->getDataType().getExtent() == 1)
            m_arrayVals = IDoubleArrayProperty(m_compound, ".vals");
    }
    m_hasNotConstantIdentity = m_compound.getPropertyHeader("isNotConstantIdentity") != nullptr;
}

size_t IXformSchema::getNumSamples() const
{
    // .inherits leads because the writer sets it for every sample, even one without operations,
    // for which .vals is never created.
    if (m_inherits.valid())
        return m_inherits.getNumSamples();
    if (m_scalarVals.valid())
        return m_scalarVals.getNumSamples();
    return m_arrayVals.valid() ? m_arrayVals.getNumSamples() : 0;
}

TimeSamplingPtr IXformSchema::getTimeSampling() const
{
    if (m_inherits.valid())
        return m_inherits.getTimeSampling();
    if (m_scalarVals.valid())
        return m_scalarVals.getTimeSampling();
    if (m_arrayVals.valid())
        return m_arrayVals.getTimeSampling();
    return std::make_shared<TimeSampling>();
}

bool IXformSchema::isConstant() const
{
    return (!m_inherits.valid() || m_inherits.isConstant()) &&
           (!m_scalarVals.valid() || m_scalarVals.isConstant()) &&
           (!m_arrayVals.valid() || m_arrayVals.isConstant());
}

size_t IXformSchema::sampleIndex(const ISampleSelector& iss) const
{
    const size_t n = getNumSamples();
    return n == 0 ? 0 : size_t(iss.getIndex(getTimeSampling(), index_t(n)));
}

bool IXformSchema::getInheritsXforms(const ISampleSelector& iss) const
{
    if (!m_inherits.valid() || m_inherits.getNumSamples() == 0)
        return true;
    const size_t i = std::min(sampleIndex(iss), m_inherits.getNumSamples() - 1);
    return m_inherits.getValue(ISampleSelector(index_t(i)));
}

void IXformSchema::get(XformSample& out, const ISampleSelector& iss) const
{
    out.reset();
    const size_t index = sampleIndex(iss);
    // Channels the stored sample does not cover stay zero, and the min() in the copies below drops
    // surplus stored values.
    std::vector<double> channels(m_numChannels, 0.0);
    if (m_scalarVals.valid() && m_scalarVals.getNumSamples() > 0)
    {
        std::vector<double> vals(m_scalarVals.getDataType().getExtent());
        // The index was resolved against .inherits if that exists, and .vals may hold fewer
        // samples. The last one is then held: index 7 with three value samples reads sample 2.
        const size_t i = std::min(index, m_scalarVals.getNumSamples() - 1);
        m_scalarVals.get(vals.data(), ISampleSelector(index_t(i)));
        std::copy_n(vals.begin(), std::min(vals.size(), channels.size()), channels.begin());
    }
    else if (m_arrayVals.valid() && m_arrayVals.getNumSamples() > 0)
    {
        const size_t i = std::min(index, m_arrayVals.getNumSamples() - 1);
        DoubleArraySamplePtr vals = m_arrayVals.getValue(ISampleSelector(index_t(i)));
        std::copy_n(vals->get(), std::min(vals->size(), channels.size()), channels.begin());
    }
    size_t c = 0;
    // Each op is a copy, so m_ops keeps serving as the template. c runs on across operations and
    // cannot pass the end, because m_numChannels is the sum of these same channel counts.
    for (XformOp op : m_ops)
    {
        for (size_t k = 0; k < op.getNumChannels(); ++k)
            op.setChannelValue(k, channels[c++]);
        out.addOp(op);
    }
    out.setInheritsXforms(getInheritsXforms(ISampleSelector(index_t(index))));
}

// ---------------------------------------------------------------- writing

struct OXformSchema::State : OSchemaState
{
    ~State() override
    {
        // An exception leaving a destructor would terminate the program, so a failure of this late
        // write is swallowed.
        try
        {
            finalize();
        }
        catch (...)
        {
        }
    }

    void setTimeSampling(uint32_t index) override
    {
        compound.getArchive().getTimeSampling(index);
        // The sampled properties are created with the current index by the first set(), so a later
        // change would not reach them.
        if (inherits.valid() && inherits.getNumSamples() > 0)
            throwException(
                "Cannot change the time sampling of a transform after samples were written");
        OSchemaState::setTimeSampling(index);
    }

    // Writes what can only be known once every sample is in.
    void finalize()
    {
        // Called from the archive's close callback and from the destructor; the flag makes the
        // second call do nothing. Without a sample, .inherits was never created and nothing is
        // written.
        if (finalized || !compound.valid() || !inherits.valid())
            return;
        finalized = true;
        // The reader tests only whether this property exists, so it must not be created for a
        // transform that stayed the identity.
        if (notIdentity)
        {
            OBoolProperty flag(compound, "isNotConstantIdentity", 0);
            flag.set(bool_t(true));
        }
        // Lists the positions of changing channels. For a translation followed by a Y rotation,
        // channels 0 to 2 are the translation and 3 is the angle; if only the angle moves, the
        // list is {3}.
        std::vector<uint32_t> animChannels;
        for (size_t i = 0; i < animated.size(); ++i)
            if (animated[i])
                animChannels.push_back(uint32_t(i));
        if (!animChannels.empty())
        {
            OUInt32ArrayProperty chans(compound, ".animChans", timeSamplingIndex);
            chans.set(UInt32ArraySample(animChannels));
        }
    }

    OBoolProperty inherits;
    OScalarProperty ops;
    OScalarProperty scalarVals;
    ODoubleArrayProperty arrayVals;
    std::vector<uint8_t> codes;
    std::vector<double> firstValues;
    std::vector<bool> animated;
    bool notIdentity = false;
    bool finalized = false;
};

OXformSchema::OXformSchema(const OCompoundProperty& objectProperties, uint32_t tsIndex)
    : OXformSchema()
{
    auto s = std::make_shared<State>();
    createCompound(s, objectProperties, getDefaultSchemaName(), getSchemaTitle(),
                   getSchemaBaseType(), tsIndex);
    // A shared pointer in the callback would let the archive keep the state alive. If the state is
    // already gone, its destructor has done the finalizing.
    std::weak_ptr<State> weak = s;
    s->compound.getArchive().addCloseCallback([weak] {
        if (auto state = weak.lock())
            state->finalize();
    });
}

OXformSchema::State& OXformSchema::state() const { return stateAs<State>(); }

size_t OXformSchema::getNumSamples() const
{
    const State& s = state();
    return s.inherits.valid() ? s.inherits.getNumSamples() : 0;
}

void OXformSchema::set(const XformSample& sample)
{
    State& s = state();
    std::vector<uint8_t> codes;
    std::vector<double> values;
    for (const XformOp& op : sample.getOps())
    {
        codes.push_back(op.getOpEncoding());
        for (size_t k = 0; k < op.getNumChannels(); ++k)
            values.push_back(op.getChannelValue(k));
    }
    if (!s.inherits.valid())
    {
        // The count becomes the uint8_t extent of .ops. Checking it before any property is created
        // means a refused first sample leaves the schema still empty.
        if (codes.size() > 255)
            throwException("A transform sample may hold at most 255 operations");
        s.inherits = OBoolProperty(s.compound, ".inherits", s.timeSamplingIndex);
        if (!codes.empty())
        {
            s.ops = OScalarProperty(s.compound, ".ops", DataType(kUint8POD, uint8_t(codes.size())), 0);
            // A scalar's extent is a uint8_t, so more than 255 channels need an array: 15 matrices
            // make 240 values and fit, 16 make 256 and do not.
            if (values.size() > 255)
                s.arrayVals = ODoubleArrayProperty(s.compound, ".vals", s.timeSamplingIndex);
            else
                s.scalarVals = OScalarProperty(s.compound, ".vals",
                                               DataType(kFloat64POD, uint8_t(values.size())),
                                               s.timeSamplingIndex);
        }
        s.codes = codes;
        s.firstValues = values;
        s.animated.assign(values.size(), false);
    }
    else if (codes != s.codes)
        throwException("A transform sample must have the operations of the first sample");

    s.inherits.set(bool_t(sample.getInheritsXforms()));
    if (!codes.empty())
    {
        s.ops.set(codes.data());
        if (s.arrayVals.valid())
            s.arrayVals.set(DoubleArraySample(values));
        else
            s.scalarVals.set(values.data());
        // Comparing with the first sample rather than the previous one also catches slow drift
        // whose single steps stay below the tolerance. Once marked, a channel stays marked.
        for (size_t i = 0; i < values.size(); ++i)
            if (std::abs(values[i] - s.firstValues[i]) > 1e-12)
                s.animated[i] = true;
        // One sample that is not the identity settles the matter, so the matrix is not computed
        // again after that.
        if (!s.notIdentity && sample.getMatrix() != Imath::M44d())
            s.notIdentity = true;
    }
}

}  // namespace AbcGeom
}  // namespace Alembic
