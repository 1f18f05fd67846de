/*
 * Exercises GeoObject, which joins a geometry type and named attributes with an id, a UUID and XML
 * metadata. The tests build objects by hand, mostly through withPoints(), and check what is
 * derived from the attributes: transform, bounding box, ray hits, element counts and sets. Several
 * attribute names carry meaning, such as "P" for positions, "ws" for the transform and
 * "numVertices" for the split into strands, so many cases leave one out or give it an odd type or
 * size. The last tests settle what belongs to an object's content, which hashes and copies follow,
 * and what is only identity.
 */
#include "geometry/zkGeoObject.h"

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cfloat>
#include <cmath>
#include <functional>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace
{

// Creates "P" even for an empty list. Static attributes hold one set of values for all times, so
// writing at 0 is enough.
std::shared_ptr<GeoObject> withPoints(GeometryType type, std::vector<Imath::V3f> const& points)
{
    auto o = std::make_shared<GeoObject>("obj", type);
    o->addAttribute<Imath::V3f>("P", Vertex, 0, Static)->writable(0.0f) = points;
    return o;
}

Imath::M44f translation(Imath::V3f const& t)
{
    Imath::M44f m;
    m.setTranslation(t);
    return m;
}

// Compares the exact corner values, so a box that is inverted on only some axes doesn't pass as
// empty.
bool isEmptyBox(Imath::Box3f const& b)
{
    return b.min == Imath::V3f(FLT_MAX) && b.max == Imath::V3f(-FLT_MAX);
}

} // namespace

TEST(GeoObject, TypeNames)
{
    EXPECT_EQ(GeoObject::typeStr(GeometryType::Fibres), "Fibres");
    EXPECT_EQ(GeoObject::typeStr(GeometryType::SubdivisionSurface), "Subdivision Surface");
    EXPECT_EQ(GeoObject::typeStr(GeometryType::None), "None");
    EXPECT_EQ(GeoObject::typeStr(GeometryType::Feather), "Feather");
    EXPECT_EQ(GeoObject::typeStr(GeometryType::Braid), "Braid");
    // The casts give values on both sides of the named types, and each must read as "Unknown".
    EXPECT_EQ(GeoObject::typeStr(static_cast<GeometryType>(-3)), "Unknown");
    EXPECT_EQ(GeoObject::typeStr(static_cast<GeometryType>(99)), "Unknown");
}

TEST(GeoObject, NewObject)
{
    GeoObject a("a", GeometryType::Mesh), b("b", GeometryType::Mesh);
    // -1 marks an object that has no position in a container yet.
    EXPECT_EQ(a.getObjectId(), -1);
    EXPECT_EQ(a.numAttributes(), 0u);
    EXPECT_FALSE(a.getMetaData().first_child());
    std::string const text = boost::uuids::to_string(a.getUUID());
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(a.getUUID(), b.getUUID());
    // No key has been set, so each getter must hand back the default it was given.
    EXPECT_EQ(a.getMetaDataInt("k", 3), 3);
    EXPECT_TRUE(a.getMetaDataBoolean("k", true));
    EXPECT_FLOAT_EQ(a.getMetaDataFloat("k", 1.5f), 1.5f);
    EXPECT_EQ(a.getMetaDataVector("k", Imath::V3f(1, 2, 3)), Imath::V3f(1, 2, 3));
    EXPECT_EQ(a.getMetaDataString("k", "d"), "d");
}

TEST(GeoObject, MetaDataTextsAndRoundTrip)
{
    GeoObject o("o", GeometryType::Fibres);
    o.setMetaDataFloat("f", 0.1f);
    o.setMetaDataVector("v", Imath::V3f(1, 2.5f, -3));
    o.setMetaDataBoolean("b", true);
    o.setMetaDataInt("i", -5);
    o.setMetaDataString("s", "text & <x>");
    // A pugi node is a handle into the document and not a copy, so the change made to "f" further
    // down is visible through it.
    pugi::xml_node quor = o.getMetaData().child("quor");
    // Nine significant digits are enough to bring any float back exactly, which is why 0.1f is
    // written as 0.100000001.
    EXPECT_STREQ(quor.attribute("f").value(), "0.100000001");
    EXPECT_STREQ(quor.attribute("v").value(), "(1 2.5 -3)");
    EXPECT_STREQ(quor.attribute("b").value(), "true");
    EXPECT_STREQ(quor.attribute("i").value(), "-5");

    EXPECT_FLOAT_EQ(o.getMetaDataFloat("f", 0), 0.1f);
    EXPECT_EQ(o.getMetaDataVector("v", Imath::V3f(0)), Imath::V3f(1, 2.5f, -3));
    EXPECT_TRUE(o.getMetaDataBoolean("b", false));
    EXPECT_EQ(o.getMetaDataInt("i", 0), -5);
    EXPECT_EQ(o.getMetaDataString("s", ""), "text & <x>");

    // Writing a key again, even as another type, replaces its text in place: "f" stays first in
    // the list and no second "f" appears.
    o.setMetaDataInt("f", 7);
    std::vector<std::string> keys;
    for (auto attr : quor.attributes())
        keys.push_back(attr.name());
    EXPECT_EQ(keys, (std::vector<std::string>{"f", "v", "b", "i", "s"}));
    EXPECT_STREQ(quor.attribute("f").value(), "7");
}

TEST(GeoObject, MetaDataVectorParsing)
{
    struct Case { char const* text; Imath::V3f expected; };
    // Numbers are told apart by spaces. "(1, 2, 3)" gives three numbers, while "(1,2,3)" counts as
    // one piece and yields only its leading 1. Components that are missing or unreadable become 0.
    for (auto c : {Case{"(1 2 3)", {1, 2, 3}}, Case{"1 2 3", {1, 2, 3}}, Case{"(1, 2, 3)", {1, 2, 3}},
                   Case{"(1,2,3)", {1, 0, 0}}, Case{"(1 2)", {1, 2, 0}}, Case{")(", {0, 0, 0}},
                   Case{"", {0, 0, 0}}})
    {
        GeoObject o("o", GeometryType::None);
        o.setMetaDataString("v", c.text);
        // The default of 9 appears in no expected value: once the key exists, bad text gives zeros
        // and not the default.
        EXPECT_EQ(o.getMetaDataVector("v", Imath::V3f(9)), c.expected) << c.text;
    }
}

TEST(GeoObject, Xform)
{
    GeoObject o("o", GeometryType::Mesh);
    EXPECT_FALSE(o.hasXform());
    EXPECT_EQ(o.xform(), Imath::M44f());
    // hasXform() goes by the name "ws" alone, so a float attribute satisfies it, while xform()
    // needs a matrix and falls back to the identity.
    o.addAttribute<float>("ws", Constant, 1, Static);
    EXPECT_TRUE(o.hasXform());
    EXPECT_EQ(o.xform(), Imath::M44f());

    o.setSampleTime(2.0f);
    Imath::M44f const t = translation(Imath::V3f(1, 2, 3));
    // The float "ws" can't hold a matrix, so setXform() puts a Dynamic matrix attribute in its
    // place.
    o.setXform(t);
    auto ws = o.getAttributeAs<Imath::M44f>("ws");
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->temporalType(), Dynamic);
    EXPECT_EQ(o.xform(), t);

    GeoObject s("s", GeometryType::Mesh);
    s.addAttribute<Imath::M44f>("ws", Constant, 3, Static);
    s.setXform(t);
    // Three elements shrink to one, because an object has a single transform.
    ASSERT_EQ(s.getAttributeAs<Imath::M44f>("ws")->readable(0.0f).size(), 1u);
    EXPECT_EQ(s.xform(), t);

    // A "ws" without elements reads as the identity.
    GeoObject e("e", GeometryType::Mesh);
    e.addAttribute<Imath::M44f>("ws", Constant, 0, Static);
    EXPECT_EQ(e.xform(), Imath::M44f());
}

TEST(GeoObject, BoundingBox)
{
    EXPECT_TRUE(isEmptyBox(GeoObject("o", GeometryType::Mesh).boundingBox(true)));

    auto o = withPoints(GeometryType::Mesh, {Imath::V3f(0, 0, 0), Imath::V3f(1, 2, 3)});
    // The argument of boundingBox() chooses whether the transform is applied: with true, x runs
    // from 10 to 11, and with false from 0 to 1.
    o->setXform(translation(Imath::V3f(10, 0, 0)));
    EXPECT_EQ(o->boundingBox(true), Imath::Box3f(Imath::V3f(10, 0, 0), Imath::V3f(11, 2, 3)));
    EXPECT_EQ(o->boundingBox(false), Imath::Box3f(Imath::V3f(0, 0, 0), Imath::V3f(1, 2, 3)));

    // A flat set of points still has a box.
    auto flat = withPoints(GeometryType::Mesh, {Imath::V3f(0, 0, 0), Imath::V3f(1, 1, 0)});
    EXPECT_EQ(flat->boundingBox(true), Imath::Box3f(Imath::V3f(0, 0, 0), Imath::V3f(1, 1, 0)));

    auto none = std::make_shared<GeoObject>("n", GeometryType::Mesh);
    // A "P" with no elements must give the same empty box as having no "P".
    none->addAttribute<Imath::V3f>("P", Vertex, 0, Static);
    EXPECT_TRUE(isEmptyBox(none->boundingBox(true)));
}

TEST(GeoObject, LargeBoundingBoxMatchesSerialResult)
{
    std::vector<Imath::V3f> points(200000);
    Imath::Box3f expected = GeoObject::emptyBox();
    Imath::M44f m;
    m.setEulerAngles(Imath::V3f(0.3f, 0.2f, 0.1f));
    // Imath multiplies row vectors, and translate() puts the shift ahead of the rotation already
    // in the matrix, so each point is moved first and then turned.
    m.translate(Imath::V3f(1, -2, 3));
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        float const f = float(i);
        // The x range grows with the index, up to about 200 at the end, so a result that lost the
        // last part of the list would differ.
        points[i] = Imath::V3f(std::sin(f) * f * 1e-3f, std::cos(f * 0.7f) * 50.0f, float(i % 977) - 400.0f);
        Imath::V3f q;
        m.multVecMatrix(points[i], q);
        expected.extendBy(q);
    }
    auto o = withPoints(GeometryType::Particles, points);
    o->setXform(m);
    // Exact equality is fair here, since min and max don't depend on the order in which points or
    // partial boxes are joined.
    EXPECT_EQ(o->boundingBox(true), expected);
}

TEST(GeoObject, IntersectsBoxesAndMeshes)
{
    // The mesh has two points and no faces, so the hits below are on its bounding box.
    auto mesh = withPoints(GeometryType::Mesh, {Imath::V3f(-1, -1, 4), Imath::V3f(1, 1, 6)});
    Imath::V3f hit(7, 7, 7);
    EXPECT_FALSE(mesh->intersects(Imath::V3f(0, 0, 0), Imath::V3f(0, 0, -1), hit));
    EXPECT_EQ(hit, Imath::V3f(7, 7, 7));
    // The direction has length 2, but the hit is still a position on the box, at z = 4.
    ASSERT_TRUE(mesh->intersects(Imath::V3f(0, 0, 0), Imath::V3f(0, 0, 2), hit));
    EXPECT_EQ(hit, Imath::V3f(0, 0, 4));
    ASSERT_TRUE(mesh->intersects(Imath::V3f(0, 0, 5), Imath::V3f(1, 0, 0), hit));
    // A ray that starts inside the box, here at z = 5 between 4 and 6, reports its own origin as
    // the hit.
    EXPECT_EQ(hit, Imath::V3f(0, 0, 5));
    EXPECT_FALSE(GeoObject("e", GeometryType::Mesh).intersects(Imath::V3f(0), Imath::V3f(0, 0, 1), hit));
}

TEST(GeoObject, IntersectsParticles)
{
    // The farther particle comes first, so stopping at the first hit would give the wrong one.
    auto p = withPoints(GeometryType::Particles, {Imath::V3f(0, 0, 10), Imath::V3f(0, 0, 5)});
    Imath::V3f hit;
    ASSERT_TRUE(p->intersects(Imath::V3f(0), Imath::V3f(0, 0, 1), hit));
    // Particles are hit as small spheres: 5 less a radius of 0.01 gives 4.99.
    EXPECT_NEAR(hit.z, 4.99f, 1e-4f);
    EXPECT_FALSE(p->intersects(Imath::V3f(0), Imath::V3f(0, 0, -1), hit));
    // The pre-test uses the box of the centres, without the radius.
    EXPECT_FALSE(p->intersects(Imath::V3f(0.005f, 0, 0), Imath::V3f(0, 0, 1), hit));
}

TEST(GeoObject, IntersectsFibres)
{
    auto f = std::make_shared<GeoObject>("f", GeometryType::Fibres);
    f->addAttribute<Imath::V3f>("P", Vertex, 0, Static)->writable(0.0f) = {
        Imath::V3f(0, 0, 100),                         // one-vertex strand, skipped
        Imath::V3f(-1, -1, 8), Imath::V3f(1, 1, 9),    // far strand
        Imath::V3f(-1, -1, 3), Imath::V3f(1, 1, 4)};   // near strand
    // The counts cut "P" into consecutive runs: point 0, points 1 to 2 and points 3 to 4. The
    // one-vertex strand is not tested, but it must still move the start on by one, or the later
    // strands would be cut at the wrong points.
    f->addAttribute<int>("numVertices", Uniform, 0, Static)->writable(0.0f) = {1, 2, 2};
    Imath::V3f hit;
    ASSERT_TRUE(f->intersects(Imath::V3f(0), Imath::V3f(0, 0, 1), hit));
    EXPECT_EQ(hit, Imath::V3f(0, 0, 3));

    // Counts that run past "P" test only the strands that are complete.
    f->getAttributeAs<int>("numVertices")->writable(0.0f) = {1, 2, 2, 50, -3};
    ASSERT_TRUE(f->intersects(Imath::V3f(0), Imath::V3f(0, 0, 1), hit));
    EXPECT_EQ(hit, Imath::V3f(0, 0, 3));
    f->removeAttribute("numVertices");
    // Points without counts form no strands, so there is nothing to hit.
    EXPECT_FALSE(f->intersects(Imath::V3f(0), Imath::V3f(0, 0, 1), hit));
}

TEST(GeoObject, AttributeDetailCount)
{
    auto fibres = withPoints(GeometryType::Fibres, std::vector<Imath::V3f>(6));
    fibres->addAttribute<int>("numVertices", Uniform, 2, Static);
    auto mesh = withPoints(GeometryType::Mesh, std::vector<Imath::V3f>(4));
    mesh->addAttribute<int>("numFaceVertices", Face, 1, Static);
    mesh->addAttribute<int>("vertexId", FaceVarying, 4, Static);
    auto particles = withPoints(GeometryType::Particles, std::vector<Imath::V3f>(3));
    auto curves = withPoints(GeometryType::Curves, std::vector<Imath::V3f>(5));

    struct Case { std::shared_ptr<GeoObject> object; DetailType detail; std::uint64_t expected; };
    // Counts are read from the sizes of attributes: two "numVertices" entries give fibres 2 for
    // Uniform, and one "numFaceVertices" entry gives the mesh 1 for Face. Constant is 1, and a
    // detail the type doesn't have gives 0.
    for (auto const& c : {Case{fibres, Uniform, 2}, Case{fibres, Vertex, 6}, Case{fibres, Face, 0},
                          Case{fibres, Constant, 1}, Case{mesh, Uniform, 4}, Case{mesh, Face, 1},
                          Case{mesh, FaceVarying, 4}, Case{mesh, Varying, 4}, Case{mesh, Set, 0},
                          Case{particles, Face, 0}, Case{particles, Uniform, 3}, Case{curves, Uniform, 0},
                          Case{curves, Vertex, 5}})
        EXPECT_EQ(c.object->getAttributeDetailCount(c.detail), c.expected)
            << GeoObject::typeStr(c.object->getGeometryType()) << " " << c.detail;
    EXPECT_EQ(GeoObject("x", GeometryType::Mesh).getAttributeDetailCount(Uniform), 0u);
}

TEST(GeoObject, Sets)
{
    GeoObject o("o", GeometryType::Mesh);
    auto faces = o.addAttribute<int>("faces", Set, 0, Static);
    faces->writable(0.0f) = {3, 1, 3};
    // The set starts with a value in it to show that a failed getSet() still clears it.
    std::set<int> ids{42};
    // The attribute has Set detail but no flags yet, and the detail alone doesn't make it a set.
    EXPECT_FALSE(o.getSet("faces", ids));
    EXPECT_TRUE(ids.empty());
    faces->setFlags(FaceSet | Hidden);
    ASSERT_TRUE(o.getSet("faces", ids));
    // The repeated 3 collapses, and the extra Hidden flag doesn't stop the read.
    EXPECT_EQ(ids, (std::set<int>{1, 3}));
    faces->setFlags(1);
    EXPECT_TRUE(o.getSet("faces", ids));
    EXPECT_FALSE(o.getSet("missing", ids));
    o.addAttribute<float>("floats", Set, 1, Static)->setFlags(FaceSet);
    // Ids must be integers, so a float attribute is refused even with the right flag.
    EXPECT_FALSE(o.getSet("floats", ids));
}

TEST(GeoObject, HashAndDeepCopy)
{
    auto o = withPoints(GeometryType::Fibres, {Imath::V3f(1, 2, 3)});
    o->setObjectId(7);
    o->setMetaDataString("k", "v");
    auto copy = o->deepCopy();
    // The id belongs to a place in a container, so the copy starts again at -1 and does not
    // inherit 7.
    EXPECT_EQ(copy->getObjectId(), -1);
    EXPECT_NE(copy->getUUID(), o->getUUID());
    EXPECT_EQ(copy->getName(), o->getName());
    EXPECT_EQ(copy->getGeometryType(), GeometryType::Fibres);
    EXPECT_EQ(copy->getMetaDataString("k", ""), "v");
    copy->getAttributeAs<Imath::V3f>("P")->writable(0.0f)[0] = Imath::V3f(0);
    EXPECT_EQ(o->getAttributeAs<Imath::V3f>("P")->readable(0.0f)[0], Imath::V3f(1, 2, 3));

    auto twin = o->deepCopy();
    MurmurHash h1, h2;
    // deepCopy() reset the id, and the id is part of the hash, so it has to be set again before
    // the two can match.
    twin->setObjectId(7);
    o->hash(h1);
    twin->hash(h2);
    EXPECT_EQ(h1, h2) << "objects differing only in UUID hash equally";
    twin->setObjectId(8);
    MurmurHash h3;
    twin->hash(h3);
    EXPECT_NE(h1, h3);
}

// The side-by-side hash keys objects by content: equal for a copy, and
// changed by every edit of the object or of any one attribute, including
// values swapped between two attributes.
TEST(GeoObject, HashSideBySideFollowsEveryEdit)
{
    // Builds a fresh object for each edit so that changes don't add up. "P" and "N" share type and
    // size, which lets their values be swapped.
    auto const make = [] {
        auto o = withPoints(GeometryType::Mesh, {Imath::V3f(1, 2, 3), Imath::V3f(4, 5, 6)});
        o->setObjectId(3);
        o->setMetaDataString("k", "v");
        o->addAttribute<Imath::V3f>("N", Vertex, 0, Static)->writable(0.0f) = {Imath::V3f(0, 0, 1), Imath::V3f(0, 1, 0)};
        o->addAttribute<float>("width", Vertex, 0, Static)->writable(0.0f) = {0.5f, 0.25f};
        return o;
    };
    auto const key = [](GeoObject const& o) {
        MurmurHash hash;
        o.hashSideBySide(hash);
        return hash;
    };
    auto const original = make();
    auto const twin = original->deepCopy();
    // The copy starts with id -1 and would get another key without this.
    twin->setObjectId(3);
    EXPECT_EQ(key(*original), key(*twin));

    struct Edit
    {
        char const* what;
        std::function<void(GeoObject&)> apply;
    };
    Edit const edits[] = {
        {"a position", [](GeoObject& o) { o.getAttributeAs<Imath::V3f>("P")->writable(0.0f)[1].z = 7.0f; }},
        {"a normal", [](GeoObject& o) { o.getAttributeAs<Imath::V3f>("N")->writable(0.0f)[0].x = 1.0f; }},
        {"a width", [](GeoObject& o) { o.getAttributeAs<float>("width")->writable(0.0f)[1] = 0.75f; }},
        {"positions and normals swapped",
         [](GeoObject& o) {
             // The values as a whole stay the same and only the names they belong to change, so
             // the hash has to tie each attribute's values to its name.
             std::swap(o.getAttributeAs<Imath::V3f>("P")->writable(0.0f), o.getAttributeAs<Imath::V3f>("N")->writable(0.0f));
         }},
        {"an attribute renamed",
         [](GeoObject& o) {
             // Plain auto makes a copy of the values, which is needed because the attribute they
             // come from is removed on the next line.
             auto const values = o.getAttributeAs<float>("width")->readable(0.0f);
             o.removeAttribute("width");
             o.addAttribute<float>("radius", Vertex, 0, Static)->writable(0.0f) = values;
         }},
        {"an attribute added", [](GeoObject& o) { o.addAttribute<float>("extra", Constant, 1, Static); }},
        {"the metadata", [](GeoObject& o) { o.setMetaDataString("k", "w"); }},
        {"the object id", [](GeoObject& o) { o.setObjectId(4); }},
    };
    for (Edit const& edit : edits)
    {
        auto const edited = make();
        edit.apply(*edited);
        EXPECT_NE(key(*original), key(*edited)) << edit.what;
    }
}
