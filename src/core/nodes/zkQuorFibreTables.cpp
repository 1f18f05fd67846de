/*
 * Fetches the arrays of one fibres object, checks their sizes, and answers per-strand questions
 * from them. The constructor keeps each optional array only if it is long enough, and the
 * accessors turn an absent one into a default, so engines need no tests of their own. strand() is
 * the bounds check the rest leans on: the other accessors expect an index, root and count that it
 * accepted. The tables hold plain pointers into the object's attributes and do not keep the object
 * alive, so it must outlive them. fibreTablesFor() is the entry that also reports what was
 * missing.
 */
#include "nodes/zkQuorFibreTables.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "framework/zkQuorNode.h"
#include "geometry/zkGeoObject.h"

namespace ZK
{

namespace
{

// Null when the attribute cannot be had as T or holds no sample, so callers need a single test for
// both cases.
template <typename T>
std::vector<T> const* readValues(GeoObject const& object, char const* name)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute || !attribute->hasSamples())
        return nullptr;
    return &attribute->readable(attribute->time());
}

// The stored elements at the attribute's current time, for writing in place
// (see writableValues); null without any sample.
template <typename T>
std::vector<T>* storedValues(GeoObject const& object, char const* name)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute || !attribute->hasSamples())
        return nullptr;
    return &writableValues(*attribute);
}

} // namespace

FibreTables::FibreTables(std::shared_ptr<GeoObject> const& object)
{
    if (!object)
        return;
    GeoObject const& o = *object;
    m_numVertices = readValues<int>(o, GeoObject::kNumVertices);
    m_P = storedValues<V3f>(o, GeoObject::kPositions);
    // Leaving here keeps the strand count at 0, so strand() refuses every index of invalid tables.
    if (!valid())
        return;
    m_strandCount = m_numVertices->size();
    std::size_t const n = m_strandCount;

    auto const note = [&](char const* name) { m_substitutes.emplace_back(name); };
    // Keeps an array only if it covers all n strands: for 10 strands "motion_rotation" needs 90
    // floats at nine per strand. A short array is dropped as a whole, never used in part. An
    // attribute missing from an object without strands is not worth a message.
    auto const perStrand = [&](auto const* values, std::size_t perElement, char const* name) {
        using Values = std::remove_cv_t<std::remove_pointer_t<decltype(values)>>;
        if (values && values->size() >= n * perElement)
            return values;
        if (values || n != 0)
            note(name);
        return static_cast<Values const*>(nullptr);
    };

    m_rootID = readValues<int>(o, "rootID");
    if (!m_rootID || m_rootID->size() < n)
    {
        if (m_rootID || n != 0)
            note("rootID");
        m_rootID = nullptr;
        // Each root is the sum of the counts before it: counts 4, 3, 5 give roots 0, 4, 7. A
        // negative count adds nothing, so it does not shift the strands after it, and strand()
        // refuses that strand itself.
        m_roots.resize(n);
        std::uint64_t sum = 0;
        for (std::size_t s = 0; s < n; ++s)
        {
            m_roots[s] = sum;
            sum += static_cast<std::uint64_t>(std::max((*m_numVertices)[s], 0));
        }
    }

    // Float ids win, and int ids are looked up only without them. Length is not checked here
    // because elementId() tests each index.
    m_floatIds = readValues<float>(o, "id");
    m_intIds = m_floatIds ? nullptr : readValues<int>(o, "id");
    m_offset = perStrand(readValues<V3f>(o, "motion_offset"), 1, "motion_offset");
    m_rotation = perStrand(readValues<float>(o, "motion_rotation"), 9, "motion_rotation");
    // This array runs along the vertices, so it is measured against "P" and not against the strand
    // count.
    auto const strandu = readValues<float>(o, "strandu");
    m_strandu = strandu && strandu->size() >= m_P->size() ? strandu : nullptr;
    if (!m_strandu && !m_P->empty())
        note("strandu");
    m_Pundef = perStrand(readValues<V3f>(o, "Pundef"), 1, "Pundef");
    m_Nundef = perStrand(readValues<V3f>(o, "Nundef"), 1, "Nundef");
    // Serves only as the fallback of restNormal(), so its absence is not reported.
    auto const normals = readValues<V3f>(o, "N");
    m_N = normals && normals->size() >= n ? normals : nullptr;
    // A short array counts as absent, so that writers can index it by any strand.
    m_length = storedValues<float>(o, "length");
    if (m_length && m_length->size() < n)
        m_length = nullptr;
    m_partRegion = storedValues<float>(o, "partRegion");
    if (m_partRegion && m_partRegion->size() < n)
        m_partRegion = nullptr;
}

// The outputs may already be written when the last test fails, so use them only on true. A strand
// with zero vertices passes.
bool FibreTables::strand(std::size_t s, std::size_t& root, std::size_t& count) const
{
    if (s >= m_strandCount)
        return false;
    int const vertices = (*m_numVertices)[s];
    if (vertices < 0)
        return false;
    std::int64_t const first = m_rootID ? (*m_rootID)[s] : static_cast<std::int64_t>(m_roots[s]);
    if (first < 0)
        return false;
    root = static_cast<std::size_t>(first);
    count = static_cast<std::size_t>(vertices);
    // The root is compared first so that the unsigned subtraction cannot wrap. With 10 points,
    // root 8 and count 3 fail, as only 2 points remain.
    return root <= m_P->size() && count <= m_P->size() - root;
}

int FibreTables::elementId(std::size_t s) const
{
    if (m_floatIds && s < m_floatIds->size())
    {
        // NaN becomes 0 because it has no int value. The limit is the largest float below 2^31, so
        // the cast cannot overflow.
        float const id = (*m_floatIds)[s];
        // Truncated toward zero; values outside the int range are clamped.
        return std::isnan(id) ? 0 : static_cast<int>(std::clamp(id, -2147483520.0f, 2147483520.0f));
    }
    if (m_intIds && s < m_intIds->size())
        return (*m_intIds)[s];
    return static_cast<int>(s);
}

// The nine floats are stored by rows, so strand 2 starts at index 18. The index is not checked
// against the strand count here.
Imath::M33f FibreTables::rotation(std::size_t s) const
{
    if (!m_rotation)
        return Imath::M33f();
    float const* m = m_rotation->data() + 9 * s;
    return Imath::M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

Imath::V3f FibreTables::offset(std::size_t s) const
{
    return m_offset ? (*m_offset)[s] : V3f(0.0f);
}

// Without stored values, five vertices get 0, 0.25, 0.5, 0.75 and 1. A single vertex gets 0, which
// avoids dividing by zero.
float FibreTables::strandu(std::size_t root, std::size_t j, std::size_t count) const
{
    if (m_strandu)
        return (*m_strandu)[root + j];
    return count > 1 ? static_cast<float>(j) / static_cast<float>(count - 1) : 0.0f;
}

// The fallback reads the live "P", so an engine that moves the root must ask before it does so.
Imath::V3f FibreTables::restRoot(std::size_t s, std::size_t root) const
{
    if (m_Pundef)
        return (*m_Pundef)[s];
    V3f const R = root < m_P->size() ? (*m_P)[root] : V3f(0.0f);
    return R + offset(s);
}

// The zero vector stands for "no normal known", so test it before normalising.
Imath::V3f FibreTables::restNormal(std::size_t s) const
{
    if (m_Nundef)
        return (*m_Nundef)[s];
    if (m_N)
        return (*m_N)[s];
    return V3f(0.0f);
}

// Strands without vertices are refused here, so an engine may read the root vertex of any strand
// it is given.
bool selectedStrand(zkQuorNode const& node, FibreTables const& tables, std::size_t s, std::size_t& root,
                    std::size_t& count, int& elementId)
{
    if (!tables.strand(s, root, count) || count == 0)
        return false;
    elementId = tables.elementId(s);
    return node.inGroup(elementId);
}

// Gives, for example: Fibres "hair" lack usable "rootID" "strandu"; using defaults.
void reportSubstitutes(zkQuorNode const& node, GeoObject const& object, FibreTables const& tables)
{
    if (tables.substitutes().empty())
        return;
    std::ostringstream text;
    text << "Fibres \"" << object.getName() << "\" lack usable";
    for (std::string const& name : tables.substitutes())
        text << " \"" << name << "\"";
    text << "; using defaults";
    node.message(text.str());
}

// A null object gives null without a message, since there is no name to report. Past the validity
// test the object is known to exist, because only an existing one yields valid tables.
std::unique_ptr<FibreTables> fibreTablesFor(zkQuorNode const& node, std::shared_ptr<GeoObject> const& object,
                                            char const* unchanged)
{
    auto tables = std::make_unique<FibreTables>(object);
    if (!tables->valid())
    {
        if (object)
            node.message("Fibres \"" + object->getName() + "\" have no \"P\" or \"numVertices\"; " + unchanged);
        return nullptr;
    }
    reportSubstitutes(node, *object, *tables);
    return tables;
}

// The fallback is measured anew from the current points on each call, so it changes once vertices
// move. Root and count must come from strand().
float FibreTables::length(std::size_t s, std::size_t root, std::size_t count) const
{
    if (m_length)
        return (*m_length)[s];
    return polylineLength(m_P->data() + root, count);
}

} // namespace ZK
