/*
 * Defines typed parameters that hide whether values are stored directly or through indices. The
 * reader takes the layout from the property header, then returns values as stored or expanded to
 * one per element. The writer fixes its layout at construction and converts each sample to it,
 * expanding indices or making up identity ones. In both classes m_vals serves either layout, and
 * m_isIndexed tells whether m_indices is in use. Macros at the end name the input and output type
 * for each value type.
 */
#pragma once
// Geometry parameters: a value array per element of a scope (constant,
// uniform, varying, vertex, face-varying), either stored directly ("not
// indexed": one array property) or as distinct values plus one index per
// element ("indexed": a compound holding ".vals" and ".indices").

#include "alembic/Abc.h"

namespace Alembic {
namespace AbcGeom {

using namespace Abc;

// The scope tells what one value belongs to. kUnknownScope marks a sample whose scope was not set;
// setOptionalParam replaces it with a default when it creates the parameter.
enum GeometryScope
{
    kConstantScope = 0,
    kUniformScope = 1,
    kVaryingScope = 2,
    kVertexScope = 3,
    kFacevaryingScope = 4,
    kUnknownScope = 127
};

// The scope a metadata's "geoScope" names; constant when absent.
GeometryScope GetGeometryScope(const MetaData& md);
void SetGeometryScope(MetaData& md, GeometryScope scope);
// The metadata of a parameter: isGeomParam, podName, podExtent,
// arrayExtent, geoScope and the interpretation, over `extra`.
MetaData GeomParamMetaData(const DataType& dt, const char* interpretation, GeometryScope scope,
                           size_t arrayExtent, const MetaData& extra);

namespace detail {
// The values `indices` pick from `vals`; an index outside the values throws
// the message `outside(index)` makes.
template <class SAMPLE, class OUTSIDE>
std::vector<typename SAMPLE::value_type> expandIndexed(const SAMPLE& vals,
                                                       const UInt32ArraySample& indices,
                                                       OUTSIDE outside)
{
    // The result has one entry per index: values a, b with indices 1, 0, 1 give b, a, b. No
    // indices give an empty result.
    std::vector<typename SAMPLE::value_type> expanded(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const uint32_t k = indices[i];
        // Indices count from zero, so with two values an index of 2 already throws. The exception
        // leaves before any partly filled result is returned.
        if (k >= vals.size())
            throwException(outside(k));
        expanded[i] = vals[k];
    }
    return expanded;
}
}  // namespace detail

// Reads a parameter of one value type. A default-constructed one is invalid until assigned from
// one opened by name.
template <class TRAITS>
class ITypedGeomParam
{
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;
    using prop_type = ITypedArrayProperty<TRAITS>;
    using samp_type = TypedArraySample<TRAITS>;
    using sample_ptr_type = std::shared_ptr<samp_type>;

    // Filled by getIndexed() or getExpanded(). Its valid() only tells whether values were read,
    // not whether indices exist.
    class Sample
    {
    public:
        Sample() = default;
        const sample_ptr_type& getVals() const { return m_vals; }
        const UInt32ArraySamplePtr& getIndices() const { return m_indices; }
        GeometryScope getScope() const { return m_scope; }
        bool isIndexed() const { return m_isIndexed; }
        bool valid() const { return bool(m_vals); }
        void reset() { *this = Sample(); }

    private:
        friend class ITypedGeomParam;
        sample_ptr_type m_vals;
        UInt32ArraySamplePtr m_indices;
        GeometryScope m_scope = kUnknownScope;
        bool m_isIndexed = false;
    };

    ITypedGeomParam() = default;
    // Throws when `parent` has no parameter of that name and type.
    ITypedGeomParam(const ICompoundProperty& parent, const std::string& name)
    {
        const PropertyHeader* h = parent.getPropertyHeader(name);
        if (!h)
            throwException("No geometry parameter named " + name);
        // kNoMatching skips the interpretation for compounds, so a parameter with the right
        // component type and extent opens even if it was written with another meaning.
        if (!matches(*h, kNoMatching))
            throwException("Geometry parameter " + name + " is not of type " +
                           PODName(TRAITS::pod) + "[" + std::to_string(int(TRAITS::extent)) + "]");
        // Copied so that name, scope and array extent can be answered later. For an indexed
        // parameter this is the header of the compound, not of ".vals".
        m_header = *h;
        if (h->isCompound())
        {
            ICompoundProperty c(parent, name);
            m_vals = prop_type(c, ".vals");
            m_indices = IUInt32ArrayProperty(c, ".indices");
            m_isIndexed = true;
        }
        else
            m_vals = prop_type(parent, name);
    }

    // Whether a header describes a parameter of this type: an array of the
    // traits' type, or a compound whose podName and podExtent say so.
    static bool matches(const PropertyHeader& h, SchemaInterpMatching m = kStrictMatching)
    {
        if (h.isArray())
            return matchesTraits<TRAITS>(h, m);
        if (h.isCompound())
        {
            // A compound has no element type of its own, so the type is compared as metadata text:
            // for a type of extent 2, podExtent must be exactly "2".
            const MetaData& md = h.getMetaData();
            if (md.get("podName") != PODName(TRAITS::pod) ||
                md.get("podExtent") != std::to_string(int(TRAITS::extent)))
                return false;
            return m == kNoMatching || md.get("interpretation") == TRAITS::interpretation();
        }
        return false;
    }

    // An indexed parameter needs both of its properties; a direct one needs only the values.
    bool valid() const { return m_vals.valid() && (!m_isIndexed || m_indices.valid()); }
    explicit operator bool() const { return valid(); }
    const std::string& getName() const { return m_header.getName(); }
    const PropertyHeader& getHeader() const { return m_header; }
    const MetaData& getMetaData() const { return m_header.getMetaData(); }
    bool isIndexed() const { return m_isIndexed; }
    GeometryScope getScope() const { return GetGeometryScope(m_header.getMetaData()); }
    size_t getArrayExtent() const
    {
        // Parsed as a decimal number, so "3" gives 3; missing metadata means one value per
        // element.
        const std::string e = m_header.getMetaData().get("arrayExtent");
        return e.empty() ? 1 : size_t(std::strtoul(e.c_str(), nullptr, 10));
    }
    size_t getNumSamples() const
    {
        // Values and indices are separate properties and may differ in length: 1 sample of values
        // and 10 of indices count as 10.
        return m_isIndexed ? std::max(m_vals.getNumSamples(), m_indices.getNumSamples())
                           : m_vals.getNumSamples();
    }
    bool isConstant() const
    {
        // Changing indices alone make the parameter vary, even when the values stay the same.
        return m_vals.isConstant() && (!m_isIndexed || m_indices.isConstant());
    }
    TimeSamplingPtr getTimeSampling() const { return m_vals.getTimeSampling(); }
    const prop_type& getValueProperty() const { return m_vals; }
    const IUInt32ArrayProperty& getIndexProperty() const { return m_indices; }

    // Values and indices as stored.
    void getIndexed(Sample& out, const ISampleSelector& iss = ISampleSelector()) const
    {
        // Resetting first keeps the indices of an earlier read from staying in a sample that is
        // reused for a direct parameter.
        out.reset();
        out.m_scope = getScope();
        out.m_vals = m_vals.getValue(iss);
        if (m_isIndexed)
        {
            out.m_indices = m_indices.getValue(iss);
            out.m_isIndexed = true;
        }
    }
    // One value per element, indices resolved. Throws for an index that
    // lies outside the values.
    void getExpanded(Sample& out, const ISampleSelector& iss = ISampleSelector()) const
    {
        // The result is never marked as indexed and carries no indices, even when the stored
        // parameter has them.
        out.reset();
        out.m_scope = getScope();
        out.m_vals = m_vals.getValue(iss);
        if (!m_isIndexed)
            return;
        const UInt32ArraySamplePtr indices = m_indices.getValue(iss);
        // Without indices there is nothing to resolve, and the values stay as read.
        if (!indices || indices->size() == 0)
            return;
        const size_t numVals = out.m_vals->size();
        // The vector lives on the heap because the returned sample refers to its memory. If an
        // index is out of range this throws while out still holds the scope and the unexpanded
        // values.
        auto expanded = std::make_shared<std::vector<value_type>>(
            detail::expandIndexed(*out.m_vals, *indices, [&](uint32_t k) {
                return "Index " + std::to_string(k) + " of geometry parameter " + getName() +
                       " lies outside its " + std::to_string(numVals) + " values";
            }));
        const void* data = expanded->data();
        // The shared pointer points at the data but shares ownership of the whole vector, so the
        // values live as long as that pointer is held. The dimensions come from the index count: 2
        // values with 6 indices give 6 elements.
        out.m_vals = std::make_shared<samp_type>(ArraySample(
            std::shared_ptr<const void>(expanded, data), data, TRAITS::dataType(),
            Dimensions(indices->size())));
    }
    Sample getIndexedValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        Sample s;
        getIndexed(s, iss);
        return s;
    }
    Sample getExpandedValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        Sample s;
        getExpanded(s, iss);
        return s;
    }
    void reset() { *this = ITypedGeomParam(); }

private:
    PropertyHeader m_header;
    prop_type m_vals;
    // Left default-constructed, and therefore invalid, when the parameter is not indexed.
    IUInt32ArrayProperty m_indices;
    bool m_isIndexed = false;
};

// Writes a parameter of one value type. Layout and scope are fixed when it is constructed, and
// later samples adapt to the layout.
template <class TRAITS>
class OTypedGeomParam
{
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;
    using prop_type = OTypedArrayProperty<TRAITS>;
    using samp_type = TypedArraySample<TRAITS>;

    // Values and indices to write, with flags for what was given, so an empty array can be told
    // from a missing one.
    class Sample
    {
    public:
        Sample() = default;
        Sample(const samp_type& vals, GeometryScope scope) : m_vals(vals), m_scope(scope), m_set(true) {}
        Sample(const samp_type& vals, const UInt32ArraySample& indices, GeometryScope scope)
            : m_vals(vals), m_indices(indices), m_scope(scope), m_set(true), m_hasIndices(true)
        {
        }
        void setVals(const samp_type& vals)
        {
            m_vals = vals;
            m_set = true;
        }
        void setIndices(const UInt32ArraySample& indices)
        {
            // Does not make the sample valid; that takes values, through setVals() or a
            // constructor.
            m_indices = indices;
            m_hasIndices = true;
        }
        void setScope(GeometryScope scope) { m_scope = scope; }
        const samp_type& getVals() const { return m_vals; }
        const UInt32ArraySample& getIndices() const { return m_indices; }
        bool hasIndices() const { return m_hasIndices; }
        GeometryScope getScope() const { return m_scope; }
        // Whether values were given at all.
        bool valid() const { return m_set; }
        void reset() { *this = Sample(); }

    private:
        samp_type m_vals;
        UInt32ArraySample m_indices;
        GeometryScope m_scope = kUnknownScope;
        bool m_set = false;
        bool m_hasIndices = false;
    };

    OTypedGeomParam() = default;
    // A new parameter in `parent`; the arguments may give a time sampling
    // (otherwise sampling 0) and extra metadata.
    OTypedGeomParam(const OCompoundProperty& parent, const std::string& name, bool isIndexed,
                    GeometryScope scope, size_t arrayExtent, const Argument& a0 = Argument(),
                    const Argument& a1 = Argument())
        : m_isIndexed(isIndexed)
    {
        MetaData extra;
        Argument ts;
        // The two arguments may come in either order. Metadata from both are combined, while a
        // second time sampling replaces the first.
        for (const Argument* a : {&a0, &a1})
        {
            if (a->hasMetaData())
                extra.append(a->metaData());
            else if (a->hasTimeSampling())
                ts = *a;
        }
        const MetaData md =
            GeomParamMetaData(TRAITS::dataType(), TRAITS::interpretation(), scope, arrayExtent, extra);
        if (isIndexed)
        {
            // The compound needs the metadata because matches() reads podName and podExtent from
            // it when the parameter is opened again. The values get the same metadata, the indices
            // only the time sampling.
            OCompoundProperty c(parent, name, md);
            m_vals = prop_type(c, ".vals", md, ts);
            m_indices = OUInt32ArrayProperty(c, ".indices", ts);
        }
        else
            m_vals = prop_type(parent, name, md, ts);
        m_name = name;
    }

    // Testing the values is enough, since the constructor creates the indices together with them.
    bool valid() const { return m_vals.valid(); }
    explicit operator bool() const { return valid(); }
    const std::string& getName() const { return m_name; }
    bool isIndexed() const { return m_isIndexed; }
    size_t getNumSamples() const { return m_vals.getNumSamples(); }
    const prop_type& getValueProperty() const { return m_vals; }
    const OUInt32ArrayProperty& getIndexProperty() const { return m_indices; }

    // Appends a sample. An indexed parameter given no indices stores the
    // identity indexing; a parameter that is not indexed given indices
    // stores the expanded values (an index outside the values throws).
    void set(const Sample& s)
    {
        // The layout chosen at construction decides here, not the sample. The sample's scope is
        // not looked at, since the metadata were written at creation.
        if (!m_isIndexed)
        {
            if (!s.hasIndices())
            {
                m_vals.set(s.getVals());
                return;
            }
            // Expansion comes before the write, so a bad index throws without a sample having been
            // appended.
            const std::vector<value_type> expanded =
                detail::expandIndexed(s.getVals(), s.getIndices(), [&](uint32_t k) {
                    return "Index " + std::to_string(k) + " of geometry parameter " + m_name +
                           " lies outside its values";
                });
            m_vals.set(samp_type(expanded));
            return;
        }
        // Values and indices each receive one sample per call, which keeps their sample counts
        // equal.
        m_vals.set(s.getVals());
        if (s.hasIndices())
            m_indices.set(s.getIndices());
        else
        {
            // Each element picks the value at its own position: three values get indices 0, 1, 2,
            // and no values get an empty index array.
            std::vector<uint32_t> identity(s.getVals().size());
            for (size_t i = 0; i < identity.size(); ++i)
                identity[i] = uint32_t(i);
            m_indices.set(UInt32ArraySample(identity));
        }
    }
    void setFromPrevious()
    {
        // Repeats values and indices together; repeating only one would put their sample counts
        // out of step.
        forEachProperty([](OSimpleProperty& p) { p.setFromPrevious(); });
    }
    void setTimeSampling(uint32_t index)
    {
        // Both properties must move together, because a reader takes the time sampling from the
        // values alone.
        forEachProperty([&](OSimpleProperty& p) { p.setTimeSampling(index); });
    }
    void setTimeSampling(const TimeSamplingPtr& ts)
    {
        forEachProperty([&](OSimpleProperty& p) { p.setTimeSampling(ts); });
    }
    void reset() { *this = OTypedGeomParam(); }

private:
    // The values, then the indices of an indexed parameter.
    template <class F>
    void forEachProperty(F f)
    {
        f(m_vals);
        // The indices of a direct parameter were never created, so they must not be passed to f.
        if (m_isIndexed)
            f(m_indices);
    }

    std::string m_name;
    prop_type m_vals;
    OUInt32ArrayProperty m_indices;
    bool m_isIndexed = false;
};

// Makes a pair of names for each type: V2f yields IV2fGeomParam for reading and OV2fGeomParam for
// writing.
#define ALEMBIC_GEOMPARAM_TYPEDEFS(TRAITS, NAME)                                             \
    using I##NAME##GeomParam = ITypedGeomParam<TRAITS>;                                     \
    using O##NAME##GeomParam = OTypedGeomParam<TRAITS>;

// The second argument becomes part of the public type name and can differ from the traits' name,
// as with Uint8TPTraits and UChar.
ALEMBIC_GEOMPARAM_TYPEDEFS(BooleanTPTraits, Bool)
ALEMBIC_GEOMPARAM_TYPEDEFS(Uint8TPTraits, UChar)
ALEMBIC_GEOMPARAM_TYPEDEFS(Int8TPTraits, Char)
ALEMBIC_GEOMPARAM_TYPEDEFS(Uint16TPTraits, UInt16)
ALEMBIC_GEOMPARAM_TYPEDEFS(Int16TPTraits, Int16)
ALEMBIC_GEOMPARAM_TYPEDEFS(Uint32TPTraits, UInt32)
ALEMBIC_GEOMPARAM_TYPEDEFS(Int32TPTraits, Int32)
ALEMBIC_GEOMPARAM_TYPEDEFS(Uint64TPTraits, UInt64)
ALEMBIC_GEOMPARAM_TYPEDEFS(Int64TPTraits, Int64)
ALEMBIC_GEOMPARAM_TYPEDEFS(Float16TPTraits, Half)
ALEMBIC_GEOMPARAM_TYPEDEFS(Float32TPTraits, Float)
ALEMBIC_GEOMPARAM_TYPEDEFS(Float64TPTraits, Double)
ALEMBIC_GEOMPARAM_TYPEDEFS(StringTPTraits, String)
ALEMBIC_GEOMPARAM_TYPEDEFS(V2fTPTraits, V2f)
ALEMBIC_GEOMPARAM_TYPEDEFS(V2dTPTraits, V2d)
ALEMBIC_GEOMPARAM_TYPEDEFS(V3fTPTraits, V3f)
ALEMBIC_GEOMPARAM_TYPEDEFS(V3dTPTraits, V3d)
ALEMBIC_GEOMPARAM_TYPEDEFS(P3fTPTraits, P3f)
ALEMBIC_GEOMPARAM_TYPEDEFS(N3fTPTraits, N3f)
ALEMBIC_GEOMPARAM_TYPEDEFS(C3fTPTraits, C3f)
ALEMBIC_GEOMPARAM_TYPEDEFS(C4fTPTraits, C4f)
ALEMBIC_GEOMPARAM_TYPEDEFS(QuatfTPTraits, Quatf)

#undef ALEMBIC_GEOMPARAM_TYPEDEFS

}  // namespace AbcGeom
}  // namespace Alembic
