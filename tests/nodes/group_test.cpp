// Group: which elements each membership test admits, the errors, and the
// group it leaves on the data block.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "geometry/mesh_fixtures.h"
#include "modifier_fixture.h"
#include "nodes/zkQuorGroup.h"

using namespace ModifierTest;

namespace
{

// Particles at the given points, with ids 100 + index.
std::shared_ptr<ZK::GeoObject> particles(std::vector<V3f> const& points, std::string const& name = "pts",
                                         bool withIds = true)
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Particles);
    object->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static)->writable(0.0f) = points;
    if (withIds)
    {
        std::vector<float> ids;
        for (std::size_t i = 0; i < points.size(); ++i)
            ids.push_back(100.0f + float(i));
        object->addAttribute<float>("id", ZK::AttributeTypes::Uniform, 0, ZK::AttributeTypes::Static)
            ->writable(0.0f) = ids;
    }
    return object;
}

// Returns an empty set for a null block, an unknown group and a group without members alike. A
// test that must tell these apart has to ask the block or the group itself.
std::set<int> members(std::shared_ptr<zkQuorData> const& block, std::string const& group, std::string const& object)
{
    std::set<int> ids;
    if (block && block->getGroup(group))
        block->getGroup(group)->getObjectsSet(object, ids);
    return ids;
}

std::shared_ptr<zkQuorData> groundMesh()
{
    auto block = std::make_shared<zkQuorData>();
    auto const grid = meshfixture::makeGrid(4, 4);
    block->addObject(grid);
    // The returned function set is dropped; the call is made for what it leaves on the block,
    // where the surface tests of the node look for the mesh.
    block->getTriMeshFn(grid);
    return block;
}

} // namespace

// One row of the membership table. The settings are expression texts, as the node's parameters
// take them, and the expected ids are 100 plus the index of the point.
struct GroupCase
{
    char const* name;
    char const* mode;
    char const* radius;
    char const* expression;
    char const* sidedness;
    std::set<int> expected;
};

// Points: 0 at the origin, 1 at exactly radius 1, 2 outside the sphere; 0 to
// 3 lie on the grid surface, 4 just above it, 5 just below it, 6 far above it.
TEST(Group, MembershipByMode)
{
    std::vector<V3f> const points = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f), V3f(3.0f, 0.0f, 0.0f),
                                     V3f(2.0f, 2.0f, 0.0f), V3f(2.0f, 2.0f, 0.5f), V3f(2.0f, 2.0f, -0.5f), V3f(1.0f, 1.0f, 2.0f)};
    // The sphere includes its boundary, so the point at distance 1 is in, while a radius of 0
    // admits not even the point at the origin. An expression admits from 1 upwards: 0.999 is out,
    // and $P[2] > 0.1 yields 1 for the heights 0.5 and 2. In mode 1 the points on the surface pass
    // with every sidedness.
    GroupCase const cases[] = {
        {"sphere", "0", "1", "0", "0", {100, 101}},
        {"radius zero", "0", "0", "0", "0", {}},
        {"inside", "1", "1", "0", "0", {100, 101, 102, 103, 105}},
        {"outside", "1", "1", "0", "1", {100, 101, 102, 103, 104, 106}},
        {"close", "1", "1", "0", "2", {100, 101, 102, 103, 104, 105}},
        {"expression one", "2", "1", "1.0", "0", {100, 101, 102, 103, 104, 105, 106}},
        {"expression below one", "2", "1", "0.999", "0", {}},
        {"expression negative", "2", "1", "-3", "0", {}},
        {"expression per element", "2", "1", "$P[2] > 0.1", "0", {104, 106}},
        {"unknown mode", "7", "1", "1", "0", {}},
    };
    for (GroupCase const& c : cases)
    {
        // A new node for each row, so no setting carries over from the one before.
        NodeRun<zkQuorGroup> node;
        node.node->getParameterPtr("groupName")->setString("sel");
        node.set("mode", c.mode).set("radius", c.radius).set("expression", c.expression).set("sidedness", c.sidedness);
        // Lies between the 0.5 of the points 4 and 5 and the 2.0 of point 6, so "close" takes both
        // near ones and leaves out the far one.
        node.set("distanceFromSurface", "0.6");
        auto const result = node.run({blockWith({particles(points)}), groundMesh()});
        ASSERT_TRUE(result) << c.name << " " << node.node->errorText();
        EXPECT_EQ(members(result, "sel", "pts"), c.expected) << c.name;
    }
}

TEST(Group, ErrorsAndEmptyName)
{
    {
        // The sphere's origin is a position, and says so to the editor.
        NodeRun<zkQuorGroup> node;
        ASSERT_TRUE(node.node->getParameterPtr("origin"));
        EXPECT_EQ(node.node->getParameterPtr("origin")->type(), ZK::kParameterPoint);
    }
    {
        NodeRun<zkQuorGroup> node;
        auto const block = blockWith({particles({V3f(0.0f)})});
        // Without a group name the node passes its input through: the same block comes back and no
        // group is added.
        EXPECT_EQ(node.run({block}), block);
        EXPECT_TRUE(block->groups.empty());
    }
    {
        NodeRun<zkQuorGroup> node;
        node.node->getParameterPtr("groupName")->setString("sel");
        // Mode 1 tests against a surface, and here the mesh input is not connected.
        node.set("mode", "1");
        EXPECT_FALSE(node.run({blockWith({particles({V3f(0.0f)})})}));
        EXPECT_NE(node.node->errorText().find("No mesh input"), std::string::npos);
    }
    // The first attribute does not exist and the second holds plain floats; both must end in the
    // same message.
    for (char const* attribute : {"nothere", "id"})
    {
        NodeRun<zkQuorGroup> node;
        node.node->getParameterPtr("groupName")->setString("sel");
        node.node->getParameterPtr("attribute")->setString(attribute);
        EXPECT_FALSE(node.run({blockWith({particles({V3f(0.0f)})})}));
        EXPECT_NE(node.node->errorText().find("Please pick a vector attribute."), std::string::npos);
    }
}

TEST(Group, ListsEveryObjectAndReplacesAGroupOfItsName)
{
    NodeRun<zkQuorGroup> node;
    node.node->getParameterPtr("groupName")->setString("sel");
    // Origin and radius stay at their defaults, which have to admit the point at the origin and
    // reject the one at x = 9.
    auto const block = blockWith({particles({V3f(0.0f)}, "near"), particles({V3f(9.0f, 0.0f, 0.0f)}, "far"),
                                  particles({V3f(0.0f)}, "anonymous", false)});
    auto old = std::make_shared<zkQuorData::Group>("sel", zkQuorData::kElementGroup);
    // The member belongs to an object that is not in the block, so it could survive only if the
    // old group were extended and not replaced.
    old->addGroupMember("elsewhere", 1);
    block->addGroup(old);
    auto const result = node.run({block});
    ASSERT_TRUE(result);
    auto const group = result->getGroup("sel");
    ASSERT_NE(group, old);
    EXPECT_FALSE(group->inGroup("elsewhere"));
    EXPECT_EQ(members(result, "sel", "near"), (std::set<int>{100}));
    // An object with no admitted element is still listed in the group, with an empty set.
    EXPECT_TRUE(group->inGroup("far"));
    EXPECT_TRUE(members(result, "sel", "far").empty());
    // Without ids an element is known by its index.
    EXPECT_EQ(members(result, "sel", "anonymous"), (std::set<int>{0}));

    // An input without objects still gets the group.
    NodeRun<zkQuorGroup> empty;
    empty.node->getParameterPtr("groupName")->setString("none");
    auto const nothing = empty.run({blockWith({})});
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->getGroup("none"));
}

TEST(Group, FibresAreTestedAtTheirRootsAndGroupsNarrow)
{
    // Strands stand along +z from x = 0, 1, 2, 3; the sphere holds the
    // roots at x <= 1.5 and the tip of none.
    StrandSpec spec{rootsAlongX(4)};
    spec.length = 4.0f;
    auto const fur = makeStrands("fur", spec);
    NodeRun<zkQuorGroup> node;
    node.node->getParameterPtr("groupName")->setString("near");
    node.set("origin", "[0, 0, 0]").set("radius", "1.5");
    auto const result = node.run({blockWith({fur})});
    // The roots at x = 2 and 3 lie beyond the radius of 1.5. Strands are known by their index
    // here, not by the ids from 100 that the particles have.
    EXPECT_EQ(members(result, "near", "fur"), (std::set<int>{0, 1}));
    // Without "rootID" the roots follow from the vertex counts.
    auto const withoutRoots = makeStrands("fur", spec);
    withoutRoots->removeAttribute("rootID");
    EXPECT_EQ(members(node.run({blockWith({withoutRoots})}), "near", "fur"), (std::set<int>{0, 1}));

    // A second Group filtered by the first keeps only what both admit; the
    // tested attribute may be per strand.
    NodeRun<zkQuorGroup> narrow;
    // The sphere around x = 1 with radius 1.1 reaches the roots 0, 1 and 2, and "near" holds 0 and
    // 1, so both of these stay.
    narrow.node->getParameterPtr("groupName")->setString("narrow");
    narrow.node->getParameterPtr("group")->setString("near");
    narrow.node->getParameterPtr("attribute")->setString("Pundef");
    narrow.set("origin", "[1, 0, 0]").set("radius", "1.1");
    auto const narrowed = narrow.run({result});
    EXPECT_EQ(members(narrowed, "narrow", "fur"), (std::set<int>{0, 1}));
    // Moved to x = 2 the sphere reaches the roots 1, 2 and 3, of which only 1 is in "near". The
    // input already has a "narrow" group from the run before, which must not add its old members.
    narrow.set("origin", "[2, 0, 0]");
    auto const again = narrow.run({narrowed});
    EXPECT_EQ(members(again, "narrow", "fur"), (std::set<int>{1}));

    // The drawn points are the members' roots.
    std::vector<V3f> points;
    node.node->getDrawables(result, points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], V3f(0.0f));
    EXPECT_EQ(points[1], V3f(1.0f, 0.0f, 0.0f));
}

TEST(Group, SameMembersAtAnyThreadCount)
{
    std::set<int> reference;
    // The single-threaded pass comes first and sets the reference for 4 and 32 threads.
    for (int threads : {1, 4, 32})
    {
        NodeRun<zkQuorGroup> node;
        node.node->getParameterPtr("groupName")->setString("sel");
        node.set("origin", "[5, 5, 0]").set("radius", "3");
        auto const result = node.runWithThreads(threads, {blockWith({makeStrands("fur", {scatteredRoots(20000)})})});
        std::set<int> const found = members(result, "sel", "fur");
        // The bounds make sure that the sphere splits the 20000 strands: with none or all of them
        // admitted, the sets would agree whatever the threads did.
        EXPECT_GT(found.size(), 1000u);
        EXPECT_LT(found.size(), 19000u);
        if (reference.empty())
            reference = found;
        EXPECT_EQ(found, reference) << threads;
    }
}
