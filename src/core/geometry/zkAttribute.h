#pragma once

#include "foundation/zkMurmurHash.h"
#include "geometry/zkAttributeBlends.h"
#include "geometry/zkAttributeSamples.h"

#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace ZK
{

namespace AttributeTypes
{

// Element type of an attribute; the code is what the cache file stores.
enum DataType : std::int32_t
{
    Int = 0,     // int
    Float = 1,   // float
    Vector = 2,  // Imath::V3f
    Matrix = 3,  // Imath::M44f
    Color = 4    // Imath::C3f
};

// Static attributes keep one sample under the key 0; dynamic attributes key
// their samples by sample time.
enum TemporalType : std::int32_t
{
    Static = 0,
    Dynamic = 1
};

// What one element stands for. The number of elements an attribute of each
// detail type must hold on an object is worked out by ZK::GeoObject.
enum DetailType : std::int32_t
{
    Constant = 1,     // one per object
    Uniform = 2,      // one per strand (fibres, strands) or per point (meshes, particles, feathers)
    Vertex = 3,       // one per point
    Varying = 4,      // one per point
    Face = 5,         // one per face
    FaceVarying = 6,  // one per face-vertex
    Set = 7           // one per member of an element set (int attribute of element ids)
};

// Meaning of the bits of AttributeBase::flags().
enum Flags : std::int32_t
{
    SetKindMask = 3,  // non-zero: the int attribute is an element set
    FaceSet = 2,      // the element set lists faces
    Hidden = 8        // never written to caches or exports, left out of attribute lists
};

} // namespace AttributeTypes

// Type-erased side of an attribute. The attribute does not know its own name:
// the container maps names to attributes.
class AttributeBase
{
public:
    AttributeBase(AttributeTypes::DetailType detail, AttributeTypes::TemporalType temporal)
        : m_temporalType(temporal), m_detailType(detail)
    {
    }
    AttributeBase(AttributeBase const& other)
        : m_flags(other.m_flags), m_time(other.time()), m_temporalType(other.m_temporalType),
          m_detailType(other.m_detailType)
    {
    }
    AttributeBase& operator=(AttributeBase const&) = delete;

    // Bytes allocated for the elements of all samples (spare capacity included).
    virtual std::size_t memUsage() const = 0;
    virtual AttributeTypes::DataType type() const = 0;
    // Feeds the sample times and then the samples' elements into h.
    virtual void hash(MurmurHash& h) const = 0;
    // Element count of one sample (0 without samples).
    virtual std::size_t numElements() const = 0;
    // In every sample of runCount runs of runLength elements, keeps only the
    // runs listed in kept (indices below runCount), in that order; samples of
    // another size are left as they are. Must not overlap any other use of
    // this attribute.
    virtual void keepRuns(std::size_t runLength, std::size_t runCount, std::vector<std::size_t> const& kept) = 0;
    virtual ~AttributeBase() = default;

    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    // The time is atomic: objects that share an attribute (instances of one
    // source) may move it to the same time from several threads. Setting the
    // time it already has (bit for bit) writes nothing, so that a million
    // sharers moving it to the same time do not fight over its cache line.
    float time() const { return m_time.load(std::memory_order_relaxed); }
    void setTime(float time)
    {
        float const current = m_time.load(std::memory_order_relaxed);
        if (std::memcmp(&current, &time, sizeof(float)) != 0)
            m_time.store(time, std::memory_order_relaxed);
    }
    AttributeTypes::TemporalType temporalType() const { return m_temporalType; }
    AttributeTypes::DetailType detailType() const { return m_detailType; }

    bool isDynamic() const { return m_temporalType == AttributeTypes::Dynamic; }
    bool isHidden() const { return (m_flags & AttributeTypes::Hidden) != 0; }

    int m_flags = 0;
    std::atomic<float> m_time{0.0f};
    AttributeTypes::TemporalType m_temporalType;
    AttributeTypes::DetailType m_detailType;
};

namespace AttributeDetail
{

template <typename T> struct Traits;

template <> struct Traits<int>
{
    static constexpr AttributeTypes::DataType code = AttributeTypes::Int;
    static int zero() { return 0; }
    // Blended in float and truncated toward zero; kept inside the int range
    // so that the conversion is always defined.
    static int blend(int a, int b, float w, float omw)
    {
        float const v = static_cast<float>(a) * omw + static_cast<float>(b) * w;
        if (!(v > -2147483648.0f))
            return std::numeric_limits<int>::min();
        if (v >= 2147483648.0f)
            return std::numeric_limits<int>::max();
        return static_cast<int>(v);
    }
};

template <> struct Traits<float>
{
    static constexpr AttributeTypes::DataType code = AttributeTypes::Float;
    static float zero() { return 0.0f; }
    static float blend(float a, float b, float w, float omw) { return a * omw + b * w; }
};

template <> struct Traits<Imath::V3f>
{
    static constexpr AttributeTypes::DataType code = AttributeTypes::Vector;
    static Imath::V3f zero() { return Imath::V3f(0.0f, 0.0f, 0.0f); }
    static Imath::V3f blend(Imath::V3f const& a, Imath::V3f const& b, float w, float omw)
    {
        return Imath::V3f(a.x * omw + b.x * w, a.y * omw + b.y * w, a.z * omw + b.z * w);
    }
};

template <> struct Traits<Imath::C3f>
{
    static constexpr AttributeTypes::DataType code = AttributeTypes::Color;
    static Imath::C3f zero() { return Imath::C3f(0.0f, 0.0f, 0.0f); }
    static Imath::C3f blend(Imath::C3f const& a, Imath::C3f const& b, float w, float omw)
    {
        return Imath::C3f(a.x * omw + b.x * w, a.y * omw + b.y * w, a.z * omw + b.z * w);
    }
};

template <> struct Traits<Imath::M44f>
{
    static constexpr AttributeTypes::DataType code = AttributeTypes::Matrix;
    static Imath::M44f zero()
    {
        return Imath::M44f(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                           0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Component-wise: no decomposition into rotation, scale and translation.
    static Imath::M44f blend(Imath::M44f const& a, Imath::M44f const& b, float w, float omw)
    {
        Imath::M44f r = zero();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r[i][j] = a[i][j] * omw + b[i][j] * w;
        return r;
    }
};

} // namespace AttributeDetail

// One typed array with all its time samples. Reading between two stored times
// blends them linearly and keeps the blend as a new sample, so later reads at
// that time are plain lookups. What such reads keep is bounded (see
// ZK::AttributeBlends): once blends of half the budget are samples, later
// blends are kept apart from the samples (getSampleTimes, hash, copies and
// cache files do not see them) and the oldest of those are dropped once they
// take more than the other half.
//
// Hot loops should fetch the element vector once per range:
//     auto const& P = attribute->readable(attribute->time());
//     for (std::size_t i = range.begin(); i != range.end(); ++i) ... P[i] ...
// The reference stays valid until that sample is removed by removeSamples,
// resetSamples or editSamples, or the attribute is destroyed; a reference to a
// blend kept apart, also until blends of more than half the budget have been
// kept apart after it.
template <typename T>
class Attribute : public AttributeBase
{
public:
    using ValueType = T;
    using ContType = std::vector<T>;
    using SampleMap = AttributeSamples<ContType>;

    Attribute(AttributeTypes::DetailType detail, AttributeTypes::TemporalType temporal)
        : AttributeBase(detail, temporal)
    {
    }

    // A complete, independent copy: flags, time, types and every sample.
    // The blends kept apart from the samples are not copied.
    Attribute(Attribute const& other) : AttributeBase(other), m_samples(other.m_samples) {}
    Attribute& operator=(Attribute const&) = delete;
    ~Attribute() override { AttributeBlends::destroy(m_blends); }

    // The samples' bytes and those of the blends kept apart.
    std::size_t memUsage() const override
    {
        std::size_t bytes = 0;
        for (auto const& sample : m_samples)
            bytes += sample.second.capacity() * sizeof(T);
        if (AttributeBlends const* blends = m_blends.load(std::memory_order_acquire))
            bytes += blends->recentBytes();
        return bytes;
    }

    AttributeTypes::DataType type() const override { return AttributeDetail::Traits<T>::code; }

    void hash(MurmurHash& h) const override
    {
        std::vector<float> times;
        getSampleTimes(times);
        h.append(times.data(), times.size() * sizeof(float), 4);
        // Samples go in ascending time order, so equal attributes hash equally
        // whatever the history of their sample map.
        for (float t : times)
        {
            auto it = m_samples.find(t);
            if (it != m_samples.end())
                h.append(it->second.data(), it->second.size() * sizeof(T), 4);
        }
    }

    std::size_t numElements() const override
    {
        auto it = m_samples.begin();
        return it == m_samples.end() ? 0 : it->second.size();
    }

    std::size_t numSamples() const { return m_samples.size(); }
    bool hasSamples() const { return !m_samples.empty(); }

    void keepRuns(std::size_t runLength, std::size_t runCount, std::vector<std::size_t> const& kept) override
    {
        editSamples([&](float, ContType& values) {
            if (values.size() != runLength * runCount)
                return;
            ContType narrowed;
            narrowed.reserve(runLength * kept.size());
            for (std::size_t i : kept)
                narrowed.insert(narrowed.end(), values.begin() + static_cast<std::ptrdiff_t>(runLength * i),
                                values.begin() + static_cast<std::ptrdiff_t>(runLength * (i + 1)));
            values.swap(narrowed);
        });
    }

    // The elements at time t. Outside the stored times the nearest end sample
    // is returned; between two stored times their blend is computed once and
    // kept, as a sample while the budget allows (see the class comment).
    // Safe to call from many threads at once. An attribute without samples
    // yields an empty vector.
    ContType const& readable(float t) const
    {
        if (m_samples.empty())
            return emptySample();

        auto first = m_samples.begin();
        if (m_samples.size() == 1 && first != m_samples.end())
            return first->second;

        float const key = isDynamic() ? t : 0.0f;
        auto found = m_samples.find(key);
        if (found != m_samples.end())
            return found->second;

        // Find the end samples and the pair bracketing t in one walk.
        ContType const* loSample = nullptr;
        ContType const* hiSample = nullptr;
        ContType const* firstSample = nullptr;
        ContType const* lastSample = nullptr;
        float loTime = 0.0f, hiTime = 0.0f, firstTime = 0.0f, lastTime = 0.0f;
        for (auto const& sample : m_samples)
        {
            float const s = sample.first;
            if (!firstSample || s < firstTime)
            {
                firstSample = &sample.second;
                firstTime = s;
            }
            if (!lastSample || s > lastTime)
            {
                lastSample = &sample.second;
                lastTime = s;
            }
            if (s <= t && (!loSample || s > loTime))
            {
                loSample = &sample.second;
                loTime = s;
            }
            if (s > t && (!hiSample || s < hiTime))
            {
                hiSample = &sample.second;
                hiTime = s;
            }
        }
        if (!firstSample)
            return emptySample();
        // A NaN time compares false with everything: read it as the first sample.
        if (t <= firstTime || std::isnan(t))
            return *firstSample;
        if (t >= lastTime || !loSample || !hiSample)
            return *lastSample;

        AttributeBlends& blends = AttributeBlends::of(m_blends);
        if (void const* recent = blends.findRecent(t))
            return *static_cast<ContType const*>(recent);
        ContType blend = blendSamples(*loSample, *hiSample, loTime, hiTime, t);
        std::size_t const bytes = blend.capacity() * sizeof(T);
        std::size_t const cost = AttributeBlends::cost(bytes);
        if (blends.takeForSamples(cost))
        {
            auto inserted = m_samples.insert(std::make_pair(t, std::move(blend)));
            // When another thread stored a sample at t first, that one is kept.
            if (!inserted.second)
                blends.giveBack(cost);
            return inserted.first->second;
        }
        auto kept = std::make_shared<ContType const>(std::move(blend));
        ContType const* elements = kept.get();
        return *static_cast<ContType const*>(blends.keepRecent(t, std::move(kept), elements, bytes));
    }

    // The elements stored at time t (key 0 for a static attribute), created
    // empty when missing. The caller sizes and fills it.
    ContType& writable(float t)
    {
        float const key = isDynamic() ? t : 0.0f;
        auto found = m_samples.find(key);
        if (found != m_samples.end())
            return found->second;
        return m_samples.insert(std::make_pair(key, ContType())).first->second;
    }

    // All sample times, ascending.
    void getSampleTimes(std::vector<float>& out) const
    {
        out.clear();
        out.reserve(m_samples.size());
        for (auto const& sample : m_samples)
            out.push_back(sample.first);
        std::sort(out.begin(), out.end());
    }

    // Drops every sample strictly before t (dynamic attributes only). Must not
    // overlap any other use of this attribute.
    void removeSamples(float t)
    {
        if (!isDynamic())
            return;
        std::vector<float> times;
        getSampleTimes(times);
        for (float s : times)
        {
            if (!(s < t))
                break;
            m_samples.unsafe_erase(s);
        }
        forgetBlends(false);
    }

    // Calls edit(time, elements) once for every stored sample, in no set
    // order; edit may change the elements in place. Must not overlap any other
    // use of this attribute.
    template <typename Edit>
    void editSamples(Edit&& edit)
    {
        for (auto& sample : m_samples)
            edit(sample.first, sample.second);
        forgetBlends(false);
    }

    // Drops every sample and keeps elements as the one sample at t (key 0 for
    // a static attribute). Must not overlap any other use of this attribute.
    void resetSamples(float t, ContType elements)
    {
        m_samples.clear();
        forgetBlends(true);
        writable(t).swap(elements);
    }

    SampleMap const& samples() const { return m_samples; }

    mutable SampleMap m_samples;

private:
    // Blends kept apart no longer match the samples they were made from.
    void forgetBlends(bool samplesToo)
    {
        if (AttributeBlends* blends = m_blends.load(std::memory_order_acquire))
            blends->forget(samplesToo);
    }

    mutable std::atomic<AttributeBlends*> m_blends{nullptr};

    static ContType const& emptySample()
    {
        static ContType const empty;
        return empty;
    }

    // The blend between the stored samples at lo and hi (lo < t < hi). The
    // result has as many elements as the earlier sample; elements the later
    // sample lacks are copied from the earlier one.
    static ContType blendSamples(ContType const& a, ContType const& b, float lo, float hi, float t)
    {
        float const w = (t - lo) / (hi - lo);
        float const omw = 1.0f - w;
        std::size_t const common = std::min(a.size(), b.size());
        ContType result;
        result.reserve(a.size());
        for (std::size_t j = 0; j < common; ++j)
            result.push_back(AttributeDetail::Traits<T>::blend(a[j], b[j], w, omw));
        for (std::size_t j = common; j < a.size(); ++j)
            result.push_back(a[j]);
        return result;
    }
};

} // namespace ZK

// Copies every sample of from into into (from wins at equal times; a static
// into ends holding from's latest sample). Does nothing unless both hold
// attributes of element type T.
template <typename T>
void combineAttributeSamples(std::shared_ptr<ZK::AttributeBase> const& from,
                             std::shared_ptr<ZK::AttributeBase> const& into)
{
    auto source = std::dynamic_pointer_cast<ZK::Attribute<T>>(from);
    auto target = std::dynamic_pointer_cast<ZK::Attribute<T>>(into);
    if (!source || !target)
        return;
    std::vector<float> times;
    source->getSampleTimes(times);
    for (float s : times)
    {
        auto it = source->m_samples.find(s);
        if (it == source->m_samples.end())
            continue;
        if (source == target && target->isDynamic())
            continue;
        typename ZK::Attribute<T>::ContType copy(it->second);
        target->writable(s) = std::move(copy);
    }
}
