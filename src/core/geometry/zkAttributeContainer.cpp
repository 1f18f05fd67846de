/*
 * Keeps a container's named attributes and carries out work on the whole set: moving the sample
 * time, trimming and merging samples, hashing, copying and bulk creation. Attributes are held by
 * shared pointer to an untyped base, so type-specific work switches on the stored element type and
 * casts to the matching Attribute<T>. Heavy operations have two stages: a parallel one, where each
 * index touches only its own result, and a serial one that walks the name-ordered map or changes
 * it. Bulk creation runs the serial stage first, while deep copy and side-by-side hashing run it
 * last.
 */
#include "geometry/zkAttributeContainer.h"

#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkParallel.h"

#include <iostream>

namespace ZK
{

namespace
{

char const* const kSupportAddress = "support@quor.example.com";

// Passes fn the name and pointer of each dynamic attribute, skipping empty entries. fn must not
// add or remove attributes of the same map, because that moves the entries this loop is walking.
template <typename Fn>
void forEachDynamic(AttributeContainer::AttributeMap const& attributes, Fn&& fn)
{
    for (auto const& entry : attributes)
        if (entry.second && entry.second->isDynamic())
            fn(entry.first, entry.second);
}

// The cast is checked, so an attribute whose real element type is not T is left as it is.
template <typename T>
void removeSamplesOf(std::shared_ptr<AttributeBase> const& attribute, float t)
{
    if (auto typed = std::dynamic_pointer_cast<Attribute<T>>(attribute))
        typed->removeSamples(t);
}

// Copies through Attribute<T>'s copy constructor. A failed cast gives an empty pointer, which
// copyAttribute turns into its error line.
template <typename T>
std::shared_ptr<AttributeBase> copyAs(std::shared_ptr<AttributeBase> const& attribute)
{
    auto typed = std::dynamic_pointer_cast<Attribute<T>>(attribute);
    if (!typed)
        return {};
    return std::make_shared<Attribute<T>>(*typed);
}

} // namespace

AttributeContainer::~AttributeContainer()
{
    empty();
}

// An attribute shared by several containers is counted in full by each of them, so adding up
// containers can exceed the memory really held.
std::size_t AttributeContainer::memUsage() const
{
    std::size_t bytes = 0;
    for (auto const& entry : m_attributes)
        if (entry.second)
            bytes += entry.second->memUsage();
    return bytes;
}

// The map's clear swaps in a fresh array, so the entry storage is given up too, not just the
// entries. Attributes that others still hold live on.
void AttributeContainer::empty()
{
    m_attributes.clear();
}

void AttributeContainer::setSampleTime(float t)
{
    m_sampleTime = t;
    // Attributes that are not dynamic keep their own time. The time is set on the attribute object
    // itself, so other containers sharing it see the change.
    forEachDynamic(m_attributes, [t](std::string const&, std::shared_ptr<AttributeBase> const& a) { a->setTime(t); });
}

void AttributeContainer::attributeList(std::set<std::string>& names) const
{
    for (auto const& entry : m_attributes)
        if (entry.second && !entry.second->isHidden())
            names.insert(entry.first);
}

void AttributeContainer::attributeList(std::vector<std::string>& names) const
{
    // Only this overload clears first; the set overload adds to what is there, so names from
    // several containers can be gathered in one set.
    names.clear();
    for (auto const& entry : m_attributes)
        if (entry.second && !entry.second->isHidden())
            names.push_back(entry.first);
}

void AttributeContainer::removeAttribute(std::string const& name)
{
    m_attributes.erase(name);
}

std::shared_ptr<AttributeBase> const& AttributeContainer::addAttribute(std::string const& name,
                                                                       std::shared_ptr<AttributeBase> attribute)
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call. An empty argument also leaves an attribute already stored under the name in place.
    static std::shared_ptr<AttributeBase> const none;
    if (!attribute)
        return none;
    auto& slot = m_attributes[name];
    slot = std::move(attribute);
    return slot;
}

void AttributeContainer::unshareAttributes(std::unordered_set<AttributeBase const*>& claimed)
{
    for (auto& entry : m_attributes)
    {
        // The order of the tests matters: an attribute with a single holder is passed over before
        // its address reaches the set. For example, three containers share one attribute and the
        // set starts empty: the first claims and keeps it at use count 3, the second finds it
        // claimed and takes a copy, and the third does the same at use count 2, which leaves the
        // first as sole holder.
        if (!entry.second || entry.second.use_count() < 2 || claimed.insert(entry.second.get()).second)
            continue;
        // If the copy fails, the entry keeps the shared attribute rather than becoming empty.
        if (std::shared_ptr<AttributeBase> copy = copyAttribute(entry.second))
            entry.second = std::move(copy);
    }
}

std::shared_ptr<AttributeBase> AttributeContainer::getAttribute(std::string const& name) const
{
    auto it = m_attributes.find(name);
    return it == m_attributes.end() ? std::shared_ptr<AttributeBase>() : it->second;
}

void AttributeContainer::hash(MurmurHash& hash) const
{
    // The map walks its names in ascending order.
    for (auto const& entry : m_attributes)
        if (entry.second)
            entry.second->hash(hash);
}

void AttributeContainer::hashSideBySide(MurmurHash& hash) const
{
    // Content hashes key caches that later evaluations probe: every
    // attribute is hashed, also in an evaluation being cancelled.
    std::vector<MurmurHash> digests(m_attributes.size());
    // The digests are sized beforehand and each index writes only its own, so no lock is needed.
    // Indexing from begin() works because the map is a sorted array.
    parallelForWhole(std::size_t(0), m_attributes.size(), [&](std::size_t i) {
        if (auto const& attribute = (m_attributes.begin() + i)->second)
            attribute->hash(digests[i]);
    });
    std::size_t i = 0;
    for (auto const& entry : m_attributes)
    {
        if (entry.second)
        {
            // The extra byte is the name's terminating zero, which marks where the name ends and
            // the digest starts: a two-letter name feeds three bytes.
            hash.append(entry.first.c_str(), entry.first.size() + 1, 1);
            hash.appendDigest(digests[i]);
        }
        // Counts empty entries as well, otherwise later names would be paired with the wrong
        // digests.
        ++i;
    }
}

void AttributeContainer::combineDynamicSamples(std::shared_ptr<AttributeContainer> const& other)
{
    if (!other)
        return;
    forEachDynamic(m_attributes, [&other](std::string const& name, std::shared_ptr<AttributeBase> const& into) {
        std::shared_ptr<AttributeBase> from = other->getAttribute(name);
        // Both sides must be dynamic and of one element type, since the switch below picks a
        // single T for the two of them.
        if (!from || !from->isDynamic() || from->type() != into->type())
            return;
        switch (into->type())
        {
        case AttributeTypes::Float: combineAttributeSamples<float>(from, into); break;
        case AttributeTypes::Vector: combineAttributeSamples<Imath::V3f>(from, into); break;
        case AttributeTypes::Color: combineAttributeSamples<Imath::C3f>(from, into); break;
        case AttributeTypes::Matrix: combineAttributeSamples<Imath::M44f>(from, into); break;
        default: break;  // int attributes keep their own samples
        }
    });
}

void AttributeContainer::emptyUpUntil(float t)
{
    forEachDynamic(m_attributes, [t](std::string const&, std::shared_ptr<AttributeBase> const& a) {
        switch (a->type())
        {
        case AttributeTypes::Int: removeSamplesOf<int>(a, t); break;
        case AttributeTypes::Float: removeSamplesOf<float>(a, t); break;
        case AttributeTypes::Vector: removeSamplesOf<Imath::V3f>(a, t); break;
        case AttributeTypes::Color: removeSamplesOf<Imath::C3f>(a, t); break;
        case AttributeTypes::Matrix: removeSamplesOf<Imath::M44f>(a, t); break;
        }
    });
}

std::shared_ptr<AttributeBase> AttributeContainer::copyAttribute(std::shared_ptr<AttributeBase> const& attribute)
{
    std::shared_ptr<AttributeBase> copy;
    if (attribute)
    {
        switch (attribute->type())
        {
        case AttributeTypes::Int: copy = copyAs<int>(attribute); break;
        case AttributeTypes::Float: copy = copyAs<float>(attribute); break;
        case AttributeTypes::Vector: copy = copyAs<Imath::V3f>(attribute); break;
        case AttributeTypes::Color: copy = copyAs<Imath::C3f>(attribute); break;
        case AttributeTypes::Matrix: copy = copyAs<Imath::M44f>(attribute); break;
        }
    }
    // An empty argument ends here too, and is reported like a type that could not be copied.
    if (!copy)
        std::cerr << "Error in Attribute Deep Copy, please report to " << kSupportAddress << "!" << std::endl;
    return copy;
}

std::shared_ptr<AttributeContainer> AttributeContainer::deepCopy(std::shared_ptr<AttributeContainer> const& target) const
{
    // A given target keeps its attributes whose names do not occur here; those with the same name
    // are replaced.
    std::shared_ptr<AttributeContainer> result = target ? target : std::make_shared<AttributeContainer>();
    // Runs before the copies are added, so it moves only the dynamic attributes the target already
    // had.
    result->setSampleTime(m_sampleTime);
    result->m_interpolation = m_interpolation;
    // The attributes are copied side by side, then added in name order; a
    // copy outlives the evaluation that made it, so none is left out.
    std::vector<std::shared_ptr<AttributeBase>> copies(m_attributes.size());
    parallelForWhole(std::size_t(0), m_attributes.size(),
                     [&](std::size_t i) { copies[i] = copyAttribute((m_attributes.begin() + i)->second); });
    std::size_t i = 0;
    for (auto const& entry : m_attributes)
    {
        // An attribute that could not be copied is left out, and the target's entry of that name,
        // if any, stays.
        if (copies[i])
            result->addAttribute(entry.first, std::move(copies[i]));
        ++i;
    }
    return result;
}

// Called by the addAttribute template, which goes on with a count of 0.
void AttributeContainer::reportNegativeCount(std::string const& name, int count)
{
    ZK_LOG_ERROR("Attribute \"" + name + "\" cannot hold " + std::to_string(count) +
                 " elements; it is given none");
}

namespace
{

template <typename T>
void sizeSample(AttributeBase& attribute, std::size_t count, AttributeContainer::Fill fill)
{
    // This cast is unchecked: T must be the element type the attribute was created with.
    // addAttributes ensures it by switching on the same entry.type in both passes.
    auto& typed = static_cast<Attribute<T>&>(attribute);
    typed.writable(typed.time()) = AttributeContainer::newSample<T>(count, fill);
}

} // namespace

std::vector<std::shared_ptr<AttributeBase>> AttributeContainer::addAttributes(std::vector<NewAttribute> const& list)
{
    // The map changes on this thread; then each array is sized on its own,
    // so that zeroing large arrays is not one thread's work.
    std::vector<std::shared_ptr<AttributeBase>> attributes(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        NewAttribute const& entry = list[i];
        switch (entry.type)
        {
        // The count passed is 0 in each case, so this pass only settles the map entry, detail and
        // time; the real count and fill are applied in the parallel pass.
        case AttributeTypes::Int: attributes[i] = addAttribute<int>(entry.name, entry.detail, 0, entry.temporal); break;
        case AttributeTypes::Float:
            attributes[i] = addAttribute<float>(entry.name, entry.detail, 0, entry.temporal);
            break;
        case AttributeTypes::Vector:
            attributes[i] = addAttribute<Imath::V3f>(entry.name, entry.detail, 0, entry.temporal);
            break;
        case AttributeTypes::Color:
            attributes[i] = addAttribute<Imath::C3f>(entry.name, entry.detail, 0, entry.temporal);
            break;
        // Matrix entries end here as well. Their place in the result stays empty, which the second
        // pass checks for, and the rest of the list is still handled.
        default: ZK_LOG_ERROR("Attribute " + entry.name + " has an element type that cannot be added"); break;
        }
        // Zero flags mean no call at all, so a dynamic attribute that is reused keeps the flags it
        // had.
        if (attributes[i] && entry.flags != 0)
            attributes[i]->setFlags(entry.flags);
    }
    parallelForWhole(std::size_t(0), list.size(), [&](std::size_t i) {
        if (!attributes[i])
            return;
        NewAttribute const& entry = list[i];
        switch (entry.type)
        {
        case AttributeTypes::Int: sizeSample<int>(*attributes[i], entry.count, entry.fill); break;
        case AttributeTypes::Float: sizeSample<float>(*attributes[i], entry.count, entry.fill); break;
        case AttributeTypes::Vector: sizeSample<Imath::V3f>(*attributes[i], entry.count, entry.fill); break;
        case AttributeTypes::Color: sizeSample<Imath::C3f>(*attributes[i], entry.count, entry.fill); break;
        default: break;
        }
    });
    return attributes;
}

} // namespace ZK
