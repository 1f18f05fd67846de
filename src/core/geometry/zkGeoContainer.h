#pragma once

#include "geometry/zkGeoObject.h"
#include "geometry/zkObjectNameIndex.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pugi
{
class xml_node;
} // namespace pugi

namespace ZK
{

class MurmurHash;

// A set of uniquely named geometry objects, kept in the order of addition,
// with a container UUID, an XML node-properties document and a sample time.
// An object's id is its position in the container, renumbered on every
// removal. Objects are shared: the copy constructor shares them, deepCopy
// makes independent ones.
//
// No locks: changing calls need the container to themselves; read-only calls
// (getObject, contains, boundingBox, hash, memUsage, deepCopy as a source)
// may overlap each other.
class GeoContainer : public GeoBase, public std::enable_shared_from_this<GeoContainer>
{
public:
    GeoContainer();
    // Shallow: same UUID, a copy of the document, the same object instances.
    GeoContainer(GeoContainer const& other);
    GeoContainer& operator=(GeoContainer const&) = delete;
    ~GeoContainer() override;

    void hash(MurmurHash& hash) const override;
    // Bytes held by the objects' attributes.
    virtual std::size_t memUsage() const;

    std::size_t numObjects() const { return m_index.size(); }
    // The node properties document (<pugixml.hpp> reads it).
    pugi::xml_document& getNodeProperties() { return *m_nodeProperties; }
    pugi::xml_document const& getNodeProperties() const { return *m_nodeProperties; }
    float getSampleTime() const { return m_sampleTime; }

    // The object at that position; empty when out of range.
    std::shared_ptr<GeoObject> getObject(int index) const;
    // The object of that name; empty for an empty or unknown name.
    std::shared_ptr<GeoObject> getObject(std::string const& name) const;
    // The objects in container order.
    std::vector<std::shared_ptr<GeoObject>> const& objects() const { return m_objects; }
    // The object names in the order of the name index, which need not be the
    // order of objects().
    std::vector<std::string> objectNames() const
    {
        std::vector<std::string> names;
        names.reserve(m_index.size());
        m_index.forEach([&names](std::string_view name, std::size_t) { names.emplace_back(name); });
        return names;
    }

    // True when an object of exactly that type exists.
    bool contains(GeometryType type) const;

    // Appends object (replacing one of the same name), moves it to the
    // container's sample time and gives it its position as id. An empty
    // pointer is ignored and returned.
    std::shared_ptr<GeoObject> addObject(std::shared_ptr<GeoObject> object);
    // addObject for each object in order (empty pointers ignored), with the
    // same result. When the names are new to the container and differ from
    // each other, the objects are prepared and indexed on several threads, so
    // that a generator can hand over a million objects at once.
    void addObjects(std::vector<std::shared_ptr<GeoObject>> const& objects);
    // The same, taking the list over (it is left empty): the objects change
    // hands without touching their reference counts.
    void addObjects(std::vector<std::shared_ptr<GeoObject>>&& objects);
    void removeObject(std::string const& name);
    void removeObject(int index);
    // Removes every object whose name is the name of one of the listed objects.
    void removeObjects(std::vector<std::shared_ptr<GeoObject>>& objects);
    // Removes every object; UUID, document and sample time stay.
    void empty();

    void setSampleTime(float time);
    void emptyUpUntil(float time);
    // Takes over the time samples of the same-named objects of other.
    void combineDynamicSamples(std::shared_ptr<GeoContainer> other);
    // Removes from later's dynamic float, vector, colour and matrix attributes
    // the samples whose element count differs from the same attribute of the
    // same-named object here: merging them would pair arrays of other sizes.
    // Answers the names of the objects that lost samples.
    std::vector<std::string> dropSamplesOfOtherCounts(GeoContainer& later) const;

    // Union of the world-space boxes of the objects of that type (of every
    // typed object for None), computed in parallel. Flat boxes (a plane, a
    // single point) count; only empty boxes are skipped.
    Imath::Box3f boundingBox(GeometryType type) const;

    // The object hit nearest to origin along the ray, among the objects of
    // that type (every typed object for None); empty when nothing is hit.
    std::shared_ptr<GeoObject> intersects(Imath::V3f const& origin, Imath::V3f const& direction,
                                          Imath::V3f& hitPoint, GeometryType type) const;

    // Feeds the text of the node-properties document.
    void metadataHash(MurmurHash& hash) const;

    // Fills target (a new container when empty) with deep copies of this
    // container's objects, made in parallel, and a copy of the document.
    std::shared_ptr<GeoContainer> deepCopy(std::shared_ptr<GeoContainer> const& target) const;

private:
    std::string documentText() const;
    // addObjects for a list without empty pointers.
    void addBatch(std::vector<std::shared_ptr<GeoObject>> batch);

    std::unique_ptr<pugi::xml_document> m_nodeProperties;
    std::vector<std::shared_ptr<GeoObject>> m_objects;
    // Positions in m_objects by the names the objects were added with; filled
    // from several threads by addObjects.
    ObjectNameIndex m_index;
    float m_sampleTime = 0.0f;
};

using GeoContainerPtr = std::shared_ptr<GeoContainer>;

// The deepest nesting of elements that documents read from files may have.
// Their text form indents every line by its depth, so deeper documents would
// take memory out of proportion to their size; no graph comes near it.
constexpr int kMaxDocumentDepth = 256;

// True when elements below node nest deeper than kMaxDocumentDepth levels
// (node itself not counted). Walks without recursion.
bool documentTooDeep(pugi::xml_node const& node);

// A listing of the container: object count, then per object its name, type,
// attribute count and attribute names.
std::ostream& operator<<(std::ostream& stream, GeoContainer& container);

} // namespace ZK
