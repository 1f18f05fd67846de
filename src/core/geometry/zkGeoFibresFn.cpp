/*
 * Answers questions about single strands of a fibres object (roots, lengths, parameters, tangents,
 * curves) and rescales a strand in place. A query that touches vertices finds its attribute by
 * name, reads the values at the attribute's current time, and has strandAt turn the strand number
 * into a root and count checked against that array before walking the vertices. strandAt gets the
 * root from rootIndex, which prefers "rootID" and otherwise uses a table of running counts. The
 * first lookup that needs the table builds it, and copies of the function set share it.
 * strandRecomputeLength and setStrandLength write into the stored samples through storedValues.
 */
#include "geometry/zkGeoFibresFn.h"

#include "foundation/zkConvert.h"
#include "geometry/zkStrandLayout.h"

#include "foundation/zkLog.h"
#include "foundation/zkUtils.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <sstream>

namespace ZK
{

namespace
{

using Vec3f = Imath::V3f;

// First vertex of every strand as the running sum of the earlier counts
// (negative counts add nothing).
void runningCounts(std::vector<int> const& numVertices, std::vector<std::uint64_t>& out)
{
    out.resize(numVertices.size());
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < numVertices.size(); ++i)
    {
        // The offset is stored before the strand's own count is added: counts {4, -1, 3} give
        // offsets {0, 4, 4}. The 64-bit sum keeps the total of many int counts from overflowing.
        out[i] = sum;
        sum += static_cast<std::uint64_t>(std::max(numVertices[i], 0));
    }
}

// An empty list with static lifetime, so that vertexCounts can return a reference even when there
// is no "numVertices".
std::vector<int> const& noCounts()
{
    static std::vector<int> const none;
    return none;
}

// The attribute's values at its current time, by reference. A null attribute reads as an empty
// array, which lets callers pass the result of findAttribute straight in and leave the rejection
// to strandAt's size check.
template <typename T>
std::vector<T> const& readValues(Attribute<T> const* attribute)
{
    static std::vector<T> const none;
    return attribute ? attribute->readable(attribute->time()) : none;
}

// The stored elements at the attribute's current time, for writing in place.
// A time between two samples gets their blend stored first, as a read would;
// a time with nothing stored gives null rather than a new, empty sample that
// would hide the attribute's values at that time.
template <typename T>
std::vector<T>* storedValues(Attribute<T>* attribute)
{
    if (!attribute)
        return nullptr;
    // An attribute that is not dynamic is looked up under key 0, whatever its current time is.
    float const key = attribute->isDynamic() ? attribute->time() : 0.0f;
    auto found = attribute->m_samples.find(key);
    if (found == attribute->m_samples.end())
    {
        attribute->readable(attribute->time());
        // The read above may have stored a sample under this key, so the first search result is
        // out of date and the lookup is repeated.
        found = attribute->m_samples.find(key);
    }
    return found == attribute->m_samples.end() ? nullptr : &found->second;
}

// t limited to [0, 1], NaN read as 0.
float unitParameter(float t)
{
    return t > 0.0f ? std::min(t, 1.0f) : 0.0f;
}

void addMonotone(Curve<Vec3f>& curve, float parameter, Vec3f const& value)
{
    curve.addPoint(parameter, value, Curve<Vec3f>::Monotone);
}

// Direction of the segment ending at the strand's tip, normalised (zero for a
// zero-length segment).
Vec3f lastSegmentDirection(std::vector<Vec3f> const& P, std::size_t root, std::size_t count)
{
    return (P[root + count - 1] - P[root + count - 2]).normalized();
}

} // namespace

// Running vertex counts of the strands, built once on first use. It answers
// for the "numVertices" attribute and sample it was built from.
struct GeoFibresFn::RootTable
{
    // Makes concurrent first lookups build the table once; the others wait until the offsets are
    // complete, after which the fields are only read.
    std::once_flag once;
    std::vector<std::uint64_t> offsets;
    // Weak, so the table does not keep a replaced attribute alive. It still holds the control
    // block, so a later attribute cannot be mistaken for this one by reusing its address.
    std::weak_ptr<AttributeBase> attribute;
    // Only compared, never dereferenced: the sample it pointed to may be gone by then.
    int const* source = nullptr;
    std::size_t sourceSize = 0;

    // Two owners are the same when neither orders before the other, which needs no lock() and also
    // works when both are empty. The data pointer and size additionally tell apart two samples of
    // the same attribute, for example after its time has changed.
    bool builtFrom(std::shared_ptr<AttributeBase> const& current, std::vector<int> const& values) const
    {
        return source == values.data() && sourceSize == values.size() && !attribute.owner_before(current) &&
               !current.owner_before(attribute);
    }
};

// The table sits behind a shared pointer because a once_flag cannot be copied; copies of this
// object therefore share one table and build it once between them.
GeoFibresFn::GeoFibresFn(std::shared_ptr<GeoObject> object, std::string, std::string)
    : m_object(std::move(object)), m_roots(std::make_shared<RootTable>())
{
}

// The object's attribute of that name and element type, without taking a
// share of it (the object holds it for the length of the call).
template <typename T>
Attribute<T>* GeoFibresFn::findAttribute(std::string const& name) const
{
    if (!m_object)
        return nullptr;
    auto const& attributes = m_object->attributes();
    auto found = attributes.find(name);
    if (found == attributes.end())
        return nullptr;
    // An attribute of that name with another element type gives null, so callers treat it like a
    // missing one.
    return dynamic_cast<Attribute<T>*>(found->second.get());
}

std::vector<int> const& GeoFibresFn::vertexCounts() const
{
    Attribute<int> const* counts = findAttribute<int>(GeoObject::kNumVertices);
    return counts ? counts->readable(counts->time()) : noCounts();
}

// The owning pointer of "numVertices", used by rootIndex to identify the attribute the table
// belongs to. It is returned by reference to leave the reference count alone, and a static empty
// pointer stands for a missing object or attribute.
std::shared_ptr<AttributeBase> const& GeoFibresFn::numVerticesOwner() const
{
    static std::shared_ptr<AttributeBase> const none;
    if (!m_object)
        return none;
    auto const& attributes = m_object->attributes();
    auto found = attributes.find(GeoObject::kNumVertices);
    return found == attributes.end() ? none : found->second;
}

std::uint64_t GeoFibresFn::rootIndex(std::vector<int> const& numVertices, std::size_t s) const
{
    if (s >= numVertices.size())
        return 0;
    if (Attribute<int> const* rootIds = findAttribute<int>("rootID"))
    {
        std::vector<int> const& roots = readValues(rootIds);
        // A "rootID" that is too short or negative for this strand is passed over, and the root
        // comes from the vertex counts instead.
        if (s < roots.size() && roots[s] >= 0)
            return static_cast<std::uint64_t>(roots[s]);
    }

    RootTable& table = *m_roots;
    std::shared_ptr<AttributeBase> const& owner = numVerticesOwner();
    // Later calls skip this block even if the layout has changed since, so the table is never
    // rebuilt; the builtFrom check below decides whether it may be used.
    std::call_once(table.once, [&] {
        runningCounts(numVertices, table.offsets);
        table.attribute = owner;
        table.source = numVertices.data();
        table.sourceSize = numVertices.size();
    });
    if (table.builtFrom(owner, numVertices))
        return table.offsets[s];

    // The layout changed since the table was built: sum the earlier counts.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < s; ++i)
        sum += static_cast<std::uint64_t>(std::max(numVertices[i], 0));
    return sum;
}

bool GeoFibresFn::strandAt(std::vector<int> const& numVertices, std::int64_t s, std::size_t arraySize,
                           Strand& strand) const
{
    if (s < 0 || static_cast<std::uint64_t>(s) >= numVertices.size())
        return false;
    // A count of zero passes and yields an empty strand, so callers that need a vertex or a
    // segment have to test strand.count themselves.
    int const count = numVertices[static_cast<std::size_t>(s)];
    if (count < 0)
        return false;
    std::uint64_t const root = rootIndex(numVertices, static_cast<std::size_t>(s));
    // The root is compared first so that the unsigned subtraction cannot wrap. With root 7 and
    // count 5, an array of 12 fits (5 left), while one of 11 is refused (4 left).
    if (root > arraySize || static_cast<std::uint64_t>(count) > arraySize - root)
        return false;
    strand.root = static_cast<std::size_t>(root);
    strand.count = static_cast<std::size_t>(count);
    return true;
}

bool GeoFibresFn::strandAt(std::int64_t s, std::size_t arraySize, Strand& strand) const
{
    return strandAt(vertexCounts(), s, arraySize, strand);
}

// Stops at the first problem, logs it and answers false. The order matters: both required
// attributes are established before their sizes are used, and "rootID" must cover all strands
// before the strands are fitted to "P" one by one.
bool GeoFibresFn::validate() const
{
    auto fail = [this](std::string const& what) {
        ZK_LOG_ERROR("Fibres \"" + (m_object ? m_object->getName() : std::string()) + "\": " + what);
        return false;
    };
    if (!m_object)
        return fail("no object");
    Attribute<int> const* counts = findAttribute<int>(GeoObject::kNumVertices);
    if (!counts)
        return fail("no \"numVertices\"");
    Attribute<Vec3f> const* positions = findAttribute<Vec3f>(GeoObject::kPositions);
    if (!positions)
        return fail("no \"P\"");
    std::vector<int> const& numVertices = readValues(counts);
    std::size_t const pointCount = readValues(positions).size();

    if (Attribute<int> const* rootIds = findAttribute<int>("rootID"))
    {
        std::size_t const n = readValues(rootIds).size();
        if (n < numVertices.size())
        {
            std::ostringstream text;
            text << "\"rootID\" holds " << n << " values for " << numVertices.size() << " strands";
            return fail(text.str());
        }
    }
    for (std::size_t s = 0; s < numVertices.size(); ++s)
    {
        Strand strand;
        if (!strandAt(numVertices, static_cast<std::int64_t>(s), pointCount, strand))
        {
            std::ostringstream text;
            text << "strand " << s << " (" << numVertices[s] << " vertices from vertex "
                 << rootIndex(numVertices, s) << ") does not fit the " << pointCount << " points";
            return fail(text.str());
        }
    }
    if (Attribute<float> const* strandu = findAttribute<float>("strandu"))
    {
        std::size_t const n = readValues(strandu).size();
        // Roots and counts index "strandu" and "P" alike, so the two arrays must have the same
        // number of values.
        if (n != pointCount)
        {
            std::ostringstream text;
            text << "\"strandu\" holds " << n << " values for " << pointCount << " points";
            return fail(text.str());
        }
    }
    return true;
}

int GeoFibresFn::numberOfStrands() const
{
    return static_cast<int>(vertexCounts().size());
}

int GeoFibresFn::strandId(int s) const
{
    if (s >= 0)
    {
        std::size_t const i = static_cast<std::size_t>(s);
        // The float form is tried first and the int form only when there is no float "id". An
        // array too short for this strand falls through to the strand index.
        if (Attribute<float> const* ids = findAttribute<float>("id"))
        {
            std::vector<float> const& values = readValues(ids);
            if (i < values.size())
                return truncateToInt(values[i]);
        }
        else if (Attribute<int> const* intIds = findAttribute<int>("id"))
        {
            std::vector<int> const& values = readValues(intIds);
            if (i < values.size())
                return values[i];
        }
    }
    return s;
}

// Gives the count as it is stored, without strandAt's checks, and 0 for a strand number out of
// range.
int GeoFibresFn::strandVertexCount(int s) const
{
    std::vector<int> const& numVertices = vertexCounts();
    return s >= 0 && static_cast<std::size_t>(s) < numVertices.size() ? numVertices[static_cast<std::size_t>(s)] : 0;
}

std::uint64_t GeoFibresFn::getStrandRootIndex(std::size_t s) const
{
    return rootIndex(vertexCounts(), s);
}

Imath::V3f GeoFibresFn::strandVertexPosition(int s, int v) const
{
    std::vector<Vec3f> const& P = readValues(findAttribute<Vec3f>(GeoObject::kPositions));
    Strand strand;
    // v is tested against the strand's own count, not just the array size; otherwise a large v
    // would return a vertex of a following strand.
    if (v < 0 || !strandAt(s, P.size(), strand) || static_cast<std::size_t>(v) >= strand.count)
        return Vec3f(0.0f);
    return P[strand.root + static_cast<std::size_t>(v)];
}

// The strand is checked against the size of the named attribute rather than "P". A missing
// attribute reads as empty, and strands of fewer than two vertices have no segments, so these
// cases give 0.
float GeoFibresFn::computeStrandLength(int s, std::string const& attribute) const
{
    std::vector<Vec3f> const& A = readValues(findAttribute<Vec3f>(attribute));
    Strand strand;
    if (!strandAt(s, A.size(), strand))
        return 0.0f;
    float length = 0.0f;
    for (std::size_t i = 1; i < strand.count; ++i)
        length += (A[strand.root + i] - A[strand.root + i - 1]).length();
    return length;
}

void GeoFibresFn::strandRecomputeLength(int s) const
{
    // Without a "length" attribute, or with one too short for this strand, nothing is written; the
    // attribute is neither created nor resized.
    std::vector<float>* lengths = storedValues(findAttribute<float>("length"));
    if (lengths && s >= 0 && static_cast<std::size_t>(s) < lengths->size())
        (*lengths)[static_cast<std::size_t>(s)] = computeStrandLength(s, GeoObject::kPositions);
}

float GeoFibresFn::strandLengthAtParam(int s, float t) const
{
    std::vector<Vec3f> const& P = readValues(findAttribute<Vec3f>(GeoObject::kPositions));
    Strand strand;
    if (!strandAt(s, P.size(), strand) || strand.count < 2)
        return 0.0f;
    // The parameter counts segments, not distance. With 5 vertices and t = 0.6, x is 2.4: two
    // whole segments are summed and 0.4 of the third is added.
    float const x = float(strand.count - 1) * unitParameter(t);
    float const f = std::floor(x);
    float const w = x - f;
    std::size_t const whole = std::min(static_cast<std::size_t>(f), strand.count - 1);
    float length = 0.0f;
    for (std::size_t i = 1; i <= whole; ++i)
        length += (P[strand.root + i] - P[strand.root + i - 1]).length();
    // At t = 1 every segment is already in the sum, and reading one more vertex would leave the
    // strand.
    if (whole < strand.count - 1)
        length += w * (P[strand.root + whole + 1] - P[strand.root + whole]).length();
    return length;
}

float GeoFibresFn::strandParamAtLength(int s, float length) const
{
    std::vector<Vec3f> const& P = readValues(findAttribute<Vec3f>(GeoObject::kPositions));
    Strand strand;
    if (!strandAt(s, P.size(), strand))
        return 0.0f;
    if (strand.count < 2)
        return length > 0.0f ? 1.0f : 0.0f;
    float h = 0.0f;
    for (std::size_t i = 1; i < strand.count; ++i)
    {
        float const segment = (P[strand.root + i] - P[strand.root + i - 1]).length();
        h += segment;
        // The first segment whose end reaches the length holds the answer. For segments of 2 and 3
        // and a length of 3.5, h is 5 at i = 2, g is 1 - 1.5 / 3 = 0.5, and the result is (1 +
        // 0.5) / 2 = 0.75.
        if (h >= length)
        {
            // A zero-length segment counts as fully passed, which avoids dividing by zero.
            float const g = segment > 0.0f ? 1.0f - (h - length) / segment : 1.0f;
            return (float(i - 1) + g) / float(strand.count - 1);
        }
    }
    return 1.0f;
}

void GeoFibresFn::getParameterIndex(int s, float t, int& index, float& frac) const
{
    // These values remain when the strand is invalid or has no segment. A found segment has an
    // index of at least 1, so index 0 tells the two cases apart.
    index = 0;
    frac = 0.0f;
    std::vector<float> const& u = readValues(findAttribute<float>("strandu"));
    Strand strand;
    if (!strandAt(s, u.size(), strand) || strand.count < 2)
        return;
    float const x = unitParameter(t);
    float const* su = u.data() + strand.root;
    std::size_t k = 1;
    // Stopping at the last vertex makes t = 1 fall into the last segment. With "strandu" {0, 0.25,
    // 0.5, 1} and t = 0.3, k ends at 2 and the fraction is 0.05 / 0.25 = 0.2.
    while (k < strand.count - 1 && !(su[k] > x))
        ++k;
    index = static_cast<int>(k);
    float const span = su[k] - su[k - 1];
    // The span is judged relative to the end value, so that a segment of practically no extent
    // gives 0 instead of a huge quotient.
    frac = std::fabs(span) <= FLT_EPSILON * std::fabs(su[k]) ? 0.0f : (x - su[k - 1]) / span;
}

Imath::V3f GeoFibresFn::strandTangent(int s, float t, std::string const& attribute) const
{
    std::vector<Vec3f> const& A = readValues(findAttribute<Vec3f>(attribute));
    std::vector<float> const& u = readValues(findAttribute<float>("strandu"));
    Strand strand;
    // The same root indexes both arrays, so the strand has to fit the shorter one.
    if (!strandAt(s, std::min(A.size(), u.size()), strand) || strand.count < 2)
        return Vec3f(0.0f);
    float const x = unitParameter(t);
    float const* su = u.data() + strand.root;
    std::size_t const last = strand.count - 1;

    std::size_t k = 1;
    // Unlike in getParameterIndex, k may run past the last vertex here; that marks a parameter at
    // or beyond the final "strandu" value, which is answered at the end of the last segment.
    while (k <= last && !(su[k] > x))
        ++k;
    float frac = 1.0f;
    if (k > last)
    {
        k = last;
    }
    else
    {
        // Below the first "strandu" value the first segment's start is used.
        float const span = su[k] - su[k - 1];
        frac = span > 0.0f ? std::max((x - su[k - 1]) / span, 0.0f) : 0.0f;
    }

    // The tangent needs one neighbour on either side of the segment. At the strand's ends the
    // index is clamped, repeating the end vertex instead of reading from an adjacent strand.
    auto at = [&](std::ptrdiff_t i) {
        std::size_t const local = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(last)));
        return A[strand.root + local];
    };
    std::ptrdiff_t const kk = static_cast<std::ptrdiff_t>(k);
    return cubicInterpolateTangent(at(kk - 2), at(kk - 1), at(kk), at(kk + 1), frac);
}

void GeoFibresFn::getStrandCurveWithLength(int s, Curve<Vec3f>& curve) const
{
    std::vector<Vec3f> const& P = readValues(findAttribute<Vec3f>(GeoObject::kPositions));
    Strand strand;
    if (strandAt(s, P.size(), strand))
        strandCurveWithLength(P.data() + strand.root, strand.count, curve);
}

template <typename T>
Curve<T> GeoFibresFn::getStrandAttributeAsCurve(int s, std::shared_ptr<Attribute<T>> attribute) const
{
    Curve<T> curve;
    std::vector<float> const& u = readValues(findAttribute<float>("strandu"));
    std::vector<T> const* values = attribute ? &attribute->readable(attribute->time()) : nullptr;
    Strand strand;
    // Without usable data the caller still gets a prepared curve, with no points added to it.
    if (!values || !strandAt(s, std::min(values->size(), u.size()), strand) || strand.count == 0)
    {
        curve.preparePoints();
        return curve;
    }
    std::vector<T> const& A = *values;
    std::size_t const r = strand.root;
    auto const type = Curve<T>::Monotone;
    // The end values are repeated slightly outside [0, 1], so the curve has keys on both sides of
    // the ends. The root is keyed at exactly 0 and its own "strandu" value is not used.
    curve.addPoint(-0.001f, A[r], type);
    curve.addPoint(0.0f, A[r], type);
    for (std::size_t i = 1; i < strand.count; ++i)
        curve.addPoint(u[r + i], A[r + i], type);
    curve.addPoint(1.001f, A[r + strand.count - 1], type);
    curve.preparePoints();
    return curve;
}

template <typename T>
Curve<T> GeoFibresFn::getStrandAttributeAsCurve(int s, std::string const& attribute) const
{
    return getStrandAttributeAsCurve<T>(s, m_object ? m_object->getAttributeAs<T>(attribute)
                                                    : std::shared_ptr<Attribute<T>>());
}

// The template bodies are visible only in this source file, so other files can link only against
// the element types instantiated here, float and V3f. Another type needs a line for each of the
// two overloads.
template Curve<float> GeoFibresFn::getStrandAttributeAsCurve<float>(int , std::shared_ptr<Attribute<float>>) const;
template Curve<Imath::V3f> GeoFibresFn::getStrandAttributeAsCurve<Imath::V3f>(
    int , std::shared_ptr<Attribute<Imath::V3f>>) const;
template Curve<float> GeoFibresFn::getStrandAttributeAsCurve<float>(int , std::string const&) const;
template Curve<Imath::V3f> GeoFibresFn::getStrandAttributeAsCurve<Imath::V3f>(int , std::string const&) const;

void GeoFibresFn::setStrandLength(std::size_t s, float length) const
{
    std::vector<Vec3f>* positions = storedValues(findAttribute<Vec3f>(GeoObject::kPositions));
    std::vector<float>* storedLengths = storedValues(findAttribute<float>("length"));
    // A "length" array that does not reach this strand is treated as absent: the vertices are
    // still moved, but no length is stored.
    if (storedLengths && s >= storedLengths->size())
        storedLengths = nullptr;

    // strandAt takes a signed strand number, and a larger value would not survive the conversion.
    if (!positions || s > std::size_t(INT64_MAX))
        return;
    std::vector<Vec3f>& P = *positions;
    Strand strand;
    if (!strandAt(static_cast<std::int64_t>(s), P.size(), strand))
        return;

    std::size_t const r = strand.root;
    std::size_t const n = strand.count;
    // A strand of one vertex or none has no shape to rescale, so only its stored length is
    // updated.
    if (n >= 2)
    {
        // The strand over its own arc length. One curve per thread, rebuilt
        // with a new curve's end guards for every strand.
        thread_local Curve<Vec3f> curve;
        curve.empty();
        curve.addPoint(-FLT_MAX, Vec3f(0.0f), Curve<Vec3f>::None);
        curve.addPoint(FLT_MAX, Vec3f(0.0f), Curve<Vec3f>::None);
        addMonotone(curve, 0.0f, P[r]);
        float arc = 0.0f;
        for (std::size_t i = 1; i < n; ++i)
        {
            arc += (P[r + i] - P[r + i - 1]).length();
            addMonotone(curve, arc, P[r + i]);
        }
        // Without a stored length the measured one stands in for it.
        float const stored = storedLengths ? (*storedLengths)[s] : arc;
        // Growing past the stored length needs a key beyond the tip. With a measured and stored
        // length of 2 and a new length of 4, the key is at 8, 6 units past the tip along the last
        // segment, so the samples up to 4 stay within the keys.
        if (length > stored)
            addMonotone(curve, 2.0f * length, P[r + n - 1] + lastSegmentDirection(P, r, n) * (2.0f * length - stored));
        curve.preparePoints();

        float const step = length / float(n - 1);
        float t = 0.0f;
        // Overwriting the positions here is possible because the curve already holds the old
        // shape. Starting at 1 leaves the root in place; with 3 vertices and length 4 the others
        // are sampled at arc lengths 2 and 4.
        for (std::size_t i = 1; i < n; ++i)
        {
            t += step;
            P[r + i] = curve.getValue(t);
        }
    }
    // Written last, because the old stored length is needed above to decide whether the strand is
    // extended.
    if (storedLengths)
        (*storedLengths)[s] = length;
}

} // namespace ZK
