/*
 * Tests the data block that nodes hand to each other: its export maps, groups, cached mesh
 * function sets and the two ways of passing its content on. deepCopy duplicates objects and the
 * strand system but shares groups and function sets, while copyDataInfo carries over only instance
 * objects, function sets, strands and the sample time. The copy tests start from one fixture
 * source, and pointer comparisons tell sharing from duplication. Function sets are found by object
 * name, which is why a duplicated object still reaches the set made for its original.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include "framework/zkQuorNode.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"
#include "node_test_support.h"
#include "strands/zkQuorData.h"

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using QuorTest::makeFibres;
using QuorTest::makePoints;
using ZK::GeometryType;

namespace
{

std::shared_ptr<zkQuorData::Group> groupNamed(std::string const& name)
{
    return std::make_shared<zkQuorData::Group>(name, zkQuorData::kElementGroup);
}

} // namespace

TEST(DataBlock, FreshBlockHasElevenEmptyExportMaps)
{
    zkQuorData block;
    EXPECT_EQ(block.attributeMaps.size(), 11u);
    // The vector starts with an entry so that the check proves the call clears its output rather
    // than appending to it.
    std::vector<std::string> keys{"stale"};
    block.getMappedAttributes(GeometryType::Feather, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(block.getAttributeMapping(GeometryType::Fibres, "id"), "");
    EXPECT_EQ(block.getGroupNames(), "");
    EXPECT_EQ(block.strandSystem, nullptr);
    EXPECT_TRUE(block.instanceReferences.empty());
}

TEST(DataBlock, ExportMapsKeepOneMappingPerName)
{
    zkQuorData block;
    block.mapAttribute(GeometryType::Fibres, "id", "fur_id");
    // Mapping the same name again replaces the earlier target, and each geometry type keeps its
    // own map, so the braid mapping of "id" does not disturb the one for fibres.
    block.mapAttribute(GeometryType::Fibres, "id", "strand_id");
    block.mapAttribute(GeometryType::Braid, "id", "braid_id");
    std::vector<std::string> keys;
    block.getMappedAttributes(GeometryType::Fibres, keys);
    EXPECT_THAT(keys, ElementsAre("id"));
    EXPECT_EQ(block.getAttributeMapping(GeometryType::Fibres, "id"), "strand_id");
    EXPECT_EQ(block.getAttributeMapping(GeometryType::Braid, "id"), "braid_id");
    block.unmapAttribute(GeometryType::Fibres, "id");
    // Removing a name that was never mapped has to be harmless.
    block.unmapAttribute(GeometryType::Fibres, "never");
    EXPECT_EQ(block.getAttributeMapping(GeometryType::Fibres, "id"), "");

    // A code outside the eleven types has no map and takes no mapping.
    block.mapAttribute(static_cast<GeometryType>(11), "id", "x");
    // Both ends of the range are tried: 11 is the first code past the last map and -1 lies below
    // the first. The count of 11 afterwards shows that no map is created on demand.
    block.mapAttribute(static_cast<GeometryType>(-1), "id", "x");
    EXPECT_EQ(block.getAttributeMapping(static_cast<GeometryType>(11), "id"), "");
    EXPECT_EQ(block.attributeMaps.size(), 11u);
}

TEST(DataBlock, GroupMembers)
{
    auto group = groupNamed("tips");
    group->addGroupMember("fur", 5);
    group->addGroupMember("fur", 5);
    // Adding an empty membership for an object that already has ids must not wipe them: "fur"
    // still lists 5, and only once although it was added twice. "skin" becomes a member without
    // ids.
    group->addEmptyGroupMember("fur");
    group->addEmptyGroupMember("skin");
    std::set<int> ids{99};
    group->getObjectsSet("fur", ids);
    EXPECT_THAT(ids, ElementsAre(5));
    EXPECT_TRUE(group->inGroup("skin"));
    // Asked without an id, inGroup tells whether the object is listed at all; asked with one, it
    // needs that id, so "skin" fails for element 0.
    EXPECT_FALSE(group->inGroup("skin", 0));
    group->getObjectsSet("skin", ids);
    EXPECT_TRUE(ids.empty());
    group->getObjectsSet("absent", ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(group->inGroup("absent"));
    std::vector<std::string> objects{"stale"};
    group->getObjects(objects);
    EXPECT_THAT(objects, UnorderedElementsAre("fur", "skin"));
}

TEST(DataBlock, GroupsByName)
{
    zkQuorData block;
    auto first = groupNamed("a");
    block.addGroup(first);
    block.addGroup(groupNamed("b"));
    std::string const names = block.getGroupNames();
    // Either order is accepted, since callers cannot rely on one. A blank follows each name, the
    // last included.
    EXPECT_TRUE(names == "a b " || names == "b a ") << names;
    auto replacement = groupNamed("a");
    block.addGroup(replacement);
    EXPECT_EQ(block.getGroup("a"), replacement);
    EXPECT_TRUE(block.groupExists("b"));
    block.deleteGroup("b");
    // The second deletion finds nothing and must leave the block as it is.
    block.deleteGroup("b");
    EXPECT_FALSE(block.groupExists("b"));
    EXPECT_EQ(block.getGroup("b"), nullptr);
}

TEST(DataBlock, AttributeNamesOfFibresObjects)
{
    zkQuorData block;
    block.addObject(makeFibres("a", 2, 2));
    block.addObject(makeFibres("b", 1, 2));
    // The mesh is here to be left out: if its attributes were listed too, the count of blanks
    // would rise above 2 * 3 = 6.
    block.addObject(makePoints("skin", GeometryType::Mesh, 2));
    std::string const names = block.getAttributeNames();
    // numVertices, id and P, once per fibres object.
    EXPECT_EQ(std::count(names.begin(), names.end(), ' '), 6);
    EXPECT_NE(names.find("numVertices "), std::string::npos);
    EXPECT_EQ(names.back(), ' ');
}

TEST(DataBlock, FunctionSetCacheIndexesNames)
{
    zkQuorData block;
    // A null function set is enough here, because the test looks only at the bookkeeping. Names,
    // sets and the index run in parallel: the index gives the position of a name in the other two.
    block.addMeshFunctionSet("skin", nullptr);
    block.addMeshFunctionSet("body", nullptr);
    EXPECT_EQ(block.meshFunctionSetIndex.at("skin"), 0u);
    EXPECT_EQ(block.meshFunctionSetIndex.at("body"), 1u);
    EXPECT_THAT(block.meshFunctionSetNames, ElementsAre("skin", "body"));

    zkQuorData target;
    target.addMeshFunctionSet("own", nullptr);
    target.appendMeshFunctionSets(block);
    EXPECT_THAT(target.meshFunctionSetNames, ElementsAre("own", "skin", "body"));
    // Positions are worked out anew for the target: "body" was at 1 in the block but lands at 2,
    // because "own" already holds place 0.
    EXPECT_EQ(target.meshFunctionSetIndex.at("body"), 2u);
    block.clearMeshFunctionSets();
    // All three containers have to be emptied together, or the index would point at entries that
    // no longer exist.
    EXPECT_TRUE(block.meshFunctionSets.empty() && block.meshFunctionSetNames.empty() &&
                block.meshFunctionSetIndex.empty());
}

// Source block for the copy tests, with one fibres object, one mesh used as an instance, a group,
// a cached function set and a sample time. The objects and the group are kept as members so that
// tests can compare pointers with what a copy holds.
class DataBlockCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = std::make_shared<zkQuorData>();
        fur = makeFibres("fur", 4, 3);
        leaf = makePoints("leaf", GeometryType::Mesh, 3);
        source->addObject(fur);
        source->addObject(leaf);
        source->instanceReferences.insert("leaf");
        // No object of this name is ever added, so it is a dangling reference that copies are
        // expected to drop.
        source->instanceReferences.insert("missing");
        source->mapAttribute(GeometryType::Fibres, "id", "fur_id");
        group = groupNamed("tips");
        group->addGroupMember("fur", 1);
        source->addGroup(group);
        source->addMeshFunctionSet("leaf", nullptr);
        source->setSampleTime(3.5f);
    }

    std::shared_ptr<zkQuorData> source;
    std::shared_ptr<ZK::GeoObject> fur, leaf;
    std::shared_ptr<zkQuorData::Group> group;
};

TEST_F(DataBlockCopy, CopiesObjectsAndSharesGroupsAndFunctionSets)
{
    auto const copy = source->deepCopy(nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->numObjects(), 2u);
    for (auto const& name : {"fur", "leaf"})
    {
        auto const original = source->getObject(name);
        auto const copied = copy->getObject(name);
        ASSERT_NE(copied, nullptr);
        // The pointers must differ while the hashes agree, which together show a real duplicate
        // with equal content.
        EXPECT_NE(copied, original);
        ZK::MurmurHash a, b;
        original->hash(a);
        copied->hash(b);
        EXPECT_EQ(a, b) << name;
    }
    EXPECT_EQ(copy->getGroup("tips"), group);
    EXPECT_THAT(copy->meshFunctionSetNames, ElementsAre("leaf"));
    EXPECT_EQ(copy->getAttributeMapping(GeometryType::Fibres, "id"), "fur_id");
    EXPECT_FLOAT_EQ(copy->getSampleTime(), 3.5f);
    EXPECT_THAT(copy->instanceReferences, ElementsAre("leaf"));
    // After copying, the instance flag is found on the source's own leaf as well as on its
    // duplicate, while the fibres object, which no reference names, stays unflagged.
    EXPECT_TRUE(leaf->getMetaDataBoolean(zkQuorData::kInstanceObjectReference, false));
    EXPECT_TRUE(copy->getObject("leaf")->getMetaDataBoolean(zkQuorData::kInstanceObjectReference, false));
    EXPECT_FALSE(copy->getObject("fur")->getMetaDataBoolean(zkQuorData::kInstanceObjectReference, false));
}

TEST_F(DataBlockCopy, IntoAnExistingTargetKeepsWhatOnlyTheTargetHas)
{
    auto target = std::make_shared<zkQuorData>();
    target->mapAttribute(GeometryType::Fibres, "width", "radius");
    target->mapAttribute(GeometryType::Fibres, "id", "old_id");
    auto own = makePoints("own", GeometryType::Particles, 2);
    // Shares its name with a source object, so the copy must replace it. The object called "own"
    // has no counterpart and must survive as the very same pointer.
    auto staleFur = makeFibres("fur", 1, 1);
    target->addObject(own);
    target->addObject(staleFur);
    auto const result = source->deepCopy(target);
    EXPECT_EQ(result, target);
    EXPECT_EQ(target->getObject("own"), own);
    EXPECT_NE(target->getObject("fur"), staleFur);
    EXPECT_EQ(target->getAttributeMapping(GeometryType::Fibres, "width"), "radius");
    EXPECT_EQ(target->getAttributeMapping(GeometryType::Fibres, "id"), "fur_id");
    // The sample time of the source reaches objects that only the target had, not just the copied
    // ones.
    EXPECT_FLOAT_EQ(target->getObject("own")->getSampleTime(), 3.5f);
}

TEST_F(DataBlockCopy, ConsumersCopyOneSharedSourceSideBySide)
{
    // The flag is already on the shared leaf before the parallel copies begin, so they find it in
    // place.
    leaf->setMetaDataBoolean(zkQuorData::kInstanceObjectReference, true);
    std::vector<std::shared_ptr<zkQuorData>> copies(16);
    // Each index writes only its own slot of a vector sized beforehand, so the results need no
    // lock.
    tbb::parallel_for(std::size_t(0), copies.size(), [&](std::size_t i) { copies[i] = source->deepCopy(nullptr); });
    for (auto const& copy : copies)
    {
        ASSERT_EQ(copy->numObjects(), 2u);
        EXPECT_TRUE(copy->getObject("leaf")->getMetaDataBoolean(zkQuorData::kInstanceObjectReference, false));
    }
}

TEST_F(DataBlockCopy, CopyDataInfoSharesInstanceObjectsOnly)
{
    auto target = std::make_shared<zkQuorData>();
    zkQuorNode::copyDataInfo(source, target);
    // The instance object is passed on as the same pointer, unlike in deepCopy. The fibres object
    // and the group stay behind.
    EXPECT_EQ(target->getObject("leaf"), leaf);
    EXPECT_EQ(target->getObject("fur"), nullptr);
    EXPECT_THAT(target->instanceReferences, ElementsAre("leaf"));
    EXPECT_THAT(target->meshFunctionSetNames, ElementsAre("leaf"));
    EXPECT_FLOAT_EQ(target->getSampleTime(), 3.5f);
    EXPECT_FALSE(target->groupExists("tips"));

    // Blocks that already share the reference stay as they are.
    zkQuorNode::copyDataInfo(source, target);
    EXPECT_THAT(target->instanceReferences, ElementsAre("leaf"));
    // The dangling name is filtered on the way to the target only; the source keeps its full set
    // of references.
    EXPECT_THAT(source->instanceReferences, ElementsAre("leaf", "missing"));
    EXPECT_EQ(target->numObjects(), 1u);

    // With either side null the call must do nothing, and getting past both lines is the whole
    // check.
    zkQuorNode::copyDataInfo(nullptr, target);
    zkQuorNode::copyDataInfo(source, nullptr);
}

namespace
{

// One triangle; with a rest pose its rest points lie at twice the distance.
std::shared_ptr<ZK::GeoObject> triangle(std::string const& name, bool restPose)
{
    using namespace ZK::AttributeTypes;
    auto mesh = std::make_shared<ZK::GeoObject>(name, GeometryType::Mesh);
    // One face with three corners, which index the three points in order. The attributes are
    // static and are written at sample 0.
    mesh->addAttribute<int>("numFaceVertices", Face, 1, Static)->writable(0.0f) = {3};
    mesh->addAttribute<int>("vertexId", FaceVarying, 3, Static)->writable(0.0f) = {0, 1, 2};
    std::vector<Imath::V3f> const points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->addAttribute<Imath::V3f>("P", Vertex, 3, Static)->writable(0.0f) = points;
    if (restPose)
    {
        // Taken by reference, so that the loop writes into the attribute itself; its three
        // elements already exist and are only assigned.
        auto& rest = mesh->addAttribute<Imath::V3f>("Pundef", Vertex, 3, Static)->writable(0.0f);
        for (std::size_t i = 0; i < points.size(); ++i)
            rest[i] = points[i] * 2.0f;
    }
    return mesh;
}

} // namespace

TEST(DataBlockMeshCache, OneFunctionSetPerObjectName)
{
    zkQuorData block;
    auto const skin = triangle("skin", false);
    auto const first = block.getTriMeshFn(skin);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isValid());
    EXPECT_EQ(block.getTriMeshFn(skin), first);
    // Keyed by name: another object of that name gets the same set.
    EXPECT_EQ(block.getTriMeshFn(triangle("skin", true)), first);
    // Three requests, one of them with a different object, have left a single cache entry.
    EXPECT_THAT(block.meshFunctionSetNames, ElementsAre("skin"));
    EXPECT_EQ(block.getTriMeshFn(nullptr), nullptr);
}

TEST(DataBlockMeshCache, RestPoseMeshesAreQueriedInTheirRestPose)
{
    zkQuorData block;
    auto const fn = block.getTriMeshFn(triangle("body", true));
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->m_positions.size(), 3u);
    // Point 1 is (1, 0, 0) in "P" and (2, 0, 0) in "Pundef", so this value tells which of the two
    // was used.
    EXPECT_EQ(fn->m_positions[1], Imath::V3f(2, 0, 0));
}

TEST(DataBlockMeshCache, CopiesShareTheFunctionSets)
{
    auto block = std::make_shared<zkQuorData>();
    auto const skin = triangle("skin", false);
    block->addObject(skin);
    // The function set is requested before the copy is made, so the block has a cached entry to
    // share.
    auto const fn = block->getTriMeshFn(skin);
    auto const copy = block->deepCopy(nullptr);
    // The copied block finds the set by the name "skin", although its object is a different one.
    EXPECT_EQ(copy->getTriMeshFn(copy->getObject("skin")), fn);
    EXPECT_NE(copy->getObject("skin"), skin);

    auto target = std::make_shared<zkQuorData>();
    zkQuorNode::copyDataInfo(block, target);
    // The set travels even though the mesh itself is not an instance here.
    ASSERT_EQ(target->meshFunctionSets.size(), 1u);
    EXPECT_EQ(target->meshFunctionSets[0], fn);
}

TEST_F(DataBlockCopy, StrandSystemsAreCopiedThroughTheirStoredForm)
{
    source->strandSystem = std::make_shared<zkQuorStrandSystem>(strandtest::strandsObject({3, 4}, 1, "guides"));
    ASSERT_EQ(source->strandSystem->strands.size(), 2u);
    auto const copy = source->deepCopy(nullptr);
    ASSERT_NE(copy->strandSystem, nullptr);
    EXPECT_NE(copy->strandSystem, source->strandSystem);
    EXPECT_EQ(copy->strandSystem->strands.size(), 2u);
    EXPECT_EQ(copy->strandSystem->systemType, 1);

    // Each strand stays where its placement puts it.
    source->strandSystem->strands[1].placementTranslation = Imath::V3f(0, 2, 0);
    // The translation lifts the point from (1, 3, 0) to (1, 5, 0). Asserting it on the source
    // first separates a wrong setup from a copy that loses the placement.
    ASSERT_EQ(source->strandSystem->strands[1].getDeformedPosition(3), Imath::V3f(1, 5, 0));
    auto const placed = source->deepCopy(nullptr);
    EXPECT_EQ(placed->strandSystem->strands[1].getDeformedPosition(3), Imath::V3f(1, 5, 0));
    EXPECT_EQ(placed->strandSystem->strands[0].getDeformedPosition(2), Imath::V3f(0, 2, 0));

    auto target = std::make_shared<zkQuorData>();
    zkQuorNode::copyDataInfo(source, target);
    ASSERT_NE(target->strandSystem, nullptr);
    // The strand system is duplicated here too, although this call shares instance objects by
    // pointer.
    EXPECT_NE(target->strandSystem, source->strandSystem);
    EXPECT_EQ(target->strandSystem->strands.size(), 2u);
}
