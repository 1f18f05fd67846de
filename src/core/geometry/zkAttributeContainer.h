#pragma once

#include "foundation/zkArrayRecycler.h"
#include "foundation/zkObjectMemory.h"
#include "foundation/zkPrefault.h"
#include "geometry/zkAttribute.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>


namespace ZK
{

class MurmurHash;

// The attributes of one container by name: an array of entries kept in
// ascending name order. Generators make a million objects of ten or twenty
// attributes at once on every core; one array (from the object pool) costs
// one allocation and about 48 bytes an entry, where a hash table took a node
// and a hash per entry and a bucket array. Walking it gives the names in
// order.
//
// Inserting or erasing moves the entries after it: references into the map
// hold until its next change.
class AttributeMap
{
public:
    using value_type = std::pair<std::string, std::shared_ptr<AttributeBase>>;
    using Entries = std::vector<value_type, ObjectAllocator<value_type>>;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { Entries().swap(m_entries); }
    void reserve(std::size_t count) { m_entries.reserve(count); }

    const_iterator find(std::string const& name) const
    {
        const_iterator const at = lowerBound(m_entries.begin(), m_entries.end(), name);
        return at != m_entries.end() && at->first == name ? at : m_entries.end();
    }
    std::size_t count(std::string const& name) const { return find(name) != end() ? 1 : 0; }

    // The entry of that name, made empty when there is none.
    std::shared_ptr<AttributeBase>& operator[](std::string const& name)
    {
        // Entries usually arrive in name order (copied from another map):
        // they go at the end without a search.
        if (m_entries.empty() || m_entries.back().first < name)
            return m_entries.emplace_back(name, nullptr).second;
        iterator const at = lowerBound(m_entries.begin(), m_entries.end(), name);
        if (at != m_entries.end() && at->first == name)
            return at->second;
        return m_entries.emplace(at, name, nullptr)->second;
    }

    std::size_t erase(std::string const& name)
    {
        iterator const at = lowerBound(m_entries.begin(), m_entries.end(), name);
        if (at == m_entries.end() || at->first != name)
            return 0;
        m_entries.erase(at);
        return 1;
    }

private:
    template <typename Iterator>
    static Iterator lowerBound(Iterator first, Iterator last, std::string const& name)
    {
        return std::lower_bound(first, last, name,
                                [](value_type const& entry, std::string const& key) { return entry.first < key; });
    }

    Entries m_entries;
};

// A set of named, typed, time-sampled attributes and the container's sample
// time. Base of every geometry object.
//
// No locks: calls that change the map (addAttribute, removeAttribute, empty,
// setSampleTime, emptyUpUntil, combineDynamicSamples, deepCopy into it) need
// the container to themselves; read-only calls may overlap each other.
class AttributeContainer : public std::enable_shared_from_this<AttributeContainer>
{
public:
    using AttributeMap = ZK::AttributeMap;

    AttributeContainer() = default;
    AttributeContainer(AttributeContainer const&) = delete;
    AttributeContainer& operator=(AttributeContainer const&) = delete;
    virtual ~AttributeContainer();

    // Bytes held by the elements of all attributes' samples.
    virtual std::size_t memUsage() const;

    // Removes every attribute; sample time and interpolation flag stay.
    void empty();

    // Sets the container's time and the time of every dynamic attribute.
    void setSampleTime(float t);
    float getSampleTime() const { return m_sampleTime; }
    bool getInterpolation() const { return m_interpolation; }
    void setInterpolation(bool interpolation) { m_interpolation = interpolation; }

    // Names of the attributes that are not hidden: inserted into the set, or
    // replacing the vector's contents in ascending order.
    void attributeList(std::set<std::string>& names) const;
    void attributeList(std::vector<std::string>& names) const;

    void removeAttribute(std::string const& name);

    // Stores attribute under name, replacing whatever the name held, and
    // answers the stored pointer (valid until the next attribute is added or
    // removed). An empty pointer is ignored and returned.
    std::shared_ptr<AttributeBase> const& addAttribute(std::string const& name,
                                                       std::shared_ptr<AttributeBase> attribute);

    // The attribute of that name, empty when there is none.
    std::shared_ptr<AttributeBase> getAttribute(std::string const& name) const;

    // Gives each attribute that other holders share, and whose data an
    // earlier container of the same pass already claimed (its address is in
    // `claimed`), a copy of its own; shared attributes met first are claimed.
    // A node that changes its input in place runs this over the objects of
    // the block first, so objects sharing data (instances of one source) are
    // each changed once, not once per sharer.
    void unshareAttributes(std::unordered_set<AttributeBase const*>& claimed);

    // The attribute of that name as element type T; empty when the name is
    // missing or holds another element type.
    template <typename T>
    std::shared_ptr<Attribute<T>> getAttributeAs(std::string const& name) const;

    // The first value of that attribute at its time; fallback when the name
    // is missing, holds another element type or holds no value.
    template <typename T>
    T firstValue(std::string const& name, T fallback) const;

    // How addAttribute leaves the new elements: zero, or as their type's
    // default construction leaves them. Unset vectors and colours are not
    // written at all, so that a parallel loop that fills every element is the
    // first to touch their memory; numbers are still zero, and a large array
    // of them has its pages mapped on several threads before it is zeroed.
    // Overwritten is for a caller that writes every element before any is
    // read: an array kept from an earlier evaluation is handed over as its
    // last owner left it, numbers too, rather than zeroed first; a new array
    // comes out as Unset leaves it. Either way a large array is mapped in
    // large pages where the system offers them.
    enum class Fill
    {
        Zero,
        Unset,
        Overwritten
    };

    // Finds or creates the attribute of element type T and gives it count zero
    // (or unset) elements at its time. A dynamic request reuses an existing
    // attribute of type T (keeping its other samples); otherwise the name is
    // given a new attribute. A negative count is reported and treated as 0.
    template <typename T>
    std::shared_ptr<Attribute<T>> addAttribute(std::string const& name, AttributeTypes::DetailType detail,
                                               int count, AttributeTypes::TemporalType temporal,
                                               Fill fill = Fill::Zero);
    // count new elements as addAttribute leaves them.
    template <typename T>
    static typename Attribute<T>::ContType newSample(std::size_t count, Fill fill);

    // One attribute for addAttributes: addAttribute's arguments, its element
    // type and the flags to give it.
    struct NewAttribute
    {
        std::string name;
        AttributeTypes::DataType type;
        AttributeTypes::DetailType detail;
        std::size_t count;
        AttributeTypes::TemporalType temporal;
        Fill fill;
        int flags;
    };
    // addAttribute for each entry (int, float, vector or color), the arrays
    // allocated and filled side by side on several threads; the attributes in
    // list order, an empty one for an unsupported type.
    std::vector<std::shared_ptr<AttributeBase>> addAttributes(std::vector<NewAttribute> const& list);

    // Makes room for count attributes, for a caller about to add them.
    void reserveAttributes(std::size_t count) { m_attributes.reserve(count); }

    bool hasAttribute(std::string const& name) const { return m_attributes.count(name) != 0; }
    std::size_t numAttributes() const { return m_attributes.size(); }
    // The name to attribute map, for walking all attributes in name order.
    AttributeMap const& attributes() const { return m_attributes; }

    // Feeds the attributes (hidden ones included) in ascending name order.
    void hash(MurmurHash& hash) const;
    // Hashes each attribute on a thread of its own and feeds the names and
    // the digests in ascending name order: the same content as hash() in a
    // different value.
    void hashSideBySide(MurmurHash& hash) const;

    // Copies the samples of other's matching dynamic float, vector, color and
    // matrix attributes into this container's (other wins at equal times).
    void combineDynamicSamples(std::shared_ptr<AttributeContainer> const& other);

    // Drops every sample earlier than t from the dynamic attributes.
    void emptyUpUntil(float t);

    // Copies this container's time, interpolation flag and attributes into
    // target (a new container when target is empty) and returns it.
    std::shared_ptr<AttributeContainer> deepCopy(std::shared_ptr<AttributeContainer> const& target) const;

    // An independent copy of one attribute of any element type; empty (with an
    // error line) for an attribute of an unknown element type.
    static std::shared_ptr<AttributeBase> copyAttribute(std::shared_ptr<AttributeBase> const& attribute);

    float m_sampleTime = 0.0f;
    bool m_interpolation = true;

protected:
    AttributeMap m_attributes;

private:
    static void reportNegativeCount(std::string const& name, int count);
};

template <typename T>
typename Attribute<T>::ContType AttributeContainer::newSample(std::size_t count, Fill fill)
{
    using ContType = typename Attribute<T>::ContType;
    // A kept array of the last evaluation, already mapped, where one fits.
    ContType values = ArrayRecycler::take<T>(count);
    if (values.capacity() >= count && count > 0)
    {
        std::size_t const kept = std::min(values.size(), count);
        values.resize(count, AttributeDetail::Traits<T>::zero());
        if (fill == Fill::Zero || (fill == Fill::Unset && std::is_arithmetic<T>::value))
            fillInParallel(values.data(), kept, AttributeDetail::Traits<T>::zero());
        return values;
    }
    if (fill != Fill::Zero && !std::is_arithmetic<T>::value)
    {
        ContType fresh(count);
        adviseLargePages(fresh.data(), count * sizeof(T));
        return fresh;
    }
    values.reserve(count);
    adviseLargePages(values.data(), count * sizeof(T));
    prefaultPages(values.data(), count * sizeof(T));
    values.resize(count, AttributeDetail::Traits<T>::zero());
    return values;
}

template <typename T>
std::shared_ptr<Attribute<T>> AttributeContainer::getAttributeAs(std::string const& name) const
{
    return std::dynamic_pointer_cast<Attribute<T>>(getAttribute(name));
}

template <typename T>
T AttributeContainer::firstValue(std::string const& name, T fallback) const
{
    std::shared_ptr<Attribute<T>> const attribute = getAttributeAs<T>(name);
    if (!attribute)
        return fallback;
    auto const& values = attribute->readable(attribute->time());
    return values.empty() ? fallback : values.front();
}

template <typename T>
std::shared_ptr<Attribute<T>> AttributeContainer::addAttribute(std::string const& name,
                                                               AttributeTypes::DetailType detail, int count,
                                                               AttributeTypes::TemporalType temporal, Fill fill)
{
    std::shared_ptr<Attribute<T>> attribute = getAttributeAs<T>(name);
    if (attribute && temporal == AttributeTypes::Dynamic)
    {
        attribute->setTime(m_sampleTime);
    }
    else
    {
        if (attribute)
            removeAttribute(name);
        attribute = std::allocate_shared<Attribute<T>>(ObjectAllocator<Attribute<T>>(), detail, temporal);
        addAttribute(name, attribute);
        if (temporal == AttributeTypes::Dynamic)
            attribute->setTime(m_sampleTime);
    }
    if (count < 0)
    {
        reportNegativeCount(name, count);
        count = 0;
    }
    attribute->writable(attribute->time()) = newSample<T>(static_cast<std::size_t>(count), fill);
    return attribute;
}

} // namespace ZK
