// Resample: new vertex counts per strand and the per-vertex data that follow
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathColor.h>

#include "modifier_fixture.h"
#include "nodes/zkQuorResample.h"

using namespace ModifierTest;

namespace
{

// Three straight strands along +z of lengths 4, 1 and 0.25 with 5, 3 and 2
// vertices, a per-vertex float "w" (the vertex's height), a per-vertex int
// "tag", a hidden per-vertex Vec3 "rest" and a per-strand "length".
std::shared_ptr<ZK::GeoObject> mixedStrands()
{
    using namespace ZK::AttributeTypes;
    // The three strands hold 5 + 3 + 2 = 10 vertices in all, and every per-vertex list below must
    // end up with exactly that size to run along "P".
    auto object = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    std::vector<int> const counts = {5, 3, 2};
    std::vector<float> const lengths = {4.0f, 1.0f, 0.25f};
    std::vector<int> roots;
    std::vector<V3f> P;
    std::vector<float> w, strandu;
    std::vector<int> tags;
    for (std::size_t s = 0; s < counts.size(); ++s)
    {
        // The root index is read before the strand's own vertices are added, so it is the running
        // count of those before it: 0, 5 and 8.
        roots.push_back(static_cast<int>(P.size()));
        for (int k = 0; k < counts[s]; ++k)
        {
            // The division needs at least two vertices in each strand; a count of 1 would give 0 /
            // 0 here.
            float const u = float(k) / float(counts[s] - 1);
            P.emplace_back(float(s), 0.0f, u * lengths[s]);
            w.push_back(u * lengths[s]);
            strandu.push_back(u);
            // Strand 0 gets the tags 0 to 4, which equal its old vertex indices. The interpolation
            // test relies on that to see which old vertex an int was taken from.
            tags.push_back(100 * int(s) + k);
        }
    }
    object->addAttribute<int>("numVertices", Uniform, 0, Static)->writable(0.0f) = counts;
    object->addAttribute<int>("rootID", Uniform, 0, Static)->writable(0.0f) = roots;
    object->addAttribute<float>("length", Uniform, 0, Static)->writable(0.0f) = lengths;
    object->addAttribute<V3f>("P", Vertex, 0, Static)->writable(0.0f) = P;
    object->addAttribute<float>("w", Vertex, 0, Static)->writable(0.0f) = w;
    object->addAttribute<float>("strandu", Vertex, 0, Static)->writable(0.0f) = strandu;
    object->addAttribute<int>("tag", Vertex, 0, Static)->writable(0.0f) = tags;
    auto rest = object->addAttribute<V3f>("rest", Vertex, 0, Static);
    // "rest" starts as an exact copy of "P", so any later difference between the two means that
    // they were resampled in different ways.
    rest->writable(0.0f) = P;
    rest->setFlags(Hidden);
    return object;
}

struct Resampled
{
    std::vector<int> counts;
    std::vector<int> roots;
    std::vector<float> strandu;
    std::vector<V3f> P;
};

Resampled resampled(std::shared_ptr<ZK::GeoObject> const& object)
{
    // The values fill the struct by position, so their order here must match the order of its
    // fields.
    return {values<int>(object, "numVertices"), values<int>(object, "rootID"), values<float>(object, "strandu"),
            values<V3f>(object, "P")};
}

} // namespace

// One row of the table: three parameter expressions as text and the vertex counts expected for the
// strands of length 4, 1 and 0.25, in that order.
struct CountCase
{
    char const* name;
    char const* resampleBy;
    char const* segmentCount;
    char const* minSegmentLength;
    std::vector<int> counts;
};

TEST(Resample, VertexCounts)
{
    // By length, a strand gets its length divided by the minimum, truncated: at 0.3 the lengths 4,
    // 1 and 0.25 give 13.3, 3.3 and 0.83, hence 13, 3 and 0. A minimum of 0 acts as 0.005, since 4
    // / 0.005 = 800. The fixed modes never go below 2.
    CountCase const cases[] = {
        {"fixed", "0", "10", "0.1", {10, 10, 10}},
        {"fixed below two", "0", "1", "0.1", {2, 2, 2}},
        {"fixed zero", "0", "0", "0.1", {2, 2, 2}},
        {"fixed negative", "0", "-4", "0.1", {2, 2, 2}},
        {"other mode counts", "5", "3", "0.1", {3, 3, 3}},
        {"by length", "1", "10", "0.1", {40, 10, 2}},
        {"shorter than a segment", "1", "10", "0.3", {13, 3, 0}},
        {"between one and two segments", "1", "10", "0.2", {20, 5, 1}},
        {"minimum raised", "1", "10", "0", {800, 200, 50}},
    };
    for (CountCase const& c : cases)
    {
        // A new node for each row keeps a parameter set by one row from reaching the next.
        NodeRun<zkQuorResample> node;
        node.set("resampleBy", c.resampleBy).set("segmentCount", c.segmentCount);
        node.set("minSegmentLength", c.minSegmentLength);
        auto const result = node.run(mixedStrands());
        ASSERT_TRUE(result) << c.name;
        auto const object = result->getObject("fur");
        Resampled const r = resampled(object);
        EXPECT_EQ(r.counts, c.counts) << c.name;
        int total = 0;
        for (std::size_t s = 0; s < c.counts.size(); ++s)
        {
            // A root is the sum of the new counts before it. A strand left without vertices still
            // gets a root, equal to the total so far.
            EXPECT_EQ(r.roots[s], total) << c.name;
            int const n = c.counts[s];
            for (int k = 0; k < n; ++k)
            {
                // A strand of a single vertex, as in the row with counts 20, 5 and 1, has no span
                // to divide by; its parameter is 0.
                float const u = n > 1 ? float(k) / float(n - 1) : 0.0f;
                // The comparison is exact because k / (n - 1) in single precision is the expected
                // value itself, not an approximation of it.
                EXPECT_EQ(r.strandu[std::size_t(total + k)], u) << c.name;
                // Straight strands stay straight; the root stays in place.
                V3f const p = r.P[std::size_t(total + k)];
                EXPECT_FLOAT_EQ(p.x, float(s)) << c.name;
                EXPECT_TRUE(std::isfinite(p.z)) << c.name;
            }
            // With counts 13, 3 and 0 the total is already 16 at the last strand, one past the end
            // of "P", so the root may only be read when there is one.
            if (n > 0)
            {
                EXPECT_EQ(r.P[std::size_t(total)], V3f(float(s), 0.0f, 0.0f)) << c.name;
            }
            total += n;
        }
        // Every per-vertex attribute now has the new vertex count; the
        // per-strand length is kept.
        for (char const* name : {"w", "strandu"})
            EXPECT_EQ(values<float>(object, name).size(), std::size_t(total)) << c.name << name;
        EXPECT_EQ(values<int>(object, "tag").size(), std::size_t(total)) << c.name;
        EXPECT_EQ(values<V3f>(object, "rest").size(), std::size_t(total)) << c.name;
        EXPECT_EQ(values<float>(object, "length"), (std::vector<float>{4.0f, 1.0f, 0.25f})) << c.name;
    }
}

TEST(Resample, SplineAndLinearReEvaluateEveryPerVertexAttribute)
{
    for (char const* mode : {"0", "1", "2"})
    {
        NodeRun<zkQuorResample> node;
        node.set("segmentCount", "9").set("interpolationType", mode);
        auto const object = node.run(mixedStrands())->getObject("fur");
        std::vector<float> const& w = values<float>(object, "w");
        std::vector<V3f> const& P = values<V3f>(object, "P");
        std::vector<V3f> const& rest = values<V3f>(object, "rest");
        std::vector<int> const& tags = values<int>(object, "tag");
        // Strand 0: heights 0, 1, 2, 3, 4 at 5 old vertices become 9 heights:
        // linear ones, or the spline's, which keep the old heights at the old
        // vertices, are flat at the root and the tip and straight between.
        float const spline[] = {0.0f, 0.375f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.625f, 4.0f};
        for (int k = 0; k < 9; ++k)
        {
            // The spline's 0.375 is a cubic from 0 to 1 with slope 0 at the root and 1 at the next
            // vertex: halfway it gives 0.5 - 1/8. The tip mirrors it with 3.5 + 1/8 = 3.625.
            float const height = std::string(mode) == "0" ? spline[k] : 4.0f * float(k) / 8.0f;
            EXPECT_NEAR(w[std::size_t(k)], height, 1e-5f) << mode << " " << k;
            EXPECT_NEAR(P[std::size_t(k)].z, height, 1e-5f) << mode << " " << k;
            EXPECT_EQ(rest[std::size_t(k)], P[std::size_t(k)]) << mode;
            // Ints are not blended but taken from the nearest old vertex, a tie going to the
            // higher one. New vertex 3 lies at old position 1.5 and takes tag (3 + 1) / 2 = 2.
            EXPECT_EQ(tags[std::size_t(k)], (k + 1) / 2) << mode << " " << k;
        }
    }
}

TEST(Resample, EmptyMalformedAndHugeInputs)
{
    using namespace ZK::AttributeTypes;
    {
        // An object without strands stays empty; its strandu is emptied.
        auto const object = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
        object->addAttribute<int>("numVertices", Uniform, 0, Static);
        object->addAttribute<int>("rootID", Uniform, 0, Static);
        object->addAttribute<V3f>("P", Vertex, 0, Static);
        object->addAttribute<float>("strandu", Vertex, 4, Static);
        NodeRun<zkQuorResample> node;
        auto const result = node.run(object);
        ASSERT_TRUE(result);
        // The node edits the object it is handed, so the results are read from the input itself,
        // here and in the blocks below.
        EXPECT_TRUE(values<float>(object, "strandu").empty());
        EXPECT_TRUE(values<int>(object, "numVertices").empty());
    }
    {
        // A strand without vertices and one that runs past "P" keep no
        // vertices; a per-vertex attribute of another size than "P" does
        // not run along the vertices and is left alone.
        auto const object = mixedStrands();
        // The last strand starts at vertex 8 and claims 9, which would end at 17 while "P" holds
        // only 10.
        object->getAttributeAs<int>("numVertices")->writable(0.0f) = {5, 0, 9};
        object->addAttribute<float>("short", Vertex, 2, Static);
        NodeRun<zkQuorResample> node;
        node.set("segmentCount", "4");
        ASSERT_TRUE(node.run(object));
        EXPECT_EQ(values<int>(object, "numVertices"), (std::vector<int>{4, 0, 0}));
        EXPECT_EQ(values<int>(object, "rootID"), (std::vector<int>{0, 4, 4}));
        EXPECT_EQ(values<V3f>(object, "P").size(), 4u);
        EXPECT_EQ(values<float>(object, "short").size(), 2u);
    }
    {
        // A vertex count beyond what "rootID" can index is refused.
        auto const object = mixedStrands();
        // Each long strand asks for 1.5e7 / 0.01 = 1.5e9 vertices, which an int still holds; only
        // their sum of 3e9 goes beyond 2147483647. The check must therefore cover the total.
        object->getAttributeAs<float>("length")->writable(0.0f) = {1.5e7f, 1.5e7f, -3.0f};
        NodeRun<zkQuorResample> node;
        node.set("resampleBy", "1").set("minSegmentLength", "0.01");
        EXPECT_FALSE(node.run(object));
        EXPECT_NE(node.node->errorText().find("more than a fibres object can index"), std::string::npos);
        // The advice names the setting of the mode that asked for so many.
        struct Mode
        {
            char const* resampleBy;
            char const* setting;
            char const* value;
            char const* advice;
        };
        for (Mode const& mode : {Mode{"1", "minSegmentLength", "0.01", "raise the minimum segment length."},
                                 Mode{"0", "segmentCount", "2000000000", "lower the segment count."}})
        {
            NodeRun<zkQuorResample> overflow;
            // In the fixed mode, three strands of 2e9 vertices each overflow in the same way.
            overflow.set("resampleBy", mode.resampleBy).set(mode.setting, mode.value);
            EXPECT_FALSE(overflow.run(object));
            std::string const text = overflow.node->errorText();
            EXPECT_EQ(text.substr(text.find("; ") + 2), std::string(mode.advice) + "\n") << mode.setting;
        }
        // The same object serves again after the refusals. A length that is not a number or is
        // negative gives no vertices, while 1 / 0.1 gives 10.
        object->getAttributeAs<float>("length")->writable(0.0f) = {1.0f, NAN, -3.0f};
        object->getAttributeAs<int>("numVertices")->writable(0.0f) = {5, 3, 2};
        NodeRun<zkQuorResample> again;
        again.set("resampleBy", "1").set("minSegmentLength", "0.1");
        ASSERT_TRUE(again.run(object));
        EXPECT_EQ(values<int>(object, "numVertices"), (std::vector<int>{10, 0, 0}));
    }
    {
        // Every time sample of a keyed attribute follows the new layout.
        auto const object = mixedStrands();
        auto const keyed = object->addAttribute<V3f>("Pkeyed", Vertex, 10, Dynamic);
        // Writing at time 1 adds a second sample beside the first. Both must shrink from 10 values
        // to 3 strands x 3 vertices = 9.
        keyed->writable(1.0f) = std::vector<V3f>(10, V3f(1.0f));
        NodeRun<zkQuorResample> node;
        node.set("segmentCount", "3");
        ASSERT_TRUE(node.run(object));
        EXPECT_EQ(keyed->numSamples(), 2u);
        for (auto const& sample : keyed->samples())
            EXPECT_EQ(sample.second.size(), 9u);
    }
}

TEST(Resample, SameResultAtAnyThreadCount)
{
    StrandSpec spec{scatteredRoots(5000)};
    spec.vertices = 7;
    expectSameAtAnyThreadCount<zkQuorResample>(
        [&] {
            // The strands are built anew on every call, since the node changes its input and a
            // second run would otherwise start from resampled strands.
            auto object = makeStrands("fur", spec);
            // Bend the strands so that the spline has something to do.
            for (V3f& p : object->getAttributeAs<V3f>("P")->writable(0.0f))
                p.x += 0.1f * p.z * p.z;
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({object})};
        },
        [](NodeRun<zkQuorResample>& node) { node.set("segmentCount", "13"); }, {"P"}, {"strandu"});
}
