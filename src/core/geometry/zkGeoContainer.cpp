/*
 * Holds geometry objects in a vector, with an index from name to position beside it and an XML
 * document of node properties. An object's id is its position in the vector, so adding and
 * removing keep vector, index and ids in step. Adding an object whose name is taken removes the
 * old one first, and removal closes the gap and renumbers what follows. The container's sample
 * time is passed on to the objects it holds and to those added later. Bounding boxes, memory
 * totals and deep copies are worked out on several threads, while the structural changes are made
 * by one caller at a time.
 */
#include "geometry/zkGeoContainer.h"

#include <pugixml.hpp>

#include "foundation/zkMurmurHash.h"
#include "foundation/zkParallel.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cfloat>
#include <ostream>
#include <set>
#include <sstream>

namespace ZK
{

namespace
{

// None asks for every object that has a type; any other type for that type.
bool qualifies(GeometryType asked, GeometryType actual)
{
    // An object of type None never qualifies, not even when None is asked for.
    return asked == GeometryType::None ? actual != GeometryType::None : actual == asked;
}

} // namespace

// The document is allocated in every constructor, so the other methods use it without a null
// check.
GeoContainer::GeoContainer() : m_nodeProperties(std::make_unique<pugi::xml_document>()) {}

// A shallow copy: both containers point to the same objects, while the index and the document are
// separate. The enable_shared_from_this base starts fresh, because the copy does not belong to the
// owners of the original.
GeoContainer::GeoContainer(GeoContainer const& other)
    : GeoBase(other),
      std::enable_shared_from_this<GeoContainer>(),
      m_nodeProperties(std::make_unique<pugi::xml_document>()),
      m_objects(other.m_objects),
      m_index(other.m_index),
      m_sampleTime(other.m_sampleTime)
{
    m_nodeProperties->reset(*other.m_nodeProperties);
}

GeoContainer::~GeoContainer() = default;

std::shared_ptr<GeoObject> GeoContainer::getObject(int index) const
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<std::size_t>(index) >= m_objects.size())
        return {};
    return m_objects[static_cast<std::size_t>(index)];
}

std::shared_ptr<GeoObject> GeoContainer::getObject(std::string const& name) const
{
    // An empty name never finds an object.
    if (name.empty())
        return {};
    std::size_t const position = m_index.find(name);
    return position == ObjectNameIndex::npos ? std::shared_ptr<GeoObject>() : m_objects[position];
}

bool GeoContainer::contains(GeometryType type) const
{
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [type](std::shared_ptr<GeoObject> const& o) { return o->getGeometryType() == type; });
}

std::shared_ptr<GeoObject> GeoContainer::addObject(std::shared_ptr<GeoObject> object)
{
    if (!object)
        return {};
    // Removal must come before the position is taken, as it shortens the vector. Adding a new b to
    // a, b, c gives a, c, b with ids 0, 1, 2, so c changes its id.
    removeObject(object->getName());
    object->AttributeContainer::setSampleTime(m_sampleTime);
    std::size_t const stored = m_index.insert(object->getName(), m_objects.size()).first;
    m_objects.push_back(object);
    object->setObjectId(static_cast<int>(m_objects.size()) - 1);
    return m_objects[stored];
}

void GeoContainer::addObjects(std::vector<std::shared_ptr<GeoObject>> const& objects)
{
    std::vector<std::shared_ptr<GeoObject>> batch;
    batch.reserve(objects.size());
    // Null entries are left out here because addBatch dereferences each entry and numbers them
    // without gaps.
    for (auto const& object : objects)
        if (object)
            batch.push_back(object);
    addBatch(std::move(batch));
}

void GeoContainer::addObjects(std::vector<std::shared_ptr<GeoObject>>&& objects)
{
    std::vector<std::shared_ptr<GeoObject>> batch = std::move(objects);
    // A moved-from vector has unspecified contents, so it is cleared to hand the caller an empty
    // one.
    objects.clear();
    batch.erase(std::remove(batch.begin(), batch.end(), nullptr), batch.end());
    addBatch(std::move(batch));
}

// Expects a list without nulls. With 3 objects present and 5 new ones, first is 3 and the new
// objects take positions and ids 3 to 7.
void GeoContainer::addBatch(std::vector<std::shared_ptr<GeoObject>> batch)
{
    std::size_t const count = batch.size();
    std::size_t const first = m_objects.size();
    float const time = m_sampleTime;
    constexpr std::size_t kGrain = 4096;

    // Indexed and prepared in one pass over the objects, on several threads.
    // When a name repeats within the list or exists already, the index stays
    // as it was and the objects are added one by one, replacing as addObject
    // does (which prepares them again).
    bool const indexed = m_index.insertAll(count, first, [&](std::size_t i) -> std::string_view {
        GeoObject& object = *batch[i];
        object.AttributeContainer::setSampleTime(time);
        object.setObjectId(static_cast<int>(first + i));
        return object.getName();
    });
    if (!indexed)
    {
        // When a name repeats within the list, the last object of that name stays.
        for (auto const& object : batch)
            addObject(object);
        return;
    }

    if (m_objects.empty())
    {
        // An empty container takes over the whole vector, with no need to move the pointers one by
        // one.
        m_objects = std::move(batch);
        return;
    }
    // The vector grows before the parallel loop, so no slot moves while threads write. Each thread
    // fills slots of its own.
    m_objects.resize(first + count);
    parallelForWhole(tbb::blocked_range<std::size_t>(0, count, kGrain), [&](tbb::blocked_range<std::size_t> const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            m_objects[first + i] = std::move(batch[i]);
    });
}

void GeoContainer::removeObject(std::string const& name)
{
    std::size_t const position = m_index.find(name);
    // Leaving early keeps adding a new name cheap, since a real removal walks all objects and
    // rebuilds the index.
    if (position == ObjectNameIndex::npos)
        return;
    std::vector<std::shared_ptr<GeoObject>> one{m_objects[position]};
    removeObjects(one);
}

void GeoContainer::removeObject(int index)
{
    // An index out of range does nothing. The removal itself goes by the name of the object found.
    if (auto object = getObject(index))
        removeObject(object->getName());
}

void GeoContainer::removeObjects(std::vector<std::shared_ptr<GeoObject>>& objects)
{
    // Objects are matched by name, not by pointer: a different object with the same name in the
    // list also removes the stored one.
    std::set<std::string> names;
    for (auto const& object : objects)
        if (object)
            names.insert(object->getName());
    if (names.empty())
        return;

    std::vector<std::shared_ptr<GeoObject>> staying;
    staying.reserve(m_objects.size());
    for (auto& object : m_objects)
    {
        if (names.count(object->getName()))
            continue;
        // The size before the push is the object's new position, so ids stay equal to positions
        // and the order of the remaining objects is kept.
        object->setObjectId(static_cast<int>(staying.size()));
        staying.push_back(object);
    }
    m_objects.swap(staying);
    // Positions after the first removed object have shifted, so the index is built anew.
    m_index.clear();
    for (std::size_t i = 0; i < m_objects.size(); ++i)
        m_index.insert(m_objects[i]->getName(), i);
}

void GeoContainer::empty()
{
    // The node properties and the sample time are kept.
    m_objects.clear();
    m_index.clear();
}

void GeoContainer::setSampleTime(float time)
{
    // The qualified name calls the AttributeContainer version directly, without virtual dispatch.
    // The time is also stored for objects added later.
    for (auto const& object : m_objects)
        object->AttributeContainer::setSampleTime(time);
    m_sampleTime = time;
}

void GeoContainer::emptyUpUntil(float time)
{
    for (auto const& object : m_objects)
        object->AttributeContainer::emptyUpUntil(time);
}

namespace
{

// Removes the samples of a time-keyed attribute whose element count is not
// count; answers whether any went.
template <typename T>
bool dropSamplesNotOfCount(AttributeBase& attribute, std::size_t count)
{
    // The cast is unchecked: the caller must pick T from the attribute's type.
    auto& typed = static_cast<Attribute<T>&>(attribute);
    std::vector<float> times;
    // The times are copied out first, so that erasing does not disturb a walk over the samples.
    // unsafe_erase must not run alongside other uses of the map.
    typed.getSampleTimes(times);
    bool dropped = false;
    for (float time : times)
    {
        auto const found = typed.m_samples.find(time);
        if (found != typed.m_samples.end() && found->second.size() != count)
        {
            typed.m_samples.unsafe_erase(time);
            dropped = true;
        }
    }
    return dropped;
}

// Drops the samples of a later attribute that merging would pair with a base
// of another element count; answers whether any went.
bool dropMismatched(AttributeBase const& base, AttributeBase& later)
{
    // As both types are equal past this point, switching on one of them is enough.
    if (!base.isDynamic() || !later.isDynamic() || base.type() != later.type())
        return false;   // merging leaves these alone
    // If the base holds 100 elements, a later sample of 120 goes and one of 100 stays.
    std::size_t const count = base.numElements();
    switch (later.type())
    {
    case AttributeTypes::Float: return dropSamplesNotOfCount<float>(later, count);
    case AttributeTypes::Vector: return dropSamplesNotOfCount<Imath::V3f>(later, count);
    case AttributeTypes::Color: return dropSamplesNotOfCount<Imath::C3f>(later, count);
    case AttributeTypes::Matrix: return dropSamplesNotOfCount<Imath::M44f>(later, count);
    default: return false;   // int attributes are not merged
    }
}

} // namespace

// Changes later, not this container. Call it before combineDynamicSamples, so that merging meets
// samples of matching counts. The answer names each object that lost samples, in the order of
// later's objects.
std::vector<std::string> GeoContainer::dropSamplesOfOtherCounts(GeoContainer& later) const
{
    std::vector<std::string> names;
    for (std::shared_ptr<GeoObject> const& object : later.objects())
    {
        // Objects without a counterpart of the same name are left as they are.
        std::shared_ptr<GeoObject> const base = object ? getObject(object->getName()) : nullptr;
        if (!base)
            continue;
        bool dropped = false;
        for (auto const& entry : object->attributes())
        {
            std::shared_ptr<AttributeBase> const baseAttribute = base->getAttribute(entry.first);
            // No early exit after the first drop: the remaining attributes need the same check.
            if (baseAttribute && entry.second && dropMismatched(*baseAttribute, *entry.second))
                dropped = true;
        }
        if (dropped)
            names.push_back(object->getName());
    }
    return names;
}

void GeoContainer::combineDynamicSamples(std::shared_ptr<GeoContainer> other)
{
    if (!other)
        return;
    // Objects found only in other are not added here.
    for (auto const& object : m_objects)
        if (auto counterpart = other->getObject(object->getName()))
            object->AttributeContainer::combineDynamicSamples(counterpart);
}

Imath::Box3f GeoContainer::boundingBox(GeometryType type) const
{
    // Each thread extends a box of its own, so the loop needs no lock. The boxes are joined
    // afterwards, and their order does not matter because a union is the same either way.
    tbb::enumerable_thread_specific<Imath::Box3f> boxes(GeoObject::emptyBox());
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, m_objects.size(), 1),
        [&](tbb::blocked_range<std::size_t> const& range) {
            Imath::Box3f& local = boxes.local();
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                GeoObject const& object = *m_objects[i];
                if (!qualifies(type, object.getGeometryType()))
                    continue;
                // An object with an empty box adds nothing. If no object qualifies, the result is
                // the empty box.
                Imath::Box3f const box = object.boundingBox(true);
                if (!box.isEmpty())
                    local.extendBy(box);
            }
        },
        tbb::auto_partitioner());

    Imath::Box3f result = GeoObject::emptyBox();
    for (Imath::Box3f const& box : boxes)
        if (!box.isEmpty())
            result.extendBy(box);
    return result;
}

std::shared_ptr<GeoObject> GeoContainer::intersects(Imath::V3f const& origin, Imath::V3f const& direction,
                                                    Imath::V3f& hitPoint, GeometryType type) const
{
    std::shared_ptr<GeoObject> result;
    float best = FLT_MAX;
    Imath::V3f bestPoint(0.0f);
    for (auto const& object : m_objects)
    {
        if (!qualifies(type, object->getGeometryType()))
            continue;
        Imath::V3f point;
        if (!object->intersects(origin, direction, point))
            continue;
        // Measured between the points themselves, so the comparison does not depend on the length
        // of direction.
        float const distance = (point - origin).length();
        // The strict comparison lets the earlier object win when two hits are equally far away.
        if (distance < best)
        {
            best = distance;
            bestPoint = point;
            result = object;
        }
    }
    // hitPoint is left untouched when nothing is hit.
    if (result)
        hitPoint = bestPoint;
    return result;
}

std::size_t GeoContainer::memUsage() const
{
    // Objects only read their own attribute maps: summed in parallel, since
    // a container may hold a million of them.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, m_objects.size(), 1024), std::size_t(0),
        [this](tbb::blocked_range<std::size_t> const& range, std::size_t bytes) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                bytes += m_objects[i]->memUsage();
            return bytes;
        },
        [](std::size_t a, std::size_t b) { return a + b; });
}

void GeoContainer::hash(MurmurHash& hash) const
{
    std::vector<std::pair<std::string_view, std::size_t>> named;
    named.reserve(m_index.size());
    m_index.forEach([&](std::string_view name, std::size_t position) { named.emplace_back(name, position); });
    // Sorting by name makes the sequence fed to the hash independent of the order in which objects
    // were added.
    std::sort(named.begin(), named.end());
    for (auto const& entry : named)
        m_objects[entry.second]->hash(hash);
}

std::string GeoContainer::documentText() const
{
    std::ostringstream stream;
    // The text is indented with tabs and feeds metadataHash, so a change of format flags changes
    // that hash as well.
    m_nodeProperties->save(stream, "\t", pugi::format_indent, pugi::encoding_auto);
    return stream.str();
}

void GeoContainer::metadataHash(MurmurHash& hash) const
{
    std::string const text = documentText();
    // The extra byte is the terminating zero that c_str() provides.
    hash.append(text.c_str(), text.size() + 1, 1);
}

// Copies into target if one is given, else into a new container. Objects already in target stay
// unless a copy has the same name, but they take on this container's sample time, and target's
// document is replaced.
std::shared_ptr<GeoContainer> GeoContainer::deepCopy(std::shared_ptr<GeoContainer> const& target) const
{
    std::shared_ptr<GeoContainer> result = target ? target : std::make_shared<GeoContainer>();
    result->setSampleTime(m_sampleTime);

    // Each task writes its own slot; the copies are added afterwards in slot
    // order, so the result does not depend on thread timing.
    std::vector<std::shared_ptr<GeoObject>> copies(m_objects.size());
    parallelForWhole(tbb::blocked_range<std::size_t>(0, m_objects.size(), 1),
                     [&](tbb::blocked_range<std::size_t> const& range) {
                         for (std::size_t i = range.begin(); i != range.end(); ++i)
                             copies[i] = m_objects[i]->deepCopy();
                     });
    // Adding starts only once all copies exist, so m_objects does not change under the parallel
    // loop even when target is this container.
    for (auto& copy : copies)
        if (copy)
            result->addObject(std::move(copy));

    // Copied node by node: a text round trip would cost memory that grows
    // with the square of the nesting depth (every line indented by it).
    if (result.get() != this)
        result->m_nodeProperties->reset(*m_nodeProperties);
    return result;
}

// Walks the tree with a loop instead of recursion, so a deeply nested document cannot exhaust the
// call stack. Children of node count as depth 1, node itself is not counted, and a node without
// children answers false.
bool documentTooDeep(pugi::xml_node const& node)
{
    int depth = 0;
    pugi::xml_node current = node.first_child();
    if (current)
        depth = 1;
    while (current)
    {
        if (depth > kMaxDocumentDepth)
            return true;
        if (current.first_child())
        {
            current = current.first_child();
            ++depth;
            continue;
        }
        // Climbs until an ancestor has a next sibling. For a holding b, followed by c, the depth
        // runs 1, 2, back to 1 at a, then 1 at c. Testing for node first keeps the walk inside its
        // subtree.
        while (current != node && !current.next_sibling())
        {
            current = current.parent();
            --depth;
        }
        if (current == node)
            break;
        current = current.next_sibling();
    }
    return false;
}

std::ostream& operator<<(std::ostream& stream, GeoContainer& container)
{
    // Writes a plain text listing in position order. std::endl flushes the stream at each line,
    // which is slow for large containers.
    stream << "Number of objects in container: " << container.numObjects() << std::endl;
    for (auto const& object : container.objects())
    {
        stream << "------------------------------------------------------------------------" << std::endl;
        stream << "Name: " << object->getName() << std::endl;
        stream << "Type: " << GeoObject::typeStr(object->getGeometryType()) << std::endl;
        stream << "Attribute Count: " << object->numAttributes() << std::endl;
        stream << "Attributes: ";
        for (auto const& entry : object->attributes())
            stream << entry.first;
        stream << std::endl;
    }
    return stream;
}

} // namespace ZK
