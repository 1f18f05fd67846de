#include "geometry/zkStrandLayout.h"

#include <algorithm>
#include <limits>

#include "foundation/zkConvert.h"
#include "geometry/zkAttributeValues.h"
#include "geometry/zkFourPoints.h"
#include "geometry/zkGeoObject.h"

namespace ZK
{

namespace
{

// Values of a per-strand attribute holding perStrand values for each of n
// strands; null when missing or short.
template <typename T>
std::vector<T> const* perStrand(GeoObject const& object, char const* name, std::size_t n, std::size_t perStrand = 1)
{
    return readableValues<T>(object, name, n * perStrand);
}

} // namespace

StrandLayout::StrandLayout(GeoObject const& object, Access access)
{
    m_numVertices = readableValues<int>(object, GeoObject::kNumVertices, 0);
    if (access == Access::Write)
    {
        m_writableP = writableValues<V3f>(object, GeoObject::kPositions, 0);
        m_P = m_writableP;
    }
    else
        m_P = readableValues<V3f>(object, GeoObject::kPositions, 0);
    if (!valid())
        return;
    std::size_t const n = m_strandCount = m_numVertices->size();

    m_rootID = perStrand<int>(object, "rootID", n);
    if (!m_rootID)
    {
        m_roots.resize(n);
        std::uint64_t sum = 0;
        for (std::size_t s = 0; s < n; ++s)
        {
            m_roots[s] = sum;
            sum += static_cast<std::uint64_t>(std::max((*m_numVertices)[s], 0));
        }
    }

    m_floatIds = perStrand<float>(object, "id", n);
    m_intIds = m_floatIds ? nullptr : perStrand<int>(object, "id", n);
    m_offset = perStrand<V3f>(object, "motion_offset", n);
    m_rotation = perStrand<float>(object, "motion_rotation", n, 9);
    m_strandu = readableValues<float>(object, "strandu", m_P->size());
    m_Pundef = perStrand<V3f>(object, "Pundef", n);
    m_Nundef = perStrand<V3f>(object, "Nundef", n);
    m_N = perStrand<V3f>(object, "N", n);
    m_partRegion = perStrand<float>(object, "partRegion", n);
    if (access == Access::Write)
    {
        m_writableLength = writableValues<float>(object, "length", n);
        m_length = m_writableLength;
    }
    else
        m_length = perStrand<float>(object, "length", n);
}

bool StrandLayout::strand(std::size_t s, StrandSlice& slice) const
{
    if (s >= m_strandCount)
        return false;
    int const vertices = (*m_numVertices)[s];
    std::int64_t const first = m_rootID ? (*m_rootID)[s] : static_cast<std::int64_t>(m_roots[s]);
    if (vertices < 0 || first < 0)
        return false;
    auto const root = static_cast<std::size_t>(first);
    auto const count = static_cast<std::size_t>(vertices);
    if (root > m_P->size() || count > m_P->size() - root)
        return false;
    slice.root = root;
    slice.count = count;
    return true;
}

int StrandLayout::elementId(std::size_t s) const
{
    if (m_floatIds)
        return truncateToInt((*m_floatIds)[s]);
    if (m_intIds)
        return (*m_intIds)[s];
    return static_cast<int>(s);
}

Imath::M33f StrandLayout::rotation(std::size_t s) const
{
    if (!m_rotation)
        return Imath::M33f();
    float const* m = m_rotation->data() + 9 * s;
    return Imath::M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

Imath::V3f StrandLayout::restRoot(std::size_t s, StrandSlice const& slice) const
{
    if (m_Pundef)
        return (*m_Pundef)[s];
    V3f const R = slice.count > 0 ? (*m_P)[slice.root] : V3f(0.0f);
    return R + offset(s);
}

Imath::V3f StrandLayout::restNormal(std::size_t s) const
{
    if (m_Nundef)
        return (*m_Nundef)[s];
    if (m_N)
        return (*m_N)[s];
    return V3f(0.0f);
}

float StrandLayout::length(std::size_t s, StrandSlice const& slice) const
{
    if (m_length)
        return (*m_length)[s];
    return polylineLength(m_P->data() + slice.root, slice.count);
}

namespace
{

// The squared lengths (x x + y y) + z z of the four segments that end at
// points k to k + 3.
inline __m128 squaredSegments(Imath::V3f const* points, std::size_t k)
{
    __m128 x0, y0, z0, x1, y1, z1;
    FourPoints::load(&points[k - 1].x, x0, y0, z0);
    FourPoints::load(&points[k].x, x1, y1, z1);
    __m128 const dx = _mm_sub_ps(x1, x0);
    __m128 const dy = _mm_sub_ps(y1, y0);
    __m128 const dz = _mm_sub_ps(z1, z0);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
}

} // namespace

// Four segments at a time: their squared lengths (x x + y y) + z z and their
// square roots, rounded exactly, as Imath's length() takes them, then added
// one by one in order, so the bits of the loop segment by segment. A group
// with a squared length below twice the least normal float, where Imath
// takes its careful length, goes segment by segment. The last one to three
// segments go as the group of the last four, of which only they are added.
float polylineLength(Imath::V3f const* points, std::size_t n)
{
    float length = 0.0f;
    std::size_t k = 1;
    __m128 const tiny = _mm_set1_ps(2.0f * std::numeric_limits<float>::min());
    alignas(16) float segments[4];
    for (; k + 4 <= n; k += 4)
    {
        __m128 const length2 = squaredSegments(points, k);
        if (_mm_movemask_ps(_mm_cmplt_ps(length2, tiny)) != 0)
        {
            for (std::size_t j = k; j < k + 4; ++j)
                length += (points[j] - points[j - 1]).length();
            continue;
        }
        _mm_store_ps(segments, _mm_sqrt_ps(length2));
        for (float const segment : segments)
            length += segment;
    }
    if (k < n && n >= 5)
    {
        __m128 const length2 = squaredSegments(points, n - 4);
        if (_mm_movemask_ps(_mm_cmplt_ps(length2, tiny)) == 0)
        {
            _mm_store_ps(segments, _mm_sqrt_ps(length2));
            for (std::size_t j = 4 - (n - k); j < 4; ++j)
                length += segments[j];
            return length;
        }
    }
    for (; k < n; ++k)
        length += (points[k] - points[k - 1]).length();
    return length;
}

void strandCurveWithLength(Imath::V3f const* points, std::size_t n, Curve<Imath::V3f>& curve)
{
    if (n == 0)
        return;
    auto const add = [&](float t, Imath::V3f const& p) { curve.addPoint(t, p, Curve<Imath::V3f>::Monotone); };
    Imath::V3f const& tip = points[n - 1];
    add(-0.001f, points[0]);
    add(0.0f, points[0]);
    float length = 0.0f;
    for (std::size_t i = 1; i < n; ++i)
    {
        length += (points[i] - points[i - 1]).length();
        add(length, points[i]);
    }
    add(length + 0.001f, tip);
    Imath::V3f const beyond = n < 2 ? tip : tip + (tip - points[n - 2]).normalized() * length;
    add(2.0f * length, beyond);
    curve.preparePoints();
}

} // namespace ZK
