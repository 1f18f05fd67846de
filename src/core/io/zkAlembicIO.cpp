/*
 * Reads Alembic objects into GeoObjects and writes GeoObjects as samples of an Alembic archive.
 * When reading, a visitor wraps each object in a context whose import picks an importer by schema;
 * the importer blends the samples around the requested time, reverses each face's corners and
 * places further properties by matching their value counts to the object's elements. When writing,
 * an archive makes groups and groups make mesh and curves writers, which share one time sampling
 * and count their own sample slots. Closing refuses an archive that holds an object without
 * samples. Library exceptions are mostly turned into results, messages or log lines here.
 */
#include "io/zkAlembicIO.h"

#include "foundation/zkLog.h"
#include "foundation/zkVersion.h"
#include "io/zkAlembicExtension.h"

#include <Imath/ImathEuler.h>
#include <Imath/ImathMatrixAlgo.h>
#include <Imath/ImathQuat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;

namespace ZK
{

void AlembicObjectImportResult::addMessage(AlembicIOMessageType type, std::string const& text)
{
    AlembicIOMessage message;
    message.type = type;
    message.text = text;
    messages.push_back(std::move(message));
}

namespace
{

char const* const kHeterogeneous = "Heterogeneous topology - cannot import";
char const* const kNoMeshTopology = "Failed to get topology information from object";
char const* const kNoCurveTopology = "Failed to get curve topology from object";

// The cast selects the selector's constructor for an index. A selector can also be built from a
// time, which would look up a different sample.
Abc::ISampleSelector atIndex(long index)
{
    return Abc::ISampleSelector(static_cast<Alembic::Util::index_t>(index));
}

// The floor and ceil samples of a property at a time and the ceil's weight.
struct SamplePair
{
    long floor = 0;
    long ceil = 0;
    float weight = 0.0f;
    // When this is false the floor sample alone gives the result, and callers do not load the ceil
    // sample.
    bool blends() const { return floor != ceil && weight > 0.0f; }
};

SamplePair samplePair(float time, Abc::TimeSamplingPtr const& timeSampling, std::size_t numSamples)
{
    SamplePair pair;
    pair.weight = getWeightAndIndex(time, timeSampling, numSamples, pair.floor, pair.ceil);
    return pair;
}

// out[i] = (1 - w) * a[i] + w * b[i] for the elements present in out and a
// (and b; elements b lacks are taken from a). b may be null.
template <typename V>
void blendInto(std::vector<V>& out, V const* a, std::size_t na, V const* b, std::size_t nb, float w)
{
    // Elements of out past the end of a keep what they held. With a = {0, 10}, b = {4} and w =
    // 0.25, out becomes {1, 10}: the second element has no partner in b and is taken from a.
    std::size_t const n = std::min(out.size(), na);
    // Callers pass a again as b when nothing blends, so comparing the pointers turns the loop into
    // a plain copy without rounding.
    bool const useB = b && b != a && w > 0.0f;
    float const omw = 1.0f - w;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = (useB && i < nb) ? V(a[i] * omw + b[i] * w) : a[i];
}

// A typed array property (positions) blended at a time into out.
template <class PROPERTY, typename V>
void blendArrayAt(PROPERTY const& property, float time, std::vector<V>& out)
{
    SamplePair const pair = samplePair(time, property.getTimeSampling(), property.getNumSamples());
    auto const A = property.getValue(atIndex(pair.floor));
    // Reusing A avoids reading a second array, and blendInto recognises the equal pointers as
    // nothing to blend.
    auto const B = pair.blends() ? property.getValue(atIndex(pair.ceil)) : A;
    if (!A)
        return;
    blendInto(out, A->get(), A->size(), B ? B->get() : nullptr, B ? B->size() : 0, pair.weight);
}

// A geometry parameter, indices resolved, blended at a time on its own sampling.
template <class PARAM, typename V>
void blendParamAt(PARAM const& param, float time, std::vector<V>& out)
{
    SamplePair const pair = samplePair(time, param.getTimeSampling(), param.getNumSamples());
    // Expanding gives one value per element instead of one per distinct value. The blend therefore
    // pairs the same element in both samples even when their index arrays differ.
    auto const A = param.getExpandedValue(atIndex(pair.floor)).getVals();
    auto const B = pair.blends() ? param.getExpandedValue(atIndex(pair.ceil)).getVals() : A;
    if (!A)
        return;
    blendInto(out, A->get(), A->size(), B ? B->get() : nullptr, B ? B->size() : 0, pair.weight);
}

template <class PARAM>
int expandedParamSize(PARAM const& param)
{
    // An absent or empty parameter counts as 0 values, which the slot functions below take as
    // fitting no element.
    if (!param.valid() || param.getNumSamples() == 0)
        return 0;
    // The size at sample 0 stands for the whole parameter. Blending into a vector of this size
    // ignores surplus values of later samples.
    auto const vals = param.getExpandedValue(atIndex(0)).getVals();
    return vals ? static_cast<int>(vals->size()) : 0;
}

template <typename T>
std::vector<T>& newAttribute(GeoObject& object, std::string const& name, AttributeTypes::DetailType detail, int count,
                             AttributeTypes::TemporalType temporal, int flags = 0)
{
    auto attribute = object.addAttribute<T>(name, detail, count, temporal);
    attribute->setFlags(flags);
    // The caller fills this reference after the local pointer is gone, so it relies on the object
    // keeping the attribute and its storage.
    return attribute->writable(attribute->time());
}

// The float value of a blend truncated toward zero, kept inside the int range.
int truncatedBlend(std::int32_t a, std::int32_t b, float w, bool blends)
{
    // Returning a directly keeps large integers exact: through float, 16777217 would come back as
    // 16777216.
    if (!blends)
        return a;
    // Halfway between 1 and 4 this is 2.5 and gives 2; halfway between -1 and -4 it is -2.5 and
    // gives -2.
    float const v = static_cast<float>(a) * (1.0f - w) + static_cast<float>(b) * w;
    // The negated comparison is also true for NaN, which would pass a plain "less than" test.
    // Converting NaN or an out-of-range float to int is undefined, so neither may reach the cast
    // at the end.
    if (!(v > -2147483648.0f))
        return std::numeric_limits<int>::min();
    // 2147483648 is the first float above the int range. The largest int has no exact float, so
    // the limit has to be tested with >= against this value.
    if (v >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

enum class PropKind
{
    None,
    Int,
    Float,
    Vector
};

PropKind propKind(Alembic::Util::DataType const& type)
{
    Alembic::Util::PlainOldDataType const pod = type.getPod();
    // Signed and unsigned 32-bit data share one kind, and both are later read through std::int32_t
    // pointers.
    if ((pod == Alembic::Util::kInt32POD || pod == Alembic::Util::kUint32POD) && type.getExtent() == 1)
        return PropKind::Int;
    if (pod == Alembic::Util::kFloat32POD && type.getExtent() == 1)
        return PropKind::Float;
    // Only the layout is compared, so points, normals, vectors and colours of three floats are all
    // read as vectors.
    if (pod == Alembic::Util::kFloat32POD && type.getExtent() == 3)
        return PropKind::Vector;
    return PropKind::None;
}

AttributeTypes::TemporalType temporalOf(Abc::ISimpleProperty const& property)
{
    return property.isConstant() ? AttributeTypes::Static : AttributeTypes::Dynamic;
}

// Writes the blended elements of a generic sample pair into an attribute, at
// the places order gives (identity when empty).
template <typename T, typename S>
void fillFromSamples(std::vector<T>& out, S const* a, std::size_t na, S const* b, std::size_t nb, float w,
                     bool blends, std::vector<int> const* order)
{
    std::size_t const n = std::min(out.size(), na);
    for (std::size_t i = 0; i < n; ++i)
    {
        // order gives destinations, not sources: with order {2, 1, 0}, a[0] lands in out[2]. Both
        // samples are still paired in file order. The caller has to pass at least n entries, each
        // one inside out.
        std::size_t const at = order ? static_cast<std::size_t>((*order)[i]) : i;
        // Integers take their own branch because their blend has to be truncated and clamped. The
        // other types can be scaled by a float directly.
        if constexpr (std::is_same<T, int>::value)
            out[at] = truncatedBlend(a[i], (b && i < nb) ? b[i] : a[i], w, blends && b && i < nb);
        else
            out[at] = (blends && b && i < nb) ? T(a[i] * (1.0f - w) + b[i] * w) : T(a[i]);
    }
}

} // namespace

// ---------------------------------------------------------------- sampling

float getWeightAndIndex(float time, Abc::TimeSamplingPtr const& timeSampling, std::size_t numSamples, long& floorIndex,
                        long& ceilIndex)
{
    floorIndex = 0;
    ceilIndex = 0;
    // Without a sampling there is no time to compare, so the first sample is used as it is.
    if (!timeSampling)
        return 0.0f;
    // An empty property is treated as if it had one sample, which keeps both indices at 0.
    Alembic::Util::index_t const n = numSamples == 0 ? 1 : static_cast<Alembic::Util::index_t>(numSamples);
    double const t = time;
    auto const floor = timeSampling->getFloorIndex(t, n);
    floorIndex = ceilIndex = static_cast<long>(floor.first);
    // A time within 0.0001 of the floor sample counts as being on it. This absorbs the rounding of
    // the float time and saves a blend that would hardly differ from the sample.
    if (std::fabs(t - floor.second) < 0.0001)
        return 0.0f;
    auto const ceil = timeSampling->getCeilIndex(t, n);
    // Before the first sample and after the last one both searches give the same index, so the end
    // sample is held instead of extrapolated. It also keeps the division below away from a zero
    // interval.
    if (ceil.first == floor.first)
        return 0.0f;
    ceilIndex = static_cast<long>(ceil.first);
    // With samples at 1.00 and 1.04, a time of 1.01 gives 0.01 / 0.04 = 0.25.
    float const weight = static_cast<float>((t - floor.second) / (ceil.second - floor.second));
    // Close to the ceil sample that sample is used alone. The floor index moves up to it, because
    // callers read the floor when the weight is 0.
    if (std::fabs(weight - 1.0f) < 0.0001f)
    {
        floorIndex = ceilIndex;
        return 0.0f;
    }
    return weight;
}

// Splits both matrices into scale, shear, rotation and translation, blends the rotation as a
// quaternion and the other parts linearly, and puts them together again. Blending the elements
// directly would shrink turning objects: halfway between 0 and 90 degrees an axis (1, 0) would
// become (0.5, 0.5), with a length of about 0.71.
Imath::M44f PropertyInterpolationTraits<AbcG::IXformSchema>::interpolate(Imath::M44f A, Imath::M44f B, float weight)
{
    Imath::V3f sA, hA, rA, tA, sB, hB, rB, tB;
    // A zero scale has no rotation to blend: such keys blend element by element.
    if (!Imath::extractSHRT(A, sA, hA, rA, tA, false) || !Imath::extractSHRT(B, sB, hB, rB, tB, false))
    {
        Imath::M44f r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r[i][j] = A[i][j] * (1.0f - weight) + B[i][j] * weight;
        return r;
    }
    float const omw = 1.0f - weight;
    Imath::V3f const s = sA * omw + sB * weight;
    Imath::V3f const h = hA * omw + hB * weight;
    Imath::V3f const t = tA * omw + tB * weight;

    // The angles from extractSHRT are in XYZ order, so the conversion to a quaternion has to name
    // the same order, as does the way back further down.
    Imath::Quatf const qA = Imath::Eulerf(rA, Imath::Eulerf::XYZ).toQuat();
    Imath::Quatf qB = Imath::Eulerf(rB, Imath::Eulerf::XYZ).toQuat();
    // q and -q are one rotation: take the one on the shorter arc from qA.
    if (qA.r * qB.r + (qA.v ^ qB.v) < 0.0f)
        qB = Imath::Quatf(-qB.r, -qB.v);
    // The length of a quaternion taken as a vector of four numbers, with ^ as Imath's dot product.
    auto length4 = [](float r, Imath::V3f const& v) { return std::sqrt(r * r + (v ^ v)); };
    // The angle between two unit quaternions from their difference and their sum. Unlike an arc
    // cosine of their dot product, this stays accurate when they are nearly equal.
    float const angle = 2.0f * std::atan2(length4(qA.r - qB.r, qA.v - qB.v), length4(qA.r + qB.r, qA.v + qB.v));
    // sin(x) / x tends to 1 as x goes to 0. Returning 1 there avoids 0 / 0 when both keys have the
    // same rotation.
    auto sinc = [](float x) { return x * x < 1.1920929e-7f ? 1.0f : std::sin(x) / x; };
    float const fa = sinc(angle);
    // This equals sin((1 - w) * angle) / sin(angle), the usual spherical weight, written through
    // sinc so that it stays defined at angle 0. There the two weights become 1 - w and w, a plain
    // linear blend.
    float const wa = sinc(omw * angle) / fa * omw;
    float const wb = sinc(weight * angle) / fa * weight;
    Imath::Quatf q(qA.r * wa + qB.r * wb, qA.v * wa + qB.v * wb);
    float const len = length4(q.r, q.v);
    // Takes out the rounding left in the length, since toMatrix33 gives a pure rotation only for a
    // unit quaternion. A length of 0 falls back to the identity.
    q = len > 0.0f ? Imath::Quatf(q.r / len, q.v / len) : Imath::Quatf();

    Imath::Eulerf euler(Imath::Eulerf::XYZ);
    euler.extract(q.toMatrix33());
    Imath::M44f result;
    // Each Imath call puts its part in front of what the matrix already holds. For row vectors the
    // result therefore scales first, then shears, rotates and translates, which is the order
    // extractSHRT took the matrices apart in; swapping calls would change the result.
    result.translate(t);
    result.rotate(Imath::V3f(euler.x, euler.y, euler.z));
    result.shear(h);
    result.scale(s);
    return result;
}

// Asks for the dimensions of sample 0, not its values. The importers use this count for the whole
// property, so later samples are expected to match it.
int getPropertySize(Abc::IArrayProperty const& property)
{
    if (!property.valid() || property.getNumSamples() == 0)
        return 0;
    Alembic::Util::Dimensions dims;
    property.getDimensions(dims, atIndex(0));
    return static_cast<int>(dims.numPoints());
}

int getPropertySize(AbcG::IN3fGeomParam const& param) { return expandedParamSize(param); }
int getPropertySize(AbcG::IV2fGeomParam const& param) { return expandedParamSize(param); }
int getPropertySize(AbcG::IFloatGeomParam const& param) { return expandedParamSize(param); }

namespace
{

// The detail type n values fit on the object, or 0 with a log line. A count
// that fits both the points and the face-vertices of a mesh follows the
// declared scope.
int detailTypeFromCount(int n, AbcG::GeometryScope scope, std::string const& name, AttributeTopologyInfo const& info)
{
    if (info.geometryType == 1)
    {
        // On a mesh count1 is points, count2 faces and count3 face-vertices. A lone triangle has 3
        // points and 3 face-vertices, so 3 values become face-varying when declared so, and per
        // point otherwise.
        if (n == info.count1 && n == info.count3 && scope == AbcG::kFacevaryingScope)
            return AttributeTypes::FaceVarying;
        if (n == info.count1)
            return AttributeTypes::Vertex;
        if (n == info.count3)
            return AttributeTypes::FaceVarying;
        // Faces are tested last of the three. A tetrahedron has 4 points and 4 faces, and 4 values
        // on it are taken per point.
        if (n == info.count2)
            return AttributeTypes::Face;
    }
    else if (info.geometryType == 4)
    {
        // On curves the meaning shifts: count1 is the number of curves and count2 the number of
        // points.
        if (n == info.count2)
            return AttributeTypes::Vertex;
        if (n == info.count1)
            return AttributeTypes::Uniform;
    }
    // A single value is constant only after the element counts have failed to match. On an object
    // with one curve it is Uniform instead, unless that curve also has just one point.
    if ((info.geometryType == 1 || info.geometryType == 4) && n == 1)
        return AttributeTypes::Constant;
    ZK_LOG_MESSAGE("Unknown toplogy for " + name);
    return 0;
}

std::string typeText(Alembic::Util::DataType const& type)
{
    return std::string(Alembic::Util::PODName(type.getPod())) + "[" + std::to_string(int(type.getExtent())) + "]";
}

// A null list is allowed for callers that do not collect names, such as importArrayProp.
void noteUnread(std::vector<std::string>* unread, std::string const& text)
{
    if (unread)
        unread->push_back(text);
}

// An array of values to place on the object: a plain array property, or the
// expanded values of an indexed parameter (".vals" picked by ".indices").
struct ArraySource
{
    std::string name;
    Alembic::Util::DataType type;
    AbcG::GeometryScope scope = AbcG::kConstantScope;
    int count = 0;
    bool constant = true;
    Abc::TimeSamplingPtr timeSampling;
    std::size_t numSamples = 0;
    std::function<Abc::ArraySamplePtr(long)> sampleAt;
};

ArraySource plainSource(Abc::IArrayProperty const& property)
{
    ArraySource source;
    source.name = property.getName();
    source.type = property.getDataType();
    source.scope = AbcG::GetGeometryScope(property.getMetaData());
    source.count = getPropertySize(property);
    source.constant = property.isConstant();
    source.timeSampling = property.getTimeSampling();
    source.numSamples = property.getNumSamples();
    // The property is captured by value, so that the function stays usable after the caller's
    // handle is gone.
    source.sampleAt = [property](long index) {
        Abc::ArraySamplePtr sample;
        property.get(sample, atIndex(index));
        return sample;
    };
    return source;
}

// The values an indexed parameter's indices pick; throws for an index
// outside the values.
Abc::ArraySamplePtr expandIndexed(Abc::IArrayProperty const& vals, Abc::IArrayProperty const& indices, long index,
                                  std::string const& name)
{
    Abc::ArraySamplePtr values, picks;
    // Values and indices can have different numbers of samples, and the shorter one is held at its
    // last. With 1 sample of values and 5 of indices, index 3 reads values 0 with indices 3.
    vals.get(values, atIndex(std::min<long>(index, static_cast<long>(vals.getNumSamples()) - 1)));
    indices.get(picks, atIndex(std::min<long>(index, static_cast<long>(indices.getNumSamples()) - 1)));
    // Without indices the values stand for themselves, one per element. indexedSource counts them
    // the same way.
    if (!values || !picks || picks->size() == 0)
        return values;
    std::size_t const bytes = values->getDataType().getNumBytes();
    std::size_t const n = picks->size();
    // Memory from new[] has to be released with delete[], so the shared pointer gets an array
    // deleter.
    std::shared_ptr<std::uint8_t> buffer(new std::uint8_t[n * bytes], std::default_delete<std::uint8_t[]>());
    auto const* from = static_cast<std::uint8_t const*>(values->getData());
    auto const* at = static_cast<std::uint32_t const*>(picks->getData());
    for (std::size_t i = 0; i < n; ++i)
    {
        // The index comes from the file and would otherwise read past the values. importProps
        // catches the exception, leaves out this property and goes on with the next one.
        if (at[i] >= values->size())
            Alembic::Util::throwException("index " + std::to_string(at[i]) + " of " + name + " lies outside its " +
                                          std::to_string(values->size()) + " values");
        // Copying raw bytes works for any element type of fixed size. With 12-byte elements, an
        // index of 2 copies bytes 24 to 35 of the values.
        std::memcpy(buffer.get() + i * bytes, from + std::size_t(at[i]) * bytes, bytes);
    }
    void const* data = buffer.get();
    // The aliasing shared pointer passes on ownership of the buffer together with the data
    // pointer. The local owner goes away on return.
    return std::make_shared<Abc::ArraySample>(std::shared_ptr<void const>(buffer, data), data,
                                              values->getDataType(), Alembic::Util::Dimensions(n));
}

// An indexed parameter (a compound whose metadata names its value type,
// holding ".vals" and ".indices"), or false.
bool indexedSource(Abc::ICompoundProperty const& compound, Abc::PropertyHeader const& header, ArraySource& source)
{
    Abc::MetaData const& md = header.getMetaData();
    if (md.get("podName").empty() || md.get("podExtent").empty())
        return false;
    Abc::ICompoundProperty const param(compound, header.getName());
    Abc::PropertyHeader const* valsHeader = param.getPropertyHeader(".vals");
    Abc::PropertyHeader const* indicesHeader = param.getPropertyHeader(".indices");
    // expandIndexed reads the indices as 32-bit unsigned numbers, so an index property of another
    // type has to be refused here.
    if (!valsHeader || !indicesHeader || !valsHeader->isArray() || !indicesHeader->isArray() ||
        indicesHeader->getDataType() != Alembic::Util::DataType(Alembic::Util::kUint32POD, 1))
        return false;
    Abc::IArrayProperty const vals(param, ".vals");
    Abc::IArrayProperty const indices(param, ".indices");
    if (vals.getNumSamples() == 0 || indices.getNumSamples() == 0)
        return false;
    source.name = header.getName();
    source.type = vals.getDataType();
    source.scope = AbcG::GetGeometryScope(md);
    // The number of elements is the number of indices, not of distinct values: 24 face-vertices
    // that share 14 values count as 24.
    source.count = getPropertySize(indices);
    if (source.count == 0)
        source.count = getPropertySize(vals);
    // Animated indices over fixed values still change the expanded result, so both have to be
    // constant.
    source.constant = vals.isConstant() && indices.isConstant();
    source.timeSampling = vals.getTimeSampling();
    // Taking the larger number makes the samples of either property reachable; expandIndexed
    // clamps the index for the other one.
    source.numSamples = std::max(vals.getNumSamples(), indices.getNumSamples());
    std::string const name = header.getName();
    source.sampleAt = [vals, indices, name](long index) { return expandIndexed(vals, indices, index, name); };
    return true;
}

// Places one array on the object; false (with what was not read noted) when
// its count fits nothing or its type is not an attribute type.
void importArraySource(ArraySource const& source, float time, std::shared_ptr<GeoObject> const& object,
                       AttributeTopologyInfo const& info, std::vector<std::string>* unread)
{
    // Count and type are both checked before an attribute is made, so a refused array leaves the
    // object as it was.
    int const detail = detailTypeFromCount(source.count, source.scope, source.name, info);
    if (detail == 0)
    {
        noteUnread(unread, source.name + " (" + std::to_string(source.count) + " values fit no element)");
        return;
    }
    PropKind const kind = propKind(source.type);
    if (kind == PropKind::None)
    {
        noteUnread(unread, source.name + " (" + typeText(source.type) + ")");
        return;
    }
    int const count = source.count;
    auto const temporal = source.constant ? AttributeTypes::Static : AttributeTypes::Dynamic;
    auto const dt = static_cast<AttributeTypes::DetailType>(detail);

    SamplePair const pair = samplePair(time, source.timeSampling, source.numSamples);
    Abc::ArraySamplePtr const A = source.sampleAt(pair.floor);
    Abc::ArraySamplePtr const B = pair.blends() ? source.sampleAt(pair.ceil) : nullptr;
    // When the ceil sample cannot be had, the floor sample is used alone instead of dropping the
    // attribute.
    bool const blends = pair.blends() && B && B->valid();
    std::size_t const na = A ? A->size() : 0;
    std::size_t const nb = blends ? B->size() : 0;

    // Face-varying values follow the corners, which the import reverses per face.
    std::vector<int> const* order = nullptr;
    // Both size checks matter, because fillFromSamples uses the order entries as positions without
    // testing them. They make sure that there is an entry for each value and that each entry lies
    // inside the attribute. Without an order the values go in as they come.
    if (dt == AttributeTypes::FaceVarying && info.cornerOrder &&
        info.cornerOrder->size() == static_cast<std::size_t>(count) && na <= info.cornerOrder->size())
        order = info.cornerOrder.get();

    // The casts below rely on propKind having matched the layout: one 32-bit number for int and
    // float, three floats for a vector. If there is no floor sample, the attribute is made but not
    // filled.
    if (kind == PropKind::Int)
    {
        auto& out = newAttribute<int>(*object, source.name, dt, count, temporal);
        auto const* a = A ? static_cast<std::int32_t const*>(A->getData()) : nullptr;
        auto const* b = blends ? static_cast<std::int32_t const*>(B->getData()) : nullptr;
        if (a)
            fillFromSamples(out, a, na, b, nb, pair.weight, blends, order);
    }
    else if (kind == PropKind::Float)
    {
        auto& out = newAttribute<float>(*object, source.name, dt, count, temporal);
        auto const* a = A ? static_cast<float const*>(A->getData()) : nullptr;
        auto const* b = blends ? static_cast<float const*>(B->getData()) : nullptr;
        if (a)
            fillFromSamples(out, a, na, b, nb, pair.weight, blends, order);
    }
    else
    {
        auto& out = newAttribute<Imath::V3f>(*object, source.name, dt, count, temporal);
        auto const* a = A ? static_cast<Imath::V3f const*>(A->getData()) : nullptr;
        auto const* b = blends ? static_cast<Imath::V3f const*>(B->getData()) : nullptr;
        if (a)
            fillFromSamples(out, a, na, b, nb, pair.weight, blends, order);
    }
}

bool readScalarProp(Abc::IScalarProperty const& property, float time, std::shared_ptr<GeoObject> const& object)
{
    PropKind const kind = propKind(property.getDataType());
    if (kind == PropKind::None)
        return false;
    auto const temporal = temporalOf(property);
    SamplePair const pair = samplePair(time, property.getTimeSampling(), property.getNumSamples());
    // Storage for one value of any of the accepted types.
    union Value
    {
        std::int32_t i;
        float f[3];
    };
    // Both start as zeros, and b stays that way when nothing blends. It is still passed on below,
    // where the blend flag keeps it from being used.
    Value a{}, b{};
    property.get(&a, atIndex(pair.floor));
    if (pair.blends())
        property.get(&b, atIndex(pair.ceil));
    std::string const& name = property.getName();
    if (kind == PropKind::Int)
    {
        auto& out = newAttribute<int>(*object, name, AttributeTypes::Constant, 1, temporal);
        // A scalar property is treated as an array of one element, so it blends, truncates and
        // clamps in the same way as the arrays.
        fillFromSamples(out, &a.i, 1, &b.i, 1, pair.weight, pair.blends(), nullptr);
    }
    else if (kind == PropKind::Float)
    {
        auto& out = newAttribute<float>(*object, name, AttributeTypes::Constant, 1, temporal);
        fillFromSamples(out, &a.f[0], 1, &b.f[0], 1, pair.weight, pair.blends(), nullptr);
    }
    else
    {
        auto& out = newAttribute<Imath::V3f>(*object, name, AttributeTypes::Constant, 1, temporal);
        Imath::V3f const va(a.f[0], a.f[1], a.f[2]), vb(b.f[0], b.f[1], b.f[2]);
        fillFromSamples(out, &va, 1, &vb, 1, pair.weight, pair.blends(), nullptr);
    }
    return true;
}

} // namespace

int detailTypeFromProp(Abc::IArrayProperty property, AttributeTopologyInfo const& info)
{
    return detailTypeFromCount(getPropertySize(property), AbcG::GetGeometryScope(property.getMetaData()),
                               property.getName(), info);
}

void importArrayProp(Abc::IArrayProperty property, float time, std::shared_ptr<GeoObject> object,
                     AttributeTopologyInfo const& info)
{
    importArraySource(plainSource(property), time, object, info, nullptr);
}

void importScalarProp(Abc::IScalarProperty property, float time, std::shared_ptr<GeoObject> object)
{
    readScalarProp(property, time, object);
}

void importProps(Abc::ICompoundProperty compound, float time, std::shared_ptr<GeoObject> object,
                 AttributeTopologyInfo const& info, std::vector<std::string>* unread)
{
    if (!compound.valid())
        return;
    // Arrays and scalars are read directly. A compound is read only when it turns out to be an
    // indexed parameter; other compounds are named in unread and not walked into.
    for (std::size_t i = 0; i < compound.getNumProperties(); ++i)
    {
        Abc::PropertyHeader const& header = compound.getPropertyHeader(i);
        // A damaged property is left out alone; the rest of the object is read.
        try
        {
            ArraySource indexed;
            if (header.isArray())
                importArraySource(plainSource(Abc::IArrayProperty(compound, header.getName())), time, object, info,
                                  unread);
            else if (header.isScalar())
            {
                if (!readScalarProp(Abc::IScalarProperty(compound, header.getName()), time, object))
                    noteUnread(unread, header.getName() + " (" + typeText(header.getDataType()) + ")");
            }
            else if (indexedSource(compound, header, indexed))
                importArraySource(indexed, time, object, info, unread);
            else
                noteUnread(unread, header.getName() + " (compound)");
        }
        catch (std::exception const& e)
        {
            noteUnread(unread, header.getName() + " (" + e.what() + ")");
        }
    }
}

// ---------------------------------------------------------------- importers

namespace
{

// Which element of a mesh one value of a parameter belongs to. A count that
// fits both the points and the face-vertices follows the declared scope.
enum class MeshSlot
{
    None,
    Point,
    Corner,
    Face,
    Constant
};

MeshSlot meshSlot(int count, AbcG::GeometryScope scope, int points, int faces, int corners)
{
    if (count <= 0)
        return MeshSlot::None;
    // On a single quad with 4 points and 4 face-vertices, a count of 4 means points unless the
    // declared scope is face-varying. Equal counts are the one case where the scope matters here.
    if (count == points && !(count == corners && scope == AbcG::kFacevaryingScope))
        return MeshSlot::Point;
    if (count == corners)
        return MeshSlot::Corner;
    // On a mesh with one face, a single value counts as per face and not as constant. Both lead to
    // value 0, so the result is the same.
    if (count == faces)
        return MeshSlot::Face;
    if (count == 1)
        return MeshSlot::Constant;
    return MeshSlot::None;
}

// The value of face-vertex j of face f.
std::size_t slotIndex(MeshSlot slot, int j, int f, Abc::Int32ArraySample const& indices)
{
    // Point values are reached through the vertex index of the corner, while corner values use the
    // corner's own place in the file. The default is meant for Constant, whose one value is at 0;
    // callers sort out None beforehand.
    switch (slot)
    {
    case MeshSlot::Point:
        return static_cast<std::size_t>(indices[static_cast<std::size_t>(j)]);
    case MeshSlot::Corner:
        return static_cast<std::size_t>(j);
    case MeshSlot::Face:
        return static_cast<std::size_t>(f);
    default:
        return 0;
    }
}

// Which element of curves one value of a parameter belongs to.
enum class CurveSlot
{
    None,
    Curve,
    Point,
    Constant
};

CurveSlot curveSlot(int count, int curves, int points)
{
    if (count <= 0)
        return CurveSlot::None;
    // Curves are tested before points, so when each strand has a single point the values count as
    // per curve.
    if (count == curves)
        return CurveSlot::Curve;
    if (count == points)
        return CurveSlot::Point;
    return count == 1 ? CurveSlot::Constant : CurveSlot::None;
}

// Names what an import left out in a notice of its result.
void noticeUnread(AlembicObjectImportResult& result, std::string const& path, std::vector<std::string> const& unread)
{
    if (unread.empty())
        return;
    std::string text = "Not read from " + path + ": ";
    for (std::size_t i = 0; i < unread.size(); ++i)
        text += (i ? ", " : "") + unread[i];
    result.addMessage(AlembicIONotice, text);
}

} // namespace


AlembicObjectImportResult importXform(AbcG::IXform schemaObject, Imath::M44f const& matrix, float time,
                                      std::shared_ptr<GeoObject> object)
{
    AlembicObjectImportResult result;
    AbcG::IXformSchema const& schema = schemaObject.getSchema();
    // A default-constructed Imath matrix is the identity.
    Imath::M44f const identity;
    // Row vectors: the local transform applies first, then the parent's,
    // for the samples that inherit it.
    Imath::M44f world = schema.getInheritsXforms(atIndex(0)) ? matrix : identity;
    // Without samples the object simply takes the matrix chosen above.
    if (schema.getNumSamples() > 0)
    {
        SamplePair const pair = samplePair(time, schema.getTimeSampling(), schema.getNumSamples());
        auto matrixAt = [&](long index) {
            Imath::M44d const m = schema.getValue(atIndex(index)).getMatrix();
            Imath::M44f f;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    f[i][j] = static_cast<float>(m[i][j]);
            return f;
        };
        // Whether a transform inherits its parent's is read per sample.
        Imath::M44f const A = matrixAt(pair.floor);
        bool const inheritsA = schema.getInheritsXforms(atIndex(pair.floor));
        // matrix is the parent's world transform. While both samples agree on inheriting, the
        // blend below works on the local matrices and applies the parent once afterwards.
        world = A * (inheritsA ? matrix : identity);
        // Equal matrices with the same inheriting leave world as just set. A still transform thus
        // keeps its values free of the rounding that a split and rebuild would bring.
        if (pair.blends())
        {
            Imath::M44f const B = matrixAt(pair.ceil);
            bool const inheritsB = schema.getInheritsXforms(atIndex(pair.ceil));
            using Blend = PropertyInterpolationTraits<AbcG::IXformSchema>;
            // Keys on either side of a change of inheriting blend as world matrices.
            if (inheritsA != inheritsB)
                world = Blend::interpolate(world, B * (inheritsB ? matrix : identity), pair.weight);
            else if (A != B)
                world = Blend::interpolate(A, B, pair.weight) * (inheritsA ? matrix : identity);
        }
    }
    object->setXform(world);
    result.imported = true;
    return result;
}

AlembicObjectImportResult importPolyMesh(AbcG::IPolyMesh schemaObject, Imath::M44f const& matrix, float time,
                                         std::shared_ptr<GeoObject> object)
{
    AlembicObjectImportResult result;
    AbcG::IPolyMeshSchema const& schema = schemaObject.getSchema();
    // Counts and indices are read from sample 0 alone and the positions are blended point by
    // point, which makes sense only if the topology stays the same over time.
    if (schema.getTopologyVariance() == AbcG::kHeterogenousTopology)
    {
        result.addMessage(AlembicIOError, kHeterogeneous);
        return result;
    }
    AbcG::IPolyMeshSchema::Sample first;
    // Without samples first stays empty, and its null arrays lead to the topology error below.
    if (schema.getNumSamples() > 0)
        schema.get(first, atIndex(0));
    if (!first.getFaceIndices() || !first.getFaceCounts())
    {
        result.addMessage(AlembicIOError, kNoMeshTopology);
        return result;
    }
    // These references point into arrays that first holds, so first has to live as long as they
    // are used.
    Abc::Int32ArraySample const& counts = *first.getFaceCounts();
    Abc::Int32ArraySample const& indices = *first.getFaceIndices();
    int const F = static_cast<int>(counts.size());
    int const V = static_cast<int>(indices.size());
    int const N = getPropertySize(schema.getPositionsProperty());

    // Faces must cover the face-vertices exactly and name existing points.
    auto order = std::make_shared<std::vector<int>>(static_cast<std::size_t>(V));
    {
        // The sum is kept in 64 bits, so that damaged counts cannot overflow it before the range
        // check sees them.
        std::int64_t offset = 0;
        for (int f = 0; f < F; ++f)
        {
            int const n = counts[f];
            // This check has to come before the inner loop, which writes order at offset + k and
            // would otherwise leave the vector.
            if (n < 0 || offset + n > V)
            {
                result.addMessage(AlembicIOError, kNoMeshTopology);
                return result;
            }
            // order[j] is where face-vertex j of the file goes on the object. Face counts {3, 4}
            // give {2, 1, 0, 6, 5, 4, 3}.
            for (int k = 0; k < n; ++k)
                (*order)[static_cast<std::size_t>(offset + k)] = static_cast<int>(offset + n - 1 - k);
            offset += n;
        }
        // Face-vertices left over after the last face would belong to no face.
        if (offset != V)
        {
            result.addMessage(AlembicIOError, kNoMeshTopology);
            return result;
        }
        // The point indices are used below as positions in the normals without another test. Up to
        // here nothing has been added to the object, so a refused mesh leaves it unchanged.
        for (int j = 0; j < V; ++j)
            if (indices[j] < 0 || indices[j] >= N)
            {
                result.addMessage(AlembicIOError, kNoMeshTopology);
                return result;
            }
    }

    GeoObject& geo = *object;
    auto& numFaceVertices = newAttribute<int>(geo, GeoObject::kNumFaceVertices, AttributeTypes::Face, F,
                                              AttributeTypes::Static);
    std::copy(counts.begin(), counts.end(), numFaceVertices.begin());
    auto& vertexId = newAttribute<int>(geo, GeoObject::kVertexId, AttributeTypes::FaceVarying, V,
                                       AttributeTypes::Static);
    // A triangle stored as 5, 6, 7 becomes 7, 6, 5. The mesh writer reverses the corners again,
    // and since a reversal undoes itself, a round trip gives the original order.
    for (int j = 0; j < V; ++j)
        vertexId[static_cast<std::size_t>((*order)[j])] = indices[j];

    auto& P = newAttribute<Imath::V3f>(geo, GeoObject::kPositions, AttributeTypes::Vertex, N, AttributeTypes::Dynamic);
    blendArrayAt(schema.getPositionsProperty(), time, P);

    std::vector<std::string> unread;
    // Calls visit(j, f) for every face-vertex j of face f, in file order.
    auto eachCorner = [&](auto const& visit) {
        // j runs on across the faces while k starts again in each. The checks above make it end at
        // V.
        int j = 0;
        for (int f = 0; f < F; ++f)
            for (int k = 0; k < counts[f]; ++k, ++j)
                visit(j, f);
    };

    // The attribute is made even if the archive gives no normals; hasNormals tells a caller
    // whether it was filled from the file.
    auto& normals = newAttribute<Imath::V3f>(geo, "N", AttributeTypes::Vertex, N, AttributeTypes::Dynamic);
    AbcG::IN3fGeomParam const& normalParam = schema.getNormalsParam();
    if (normalParam.valid())
    {
        int const count = getPropertySize(normalParam);
        MeshSlot const slot = meshSlot(count, normalParam.getScope(), N, F, V);
        // Normals per point go straight into the attribute, and their blend is not normalised
        // again.
        if (slot == MeshSlot::Point)
            blendParamAt(normalParam, time, normals);
        else if (slot != MeshSlot::None)
        {
            // Normals per corner, per face or one for all: each point takes
            // the normalised sum of the normals around it.
            std::vector<Imath::V3f> values(static_cast<std::size_t>(count), Imath::V3f(0.0f));
            blendParamAt(normalParam, time, values);
            // The sum relies on the normals starting at zero. A face normal is added once for each
            // corner of the face, without weighting by area, so a point shared by three faces of a
            // cube gets the sum of their three normals.
            eachCorner([&](int j, int f) { normals[indices[j]] += values[slotIndex(slot, j, f, indices)]; });
            // Points that no face uses, or whose normals cancel out, have no direction to
            // normalise and stay zero.
            for (Imath::V3f& n : normals)
                if (n.length2() > 0.0f)
                    n.normalize();
        }
        else
            unread.push_back("N (" + std::to_string(count) + " normals fit no element)");
        result.hasNormals = slot != MeshSlot::None;
    }

    // Both are per face-vertex whatever the file's scope is, so a point on a seam can have
    // different values in each face.
    auto& u = newAttribute<float>(geo, "u", AttributeTypes::FaceVarying, V, AttributeTypes::Static);
    auto& v = newAttribute<float>(geo, "v", AttributeTypes::FaceVarying, V, AttributeTypes::Static);
    AbcG::IV2fGeomParam const& uvParam = schema.getUVsParam();
    if (uvParam.valid())
    {
        int const count = getPropertySize(uvParam);
        MeshSlot const slot = meshSlot(count, uvParam.getScope(), N, F, V);
        if (slot != MeshSlot::None)
        {
            // Values are first blended at their own count and then spread to the corners, so each
            // stored value is blended just once.
            std::vector<Imath::V2f> uv(static_cast<std::size_t>(count), Imath::V2f(0.0f));
            blendParamAt(uvParam, time, uv);
            // The value is looked up by the corner's place in the file but stored at its reversed
            // place, so that it stays with the same point in vertexId.
            eachCorner([&](int j, int f) {
                Imath::V2f const& value = uv[slotIndex(slot, j, f, indices)];
                std::size_t const at = static_cast<std::size_t>((*order)[static_cast<std::size_t>(j)]);
                u[at] = value.x;
                v[at] = value.y;
            });
        }
        else
            unread.push_back("uv (" + std::to_string(count) + " values fit no element)");
    }

    // The rest normals and rest positions are copies of the values at the imported time, so this
    // has to come after P and the normals are filled.
    newAttribute<Imath::V3f>(geo, "Nundef", AttributeTypes::Vertex, N, AttributeTypes::Static) = normals;
    newAttribute<Imath::V3f>(geo, "Pundef", AttributeTypes::Vertex, N, AttributeTypes::Static) = P;

    geo.setXform(matrix);

    AttributeTopologyInfo info;
    // Type 1 tells detailTypeFromCount to read the counts as points, faces and face-vertices. The
    // corner order goes along, so that further face-varying properties are reversed in the same
    // way as vertexId.
    info.geometryType = 1;
    info.count1 = N;
    info.count2 = F;
    info.count3 = V;
    info.cornerOrder = order;
    importProps(schema.getArbGeomParams(), time, object, info, &unread);
    importProps(schema.getUserProperties(), time, object, info, &unread);
    noticeUnread(result, schemaObject.getFullName(), unread);

    result.imported = true;
    return result;
}

namespace
{

// Every curve's points must lie inside the positions.
bool curvesFitPoints(Abc::Int32ArraySample const& counts, int points)
{
    // 64 bits keep the sum from overflowing. The points may outnumber the sum, since only curves
    // reaching past the last position are refused: counts {3, 2} fit 6 points but not 4.
    std::int64_t total = 0;
    for (int c = 0; c < static_cast<int>(counts.size()); ++c)
    {
        total += counts[c];
        if (counts[c] < 0 || total > points)
            return false;
    }
    return true;
}

// The records of an imported curves object: per curve, per point, and the
// normals per point or per curve as the file gives them.
struct CurveRecords
{
    // The members are references into the object's attributes, so filling a record fills the
    // object. The struct must not be used longer than the object keeps that storage.
    std::vector<Imath::V3f>& P;
    std::vector<Imath::V3f>& Pundef;
    std::vector<int>& numVertices;
    std::vector<float>& id;
    std::vector<float>& strandu;
    std::vector<float>& length;
    std::vector<Imath::V3f>& normals;
    std::vector<Imath::V3f>& Nundef;
    std::vector<float>& s;
    std::vector<float>& t;
    std::vector<int>& rootID;
    std::vector<float>& motionRotation;
};

// Adds the records of C curves of N points in all, zeroed.
CurveRecords addCurveRecords(GeoObject& geo, int C, int N, CurveSlot normalSlot)
{
    auto& P = newAttribute<Imath::V3f>(geo, GeoObject::kPositions, AttributeTypes::Vertex, N, AttributeTypes::Dynamic);
    auto& Pundef = newAttribute<Imath::V3f>(geo, "Pundef", AttributeTypes::Uniform, C, AttributeTypes::Static);
    auto& numVertices = newAttribute<int>(geo, GeoObject::kNumVertices, AttributeTypes::Uniform, C,
                                          AttributeTypes::Static);
    auto& id = newAttribute<float>(geo, "id", AttributeTypes::Uniform, C, AttributeTypes::Static);
    auto& strandu = newAttribute<float>(geo, "strandu", AttributeTypes::Vertex, N, AttributeTypes::Static);
    auto& length = newAttribute<float>(geo, "length", AttributeTypes::Uniform, C, AttributeTypes::Static);
    // Normals keep their detail when they are given per point.
    auto const normalDetail = normalSlot == CurveSlot::Point ? AttributeTypes::Vertex : AttributeTypes::Uniform;
    // The size has to follow the detail chosen just above. A single normal for everything gets
    // room for one per curve and is repeated into it.
    int const normalsSize = normalSlot == CurveSlot::Point ? N : C;
    auto& normals = newAttribute<Imath::V3f>(geo, "N", normalDetail, normalsSize, AttributeTypes::Dynamic);
    auto& Nundef = newAttribute<Imath::V3f>(geo, "Nundef", normalDetail, normalsSize, AttributeTypes::Static);
    auto& s = newAttribute<float>(geo, "s", AttributeTypes::Uniform, C, AttributeTypes::Static);
    auto& t = newAttribute<float>(geo, "t", AttributeTypes::Uniform, C, AttributeTypes::Static);
    auto& rootID = newAttribute<int>(geo, "rootID", AttributeTypes::Uniform, C, AttributeTypes::Static,
                                     AttributeTypes::Hidden);
    // No reference is kept to this attribute or to "faceindex"; the import leaves both with their
    // initial values.
    newAttribute<Imath::V3f>(geo, "motion_offset", AttributeTypes::Uniform, C, AttributeTypes::Static,
                             AttributeTypes::Hidden);
    // Nine floats per curve hold a 3 by 3 matrix, so curve c starts at 9 * c.
    auto& motionRotation = newAttribute<float>(geo, "motion_rotation", AttributeTypes::Uniform, 9 * C,
                                               AttributeTypes::Static, AttributeTypes::Hidden);
    newAttribute<float>(geo, "faceindex", AttributeTypes::Uniform, C, AttributeTypes::Static, AttributeTypes::Hidden);
    // The values are matched to the members by position. Several neighbours have the same type, so
    // a swapped pair would still compile.
    return CurveRecords{P, Pundef, numVertices, id, strandu, length, normals, Nundef, s, t, rootID, motionRotation};
}

// Vertex counts, the index of each curve's root, the positions at time and
// the roots as the rest positions.
void readCurvePoints(AbcG::ICurvesSchema const& schema, Abc::Int32ArraySample const& counts, float time,
                     CurveRecords& records)
{
    int const C = static_cast<int>(counts.size());
    int root = 0;
    for (int c = 0; c < C; ++c)
    {
        records.numVertices[static_cast<std::size_t>(c)] = counts[c];
        // The index of the curve's first point among all positions: vertex counts {3, 2, 4} give
        // 0, 3, 5.
        records.rootID[static_cast<std::size_t>(c)] = root;
        root += counts[c];
    }
    blendArrayAt(schema.getPositionsProperty(), time, records.P);
    // This needs the blended positions, so it follows them. An empty curve has no root, and its
    // rootID can even equal the number of points, so it gets the origin and P is not read.
    for (int c = 0; c < C; ++c)
        records.Pundef[static_cast<std::size_t>(c)] =
            counts[c] > 0 ? records.P[static_cast<std::size_t>(records.rootID[c])] : Imath::V3f(0.0f);
}

// Normals per point or per curve as given, or one for all; the rest normals
// are the same.
void readCurveNormals(AbcG::IN3fGeomParam const& param, int count, CurveSlot slot, float time,
                      CurveRecords& records, AlembicObjectImportResult& result, std::vector<std::string>& unread)
{
    if (!param.valid())
        return;
    // The one value is blended by itself and then repeated, because blendInto would fill just the
    // first element of a longer array.
    if (slot == CurveSlot::Constant)
    {
        std::vector<Imath::V3f> one(1, Imath::V3f(0.0f));
        blendParamAt(param, time, one);
        std::fill(records.normals.begin(), records.normals.end(), one[0]);
    }
    else if (slot != CurveSlot::None)
        blendParamAt(param, time, records.normals);
    else
        unread.push_back("N (" + std::to_string(count) + " normals fit no element)");
    // Both vectors were made with the same detail and size, so the copy keeps the size the
    // attribute was made with. It has to follow the fill above.
    records.Nundef = records.normals;
    result.hasNormals = slot != CurveSlot::None;
}

// The strand's uv is the one at its root.
void readCurveUVs(AbcG::IV2fGeomParam const& param, Abc::Int32ArraySample const& counts, int N, float time,
                  CurveRecords& records, std::vector<std::string>& unread)
{
    if (!param.valid())
        return;
    int const C = static_cast<int>(counts.size());
    int const count = getPropertySize(param);
    CurveSlot const slot = curveSlot(count, C, N);
    if (slot == CurveSlot::None)
    {
        unread.push_back("uv (" + std::to_string(count) + " values fit no element)");
        return;
    }
    std::vector<Imath::V2f> uv(static_cast<std::size_t>(count), Imath::V2f(0.0f));
    blendParamAt(param, time, uv);
    for (std::size_t c = 0; c < static_cast<std::size_t>(C); ++c)
    {
        // An empty curve has no root point to take a value from, so its s and t keep their initial
        // values.
        if (slot == CurveSlot::Point && counts[c] == 0)
            continue;
        // With vertex counts {3, 2} and uvs per point, the curves read entries 0 and 3; with uvs
        // per curve they read 0 and 1.
        std::size_t const at = slot == CurveSlot::Curve ? c
                               : slot == CurveSlot::Point ? static_cast<std::size_t>(records.rootID[c])
                                                          : 0;
        records.s[c] = uv[at].x;
        records.t[c] = uv[at].y;
    }
}

// Widths per point as given; per curve or one for all they are spread over
// the points.
void readCurveWidths(AbcG::IFloatGeomParam const& param, Abc::Int32ArraySample const& counts, int N, float time,
                     std::vector<int> const& rootID, GeoObject& geo, std::vector<std::string>& unread)
{
    // Without a width parameter that fits, no "width" attribute is made, unlike the normals, which
    // exist in any case.
    if (!param.valid())
        return;
    int const C = static_cast<int>(counts.size());
    int const count = getPropertySize(param);
    CurveSlot const slot = curveSlot(count, C, N);
    if (slot == CurveSlot::Point)
        blendParamAt(param, time, newAttribute<float>(geo, "width", AttributeTypes::Vertex, N, AttributeTypes::Static));
    else if (slot != CurveSlot::None)
    {
        std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
        blendParamAt(param, time, values);
        auto& width = newAttribute<float>(geo, "width", AttributeTypes::Vertex, N, AttributeTypes::Static);
        for (std::size_t c = 0; c < static_cast<std::size_t>(C); ++c)
        {
            // curvesFitPoints has made sure that rootID plus count stays within N. Vertex counts
            // {3, 2} with widths {0.1, 0.2} give 0.1 three times and then 0.2 twice.
            auto const first = width.begin() + rootID[c];
            std::fill(first, first + counts[c], values[slot == CurveSlot::Curve ? c : 0]);
        }
    }
    else
        unread.push_back("width (" + std::to_string(count) + " widths fit no element)");
}

// Identity placement rotations, then lengths, strand parameters and ids in
// one pass over the strands.
void fillCurveTables(Abc::Int32ArraySample const& counts, CurveRecords& records)
{
    int const C = static_cast<int>(counts.size());
    for (int c = 0; c < C; ++c)
    {
        // Elements 0, 4 and 8 are the diagonal of this curve's 3 by 3 block. The others rely on
        // starting at zero.
        float* m = &records.motionRotation[static_cast<std::size_t>(9 * c)];
        m[0] = m[4] = m[8] = 1.0f;
    }
    std::size_t offset = 0;
    for (int c = 0; c < C; ++c)
    {
        // The length is the sum of the segments, while strandu counts points and not distance.
        // Points (0,0,0), (0,3,0) and (0,3,4) give a length of 7 and strandu 0, 0.5, 1. Strands
        // with no or one point have length 0, since the loop starts at 1.
        std::size_t const n = static_cast<std::size_t>(counts[c]);
        float polyline = 0.0f;
        for (std::size_t k = 1; k < n; ++k)
            polyline += (records.P[offset + k] - records.P[offset + k - 1]).length();
        records.length[static_cast<std::size_t>(c)] = polyline;
        // A one-vertex strand sits at its root: parameter 0.
        for (std::size_t k = 0; k < n; ++k)
            records.strandu[offset + k] = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
        offset += n;
        records.id[static_cast<std::size_t>(c)] = static_cast<float>(c);
    }
}

} // namespace

AlembicObjectImportResult importCurves(AbcG::ICurves schemaObject, Imath::M44f const& matrix, float time,
                                       std::shared_ptr<GeoObject> object)
{
    AlembicObjectImportResult result;
    AbcG::ICurvesSchema const& schema = schemaObject.getSchema();
    if (schema.getTopologyVariance() == AbcG::kHeterogenousTopology)
    {
        result.addMessage(AlembicIOError, kHeterogeneous);
        return result;
    }
    AbcG::ICurvesSchema::Sample first;
    if (schema.getNumSamples() > 0)
        schema.get(first, atIndex(0));
    // An object without curves is refused as well, unlike a mesh without faces, which passes the
    // checks of its importer.
    if (!first.getCurvesNumVertices() || first.getNumCurves() == 0)
    {
        result.addMessage(AlembicIOError, kNoCurveTopology);
        return result;
    }
    Abc::Int32ArraySample const& counts = *first.getCurvesNumVertices();
    int const C = static_cast<int>(counts.size());
    int const N = getPropertySize(schema.getPositionsProperty());
    if (!curvesFitPoints(counts, N))
    {
        result.addMessage(AlembicIOError, kNoCurveTopology);
        return result;
    }

    AbcG::IN3fGeomParam const& normalParam = schema.getNormalsParam();
    int const normalCount = normalParam.valid() ? getPropertySize(normalParam) : 0;
    // The slot has to be known before the records are made, because it decides whether "N" gets
    // one entry per point or per curve.
    CurveSlot const normalSlot = curveSlot(normalCount, C, N);
    GeoObject& geo = *object;
    CurveRecords records = addCurveRecords(geo, C, N, normalSlot);
    // This has to be the first reader: it fills rootID, which the uvs and widths use to find each
    // strand, and P, which fillCurveTables measures.
    readCurvePoints(schema, counts, time, records);
    std::vector<std::string> unread;
    readCurveNormals(normalParam, normalCount, normalSlot, time, records, result, unread);
    readCurveUVs(schema.getUVsParam(), counts, N, time, records, unread);
    readCurveWidths(schema.getWidthsParam(), counts, N, time, records.rootID, geo, unread);
    fillCurveTables(counts, records);

    geo.setXform(matrix);

    // For curves count1 is the number of curves and count2 the number of points, the other way
    // round from a mesh. There is no corner order, as curves have no faces to reverse.
    AttributeTopologyInfo info;
    info.geometryType = 4;
    info.count1 = C;
    info.count2 = N;
    importProps(schema.getArbGeomParams(), time, object, info, &unread);
    importProps(schema.getUserProperties(), time, object, info, &unread);
    noticeUnread(result, schemaObject.getFullName(), unread);

    result.imported = true;
    return result;
}

// The object is not touched and the result is not marked as imported; the notice tells the caller
// why.
AlembicObjectImportResult importPoints(AbcG::IPoints schemaObject, Imath::M44f const&, float, std::shared_ptr<GeoObject>)
{
    AlembicObjectImportResult result;
    result.addMessage(AlembicIONotice, "Left out " + schemaObject.getFullName() + ": points objects are not imported");
    return result;
}

// ---------------------------------------------------------------- reader

struct AlembicReader::PImpl
{
    AlembicReader* owner = nullptr;
    Abc::IFactory factory;
    Abc::IArchive archive;
};

// Plain pointers to things that visit and visitChildren own for the length of one callback. Copies
// of a context share them, so no context may be used after its callback has returned.
struct AlembicReader::ObjectContext::PImpl
{
    AlembicReader const* reader = nullptr;
    Abc::IObject const* object = nullptr;
    Callback const* callback = nullptr;
};

AlembicReader::AlembicReader(std::string const& path) : m_pimpl(std::make_shared<PImpl>())
{
    m_pimpl->owner = this;
    m_pimpl->archive = m_pimpl->factory.getArchive(path);
}

AlembicReader::~AlembicReader() = default;

// visit does nothing when this is false. A caller that wants to tell a bad archive from an empty
// one has to ask here.
bool AlembicReader::isValidAlembicArchive() const
{
    return m_pimpl->archive.getErrorMessage().empty() && m_pimpl->archive.valid();
}

std::string AlembicReader::errorMessage() const { return m_pimpl->archive.getErrorMessage(); }

namespace
{

// An object whose data the archive does not hold is named, with its archive,
// and neither read nor walked into.
bool objectDataIsReadable(Abc::IObject const& object, std::string const& archive)
{
    try
    {
        // Called for its exception alone: an object whose data cannot be opened throws here,
        // before a context for it reaches the callback.
        object.getProperties();
        return true;
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR("Alembic archive " + archive + ": " + object.getFullName() + " cannot be read: " + e.what());
        return false;
    }
}

} // namespace

// Calls the callback once, with the top object. The walk goes deeper only where the callback calls
// visitChildren on the context it was given, so the callback decides which branches are followed.
void AlembicReader::visit(Callback const& callback) const
{
    if (!isValidAlembicArchive() || !callback)
        return;
    Abc::IObject top;
    try
    {
        top = m_pimpl->archive.getTop();
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR("Alembic archive " + m_pimpl->archive.getName() + ": " + e.what());
        return;
    }
    if (!objectDataIsReadable(top, m_pimpl->archive.getName()))
        return;
    ObjectContext const context(this, &top, &callback);
    callback(context);
}

AlembicReader::ObjectContext::ObjectContext(AlembicReader const* reader, Abc::IObject const* object,
                                            Callback const* callback)
    : m_pimpl(std::make_shared<PImpl>())
{
    m_pimpl->reader = reader;
    m_pimpl->object = object;
    m_pimpl->callback = callback;
}

std::string AlembicReader::ObjectContext::name() const { return m_pimpl->object->getName(); }

std::string AlembicReader::ObjectContext::fullName() const { return m_pimpl->object->getFullName(); }

// Maps the schema name to the number that import switches on: 1 transforms, 2 meshes, 3 curves, 4
// points. Objects with another schema or with none give 0, which import leaves alone.
int AlembicReader::ObjectContext::type() const
{
    std::string const schema = m_pimpl->object->getMetaData().get("schema");
    if (schema == "AbcGeom_PolyMesh_v1")
        return 2;
    if (schema == "AbcGeom_Curve_v2")
        return 3;
    if (schema == "AbcGeom_Points_v1")
        return 4;
    if (schema == "AbcGeom_Xform_v3")
        return 1;
    return 0;
}

// Carries on with the callback that this context was visited with. The other overload switches to
// a new callback, which its child contexts then pass on in turn.
void AlembicReader::ObjectContext::visitChildren() const { visitChildren(*m_pimpl->callback); }

void AlembicReader::ObjectContext::visitChildren(Callback const& callback) const
{
    if (!callback)
        return;
    Abc::IObject const& object = *m_pimpl->object;
    for (std::size_t i = 0; i < object.getNumChildren(); ++i)
    {
        Abc::IObject child;
        try
        {
            child = object.getChild(i);
        }
        catch (std::exception const& e)
        {
            ZK_LOG_ERROR("Alembic archive " + m_pimpl->reader->m_pimpl->archive.getName() + ": child " +
                         std::to_string(i) + " of " + object.getFullName() + " cannot be read: " + e.what());
            return;
        }
        // Leaves out this child and what lies below it; its siblings are still visited.
        if (!objectDataIsReadable(child, m_pimpl->reader->m_pimpl->archive.getName()))
            continue;
        // The context points at the loop's own child and at the callback passed in, both of which
        // outlive the call below.
        ObjectContext const context(m_pimpl->reader, &child, &callback);
        // An object of a kind the reader does not know (another schema, or a
        // known one whose name is damaged) is visited for its children, but
        // nothing of its own is read: that is said, naming it.
        std::string const schema = child.getMetaData().get("schema");
        if (!schema.empty() && context.type() == 0)
            ZK_LOG_MESSAGE("Alembic archive " + m_pimpl->reader->m_pimpl->archive.getName() + ": " +
                           child.getFullName() + " is not read: its schema \"" + schema +
                           "\" is none of those of meshes, curves, points and transforms");
        callback(context);
        child.reset();
    }
}

AlembicObjectImportResult AlembicReader::ObjectContext::import(float time, std::shared_ptr<GeoObject> object,
                                                               Imath::M44f const& matrix) const
{
    AlembicObjectImportResult result;
    // Without a target there is nothing to fill, so the plain result goes back without a message.
    if (!object)
        return result;
    Abc::IObject const& source = *m_pimpl->object;
    try
    {
        if (!source.instanceSourcePath().empty() && !source.isInstanceRoot())
        {
            result.addMessage(AlembicIONotice, "Left out the instance " + source.getFullName() + ": its target " +
                                                   source.instanceSourcePath() +
                                                   " is missing or would contain the instance itself");
            return result;
        }
        // The importers take typed objects. kWrapExisting puts the typed view around the object
        // already open, instead of looking for a child of that name under it.
        switch (type())
        {
        case 2:
            return importPolyMesh(AbcG::IPolyMesh(source, Abc::kWrapExisting), matrix, time, object);
        case 3:
            return importCurves(AbcG::ICurves(source, Abc::kWrapExisting), matrix, time, object);
        case 4:
            return importPoints(AbcG::IPoints(source, Abc::kWrapExisting), matrix, time, object);
        case 1:
            return importXform(AbcG::IXform(source, Abc::kWrapExisting), matrix, time, object);
        default:
            return result;
        }
    }
    catch (std::exception const& e)
    {
        // A damaged object: whatever was imported before the failure is incomplete.
        AlembicObjectImportResult failed;
        failed.addMessage(AlembicIOError, "Failed to import " + source.getFullName() + ": " + e.what());
        // Attributes added before the exception stay on the object, so a caller has to go by the
        // result and not by what the object holds.
        return failed;
    }
}

// ---------------------------------------------------------------- writer

namespace
{

std::string applicationText()
{
    return "Quor v" + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionPatch);
}

void logExportError(std::string const& text) { ZK_LOG_ERROR("Alembic export: " + text); }

// Each group and object writer calls this for itself. An exporter caches the parameters it made in
// one object's compound, so sharing one between objects would mix up their samples.
std::shared_ptr<AlembicArbParamExporter> makeExporter(AlembicWriterOptions const& options,
                                                      std::set<std::string> const& excluded)
{
    std::shared_ptr<AlembicArbParamExporter> exporter;
    // A factory may return null, and the default exporter then steps in. The excluded names reach
    // the default exporter only, so an exporter from the factory has to know for itself what the
    // mesh and curves writers already write.
    if (options.exporterFactory)
        exporter = options.exporterFactory();
    if (!exporter)
        exporter = std::make_shared<AlembicDefaultArbParamExporter>(excluded);
    return exporter;
}

// Gives a pointer to the attribute's own values at its current time, without a copy, or null when
// the attribute is missing or has another element type. The pointer is good only while the object
// keeps that attribute unchanged.
template <typename T>
std::vector<T> const* readValues(GeoObject const& object, char const* name)
{
    auto attribute = object.getAttributeAs<T>(name);
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// The sample counts of an archive's objects, checked when it completes.
struct ObjectSamples
{
    std::string fileName;
    // The full path of each object with the counter its writer updates. The counter is shared, so
    // the check at the end sees the current number without asking the writer, even if that writer
    // is gone.
    std::vector<std::pair<std::string, std::shared_ptr<std::size_t const>>> objects;
    std::string failure;  // why the archive was not completed, once logged
};

// An object without samples reads as a broken object in other tools: such an
// archive is not completed, and a file of its name stays as it was.
void checkEveryObjectSampled(ObjectSamples& samples)
{
    std::string missing;
    for (auto const& object : samples.objects)
        if (*object.second == 0)
            missing += (missing.empty() ? "" : ", ") + object.first;
    if (missing.empty())
        return;
    // Stored before the throw, so that close() can tell that this failure is already in the log.
    samples.failure = samples.fileName + " is not written: no sample was written for " + missing;
    logExportError(samples.failure);
    Alembic::Util::throwException(samples.failure);
}

} // namespace

struct AlembicWriter::PImpl
{
    AlembicWriter* owner = nullptr;
    Abc::OArchive archive;
    Abc::OObject top;
    Abc::TimeSamplingPtr timeSampling;
    AlembicWriterOptions options;
    std::string error;
    // Shared with the callback that runs when the archive completes, so it has to be a separate
    // object and not a plain member.
    std::shared_ptr<ObjectSamples> samples = std::make_shared<ObjectSamples>();
};

AlembicWriter::AlembicWriter(std::string const& fileName, AlembicWriterOptions const& options)
    : m_pimpl(std::make_shared<PImpl>())
{
    m_pimpl->owner = this;
    m_pimpl->options = options;
    std::vector<double> const& offsets = options.sampleOffsets;
    try
    {
        // The first and last times are taken below, which needs at least one offset.
        if (offsets.empty())
            Alembic::Util::throwException("no sample offsets given");
        std::vector<Alembic::Util::chrono_t> times;
        times.reserve(offsets.size());
        // Times are in seconds. Frame 10 with offsets -0.25 and 0.25 at 25 frames per second gives
        // 0.39 and 0.41.
        for (double offset : offsets)
            times.push_back((options.frame + offset) / options.fps);
        // The sample times repeat with this period. In the example the times span 0.02 but a frame
        // lasts 0.04, so the period is 0.04 and the next frame's samples lie at 0.43 and 0.45. The
        // maximum matters when the offsets span more than a frame, as the times of one cycle must
        // fit into its length.
        double const cycle = std::max(times.back() - times.front(), 1.0 / options.fps);
        Abc::TimeSamplingType const type(static_cast<std::uint32_t>(times.size()), cycle);
        // The sampling is checked before any file is made.
        auto timeSampling = std::make_shared<Abc::TimeSampling>(type, times);
        m_pimpl->archive = Abc::CreateArchiveWithInfo(fileName, applicationText(), "", Abc::MetaData(), options.fps);
        m_pimpl->top = m_pimpl->archive.getTop();
        std::shared_ptr<ObjectSamples> const samples = m_pimpl->samples;
        samples->fileName = fileName;
        // The callback captures the shared table and not this, so it does not depend on the writer
        // still existing when the archive completes.
        m_pimpl->archive.addCloseCallback([samples] { checkEveryObjectSampled(*samples); });
        m_pimpl->archive.addTimeSampling(*timeSampling);
        m_pimpl->timeSampling = timeSampling;
    }
    catch (std::exception const& e)
    {
        // The constructor does not pass the exception on. It leaves an invalid writer with a
        // message, so whoever makes one has to check isValid() before using it.
        m_pimpl->error = std::string("cannot write ") + fileName + ": " + e.what();
        logExportError(m_pimpl->error);
        m_pimpl->top.reset();
        m_pimpl->archive.reset();
    }
}

AlembicWriter::~AlembicWriter() = default;

bool AlembicWriter::isValid() const { return m_pimpl->archive.valid() && m_pimpl->error.empty(); }

std::string const& AlembicWriter::errorMessage() const { return m_pimpl->error; }

std::shared_ptr<AlembicGroupWriter> AlembicWriter::createGroup(std::string const& name)
{
    // The group keeps a plain pointer to this writer and uses it to make further groups and
    // objects, so the writer has to outlive its groups. An invalid group becomes null here, which
    // is the sign callers test for.
    auto group = std::make_shared<AlembicGroupWriter>(this, name, nullptr);
    return group->isValid() ? group : nullptr;
}

bool AlembicWriter::close()
{
    if (!isValid())
        return false;
    try
    {
        m_pimpl->archive.close();
        return true;
    }
    catch (std::exception const& e)
    {
        m_pimpl->error = e.what();
        // checkEveryObjectSampled logs its own failure before throwing; other errors have not been
        // logged yet.
        if (m_pimpl->samples->failure.empty())
            logExportError(m_pimpl->error);
        return false;
    }
}

struct AlembicGroupWriter::PImpl
{
    AlembicGroupWriter* owner = nullptr;
    AlembicWriter* writer = nullptr;
    std::shared_ptr<AbcG::OXform> xform;
};

AlembicGroupWriter::AlembicGroupWriter(AlembicWriter* writer, std::string const& name, AlembicGroupWriter* parent)
    : m_pimpl(std::make_shared<PImpl>())
{
    m_pimpl->owner = this;
    m_pimpl->writer = writer;
    // The parent is tested as well because its transform is dereferenced below. Returning early
    // leaves xform null, which is what isValid() looks at.
    if (!writer || !writer->isValid() || (parent && !parent->isValid()))
    {
        logExportError("group " + name + " has no archive to go into");
        return;
    }
    try
    {
        // A nested group goes under its parent's transform, and a group without a parent directly
        // under the top of the archive.
        Abc::OObject const& under = parent ? static_cast<Abc::OObject const&>(*parent->m_pimpl->xform)
                                           : writer->m_pimpl->top;
        auto xform = std::make_shared<AbcG::OXform>(under, name);
        AbcG::OXformSchema& schema = xform->getSchema();
        schema.setTimeSampling(writer->m_pimpl->timeSampling);
        Abc::OCompoundProperty const arbParams = schema.getArbGeomParams();
        Abc::OCompoundProperty const userProperties = schema.getUserProperties();
        m_pimpl->xform = xform;
        // This exporter lives only as long as the constructor, so what it writes for a group is
        // written once and not per sample. If it throws, the catch below drops the transform and
        // the group counts as invalid.
        std::shared_ptr<AlembicArbParamExporter> exporter = makeExporter(writer->m_pimpl->options, {});
        exporter->exportGroupArbParams(arbParams, name);
        exporter->exportGroupUserProperties(userProperties, name);
    }
    catch (std::exception const& e)
    {
        logExportError("group " + name + ": " + e.what());
        m_pimpl->xform.reset();
    }
}

AlembicGroupWriter::~AlembicGroupWriter() = default;

bool AlembicGroupWriter::isValid() const { return bool(m_pimpl->xform); }

std::shared_ptr<AlembicGroupWriter> AlembicGroupWriter::createGroup(std::string const& name)
{
    auto group = std::make_shared<AlembicGroupWriter>(m_pimpl->writer, name, this);
    return group->isValid() ? group : nullptr;
}

std::shared_ptr<AlembicObjectWriter> AlembicGroupWriter::createObject(std::string const& name, GeometryType type)
{
    // Kinds other than fibres and meshes have no writer. They are refused with null, the same
    // answer as for an invalid group.
    if (!isValid() || (type != GeometryType::Fibres && type != GeometryType::Mesh))
        return nullptr;
    AlembicWriter::PImpl const& writer = *m_pimpl->writer->m_pimpl;
    try
    {
        std::shared_ptr<AlembicObjectWriter> objectWriter;
        std::string path;
        if (type == GeometryType::Fibres)
        {
            auto curves = std::make_shared<AbcG::OCurves>(*m_pimpl->xform, name);
            curves->getSchema().setTimeSampling(writer.timeSampling);
            // The path has to be read before the next line moves the pointer away.
            path = curves->getFullName();
            objectWriter = std::make_shared<AlembicCurvesWriter>(std::move(curves), writer.options);
        }
        else
        {
            auto mesh = std::make_shared<AbcG::OPolyMesh>(*m_pimpl->xform, name);
            mesh->getSchema().setTimeSampling(writer.timeSampling);
            path = mesh->getFullName();
            objectWriter = std::make_shared<AlembicMeshWriter>(std::move(mesh), writer.options);
        }
        // From here on the archive cannot be completed until this object has a sample. It is
        // registered last, so an object whose writer could not be made is not waited for.
        writer.samples->objects.emplace_back(path, objectWriter->m_numSamples);
        return objectWriter;
    }
    catch (std::exception const& e)
    {
        logExportError("object " + name + ": " + e.what());
        return nullptr;
    }
}

bool AlembicGroupWriter::write(Imath::M44f const& matrix)
{
    if (!isValid())
        return false;
    try
    {
        Imath::M44d m;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = matrix[i][j];
        AbcG::XformSample sample;
        sample.setMatrix(m);
        // The matrix is stored as a complete world transform. Nested groups are therefore not
        // multiplied by their parents' matrices on reading, and the caller has to pass world
        // matrices.
        sample.setInheritsXforms(false);
        m_pimpl->xform->getSchema().set(sample);
        return true;
    }
    catch (std::exception const& e)
    {
        logExportError("transform " + m_pimpl->xform->getFullName() + ": " + e.what());
        return false;
    }
}

AlembicObjectWriter::AlembicObjectWriter(AlembicWriterOptions const& options, std::set<std::string> const& excluded)
    : m_options(options), m_exporter(makeExporter(options, excluded))
{
}

AlembicObjectWriter::~AlembicObjectWriter() = default;

bool AlembicObjectWriter::writeSlot(std::function<bool(std::size_t)> const& write)
{
    // The slot is used up even when the write fails, so later samples keep their place in time. If
    // the first write succeeds, the second fails and the third succeeds, the third has slot 2: it
    // repeats sample 0 into slot 1, writes itself and sets the count to 3.
    std::size_t const slot = m_slots++;
    try
    {
        // A good write fills the slots before it: the object then has slot + 1 samples.
        bool const written = write(slot);
        if (written)
            *m_numSamples = slot + 1;
        return written;
    }
    catch (std::exception const& e)
    {
        logExportError(e.what());
        return false;
    }
}

// Copies the attribute's values and gives the scope to write them under, or -1 to leave them out.
// A missing attribute is passed over silently, while values that fit no element, or that change
// scope between samples, are logged. The copy lets the caller reorder the values without touching
// the object.
template <typename T>
int AlembicObjectWriter::valuesFor(GeoObject const& object, char const* name, AlembicElementCounts const& elements,
                                     std::vector<T>& values)
{
    auto attribute = object.getAttributeAs<T>(name);
    if (!attribute)
        return -1;
    values = attribute->readable(attribute->time());
    int const scope = alembicScopeFor(attribute->detailType(), values.size(), elements);
    return alembicScopeAccepted(m_scopes, name, object, scope, values.size(), elements) ? scope : -1;
}

int AlembicObjectWriter::uvsFor(GeoObject const& object, char const* uName, char const* vName,
                                  AlembicElementCounts const& elements, std::vector<Imath::V2f>& uvs)
{
    auto u = object.getAttributeAs<float>(uName);
    auto v = object.getAttributeAs<float>(vName);
    if (!u || !v)
        return -1;
    std::vector<float> const& us = u->readable(u->time());
    std::vector<float> const& vs = v->readable(v->time());
    // Pairs are made as far as both attributes reach, and the scope check then judges the number
    // of pairs. On a cube, 24 values of u with 20 of v give 20 pairs, which fit no element and are
    // refused.
    uvs.resize(std::min(us.size(), vs.size()));
    for (std::size_t i = 0; i < uvs.size(); ++i)
        uvs[i] = Imath::V2f(us[i], vs[i]);
    // The declared detail of the first attribute speaks for both. The scope is recorded as "uv",
    // since the two end up in one parameter.
    int const scope = alembicScopeFor(u->detailType(), uvs.size(), elements);
    return alembicScopeAccepted(m_scopes, "uv", object, scope, uvs.size(), elements) ? scope : -1;
}

void AlembicObjectWriter::exportParams(AbcG::OSchemaBase const& schema, std::shared_ptr<GeoObject> const& object,
                                         std::size_t slot)
{
    m_exporter->setSampleSlot(schema.getTimeSampling(), slot);
    Abc::OCompoundProperty const arbParams = schema.getArbGeomParams();
    Abc::OCompoundProperty const userProperties = schema.getUserProperties();
    (void)userProperties;
    m_exporter->exportArbParams(arbParams, object);
}

namespace
{

// Slots before this sample that have none yet get one: the previous sample
// repeated, or this one for slots before the first.
template <class SCHEMA>
void fillMissedSlots(SCHEMA& schema, typename SCHEMA::Sample const& sample, std::size_t slot)
{
    // Called just before the caller sets the sample, so that it lands at index slot. With no
    // samples yet and slot 2, this writes the sample at 0 and a repeat at 1.
    std::size_t n = schema.getNumSamples();
    // A default-made Sample has no data, and setting it on a schema that already has a sample
    // repeats the previous one. For the first sample there is nothing to repeat, so the new one
    // has to be used.
    for (; n < slot; ++n)
        schema.set(n == 0 ? sample : typename SCHEMA::Sample());
}

// Vertex counts that are non-negative and add up to at most `available`
// (exactly when `exact`).
bool countsFit(std::vector<int> const& counts, std::size_t available, bool exact)
{
    // Counts {3, 4} with 8 available fit when not exact, as for curves with a spare point, but not
    // when exact, as for a mesh, where a face-vertex would be left without a face.
    std::size_t total = 0;
    for (int c : counts)
    {
        if (c < 0)
            return false;
        // Leaving as soon as the total passes the limit also keeps the sum far from overflowing.
        total += static_cast<std::size_t>(c);
        if (total > available)
            return false;
    }
    return !exact || total == available;
}

} // namespace

// m_schema points into the object that m_object owns. Members are initialised in the order of
// their declaration, so m_object has to be declared before m_schema.
AlembicMeshWriter::AlembicMeshWriter(std::shared_ptr<AbcG::OPolyMesh>&& object, AlembicWriterOptions const& options)
    : AlembicObjectWriter(options, alembicMeshWriterNames()), m_object(std::move(object)), m_schema(&m_object->getSchema())
{
}

AlembicMeshWriter::~AlembicMeshWriter() = default;

bool AlembicMeshWriter::write(std::shared_ptr<GeoObject> const& object)
{
    return writeSlot([&](std::size_t slot) { return writeObject(object, slot); });
}

bool AlembicMeshWriter::writeObject(std::shared_ptr<GeoObject> const& object, std::size_t slot)
{
    std::string const where = "mesh " + m_object->getFullName() + " sample " + std::to_string(slot);
    if (!object)
    {
        logExportError(where + ": no object");
        return false;
    }
    auto const* P = readValues<Imath::V3f>(*object, GeoObject::kPositions);
    auto const* counts = readValues<int>(*object, GeoObject::kNumFaceVertices);
    auto const* vertexId = readValues<int>(*object, GeoObject::kVertexId);
    if (!P || !counts || !vertexId)
    {
        logExportError(where + ": " + object->getName() + " lacks \"P\", \"numFaceVertices\" or \"vertexId\"");
        return false;
    }
    // The checks come before anything is written, so a mesh that does not fit leaves the archive
    // untouched and uses up just its slot.
    bool indicesFit = countsFit(*counts, vertexId->size(), true);
    // The sign is tested before the cast, because a negative index would become a huge unsigned
    // number.
    for (std::size_t j = 0; indicesFit && j < vertexId->size(); ++j)
        indicesFit = (*vertexId)[j] >= 0 && static_cast<std::size_t>((*vertexId)[j]) < P->size();
    if (!indicesFit)
    {
        logExportError(where + ": " + object->getName() + " has face counts or point indices that do not fit");
        return false;
    }

    // Faces are stored wound the other way round: reverse each face's corners.
    std::vector<int> indices = *vertexId;
    // The result needs no check: countsFit has already shown that the counts cover the indices
    // exactly.
    alembicReverseFaceCorners(*counts, indices);
    // The array samples refer to the vectors and do not copy them. P, counts and indices have to
    // stay unchanged until the sample is set at the end.
    AbcG::OPolyMeshSchema::Sample sample{Abc::P3fArraySample(*P), Abc::Int32ArraySample(indices),
                                         Abc::Int32ArraySample(*counts)};

    // Normals and uvs under the scope their detail type and count give.
    AlembicElementCounts const elements = alembicElementCounts(*object);
    // Declared outside the condition below on purpose of lifetime: the sample refers to this
    // memory until it is set. The same goes for uvs.
    std::vector<Imath::V3f> normals;
    int const normalScope = valuesFor(*object, "N", elements, normals);
    if (normalScope >= 0)
    {
        // Only values per face-vertex follow the corner order. Those per point or per face are
        // addressed by indices that the reversal does not change.
        if (normalScope == AbcG::kFacevaryingScope)
            alembicReverseFaceCorners(*counts, normals);
        sample.setNormals(AbcG::ON3fGeomParam::Sample(Abc::N3fArraySample(normals),
                                                      static_cast<AbcG::GeometryScope>(normalScope)));
    }
    std::vector<Imath::V2f> uvs;
    int const uvScope = uvsFor(*object, "u", "v", elements, uvs);
    if (uvScope >= 0)
    {
        if (uvScope == AbcG::kFacevaryingScope)
            alembicReverseFaceCorners(*counts, uvs);
        sample.setUVs(AbcG::OV2fGeomParam::Sample(Abc::V2fArraySample(uvs), static_cast<AbcG::GeometryScope>(uvScope)));
    }

    // Missed slots have to be filled first, or this sample would take the index of an earlier slot
    // and be read at the wrong time.
    fillMissedSlots(*m_schema, sample, slot);
    exportParams(*m_schema, object, slot);
    m_schema->set(sample);
    return true;
}

// As in the mesh writer, m_schema is taken from m_object, which therefore has to be declared
// first.
AlembicCurvesWriter::AlembicCurvesWriter(std::shared_ptr<AbcG::OCurves>&& object, AlembicWriterOptions const& options)
    : AlembicObjectWriter(options, alembicCurvesWriterNames()), m_object(std::move(object)), m_schema(&m_object->getSchema())
{
}

AlembicCurvesWriter::~AlembicCurvesWriter() = default;

bool AlembicCurvesWriter::write(std::shared_ptr<GeoObject> const& object)
{
    return writeSlot([&](std::size_t slot) { return writeObject(object, slot); });
}

bool AlembicCurvesWriter::writeObject(std::shared_ptr<GeoObject> const& object, std::size_t slot)
{
    std::string const where = "curves " + m_object->getFullName() + " sample " + std::to_string(slot);
    if (!object)
    {
        logExportError(where + ": no object");
        return false;
    }
    auto const* P = readValues<Imath::V3f>(*object, GeoObject::kPositions);
    auto const* counts = readValues<int>(*object, GeoObject::kNumVertices);
    if (!P || !counts)
    {
        logExportError(where + ": " + object->getName() + " lacks \"P\" or \"numVertices\"");
        return false;
    }
    // Not exact: points after the last strand are allowed and are written along with the others.
    // Strands that reach past the end of the positions are refused.
    if (!countsFit(*counts, P->size(), false))
    {
        logExportError(where + ": " + object->getName() + " has vertex counts that do not fit \"P\"");
        return false;
    }

    AbcG::OCurvesSchema::Sample sample(Abc::P3fArraySample(*P), Abc::Int32ArraySample(*counts), AbcG::kCubic,
                                       AbcG::kNonPeriodic);
    sample.setBasis(AbcG::kNoBasis);

    // Normals, uvs and widths under the scope their detail type and count give.
    AlembicElementCounts const elements = alembicElementCounts(*object);
    // The normals, uvs and widths stay in scope until the sample that refers to them is set. None
    // of them is reversed, since a curves object has no faces and its values cannot get the
    // face-varying scope.
    std::vector<Imath::V3f> normals;
    int const normalScope = valuesFor(*object, "N", elements, normals);
    if (normalScope >= 0)
        sample.setNormals(AbcG::ON3fGeomParam::Sample(Abc::N3fArraySample(normals),
                                                      static_cast<AbcG::GeometryScope>(normalScope)));
    std::vector<Imath::V2f> uvs;
    int const uvScope = uvsFor(*object, "s", "t", elements, uvs);
    if (uvScope >= 0)
        sample.setUVs(AbcG::OV2fGeomParam::Sample(Abc::V2fArraySample(uvs), static_cast<AbcG::GeometryScope>(uvScope)));
    std::vector<float> widths;
    int const widthScope = valuesFor(*object, "width", elements, widths);
    if (widthScope >= 0)
        sample.setWidths(AbcG::OFloatGeomParam::Sample(Abc::FloatArraySample(widths),
                                                      static_cast<AbcG::GeometryScope>(widthScope)));

    // The same order as for a mesh: earlier slots first, then the parameters for this slot, then
    // the sample itself at index slot.
    fillMissedSlots(*m_schema, sample, slot);
    exportParams(*m_schema, object, slot);
    m_schema->set(sample);
    return true;
}

} // namespace ZK
