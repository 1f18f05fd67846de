// Modifiers that rewrite "length" give a strand without segments (one vertex,
// or none) a length of 0, and leave the vertex of a one-vertex strand alone,
// whatever stale value the strand came with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "feathers/feather_fixtures.h"
#include "modifier_fixture.h"

using namespace ModifierTest;

// The fixture's strands have three, zero and one vertices, in that order, so vertex 3 is the whole
// of the last strand. The first strand is the control: its length must match its points after the
// run.
TEST(StrandsWithoutSegments, GetLengthZero)
{
    struct Case
    {
        char const* type;
        std::vector<std::pair<char const*, char const*>> settings;
        // A function rather than a list, so that each case builds its own objects and no run sees
        // what an earlier one changed.
        std::function<std::vector<std::shared_ptr<zkQuorData>>()> more;  // inputs after the fibres
    };
    auto const nothing = [] { return std::vector<std::shared_ptr<zkQuorData>>{}; };
    auto const sphere = [] {
        return std::vector<std::shared_ptr<zkQuorData>>{
            blockWith({feathertest::sphereMesh(V3f(0.0f, 0.0f, 2.0f), 1.0f)})};
    };
    // The same strands moved by 1 in x: the vertex counts match, and the blend has a distance to
    // cover.
    auto const target = [] {
        auto shifted = strandsWithoutSegments();
        for (V3f& p : shifted->getAttributeAs<V3f>("P")->writable(0.0f))
            p.x += 1.0f;
        return std::vector<std::shared_ptr<zkQuorData>>{blockWith({shifted})};
    };
    // Scraggle needs maintainLength off, since with it on the node leaves "length" as it was.
    // Resolve appears twice to cover smoothing without a collider and collision against the
    // sphere.
    std::vector<Case> const cases = {
        {"curl", {{"curl", "0.3"}}, nothing},
        {"scraggle", {{"maintainLength", "0"}, {"scraggle", "0.5"}}, nothing},
        {"blend", {{"blend", "0.5"}}, target},
        {"resolve", {{"doCollision", "0"}, {"doSmooth", "1"}}, nothing},
        {"resolve", {{"doCollision", "1"}}, sphere},
    };
    for (Case const& c : cases)
    {
        // The last setting's key tells the two resolve cases apart in a failure message.
        std::string const label = std::string(c.type) + " " + c.settings.back().first;
        auto fur = strandsWithoutSegments();
        // Copied before the run, because a node may change the object in place.
        V3f const single = positions(fur)[3];
        std::vector<std::shared_ptr<zkQuorData>> inputs = {blockWith({fur})};
        for (auto const& block : c.more())
            inputs.push_back(block);
        auto const [result, errors] = runNodeOfType(c.type, c.settings, inputs);
        ASSERT_TRUE(result) << label << ": " << errors;
        auto const object = result->getObject(0);
        std::vector<V3f> const& after = positions(object);
        std::vector<float> const& lengths = values<float>(object, "length");
        ASSERT_EQ(3u, lengths.size()) << label;
        EXPECT_FLOAT_EQ(strandLength(after, 0, 3), lengths[0]) << label;
        EXPECT_EQ(0.0f, lengths[1]) << label << ": no vertices";
        EXPECT_EQ(0.0f, lengths[2]) << label << ": one vertex";
        if (std::string(c.type) != "blend") // Blend moves every vertex, the root included
        {
            EXPECT_EQ(single, after[3]) << label;
        }
    }
}
