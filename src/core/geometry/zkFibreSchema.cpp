/*
 * Keeps the fibre attributes in one constant table and derives the rest from it: name lookups,
 * flags, element counts and the creation of the attributes on an object. A caller first runs add,
 * then addNumbers if it asked for the numbers later, and only then builds Arrays to get the
 * pointers it writes through. Arrays repeats the names and element types of the table by hand, so
 * a change to one must be made in the other too.
 */
#include "geometry/zkFibreSchema.h"

#include <algorithm>
#include <iterator>

#include "geometry/zkAttribute.h"
#include "geometry/zkAttributeValues.h"
#include "geometry/zkGeoObject.h"
#include "foundation/zkParallel.h"

namespace ZK
{
namespace FibreSchema
{

namespace
{

namespace AT = AttributeTypes;

// One row of the table. The type decides whether addNumbers sizes the attribute, and detail and
// perElement give its element count.
struct Entry
{
    char const* name;
    AT::DataType type;
    AT::DetailType detail;
    std::size_t perElement;   // values per strand or vertex
    AT::TemporalType temporal;
    bool hidden;
};

Entry const s_entries[] = {
    {"P", AT::Vector, AT::Vertex, 1, AT::Dynamic, false},
    {"Pundef", AT::Vector, AT::Uniform, 1, AT::Static, false},
    {"numVertices", AT::Int, AT::Uniform, 1, AT::Static, false},
    {"id", AT::Float, AT::Uniform, 1, AT::Static, false},
    {"strandu", AT::Float, AT::Vertex, 1, AT::Static, false},
    {"length", AT::Float, AT::Uniform, 1, AT::Static, false},
    {"N", AT::Vector, AT::Uniform, 1, AT::Dynamic, false},
    {"Nundef", AT::Vector, AT::Uniform, 1, AT::Static, false},
    {"s", AT::Float, AT::Uniform, 1, AT::Static, false},
    {"t", AT::Float, AT::Uniform, 1, AT::Static, false},
    {"rootID", AT::Int, AT::Uniform, 1, AT::Static, true},
    {"motion_offset", AT::Vector, AT::Uniform, 1, AT::Static, true},
    {"motion_rotation", AT::Float, AT::Uniform, 9, AT::Static, true},
    {"faceindex", AT::Float, AT::Uniform, 1, AT::Static, true},
};

template <typename T>
std::vector<T>* stored(GeoObject const& object, char const* name)
{
    // With a minimum of 0 an empty array still resolves; null means that the attribute is absent,
    // has another element type or has no sample.
    return writableValues<T>(object, name, 0);
}

bool isNumber(Entry const& entry)
{
    return entry.type == AT::Int || entry.type == AT::Float;
}

std::size_t countOf(Entry const& entry, std::size_t strands, std::size_t vertices)
{
    // With 10 strands and 50 vertices, "P" gets 50 elements, "id" 10 and "motion_rotation" 9 * 10
    // = 90.
    return entry.perElement * (entry.detail == AT::Vertex ? vertices : strands);
}

template <typename T>
void sizeSample(GeoObject const& object, char const* name, std::size_t count)
{
    // A missing attribute, or one of another type, is skipped silently. Otherwise the sample at
    // the attribute's own current time is replaced.
    if (auto const attribute = object.getAttributeAs<T>(name))
        attribute->writable(attribute->time()) =
            AttributeContainer::newSample<T>(count, AttributeContainer::Fill::Overwritten);
}

} // namespace

bool contains(std::string const& name)
{
    return std::any_of(std::begin(s_entries), std::end(s_entries),
                       [&](Entry const& entry) { return name == entry.name; });
}

int flags(std::string const& name)
{
    auto const found = std::find_if(std::begin(s_entries), std::end(s_entries),
                                    [&](Entry const& entry) { return name == entry.name; });
    return found != std::end(s_entries) && found->hidden ? AT::Hidden : 0;
}

void add(GeoObject& object, std::size_t strands, std::size_t vertices, bool unset, bool numbersLater)
{
    AttributeContainer::Fill const fill = unset ? AttributeContainer::Fill::Unset : AttributeContainer::Fill::Zero;
    std::vector<AttributeContainer::NewAttribute> list;
    for (Entry const& entry : s_entries)
    {
        // A deferred number attribute is still created here, with 0 elements, so that addNumbers
        // finds it by name and does not have to change the attribute map.
        std::size_t const count = numbersLater && isNumber(entry) ? 0 : countOf(entry, strands, vertices);
        list.push_back({entry.name, entry.type, entry.detail, count, entry.temporal, fill, entry.hidden ? AT::Hidden : 0});
    }
    object.addAttributes(list);
}

void addNumbers(GeoObject const& object, std::size_t strands, std::size_t vertices)
{
    // Collected first so that the parallel loop runs over number attributes alone. Each task then
    // handles a different name and so writes a different attribute.
    std::vector<Entry const*> numbers;
    for (Entry const& entry : s_entries)
        if (isNumber(entry))
            numbers.push_back(&entry);
    parallelForWhole(std::size_t(0), numbers.size(), [&](std::size_t i) {
        Entry const& entry = *numbers[i];
        // The counts must match those given to add, or the number arrays will not fit the vector
        // arrays.
        std::size_t const count = countOf(entry, strands, vertices);
        if (entry.type == AT::Int)
            sizeSample<int>(object, entry.name, count);
        else
            sizeSample<float>(object, entry.name, count);
    });
}

// Resolving goes through writableValues, which may create a sample at the current time, so this
// must not run while other threads use the attributes.
Arrays::Arrays(GeoObject const& object)
    : P(stored<Imath::V3f>(object, "P")), Pundef(stored<Imath::V3f>(object, "Pundef")),
      numVertices(stored<int>(object, "numVertices")), id(stored<float>(object, "id")),
      strandu(stored<float>(object, "strandu")), length(stored<float>(object, "length")),
      N(stored<Imath::V3f>(object, "N")), Nundef(stored<Imath::V3f>(object, "Nundef")),
      s(stored<float>(object, "s")), t(stored<float>(object, "t")), rootID(stored<int>(object, "rootID")),
      offset(stored<Imath::V3f>(object, "motion_offset")), rotation(stored<float>(object, "motion_rotation")),
      faceindex(stored<float>(object, "faceindex"))
{
}

// To be checked before any pointer is followed, since each one is resolved on its own and may be
// null.
bool Arrays::complete() const
{
    return P && Pundef && numVertices && id && strandu && length && N && Nundef && s && t && rootID && offset &&
           rotation && faceindex;
}

} // namespace FibreSchema
} // namespace ZK
