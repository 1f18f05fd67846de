// Strand system record: construction, per-strand attributes, index
// conversions, baking the placement; the stored form (reading, writing,
// round trips, malformed objects) and the fur description export.
#include "strand_fixtures.h"

#include <gtest/gtest.h>
#include <boost/uuid/uuid_io.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{

using namespace strandtest;

TEST(StrandSystemRecord, EmptySystem)
{
    zkQuorStrandSystem system(nullptr);
    EXPECT_TRUE(system.strands.empty());
    EXPECT_EQ(system.name, "");
    // This text is not a well-formed UUID, so writing the system has to cope with it instead of
    // parsing it blindly.
    EXPECT_EQ(system.uuid, "void");
    EXPECT_EQ(system.systemType, 0);
    EXPECT_EQ(system.radiusOfInfluence, 0.0f);
    EXPECT_EQ(system.maxNumberOfGuideInfluences, 0u);
    EXPECT_FALSE(system.automaticParting);
    EXPECT_EQ(system.automaticPartingAngleThreshold, 0.0f);
    EXPECT_EQ(system.automaticPartingReferencePosition, 0.5f);
    EXPECT_EQ(system.totalPointCount(), 0u);
    // Writing a system that has no UUID of its own does not throw.
    std::shared_ptr<ZK::GeoObject> written = system.object(nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->getGeometryType(), ZK::GeometryType::Strands);
}

TEST(StrandSystemRecord, IndexConversions)
{
    zkQuorStrandSystem system(strandsObject({3, 2}));
    int index = -1;
    system.strandToPointIndex(1, 0, index);
    EXPECT_EQ(index, 3);
    // A strand index past the end counts all vertices.
    system.strandToPointIndex(7, 1, index);
    EXPECT_EQ(index, 6);
    struct Case
    {
        int point, strand, vertex;
    };
    // Strand 0 owns points 0 to 2 and strand 1 owns 3 and 4. A point past the end gives the strand
    // count, 2, and the remainder: 5 becomes vertex 0 and 9 becomes vertex 4.
    for (Case c : {Case{3, 1, 0}, Case{2, 0, 2}, Case{5, 2, 0}, Case{0, 0, 0}, Case{9, 2, 4}})
    {
        // Starting from -1 makes an output that the call leaves unset show up as a failure.
        int strand = -1, vertex = -1;
        system.pointToStrandIndex(c.point, strand, vertex);
        EXPECT_EQ(strand, c.strand) << c.point;
        EXPECT_EQ(vertex, c.vertex) << c.point;
    }
    EXPECT_EQ(system.totalPointCount(), 5u);
}

TEST(StrandSystemRecord, AttributesAreSharedWithTheObject)
{
    auto object = strandsObject({2, 2, 2, 2});
    setValues(*object, "width", std::vector<float>{1, 2, 3, 4});
    zkQuorStrandSystem system(object);
    ASSERT_TRUE(system.hasAttribute("width"));
    auto width = system.strandAttributes.getAttributeAs<float>("width");
    // The system holds the object's own attribute, not a copy, so editing a row through the system
    // changes the source object at once.
    width->writable(width->time())[2] = 30.0f;
    EXPECT_EQ(valuesOf<float>(*object, "width")[2], 30.0f);
}

// Names the stored form keeps its own records under, and the empty name,
// never become per-strand attributes: written back, they would replace the
// strands' own records.
TEST(StrandSystemRecord, NamesOfTheStoredFormAreRefused)
{
    zkQuorStrandSystem system(strandsObject({2, 3}));
    // The source has to exist, so that the refusals below are due to the new name and not to a
    // missing attribute.
    ASSERT_TRUE(system.addAttribute("density"));
    for (char const* name : {"P", "N", "numVertices", "", "s", "system_type", "motion_offset", "Pundef"})
    {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        EXPECT_FALSE(zkQuorStrandSystem::isFreeAttributeName(name));
        EXPECT_FALSE(system.addAttribute(name));
        EXPECT_FALSE(system.duplicateAttribute("density", name));
        // Renaming reports nothing, so the refusal is seen from the attribute still being there
        // under its old name.
        system.renameAttribute("density", name);
        EXPECT_TRUE(system.hasAttribute("density"));
        // Writing and reading back shows that none of the three attempts damaged the records the
        // strands are rebuilt from.
        zkQuorStrandSystem reread(system.object(nullptr));
        EXPECT_EQ(reread.strands.size(), 2u);
    }
    EXPECT_TRUE(zkQuorStrandSystem::isFreeAttributeName("width"));
}

TEST(StrandSystemRecord, AddRenameRemoveDuplicate)
{
    zkQuorStrandSystem system(strandsObject({2, 3, 2, 4}));
    auto added = system.addAttribute("density");
    ASSERT_TRUE(added);
    // Existing strands start at 1 when an attribute is added, whereas a strand added later without
    // neighbours gets 0.
    EXPECT_EQ(added->readable(added->time()), (std::vector<float>{1, 1, 1, 1}));
    // The 5 marks this attribute: it shows that a second add does not reset the rows, and it
    // identifies the data after the renames below.
    added->writable(added->time())[0] = 5.0f;
    EXPECT_FALSE(system.addAttribute("density"));
    EXPECT_EQ(added->readable(added->time())[0], 5.0f);

    system.addAttribute("other");
    // The target name is taken, so the attribute gets a suffix instead of overwriting the one
    // already there.
    system.renameAttribute("other", "density");
    EXPECT_TRUE(system.hasAttribute("density_duplicate"));
    EXPECT_FALSE(system.hasAttribute("other"));
    // Renaming to its own name counts as a clash too. As "density_duplicate" is already used, the
    // suffix is added twice, and the rows marked with 5 now live under the longer name.
    system.renameAttribute("density", "density");
    EXPECT_TRUE(system.hasAttribute("density_duplicate_duplicate"));
    EXPECT_FALSE(system.hasAttribute("density"));
    system.renameAttribute("missing", "x");
    EXPECT_FALSE(system.hasAttribute("x"));

    // No attribute called "length" was added: the rows come from the strands themselves. With
    // vertices 1 apart, counts 2, 3, 2 and 4 give 1, 2, 1 and 3.
    auto lengths = system.duplicateAttribute("length", "len");
    ASSERT_TRUE(lengths);
    EXPECT_EQ(lengths->readable(lengths->time()), (std::vector<float>{1, 2, 1, 3}));
    // The requested name is taken again, so the copy ends up as "len_duplicate". Callers should
    // use the returned attribute and not assume the name they asked for.
    auto copy = system.duplicateAttribute("density_duplicate_duplicate", "len");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(system.hasAttribute("len_duplicate"));
    EXPECT_EQ(copy->readable(copy->time())[0], 5.0f);
    EXPECT_FALSE(system.duplicateAttribute("missing", "y"));

    system.addAttribute("s");
    system.addAttribute("t");
    std::vector<std::string> names;
    system.getAttributeNames(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "s"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "t"), 0);
    // The four are "density_duplicate", "density_duplicate_duplicate", "len" and "len_duplicate".
    // The computed "length" is not listed.
    EXPECT_EQ(names.size(), 4u);

    system.removeAttribute("len");
    EXPECT_FALSE(system.hasAttribute("len"));
}

TEST(StrandSystemRecord, RemovedOrRenamedPartMasksStopSteeringParting)
{
    auto object = strandsObject({2, 2});
    setValues(*object, "part_a", std::vector<float>{1, 0});
    setValues(*object, "part_b", std::vector<float>{0, 1});
    // Shares the prefix of the masks but is kept in its own member, which is why only two masks
    // are counted below.
    setValues(*object, "part_randomness", std::vector<float>{0.5f, 0.5f});
    zkQuorStrandSystem system(object);
    EXPECT_EQ(system.partAttributes.size(), 2u);
    ASSERT_TRUE(system.partRandomnessAttribute);
    // The mask is held both in the attribute table and in the list used for parting. Removal has
    // to clear both, or the deleted mask would go on having an effect.
    system.removeAttribute("part_a");
    EXPECT_EQ(system.partAttributes.size(), 1u);
    // The new name lacks the "part_" prefix, so the attribute stops being a mask although its rows
    // still exist.
    system.renameAttribute("part_b", "plain");
    EXPECT_TRUE(system.partAttributes.empty());
    system.renameAttribute("part_randomness", "noise");
    EXPECT_FALSE(system.partRandomnessAttribute);
}

TEST(StrandSystemRecord, BakeRootPositions)
{
    zkQuorStrandSystem system(strandsObject({3}));
    zkQuorStrand& strand = system.strands[0];
    strand.placementTranslation = V3f(0, 1, 0);
    // Prepares the curve from the unbaked vertices, so that the checks below can tell whether
    // baking invalidates it.
    strand.prepareCurve();
    system.bakeRootPositions(true);
    EXPECT_EQ(strand.positions, (std::vector<V3f>{V3f(0, 1, 0), V3f(0, 2, 0), V3f(0, 3, 0)}));
    EXPECT_EQ(strand.root, V3f(0, 1, 0));
    // The translation is now part of the vertices. If it were not reset, it would be applied twice
    // whenever a placed position is asked for.
    EXPECT_EQ(strand.placementTranslation, V3f(0.0f));
    EXPECT_FALSE(strand.curvePrepared);
    // Evaluating after the bake must use the moved vertices, not the curve prepared before it.
    EXPECT_EQ(strand.interpolateAtParam(0.0f), V3f(0, 1, 0));
    // With the placement already cleared, a second bake moves nothing.
    system.bakeRootPositions(true);
    EXPECT_EQ(strand.positions[0], V3f(0, 1, 0));

    // A rotation turns the vertices about the root and the normal with them.
    zkQuorStrandSystem rotated(strandsObject({2}));
    zkQuorStrand& turned = rotated.strands[0];
    // Imath multiplies row vectors from the left, so +y picks the second row of the matrix and
    // turns into -x. The root is at the origin and stays put.
    turned.placementRotation = Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1);
    rotated.bakeRootPositions(true);
    EXPECT_EQ(turned.positions[1], V3f(-1, 0, 0));
    EXPECT_EQ(turned.surfaceNormal, V3f(-1, 0, 0));
    EXPECT_EQ(turned.placementRotation, Imath::M33f());
}

// --- stored form -------------------------------------------------------------

TEST(StrandSystemStoredForm, ReadsStrandsSettingsAndFallbacks)
{
    auto object = strandsObject({3, 2});
    setValues(*object, "radiusOfInfluence", std::vector<float>{2.0f}, AT::Constant);
    // Stored as a signed int but held unsigned: -1 becomes the largest 64-bit value, and it is
    // turned back into -1 on writing.
    setValues(*object, "maxNumberOfGuideInfluences", std::vector<int>{-1}, AT::Constant);
    // The two flags treat a stored 2 differently: this one reads it as false, while
    // automaticParting reads it as true.
    setValues(*object, "hasExplicitGuideReference", std::vector<int>{2}, AT::Constant);
    setValues(*object, "automaticParting", std::vector<int>{2}, AT::Constant);
    // An attribute that exists but has no elements must fall back to the default instead of having
    // its first element read.
    setValues(*object, "partRandomness", std::vector<float>{}, AT::Constant); // present, no elements
    setValues(*object, "s", std::vector<float>{0.1f, 0.2f});
    setValues(*object, "t", std::vector<float>{0.3f, 0.4f});
    setValues(*object, "strandSelectionStateInternal", std::vector<int>{0, 1});
    setValues(*object, "motion_offset", std::vector<V3f>{V3f(1, 0, 0), V3f(0, 0, 2)});
    zkQuorStrandSystem system(object);
    ASSERT_EQ(system.strands.size(), 2u);
    EXPECT_EQ(system.name, "groom");
    // The canonical text form of a UUID has 36 characters, dashes included.
    EXPECT_EQ(system.uuid.size(), 36u);
    EXPECT_EQ(system.radiusOfInfluenceSquared, 4.0f);
    EXPECT_EQ(system.maxNumberOfGuideInfluences, ~std::uint64_t(0));
    EXPECT_FALSE(system.hasExplicitGuideReference);
    EXPECT_TRUE(system.automaticParting);
    EXPECT_EQ(system.partRandomness, 0.0f);
    zkQuorStrand const& second = system.strands[1];
    EXPECT_EQ(second.positions, (std::vector<V3f>{V3f(1, 0, 0), V3f(1, 1, 0)}));
    EXPECT_EQ(second.root, V3f(1, 0, 0));
    // The object carries no stored static length, so it is measured from the vertices: two of
    // them, 1 apart.
    EXPECT_EQ(second.staticLength, 1.0f);
    EXPECT_EQ(second.s, 0.2f);
    EXPECT_EQ(second.t, 0.4f);
    EXPECT_TRUE(second.selected);
    EXPECT_FALSE(system.strands[0].selected);
    EXPECT_EQ(second.placementTranslation, V3f(0, 0, 2));
    EXPECT_EQ(second.owner, &system);
    EXPECT_FLOAT_EQ(system.strands[0].length, 2.0f);
    // The placement is not a per-strand attribute.
    EXPECT_FALSE(system.hasAttribute("motion_offset"));

    auto written = system.object(nullptr);
    // Flags are written back normalised to 0 or 1, so the stored 2 does not survive a round trip.
    EXPECT_EQ(valuesOf<int>(*written, "hasExplicitGuideReference"), std::vector<int>{0});
    EXPECT_EQ(valuesOf<int>(*written, "automaticParting"), std::vector<int>{1});
    EXPECT_EQ(valuesOf<int>(*written, "maxNumberOfGuideInfluences"), std::vector<int>{-1});
    // The placement is written back, so reading the object keeps it.
    EXPECT_EQ(valuesOf<V3f>(*written, "motion_offset"), (std::vector<V3f>{V3f(1, 0, 0), V3f(0, 0, 2)}));
    std::vector<float> identities = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    identities.insert(identities.end(), identities.begin(), identities.end());
    // Only offsets were stored, yet a rotation is written as well: one identity of nine floats per
    // strand, eighteen in all.
    EXPECT_EQ(valuesOf<float>(*written, "motion_rotation"), identities);
    // The object created by writing carries on the system's identity and does not get a new UUID.
    EXPECT_EQ(boost::uuids::to_string(written->getUUID()), system.uuid);
}

TEST(StrandSystemStoredForm, MotionRotationNineFloatsPerStrand)
{
    auto object = strandsObject({2});
    setValues(*object, "motion_rotation", std::vector<float>{0, 1, 0, -1, 0, 0, 0, 0, 1});
    zkQuorStrandSystem system(object);
    zkQuorStrand& strand = system.strands[0];
    EXPECT_EQ(strand.placementRotation, Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1));
    // The nine floats are the matrix rows in order. The vertex (0, 1, 0) picks the second row and
    // lands on -x.
    EXPECT_EQ(strand.getDeformedPosition(1), V3f(-1, 0, 0));
    // A singular rotation gets an identity inverse.
    setValues(*object, "motion_rotation", std::vector<float>(9, 0.0f));
    zkQuorStrandSystem singular(object);
    // An all-zero matrix has no inverse. The fallback keeps infinities and NaNs out of whatever
    // uses the inverse later.
    EXPECT_EQ(singular.strands[0].inversePlacement, Imath::M33f());
}

TEST(StrandSystemStoredForm, WithoutNormalsThereAreNoStrands)
{
    auto object = strandsObject({2, 2});
    setValues(*object, "width", std::vector<float>{1, 2});
    // Strands need a normal each, so without this record none are built, and the per-strand rows
    // have nothing to belong to. System-wide settings are still read.
    object->removeAttribute("N");
    setValues(*object, "radiusOfInfluence", std::vector<float>{3.0f}, AT::Constant);
    zkQuorStrandSystem system(object);
    EXPECT_TRUE(system.strands.empty());
    EXPECT_FALSE(system.hasAttribute("width"));
    EXPECT_EQ(system.radiusOfInfluence, 3.0f);
}

TEST(StrandSystemStoredForm, PerStrandAttributeAdoption)
{
    auto object = strandsObject({2, 2});
    setValues(*object, "part_a", std::vector<float>{1, 0});
    setValues(*object, "part_randomness", std::vector<float>{0.2f, 0.1f});
    // One value for two strands: a row count that does not match keeps the attribute out of both
    // the table and the masks.
    setValues(*object, "part_short", std::vector<float>{1});
    setValues(*object, "color", std::vector<V3f>{V3f(1), V3f(2)});
    // Has the right number of rows but holds ints, and so is not adopted; the float and V3f
    // attributes here are.
    setValues(*object, "ids", std::vector<int>{4, 5});
    // The type and row count would fit, but this name is not taken over as a per-strand attribute.
    setValues(*object, "lockToSurface", std::vector<float>{1, 1});
    zkQuorStrandSystem system(object);
    ASSERT_EQ(system.partAttributes.size(), 1u);
    // Compares pointers: the mask list refers to the object's own attribute, so an edit through
    // either is seen by both.
    EXPECT_EQ(system.partAttributes[0], object->getAttributeAs<float>("part_a"));
    EXPECT_EQ(system.partRandomnessAttribute, object->getAttributeAs<float>("part_randomness"));
    EXPECT_TRUE(system.hasAttribute("part_a"));
    EXPECT_TRUE(system.hasAttribute("part_randomness"));
    EXPECT_TRUE(system.hasAttribute("color"));
    EXPECT_FALSE(system.hasAttribute("part_short"));
    EXPECT_FALSE(system.hasAttribute("ids"));
    EXPECT_FALSE(system.hasAttribute("lockToSurface"));

    auto written = system.object(nullptr);
    EXPECT_EQ(valuesOf<float>(*written, "part_a"), (std::vector<float>{1, 0}));
    EXPECT_EQ(valuesOf<V3f>(*written, "color"), (std::vector<V3f>{V3f(1), V3f(2)}));
}

// A guide set with every field the stored form carries.
std::shared_ptr<ZK::GeoObject> guideObject()
{
    // Type 1 makes this a guide set. The two strands have 3 and 2 vertices, 5 in all, which the
    // malformed cases further down rely on.
    auto object = strandsObject({3, 2}, 1, "guides");
    // These roots differ from the first vertices in "P", so a reader that took the root from "P"
    // would be noticed.
    setValues(*object, "Pundef", std::vector<V3f>{V3f(0, -1, 0), V3f(1, -1, 0)}, AT::Uniform, AT::Dynamic);
    setValues(*object, "Nundef", std::vector<V3f>{V3f(0, 0, 1), V3f(1, 0, 0)}, AT::Uniform, AT::Dynamic);
    // Chosen to differ from the measured lengths 2 and 1, so that the stored values can be told
    // apart from computed ones.
    setValues(*object, "staticLength", std::vector<float>{7, 8});
    // In each entry x is the first point and y the number of points. The first strand uses points
    // 0 to 2; the second starts at 3 with a count of 0 and so has no points.
    setValues(*object, "attractionProfileIndex", std::vector<V3f>{V3f(0, 3, 0), V3f(3, 0, 0)});
    // x is the position along the strand and y the value there. The 9 in z takes no part in
    // evaluation but must survive a round trip.
    setValues(*object, "attractionProfile", std::vector<V3f>{V3f(0, 1, 0), V3f(0.5f, 0.2f, 0), V3f(1, 0.6f, 9)},
              AT::Varying);
    setValues(*object, "weight", std::vector<float>{1, 0.5f});
    setValues(*object, "radiusOfInfluence", std::vector<float>{1.5f}, AT::Constant);
    setValues(*object, "automaticPartingReferencePosition", std::vector<float>{0.25f}, AT::Constant);
    return object;
}

TEST(StrandSystemStoredForm, GuideSetFields)
{
    zkQuorStrandSystem system(guideObject());
    ASSERT_EQ(system.strands.size(), 2u);
    zkQuorStrand const& first = system.strands[0];
    EXPECT_EQ(first.root, V3f(0, -1, 0));
    EXPECT_EQ(first.normal, V3f(0, 0, 1));
    EXPECT_EQ(first.staticLength, 7.0f);
    EXPECT_FLOAT_EQ(first.attractionProfile.getValue(0.5f), 0.2f);
    EXPECT_FLOAT_EQ(first.attractionProfile.getValue(1.0f), 0.6f);
    // A parameter slightly below 0 gives the value of the first point and is not extrapolated.
    EXPECT_FLOAT_EQ(first.attractionProfile.getValue(-0.0005f), 1.0f);
    // A profile entry with no points gives the constant 1.
    EXPECT_EQ(system.strands[1].attractionProfile.count(), 1u);
    EXPECT_FLOAT_EQ(system.strands[1].attractionProfile.getValue(0.3f), 1.0f);
    // The fields the format reads are not per-strand attributes as well.
    EXPECT_FALSE(system.hasAttribute("Pundef"));
    // These records already have fields of their own on the strand. Listing them as attributes too
    // would give two copies that could disagree.
    EXPECT_FALSE(system.hasAttribute("staticLength"));
    EXPECT_TRUE(system.hasAttribute("weight"));
}

// Everything the stored form keeps, compared strand by strand.
void expectSameSystem(zkQuorStrandSystem const& a, zkQuorStrandSystem const& b)
{
    // Has to be fatal: the loop below indexes both systems by the first one's strand count.
    ASSERT_EQ(a.strands.size(), b.strands.size());
    EXPECT_EQ(a.systemType, b.systemType);
    EXPECT_EQ(a.radiusOfInfluence, b.radiusOfInfluence);
    EXPECT_EQ(a.maxNumberOfGuideInfluences, b.maxNumberOfGuideInfluences);
    EXPECT_EQ(a.partRandomness, b.partRandomness);
    EXPECT_EQ(a.automaticParting, b.automaticParting);
    EXPECT_EQ(a.automaticPartingAngleThreshold, b.automaticPartingAngleThreshold);
    EXPECT_EQ(a.automaticPartingReferencePosition, b.automaticPartingReferencePosition);
    EXPECT_EQ(a.hasExplicitGuideReference, b.hasExplicitGuideReference);
    EXPECT_EQ(a.attractionProfilePoints, b.attractionProfilePoints);
    EXPECT_EQ(a.attractionProfileIndex, b.attractionProfileIndex);
    EXPECT_EQ(a.uuid, b.uuid);
    for (std::size_t i = 0; i < a.strands.size(); ++i)
    {
        zkQuorStrand const& x = a.strands[i];
        zkQuorStrand const& y = b.strands[i];
        EXPECT_EQ(x.positions, y.positions) << i;
        EXPECT_EQ(x.surfaceNormal, y.surfaceNormal) << i;
        EXPECT_EQ(x.s, y.s) << i;
        EXPECT_EQ(x.t, y.t) << i;
        EXPECT_EQ(x.root, y.root) << i;
        EXPECT_EQ(x.normal, y.normal) << i;
        EXPECT_EQ(x.staticLength, y.staticLength) << i;
        EXPECT_EQ(x.selected, y.selected) << i;
        EXPECT_EQ(x.placementTranslation, y.placementTranslation) << i;
        EXPECT_EQ(x.placementRotation, y.placementRotation) << i;
        EXPECT_EQ(x.inversePlacement, y.inversePlacement) << i;
        // Profiles are compared by what they evaluate to, at both ends and at two points between.
        for (float u : {0.0f, 0.3f, 0.7f, 1.0f})
            EXPECT_EQ(x.attractionProfile.getValue(u), y.attractionProfile.getValue(u)) << i;
    }
    std::vector<std::string> namesA, namesB;
    a.getAttributeNames(namesA);
    b.getAttributeNames(namesB);
    // Sorted because the order in which names are listed is not part of what the stored form
    // promises here.
    std::sort(namesA.begin(), namesA.end());
    std::sort(namesB.begin(), namesB.end());
    EXPECT_EQ(namesA, namesB);
    for (std::string const& attributeName : namesA)
    {
        // Only float attributes get their rows compared. For other types the lookup as float
        // yields nothing, and just the name is checked.
        auto fa = a.strandAttributes.getAttributeAs<float>(attributeName);
        auto fb = b.strandAttributes.getAttributeAs<float>(attributeName);
        if (fa && fb)
        {
            EXPECT_EQ(fa->readable(fa->time()), fb->readable(fb->time())) << attributeName;
        }
    }
}

TEST(StrandSystemStoredForm, GuideSetRoundTrip)
{
    zkQuorStrandSystem original(guideObject());
    // An edit of the rest fields must survive the stored form.
    original.strands[1].root = V3f(5, 5, 5);
    original.strands[1].staticLength = 3.0f;
    auto written = original.object(nullptr);
    EXPECT_EQ(valuesOf<V3f>(*written, "Pundef")[1], V3f(5, 5, 5));
    EXPECT_EQ(valuesOf<float>(*written, "staticLength")[1], 3.0f);
    // The z component has no meaning for the profile, yet the points are written back whole.
    EXPECT_EQ(valuesOf<V3f>(*written, "attractionProfile")[2], V3f(1, 0.6f, 9));
    // No strand is selected in this set, and no selection record is written.
    EXPECT_FALSE(written->hasAttribute("strandSelectionStateInternal"));
    zkQuorStrandSystem copy(written);
    expectSameSystem(original, copy);
}

TEST(StrandSystemStoredForm, GroomRoundTrip)
{
    // Includes a strand with a single vertex, which has no segments and a length of 0.
    auto object = strandsObject({4, 1, 3});
    setValues(*object, "s", std::vector<float>{0.1f, 0.2f, 0.3f});
    setValues(*object, "t", std::vector<float>{0.4f, 0.5f, 0.6f});
    setValues(*object, "strandSelectionStateInternal", std::vector<int>{1, 0, 1});
    setValues(*object, "part_x", std::vector<float>{1, 0, 1});
    setValues(*object, "tint", std::vector<V3f>{V3f(1), V3f(2), V3f(3)});
    setValues(*object, "automaticPartingAngleThreshold", std::vector<float>{0.7f}, AT::Constant);
    setValues(*object, "partRandomness", std::vector<float>{0.3f}, AT::Constant);
    zkQuorStrandSystem original(object);
    auto written = original.object(nullptr);
    EXPECT_EQ(valuesOf<int>(*written, "strandSelectionStateInternal"), (std::vector<int>{1, 0, 1}));
    // Rest roots are written for guide sets, as the test above shows, but not for a groom.
    EXPECT_FALSE(written->hasAttribute("Pundef"));
    zkQuorStrandSystem copy(written);
    expectSameSystem(original, copy);
    EXPECT_EQ(copy.partAttributes.size(), 1u);
}

TEST(StrandSystemStoredForm, PlacementRoundTrip)
{
    zkQuorStrandSystem original(strandsObject({3, 2}));
    // Without a placement the stored form carries none.
    EXPECT_FALSE(original.object(nullptr)->hasAttribute("motion_offset"));
    EXPECT_FALSE(original.object(nullptr)->hasAttribute("motion_rotation"));

    original.strands[1].placementTranslation = V3f(0, 2, 0);
    original.strands[0].placementRotation = Imath::M33f(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // Setting the rotation directly does not update the inverse. The reader computes its own, so
    // without this line the two systems would differ.
    original.strands[0].inversePlacement = original.strands[0].placementRotation.inverse();
    auto written = original.object(nullptr);
    zkQuorStrandSystem copy(written);
    expectSameSystem(original, copy);
    // Vertex 1 of this strand is at (1, 1, 0), and the translation lifts it by 2.
    EXPECT_EQ(copy.strands[1].getDeformedPosition(1), V3f(1, 3, 0));
    // The rotation turns +y into -x, so the vertex at height 2 ends up at x = -2.
    EXPECT_EQ(copy.strands[0].getDeformedPosition(2), V3f(-2, 0, 0));

    // Written back into the same object once the placement is gone, the
    // object does not keep the old one.
    original.strands[1].placementTranslation = V3f(0.0f);
    original.strands[0].placementRotation = Imath::M33f();
    original.strands[0].inversePlacement = Imath::M33f();
    // Writes over the object that still has the placement records. They must be removed, because
    // skipping them would leave the old placement to be read again.
    original.object(written);
    zkQuorStrandSystem again(written);
    expectSameSystem(original, again);
    EXPECT_EQ(again.strands[1].getDeformedPosition(1), V3f(1, 1, 0));
}

TEST(StrandSystemStoredForm, OldAttractionFieldsBecomeProfiles)
{
    auto object = strandsObject({2, 2}, 1, "guides");
    // One value for the root and one for the tip per strand. Each pair becomes a profile of two
    // points, at positions 0 and 1.
    setValues(*object, "baseAttraction", std::vector<float>{0.2f, 0.4f});
    setValues(*object, "tipAttraction", std::vector<float>{0.8f, 0.6f});
    zkQuorStrandSystem system(object);
    // The points of all strands share one list, so the second strand's range starts at 2 where the
    // first one's ends.
    EXPECT_EQ(system.attractionProfileIndex, (std::vector<V3f>{V3f(0, 2, 0), V3f(2, 2, 0)}));
    EXPECT_EQ(system.attractionProfilePoints,
              (std::vector<V3f>{V3f(0, 0.2f, 0), V3f(1, 0.8f, 0), V3f(0, 0.4f, 0), V3f(1, 0.6f, 0)}));
    EXPECT_FLOAT_EQ(system.strands[0].attractionProfile.getValue(0.0f), 0.2f);
    EXPECT_FLOAT_EQ(system.strands[0].attractionProfile.getValue(1.0f), 0.8f);
    // A parameter slightly past 1 gives the tip value and is not extrapolated.
    EXPECT_FLOAT_EQ(system.strands[0].attractionProfile.getValue(1.0005f), 0.8f);

    auto written = system.object(nullptr);
    EXPECT_TRUE(written->hasAttribute("attractionProfileIndex"));
    EXPECT_TRUE(written->hasAttribute("attractionProfile"));
    // Only the new form is written. Keeping the old pair beside it would store the same setting
    // twice.
    EXPECT_FALSE(written->hasAttribute("baseAttraction"));
    EXPECT_FALSE(written->hasAttribute("tipAttraction"));
    zkQuorStrandSystem copy(written);
    expectSameSystem(system, copy);
}

TEST(StrandSystemStoredForm, StaticLengthOfAGroomComesFromTheEarliestSample)
{
    auto object = strandsObject({3});
    auto P = object->getAttributeAs<V3f>("P");
    // Adds a sample earlier than the one the fixture wrote, with vertices 2 apart instead of 1.
    // Its length is 4, while the current sample's is 2.
    P->m_samples.insert({-1.0f, std::vector<V3f>{V3f(0, 0, 0), V3f(0, 2, 0), V3f(0, 4, 0)}});
    setValues(*object, "staticLength", std::vector<float>{9.0f}); // not read for grooms
    zkQuorStrandSystem groom(object);
    // The rest length comes from the earliest sample, 4, and neither from the current one nor from
    // the stored 9.
    EXPECT_EQ(groom.strands[0].staticLength, 4.0f);
    EXPECT_EQ(groom.strands[0].root, V3f(0, 0, 0));
    // The working length still follows the current sample.
    EXPECT_FLOAT_EQ(groom.strands[0].length, 2.0f);
}

TEST(StrandSystemStoredForm, WritingIntoTheObjectItCameFrom)
{
    auto object = strandsObject({2, 2});
    auto P = object->getAttributeAs<V3f>("P");
    // Four vertices, matching two strands of two, so these extra samples are valid as long as the
    // counts stay unchanged.
    P->m_samples.insert({1.0f, std::vector<V3f>(4, V3f(7))});
    P->m_samples.insert({2.0f, std::vector<V3f>(4, V3f(8))});
    setValues(*object, "width", std::vector<float>{1, 2});
    zkQuorStrandSystem system(object);
    system.strands[0].positions[1] = V3f(0, 5, 0);
    system.object(object);
    // Only the current sample of "P" is replaced.
    EXPECT_EQ(P->numSamples(), 3u);
    EXPECT_EQ(P->readable(0.0f)[1], V3f(0, 5, 0));
    EXPECT_EQ(P->readable(1.0f)[0], V3f(7));

    // Once the strand count changes, samples of the old count go.
    system.strands.pop_back();
    system.removeAttribute("width");
    system.object(object);
    // The samples at 1 and 2 hold four vertices each, which no longer fits a vertex count of 2, so
    // only the freshly written one stays.
    EXPECT_EQ(P->numSamples(), 1u);
    EXPECT_EQ(valuesOf<int>(*object, "numVertices"), std::vector<int>{2});
    // Asks at a time that used to lie between two samples and must now get the single remaining
    // one.
    EXPECT_EQ(P->readable(1.5f).size(), 2u);
}

// One way of spoiling a valid guide object, with the number of strands that should still be
// readable afterwards.
struct MalformedCase
{
    // Also becomes part of the test's name, so it must be unique and use only letters, digits and
    // spaces.
    char const* label;
    // A plain function pointer, so the lambdas given below cannot capture anything.
    void (*spoil)(ZK::GeoObject&);
    std::size_t strands; // strands still read
};

// Empty fixture: the suite needs a class of its own to receive the cases as parameters.
class MalformedStrandsObject : public ::testing::TestWithParam<MalformedCase>
{
};

// Every case starts from the same valid object, so whatever fails is due to the one spoiled
// record. Faults in "P", "N" or "numVertices" leave no strands; faults in the other records keep
// both and are only reported.
TEST_P(MalformedStrandsObject, IsReportedAndNeverReadOutOfRange)
{
    MalformedCase const& c = GetParam();
    auto object = guideObject();
    c.spoil(*object);
    // Built empty and then initialised separately, because a constructor cannot return whether
    // reading succeeded.
    zkQuorStrandSystem system(nullptr);
    EXPECT_FALSE(system.initialize(object)) << c.label;
    EXPECT_EQ(system.strands.size(), c.strands) << c.label;
    // What was read can be used and written back.
    system.prepareForThreading();
    auto written = system.object(nullptr);
    zkQuorStrandSystem again(written);
    // What was written must itself be readable, with the same number of strands as the damaged
    // object gave.
    EXPECT_EQ(again.strands.size(), c.strands);
}

// The guide object holds 5 vertices, 3 points of attraction profile and 2 strands. Each case
// breaks one of these sizes, a type or a value range.
INSTANTIATE_TEST_SUITE_P(
    StrandSystemStoredForm, MalformedStrandsObject,
    ::testing::Values(
        MalformedCase{"counts past P", [](ZK::GeoObject& o) { setValues(o, "numVertices", std::vector<int>{3, 9}); },
                      0},
        MalformedCase{"counts short of P",
                      [](ZK::GeoObject& o) { setValues(o, "numVertices", std::vector<int>{3, 1}); }, 0},
        MalformedCase{"no numVertices", [](ZK::GeoObject& o) { o.removeAttribute("numVertices"); }, 0},
        MalformedCase{"no P", [](ZK::GeoObject& o) { o.removeAttribute("P"); }, 0},
        MalformedCase{"no N", [](ZK::GeoObject& o) { o.removeAttribute("N"); }, 0},
        MalformedCase{"counts stored as floats",
                      [](ZK::GeoObject& o) {
                          // The int attribute goes first, so the only record under this name is
                          // one of the wrong type.
                          o.removeAttribute("numVertices");
                          setValues(o, "numVertices", std::vector<float>{3, 2});
                      },
                      0},
        MalformedCase{"negative count",
                      [](ZK::GeoObject& o) { setValues(o, "numVertices", std::vector<int>{-2, 2}); }, 0},
        MalformedCase{"huge counts",
                      [](ZK::GeoObject& o) {
                          // The two counts add up to 4294967294, more than a 32-bit signed int can
                          // hold. The total has to be formed without overflowing before it is
                          // compared with the 5 vertices.
                          setValues(o, "numVertices", std::vector<int>{2147483647, 2147483647});
                      },
                      0},
        MalformedCase{"short N",
                      [](ZK::GeoObject& o) {
                          // One normal for two strands is treated like having none: no strand is
                          // read at all.
                          setValues(o, "N", std::vector<V3f>{V3f(0, 1, 0)}, AT::Uniform, AT::Dynamic);
                      },
                      0},
        MalformedCase{"short s", [](ZK::GeoObject& o) {
                          // Only "s" is short while "t" is complete, so each of the pair has to be
                          // checked for itself.
                          setValues(o, "s", std::vector<float>{1});
                          setValues(o, "t", std::vector<float>{1, 2});
                      }, 2},
        MalformedCase{"short Pundef",
                      [](ZK::GeoObject& o) {
                          setValues(o, "Pundef", std::vector<V3f>{V3f(0)}, AT::Uniform, AT::Dynamic);
                      },
                      2},
        MalformedCase{"short staticLength",
                      [](ZK::GeoObject& o) { setValues(o, "staticLength", std::vector<float>{}); }, 2},
        MalformedCase{"short motion rotation",
                      [](ZK::GeoObject& o) { setValues(o, "motion_rotation", std::vector<float>(10, 1.0f)); }, 2},
        MalformedCase{"short motion offset",
                      [](ZK::GeoObject& o) { setValues(o, "motion_offset", std::vector<V3f>{V3f(1)}); }, 2},
        MalformedCase{"short selection",
                      [](ZK::GeoObject& o) {
                          // The guide object is type 1; switching it to 0 puts the short selection
                          // record on a groom.
                          setValues(o, "system_type", std::vector<int>{0}, AT::Constant);
                          setValues(o, "strandSelectionStateInternal", std::vector<int>{1});
                      },
                      2},
        MalformedCase{"profile range past the points",
                      [](ZK::GeoObject& o) {
                          // Point 2 exists, but 2 + 5 = 7 runs past the 3 points, so checking the
                          // start alone is not enough.
                          setValues(o, "attractionProfileIndex", std::vector<V3f>{V3f(2, 5, 0), V3f(0, 1, 0)});
                      },
                      2},
        MalformedCase{"negative profile start",
                      [](ZK::GeoObject& o) {
                          // Start and count add up to 1, which is within the 3 points, so only a
                          // check of the start itself catches this one.
                          setValues(o, "attractionProfileIndex", std::vector<V3f>{V3f(-1, 2, 0), V3f(0, 1, 0)});
                      },
                      2},
        MalformedCase{"profile index not a number",
                      [](ZK::GeoObject& o) {
                          // Neither NaN nor 1e30 can be converted to an integer with a defined
                          // result, so the range test has to be made on the float, before the
                          // cast.
                          setValues(o, "attractionProfileIndex",
                                    std::vector<V3f>{V3f(std::nanf(""), 2, 0), V3f(1e30f, 1, 0)});
                      },
                      2},
        MalformedCase{"profile index short",
                      [](ZK::GeoObject& o) {
                          // The second strand has no entry, so indexing the list by strand would
                          // read past its end.
                          setValues(o, "attractionProfileIndex", std::vector<V3f>{V3f(0, 3, 0)});
                      },
                      2},
        MalformedCase{"short old attraction",
                      [](ZK::GeoObject& o) {
                          // With the profile points gone, the old pair is what describes the
                          // attraction, and its first half has one value for two strands.
                          o.removeAttribute("attractionProfile");
                          setValues(o, "baseAttraction", std::vector<float>{0.1f});
                          setValues(o, "tipAttraction", std::vector<float>{0.1f, 0.2f});
                      },
                      2}),
    [](::testing::TestParamInfo<MalformedCase> const& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the
        // spaces have to be replaced.
        std::string label = info.param.label;
        std::replace(label.begin(), label.end(), ' ', '_');
        return label;
    });

// --- fur description -----------------------------------------------------------

class FurDescription : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the generated name over
        // the X characters.
        char pattern[] = "/tmp/furdescXXXXXX";
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only empty folders. In a test that wrote no
        // file this call fails without effect.
        std::remove((m_dir + "/fur.xml").c_str());
        rmdir(m_dir.c_str());
    }
    std::string path() const { return m_dir + "/fur.xml"; }

    std::string m_dir;
};

TEST_F(FurDescription, WritesOneElementPerStrand)
{
    // The second strand has a normal but no vertices, so the export has to handle an empty vertex
    // list.
    zkQuorStrandSystem system(strandsObject({2, 0}));
    // The offset is added to every exported vertex: heights 0 and 1 become 0.5 and 1.5.
    system.strands[0].staticOffset = V3f(0, 0.5f, 0);
    // Twice unit length, to show that normals are normalised on export and come out as "0 0 1".
    system.strands[0].surfaceNormal = V3f(0, 0, 2);
    // A zero normal cannot be normalised. It must be written as zeros, not as the NaNs a division
    // by its length would give.
    system.strands[1].surfaceNormal = V3f(0.0f);
    ASSERT_TRUE(system.exportFurDesc(path()));

    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(path().c_str()));
    pugi::xml_node root = document.child("strands");
    EXPECT_STREQ(root.attribute("strand_count").value(), "2");
    pugi::xml_node first = root.child("strand");
    EXPECT_STREQ(first.attribute("index").value(), "0");
    EXPECT_STREQ(first.attribute("count").value(), "2");
    EXPECT_STREQ(first.attribute("normal").value(), "0 0 1");
    EXPECT_STREQ(first.attribute("positions").value(), "0 0.5 0 0 1.5 0");
    pugi::xml_node second = first.next_sibling("strand");
    EXPECT_STREQ(second.attribute("normal").value(), "0 0 0");
    // A strand without vertices keeps its element and its attribute with empty text, so the
    // element count still matches strand_count.
    EXPECT_STREQ(second.attribute("positions").value(), "");
    // Attribute order as written.
    EXPECT_STREQ(first.first_attribute().name(), "index");
    EXPECT_STREQ(first.last_attribute().name(), "positions");

    std::ifstream file(path());
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. The raw text is needed because the parsed document does not show the tab
    // indentation.
    std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\t<strand "), std::string::npos);
}

TEST_F(FurDescription, NumberFormat)
{
    zkQuorStrandSystem system(strandsObject({1}));
    // One very small, one large and one plain number. Six significant digits are kept, so 1234567
    // is rounded to 1.23457e+06 and such values do not survive the export exactly.
    system.strands[0].positions[0] = V3f(1e-7f, 1234567.0f, 0.5f);
    system.strands[0].surfaceNormal = V3f(0, 1, 0);
    ASSERT_TRUE(system.exportFurDesc(path()));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(path().c_str()));
    EXPECT_STREQ(document.child("strands").child("strand").attribute("positions").value(), "1e-07 1.23457e+06 0.5");
}

TEST_F(FurDescription, EmptySystemAndUnwritablePath)
{
    zkQuorStrandSystem system(nullptr);
    // Having no strands is not a failure: the export succeeds and writes a root element with a
    // count of 0 and no children.
    ASSERT_TRUE(system.exportFurDesc(path()));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(path().c_str()));
    EXPECT_STREQ(document.child("strands").attribute("strand_count").value(), "0");
    EXPECT_FALSE(document.child("strands").first_child());
    // A failed save is reported, not passed off as success.
    EXPECT_FALSE(system.exportFurDesc(m_dir + "/missing/dir/fur.xml"));
}

} // namespace
