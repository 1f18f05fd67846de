/*
 * Exercises GeoContainer, an ordered list of shared GeoObjects that can be looked up by position
 * or by name. Most tests fill a container with small objects made by object(), then compare its
 * order through names() and its ids through expectIdsArePositions(), because an object's id has to
 * equal its index after each change to the list. Adding a whole list at once is held to the result
 * of adding its objects singly, including under cancellation. The rest check which state copies
 * share, how sample times spread to objects and attributes, and what boxes, rays and hashes take
 * into account.
 */
#include "geometry/zkGeoContainer.h"
#include "cancelled_evaluation.h"
#include <pugixml.hpp>

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <thread>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace
{

// Without points the object gets no "P" attribute at all, which is a different state from an empty
// "P". With points, the attribute starts at 0 elements and takes its size from the assigned
// vector.
std::shared_ptr<GeoObject> object(std::string const& name, GeometryType type = GeometryType::Mesh,
                                  std::vector<Imath::V3f> const& points = {})
{
    auto o = std::make_shared<GeoObject>(name, type);
    if (!points.empty())
        o->addAttribute<Imath::V3f>("P", Vertex, 0, Static)->writable(0.0f) = points;
    return o;
}

// Reads by index, so comparing the result with a list checks count, order and names in one step.
std::vector<std::string> names(GeoContainer const& c)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < c.numObjects(); ++i)
        out.push_back(c.getObject(int(i))->getName());
    return out;
}

// Holds for objects still in the container; a removed object keeps the id it last had.
void expectIdsArePositions(GeoContainer const& c)
{
    for (std::size_t i = 0; i < c.numObjects(); ++i)
        EXPECT_EQ(c.getObject(int(i))->getObjectId(), int(i));
}

// An inverted box, with min at FLT_MAX and max at -FLT_MAX. Extending it by a first finite point
// sets both corners to that point, so it can start a running union.
Imath::Box3f const kEmpty(Imath::V3f(FLT_MAX), Imath::V3f(-FLT_MAX));

} // namespace

TEST(GeoContainer, NewContainer)
{
    GeoContainer a, b;
    EXPECT_EQ(a.numObjects(), 0u);
    EXPECT_FALSE(a.getNodeProperties().first_child());
    EXPECT_EQ(a.getSampleTime(), 0.0f);
    // UUID text is grouped 8-4-4-4-12, so index 14 is the first digit of the third group (8 + 1 +
    // 4 + 1). That digit is the version, and 4 means randomly generated.
    EXPECT_EQ(boost::uuids::to_string(a.getUUID())[14], '4');
    EXPECT_NE(a.getUUID(), b.getUUID());
}

TEST(GeoContainer, AddRemoveKeepIdsAsPositions)
{
    GeoContainer c;
    c.setSampleTime(3.0f);
    auto a = c.addObject(object("a"));
    auto b = c.addObject(object("b"));
    c.addObject(object("c"));
    // The time was set on the container before the add, so this shows that adding an object moves
    // it to the container's time.
    EXPECT_FLOAT_EQ(a->getSampleTime(), 3.0f);
    EXPECT_EQ(names(c), (std::vector<std::string>{"a", "b", "c"}));
    expectIdsArePositions(c);

    c.removeObject("b");
    EXPECT_EQ(names(c), (std::vector<std::string>{"a", "c"}));
    expectIdsArePositions(c);
    // The local pointer keeps "b" alive after its removal. Its id stays at 1, its last position,
    // so an id alone doesn't tell whether an object is still held.
    EXPECT_EQ(b->getObjectId(), 1);

    c.removeObject(0);
    EXPECT_EQ(names(c), std::vector<std::string>{"c"});
    // Only "c" is left, at index 0. An index past the end, a negative index and an unknown name
    // must each leave the list as it is.
    c.removeObject(5);
    c.removeObject(-1);
    c.removeObject("nope");
    EXPECT_EQ(c.numObjects(), 1u);
    EXPECT_FALSE(c.addObject(nullptr));
    EXPECT_EQ(c.numObjects(), 1u);
}

TEST(GeoContainer, AddingATakenNameReplacesAndMovesToEnd)
{
    GeoContainer c;
    c.addObject(object("a"));
    c.addObject(object("b"));
    auto newA = object("a");
    c.addObject(newA);
    // The old "a" leaves position 0 and the new one goes to the end, so [a, b] becomes [b, a] and
    // the id of "b" drops from 1 to 0.
    EXPECT_EQ(names(c), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(c.getObject("a"), newA);
    expectIdsArePositions(c);
    // Re-adding an object already held moves it to the end.
    c.addObject(c.getObject("b"));
    EXPECT_EQ(names(c), (std::vector<std::string>{"a", "b"}));
    expectIdsArePositions(c);
}

// Adding a list in one step gives what adding its objects one by one gives:
// new names on several threads, repeated or taken names by replacement.
TEST(GeoContainer, AddObjectsMatchesAddingOneByOne)
{
    // The held names go into both containers first. The added names then go into one container
    // singly and into the other in a single call.
    struct Case
    {
        char const* what;
        std::vector<std::string> held;
        std::vector<std::string> added;
    };
    std::vector<std::string> many;
    // 7919 shares no factor with 20000, so the products modulo 20000 take each value from 0 to
    // 19999 once: 0, 7919, 15838, 3757 and so on. That gives 20000 distinct names in scrambled
    // order.
    for (int i = 0; i < 20000; ++i)
        many.push_back("instance" + std::to_string((i * 7919) % 20000));
    // Puts the clashing name last, so it turns up only after 20000 names that are all new.
    // many[17] is "instance14623", since 17 * 7919 = 134623.
    auto manyThen = [&many](std::string const& last) {
        std::vector<std::string> names = many;
        names.push_back(last);
        return names;
    };
    Case const cases[] = {
        {"new names", {"a"}, many},
        {"a long list repeating a name at its end", {"a"}, manyThen(many[17])},
        {"a long list ending in a held name", {"a", "b"}, manyThen("b")},
        {"a name repeated in the list", {"a"}, {"x", "y", "x", "z"}},
        {"a name the container holds", {"a", "b"}, {"x", "a", "y"}},
        {"nothing", {"a"}, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        GeoContainer one, all;
        one.setSampleTime(2.0f);
        all.setSampleTime(2.0f);
        for (std::string const& name : c.held)
        {
            one.addObject(object(name));
            all.addObject(object(name));
        }
        // The leading null must be skipped by both ways of adding.
        std::vector<std::shared_ptr<GeoObject>> list{nullptr};
        for (std::string const& name : c.added)
        {
            list.push_back(object(name));
            list.back()->addAttribute<float>("w", Vertex, 1, Dynamic);
            list.back()->setSampleTime(0.0f);
        }
        for (auto const& o : list)
            one.addObject(o);
        std::vector<std::string> const expected = names(one);
        all.addObjects(list);
        EXPECT_EQ(names(all), expected);
        expectIdsArePositions(all);
        for (auto const& o : list)
            if (o && o == one.getObject(o->getName()))
            {
                ASSERT_EQ(all.getObject(o->getName()), o);
                EXPECT_FLOAT_EQ(o->getAttribute("w")->time(), 2.0f) << "moved to the container's time";
            }
    }
}

// A node that fails cancels its evaluation while other nodes still run;
// containers those nodes build are still whole, their name index included.
TEST(GeoContainer, BuiltWholeWhileTheEvaluationIsCancelled)
{
    std::vector<std::shared_ptr<GeoObject>> list;
    for (int i = 0; i < 50000; ++i)
        list.push_back(object("listed" + std::to_string(i)));
    // Both results are declared outside the lambda so that they can be inspected after the
    // cancelled run has returned.
    GeoContainer c;
    std::shared_ptr<GeoContainer> copy;
    ASSERT_TRUE(CancelledEvaluation::run([&] {
        c.addObject(object("first"));
        c.addObjects(list);
        copy = c.deepCopy(nullptr);
    }));
    ASSERT_EQ(c.numObjects(), 50001u);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->numObjects(), 50001u);
    // Steps of 997 try 51 names spread over the whole list rather than all 50000.
    for (int i = 0; i < 50000; i += 997)
    {
        std::string const name = "listed" + std::to_string(i);
        ASSERT_EQ(c.getObject(name), list[std::size_t(i)]) << name;
        ASSERT_TRUE(copy->getObject(name)) << name;
        EXPECT_EQ(copy->getObject(name)->getName(), name);
    }
}

// The index keeps the name an object was added with, grows past a list added
// in one step, and a copy's index is its own.
TEST(GeoContainer, NameIndexKeepsAddedNames)
{
    GeoContainer c;
    std::vector<std::shared_ptr<GeoObject>> list;
    for (int i = 0; i < 5000; ++i)
        list.push_back(object("listed" + std::to_string(i)));
    c.addObjects(list);
    for (int i = 0; i < 3000; ++i)
        c.addObject(object("single" + std::to_string(i)));
    ASSERT_EQ(c.numObjects(), 8000u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(c.getObject("listed" + std::to_string(i)), list[std::size_t(i)]);
    // The 5000 listed objects come first, so "single0" has id 5000 and "single2999" has id 7999.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(c.getObject("single" + std::to_string(i))->getObjectId(), 5000 + i);
    EXPECT_FALSE(c.getObject("listed5000"));

    auto renamed = c.getObject("listed7");
    // Renaming a held object doesn't reach the container. From here getName() and the lookup key
    // differ for this object.
    renamed->setName("other");
    EXPECT_EQ(c.getObject("listed7"), renamed);
    EXPECT_FALSE(c.getObject("other"));

    GeoContainer copy(c);
    auto extra = copy.addObject(object("extra"));
    EXPECT_EQ(copy.getObject("extra"), extra);
    // The copy also finds the renamed object under its old name, so its index carries the original
    // keys and doesn't follow the current names.
    EXPECT_EQ(copy.getObject("listed7"), renamed);
    EXPECT_EQ(copy.getObject("single2999"), c.getObject("single2999"));
    EXPECT_FALSE(c.getObject("extra"));
    EXPECT_EQ(copy.numObjects(), 8001u);
    EXPECT_EQ(c.numObjects(), 8000u);
}

TEST(GeoContainer, LookupsOutOfRange)
{
    GeoContainer c;
    c.addObject(object(""));
    c.addObject(object("x"));
    // Two objects are held, so 0 and 1 are the valid indices; -1 and 2 lie just outside and give
    // null.
    EXPECT_FALSE(c.getObject(-1));
    EXPECT_FALSE(c.getObject(int(c.numObjects())));
    EXPECT_FALSE(c.getObject(""));
    EXPECT_TRUE(c.getObject("x"));
}

TEST(GeoContainer, RemoveObjects)
{
    GeoContainer c;
    for (auto n : {"a", "b", "c", "d"})
        c.addObject(object(n));
    std::vector<std::shared_ptr<GeoObject>> none, strangers{object("zz"), nullptr};
    c.removeObjects(none);
    c.removeObjects(strangers);
    EXPECT_EQ(c.numObjects(), 4u);
    // This "b" is a new object, not the one held, yet the held "b" goes: removal matches by name
    // and not by pointer.
    std::vector<std::shared_ptr<GeoObject>> list{object("b"), c.getObject("d")};
    c.removeObjects(list);
    EXPECT_EQ(names(c), (std::vector<std::string>{"a", "c"}));
    // The caller's list must come back with both entries, even though their objects were removed
    // from the container.
    EXPECT_EQ(list.size(), 2u);
    expectIdsArePositions(c);
    // Unlike empty() on standard containers, this call removes the objects and is not a query.
    c.empty();
    EXPECT_EQ(c.numObjects(), 0u);
}

TEST(GeoContainer, Contains)
{
    GeoContainer c;
    c.addObject(object("m", GeometryType::Mesh));
    EXPECT_TRUE(c.contains(GeometryType::Mesh));
    EXPECT_FALSE(c.contains(GeometryType::Fibres));
    // Here None is a type like the others and matches only untyped objects. In boundingBox() and
    // intersects() the same value asks for no type filter.
    EXPECT_FALSE(c.contains(GeometryType::None));
    c.addObject(object("n", GeometryType::None));
    EXPECT_TRUE(c.contains(GeometryType::None));
}

TEST(GeoContainer, BoundingBoxes)
{
    GeoContainer c;
    EXPECT_EQ(c.boundingBox(GeometryType::None), kEmpty);

    // A flat plane and a single point still count.
    c.addObject(object("plane", GeometryType::Mesh, {Imath::V3f(0, 0, 0), Imath::V3f(1, 1, 0)}));
    EXPECT_EQ(c.boundingBox(GeometryType::None), Imath::Box3f(Imath::V3f(0, 0, 0), Imath::V3f(1, 1, 0)));

    auto fibres = object("hair", GeometryType::Fibres, {Imath::V3f(-1, 0, 2), Imath::V3f(0, 3, 4)});
    Imath::M44f m;
    m.setTranslation(Imath::V3f(0, 0, 10));
    // The transform moves the hair by 10 in z, to (-1, 0, 12) and (0, 3, 14). Joined with the
    // plane from (0, 0, 0) to (1, 1, 0), this gives the box from (-1, 0, 0) to (1, 3, 14).
    fibres->setXform(m);
    c.addObject(fibres);
    // The untyped object sits at 100 on each axis so that it would show in the result; the
    // unfiltered box leaves it out.
    c.addObject(object("untyped", GeometryType::None, {Imath::V3f(100)}));
    c.addObject(object("empty", GeometryType::Mesh));

    EXPECT_EQ(c.boundingBox(GeometryType::None), Imath::Box3f(Imath::V3f(-1, 0, 0), Imath::V3f(1, 3, 14)));
    EXPECT_EQ(c.boundingBox(GeometryType::Mesh), Imath::Box3f(Imath::V3f(0, 0, 0), Imath::V3f(1, 1, 0)));
    EXPECT_EQ(c.boundingBox(GeometryType::Particles), kEmpty);

    GeoContainer point;
    point.addObject(object("p", GeometryType::Particles, {Imath::V3f(2, 3, 4)}));
    EXPECT_EQ(point.boundingBox(GeometryType::None), Imath::Box3f(Imath::V3f(2, 3, 4)));
}

TEST(GeoContainer, IntersectsNearestObject)
{
    GeoContainer c;
    // The far object is added first, so returning the first hit in list order would fail. The ray
    // enters its box at z = 10 and the near one at z = 5.
    c.addObject(object("far", GeometryType::Mesh, {Imath::V3f(-1, -1, 10), Imath::V3f(1, 1, 11)}));
    c.addObject(object("near", GeometryType::Mesh, {Imath::V3f(-1, -1, 5), Imath::V3f(1, 1, 6)}));
    // The value -7 marks the hit point as untouched; a miss must not write to it.
    Imath::V3f hit(-7);
    EXPECT_EQ(c.intersects(Imath::V3f(0), Imath::V3f(0, 0, 1), hit, GeometryType::None), c.getObject("near"));
    EXPECT_EQ(hit, Imath::V3f(0, 0, 5));
    hit = Imath::V3f(-7);
    EXPECT_FALSE(c.intersects(Imath::V3f(0), Imath::V3f(0, 0, -1), hit, GeometryType::None));
    EXPECT_EQ(hit, Imath::V3f(-7));
    EXPECT_FALSE(c.intersects(Imath::V3f(0), Imath::V3f(0, 0, 1), hit, GeometryType::Fibres));
}

TEST(GeoContainer, HashFollowsNamesAndIds)
{
    auto build = [](std::vector<std::string> const& order) {
        auto c = std::make_shared<GeoContainer>();
        for (auto const& n : order)
            c->addObject(object(n, GeometryType::Mesh, {Imath::V3f(float(n[0]))}));
        return c;
    };
    MurmurHash h1, h2, h3, none;
    build({"a", "b"})->hash(h1);
    build({"a", "b"})->hash(h2);
    build({"b", "a"})->hash(h3);
    EXPECT_EQ(h1, h2);
    EXPECT_NE(h1, h3) << "ids are part of each object's hash";
    GeoContainer empty;
    MurmurHash he;
    empty.hash(he);
    // With no objects nothing is added to the hash, so it equals a freshly made one.
    EXPECT_EQ(he, none);

    GeoContainer d1, d2;
    d1.getNodeProperties().append_child("graph").append_attribute("root").set_value("x");
    MurmurHash m1, m2;
    d1.metadataHash(m1);
    d2.metadataHash(m2);
    EXPECT_NE(m1, m2);
}

TEST(GeoContainer, DeepCopyIntoNewContainer)
{
    GeoContainer src;
    src.setSampleTime(2.0f);
    src.getNodeProperties().append_child("graph").append_attribute("root").set_value("n1");
    for (auto n : {"c", "a", "b"})
        src.addObject(object(n, GeometryType::Fibres, {Imath::V3f(1)}));

    // A null target asks for a new container, which gets its own UUID and new objects while order,
    // time and node properties are carried over.
    auto copy = src.deepCopy(nullptr);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->getUUID(), src.getUUID());
    EXPECT_EQ(names(*copy), names(src));
    expectIdsArePositions(*copy);
    EXPECT_FLOAT_EQ(copy->getSampleTime(), 2.0f);
    EXPECT_STREQ(copy->getNodeProperties().child("graph").attribute("root").value(), "n1");
    for (std::size_t i = 0; i < src.numObjects(); ++i)
    {
        EXPECT_NE(copy->getObject(int(i)), src.getObject(int(i)));
        EXPECT_NE(copy->getObject(int(i))->getUUID(), src.getObject(int(i))->getUUID());
    }
    copy->getObject("a")->getAttributeAs<Imath::V3f>("P")->writable(0.0f)[0] = Imath::V3f(9);
    EXPECT_EQ(src.getObject("a")->getAttributeAs<Imath::V3f>("P")->readable(0.0f)[0], Imath::V3f(1));

    MurmurHash h1, h2;
    src.hash(h1);
    // Putting the value back makes the hashes equal again although the UUIDs differ, so UUIDs play
    // no part in hash().
    copy->getObject("a")->getAttributeAs<Imath::V3f>("P")->writable(0.0f)[0] = Imath::V3f(1);
    copy->hash(h2);
    EXPECT_EQ(h1, h2);
}

TEST(GeoContainer, DeepCopyIntoExistingTarget)
{
    GeoContainer src;
    src.addObject(object("a"));
    auto target = std::make_shared<GeoContainer>();
    target->getNodeProperties().append_child("old");
    auto x = target->addObject(object("x"));
    auto oldA = target->addObject(object("a"));
    auto const uuid = target->getUUID();

    // An existing target keeps its identity and its other objects. Its "a" is replaced by a copy
    // of the source's, and its node properties give way to the source's, which are empty here.
    EXPECT_EQ(src.deepCopy(target), target);
    EXPECT_EQ(target->getUUID(), uuid);
    EXPECT_EQ(names(*target), (std::vector<std::string>{"x", "a"}));
    EXPECT_EQ(target->getObject("x"), x);
    EXPECT_NE(target->getObject("a"), oldA);
    EXPECT_FALSE(target->getNodeProperties().child("old"));
}

TEST(GeoContainer, CopyConstructorSharesObjectsAndUuid)
{
    GeoContainer src;
    src.getNodeProperties().append_child("doc");
    src.addObject(object("a"));
    // Copy construction is shallow for objects and keeps the UUID, unlike deepCopy(). The node
    // properties are still a separate document, so removing a child from the copy leaves the
    // source's in place.
    GeoContainer copy(src);
    EXPECT_EQ(copy.getUUID(), src.getUUID());
    EXPECT_EQ(copy.getObject("a"), src.getObject("a"));
    EXPECT_TRUE(copy.getNodeProperties().child("doc"));
    copy.getNodeProperties().remove_child("doc");
    EXPECT_TRUE(src.getNodeProperties().child("doc"));
}

TEST(GeoContainer, TimeSamplesPerObject)
{
    auto build = [](float time, float value) {
        auto c = std::make_shared<GeoContainer>();
        c->setSampleTime(time);
        auto o = c->addObject(object("o"));
        o->addAttribute<float>("w", Vertex, 1, Dynamic)->writable(time)[0] = value;
        return c;
    };
    auto first = build(1.0f, 10.0f);
    auto second = build(2.0f, 20.0f);
    second->addObject(object("onlyInSecond"));
    // Objects are matched by name. "o" gains the second container's sample, while an object with
    // no partner in the first is not brought over.
    first->combineDynamicSamples(second);
    auto w = first->getObject("o")->getAttributeAs<float>("w");
    EXPECT_EQ(w->numSamples(), 2u);
    // Halfway between 10 at time 1 and 20 at time 2, the linear blend is 15.
    EXPECT_FLOAT_EQ(w->readable(1.5f)[0], 15.0f);
    EXPECT_FALSE(first->getObject("onlyInSecond"));

    // Drops the sample at time 1 and keeps the one at the limit itself. The container's own time
    // stays at 1.
    first->emptyUpUntil(2.0f);
    EXPECT_EQ(w->numSamples(), 1u);
    EXPECT_FLOAT_EQ(first->getSampleTime(), 1.0f);
    first->setSampleTime(4.0f);
    EXPECT_FLOAT_EQ(w->time(), 4.0f);
    EXPECT_FLOAT_EQ(first->getObject("o")->getSampleTime(), 4.0f);
}

TEST(GeoContainer, MemUsageSumsObjects)
{
    GeoContainer c;
    auto a = c.addObject(object("a", GeometryType::Mesh, std::vector<Imath::V3f>(100)));
    auto b = c.addObject(object("b", GeometryType::Mesh, std::vector<Imath::V3f>(10)));
    EXPECT_EQ(c.memUsage(), a->memUsage() + b->memUsage());
    // Only the attribute values count: 100 + 10 points of 12 bytes each make 1320 bytes.
    EXPECT_EQ(c.memUsage(), 110 * sizeof(Imath::V3f));
}

TEST(GeoContainer, Print)
{
    GeoContainer c;
    std::ostringstream empty;
    empty << c;
    EXPECT_EQ(empty.str(), "Number of objects in container: 0\n");

    auto hair = c.addObject(object("hair", GeometryType::Fibres, {Imath::V3f(0)}));
    hair->addAttribute<float>("width", Vertex, 1, Static);
    std::ostringstream out;
    out << c;
    std::string const text = out.str();
    EXPECT_NE(text.find("Number of objects in container: 1\n"), std::string::npos);
    EXPECT_NE(text.find(std::string(72, '-') + "\nName: hair\nType: Fibres\nAttribute Count: 2\n"),
              std::string::npos);
    // The order in which attributes are listed is left open, and names are written with nothing
    // between them, so either joined form passes.
    bool const either = text.find("Attributes: Pwidth\n") != std::string::npos ||
                        text.find("Attributes: widthP\n") != std::string::npos;
    EXPECT_TRUE(either) << text;
}

TEST(GeoContainer, ConcurrentBoxesBlendPointsBetweenKeysOnce)
{
    GeoContainer c;
    for (int n = 0; n < 4; ++n)
    {
        auto o = std::make_shared<GeoObject>("o" + std::to_string(n), GeometryType::Particles);
        auto P = o->addAttribute<Imath::V3f>("P", Vertex, 50000, Dynamic);
        auto& later = P->writable(1.0f);
        later = P->readable(0.0f);
        for (std::size_t i = 0; i < later.size(); ++i)
            later[i] = Imath::V3f(float(i % 100), float(n), 2.0f);
        c.addObject(o);
    }
    // No sample is stored at 0.5, so each read of "P" at this time has to blend the keys at 0 and
    // 1.
    c.setSampleTime(0.5f);

    std::vector<Imath::Box3f> boxes(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < boxes.size(); ++t)
        threads.emplace_back([&, t] { boxes[t] = c.boundingBox(GeometryType::None); });
    for (auto& t : threads)
        t.join();

    // The points start at zero and end at up to (99, 3, 2), so halfway the largest are (49.5, 1.5,
    // 1). The z value is 1 for all of them.
    Imath::Box3f const expected(Imath::V3f(0, 0, 1), Imath::V3f(49.5f, 1.5f, 1));
    for (auto const& box : boxes)
        EXPECT_EQ(box, expected);
    // The two keys plus one blended sample make 3. A higher count would mean that several threads
    // had each stored their own blend.
    for (std::size_t i = 0; i < c.numObjects(); ++i)
        EXPECT_EQ(c.getObject(int(i))->getAttributeAs<Imath::V3f>("P")->numSamples(), 3u);
}
