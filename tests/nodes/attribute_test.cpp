/*
 * Runs the attribute node on small in-memory strands, meshes, point objects and grooms, and
 * compares the attributes it leaves behind with values worked out by hand. The helpers in the
 * anonymous namespace build the inputs, set parameters from text and capture output. A test
 * typically builds an object, sets parameters on a run, evaluates it and reads the result from
 * that same object, because the node edits its input in place. Errors are read from the run's
 * graph and attribute mappings from the returned data. Where a groom is sampled it is the second
 * input, after the block with the geometry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <boost/filesystem.hpp>
#include <fstream>

#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTextureHandle.h"
#include "samplers/zkQuorTextureSampler.h"
#include "geometry/mesh_fixtures.h"
#include "modifier_fixture.h"
#include "nodes/zkQuorAttribute.h"
#include "strands/zkQuorStrandSystem.h"

using namespace ModifierTest;
using ::testing::HasSubstr;
namespace AT = ZK::AttributeTypes;

namespace
{

// Three straight strands of five vertices along z, 4 long, roots at x = 0, 1, 2.
std::shared_ptr<ZK::GeoObject> strands(int count = 3)
{
    // Only the roots are set here, so the five vertices and the length of 4 come from the
    // fixture's defaults. Many expected values below depend on them, such as 15 vertices for three
    // strands.
    StrandSpec spec;
    spec.roots = rootsAlongX(count);
    return makeStrands("fur", spec);
}

// Adds a static attribute and fills it in one step. The number of values is not checked against
// the detail type, so the caller must pass as many as the object has elements of that kind. The
// attribute is returned so that a caller can go on to change it, for instance to set its flags.
template <typename T>
std::shared_ptr<ZK::Attribute<T>> setAttribute(ZK::GeoObject& object, char const* name, AT::DetailType detail,
                                               std::vector<T> const& values)
{
    // It may be created with zero elements because the assignment that follows replaces the whole
    // vector and so sets the size.
    auto attribute = object.addAttribute<T>(name, detail, 0, AT::Static);
    attribute->writable(attribute->time()) = values;
    return attribute;
}

// Builds an object with nothing but "P". Point i lies at (i, 2i, 0.5), so point 2 is (2, 4, 0.5)
// and a mix-up of components shows in a comparison. There is no "numVertices", which matters for
// the braid cases further down.
std::shared_ptr<ZK::GeoObject> pointObject(ZK::GeometryType type, char const* name, int count)
{
    auto object = std::make_shared<ZK::GeoObject>(name, type);
    std::vector<V3f> P;
    for (int i = 0; i < count; ++i)
        P.emplace_back(float(i), 2.0f * float(i), 0.5f);
    setAttribute(*object, "P", AT::Vertex, P);
    return object;
}

// Everything the logger and the node write while f runs.
template <typename F>
std::string captured(F&& f)
{
    // GoogleTest allows one open capture per stream, so calls to this helper must not be nested.
    // The returned text holds all of stdout followed by all of stderr, not the order in which the
    // two were written.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    text += testing::internal::GetCapturedStderr();
    return text;
}

// A groom (system type 0) of one-segment strands standing on the xy plane at
// the given roots, with the per-strand float "density" and vector "tint".
std::shared_ptr<zkQuorStrandSystem> groom(std::vector<V3f> const& roots, std::vector<float> const& density,
                                          int systemType = 0)
{
    // The density list needs at least one entry per root, since it is indexed by strand when
    // "tint" is filled.
    auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    std::vector<V3f> P, N;
    std::vector<int> counts;
    for (V3f const& root : roots)
    {
        // Each root adds two vertices but only one normal and one count, so n roots give 2n
        // entries in "P" and n in the per-strand arrays.
        P.push_back(root);
        P.push_back(root + V3f(0, 0, 1));
        N.emplace_back(0, 0, 1);
        counts.push_back(2);
    }
    setAttribute(*object, "P", AT::Vertex, P);
    setAttribute(*object, "N", AT::Uniform, N);
    setAttribute(*object, "numVertices", AT::Uniform, counts);
    setAttribute(*object, "system_type", AT::Constant, std::vector<int>{systemType});
    setAttribute(*object, "density", AT::Uniform, density);
    auto system = std::make_shared<zkQuorStrandSystem>(object);
    // Unlike "density", which is put on the object before the system is built from it, "tint" is
    // added through the finished system. It is created with its full size because the loop writes
    // by index.
    auto tint = system->strandAttributes.addAttribute<V3f>("tint", AT::Uniform, roots.size(), AT::Static);
    auto& values = tint->writable(tint->time());
    // The first component repeats the density and the other two are fixed at 1 and 2, so a test
    // can tell from the result which component it got.
    for (std::size_t i = 0; i < roots.size(); ++i)
        values[i] = V3f(density[i], 1.0f, 2.0f);
    return system;
}

// Wraps the strand system in a data block that carries no geometry of its own, ready to be passed
// as the node's second input.
std::shared_ptr<zkQuorData> groomBlock(std::shared_ptr<zkQuorStrandSystem> const& system)
{
    auto block = std::make_shared<zkQuorData>();
    block->strandSystem = system;
    return block;
}

// Sets a parameter's value text: the text of a String parameter, the
// expression of any other.
void setText(NodeRun<zkQuorAttribute>& run, std::string const& name, std::string const& text)
{
    // A failed ASSERT returns from this function only: the failure is recorded and the calling
    // test runs on. ASSERT also needs a function returning void, which is why this is separate
    // from the chaining set below.
    auto const parameter = run.node->getParameterPtr(name);
    ASSERT_TRUE(parameter) << name;
    if (parameter->type() == ZK::kParameterString)
        parameter->setString(text);
    else
        parameter->setExpr(text);
}

// The node run, with String parameters set by their text.
struct AttributeRun : NodeRun<zkQuorAttribute>
{
    // Returns the run itself so that calls can be chained.
    AttributeRun& set(std::string const& name, std::string const& text)
    {
        setText(*this, name, text);
        return *this;
    }
    // Hides the base function so that a chain continues with this type's set, which handles String
    // parameters. The call inside must stay qualified, or the function would call itself without
    // end.
    AttributeRun& setBoolean(std::string const& name, bool value)
    {
        NodeRun<zkQuorAttribute>::setBoolean(name, value);
        return *this;
    }
};

} // namespace

TEST(AttributeNode, IdentityAndParameters)
{
    AttributeRun run;
    zkQuorNode const& node = *run.node;
    EXPECT_EQ(node.nodeTypeName(), "attribute");
    EXPECT_EQ(node.niceName(), "Attribute");
    int minimum = 0, maximum = 0;
    bool newStream = true;
    // One input is required and a second is optional; the groom tests use the second one for the
    // strand system.
    node.requires(minimum, maximum, newStream);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 2);
    EXPECT_FALSE(newStream);
    // Checks the refused numbers as well as the accepted ones: 0, 2, 5, 6 and 7 must all be turned
    // down.
    for (int type = 0; type <= 10; ++type)
        EXPECT_EQ(node.accepts(static_cast<ZK::GeometryType>(type)),
                  type == 1 || type == 3 || type == 4 || type == 8 || type == 9 || type == 10)
            << type;
    EXPECT_EQ(node.getParameterPtr("default")->asVector(), V3f(1, 1, 1));
    // With this default, switching on "setLength" alone asks for each strand's present length, so
    // nothing moves until the user edits the expression.
    EXPECT_EQ(node.getParameterPtr("setLengthValue")->getExpr(), "$length");
    EXPECT_EQ(node.getParameterPtr("setLengthValue")->geometryTypes,
              std::set<ZK::GeometryType>{ZK::GeometryType::Fibres});
    EXPECT_TRUE(node.getParameterPtr("interpolateSamples")->asBoolean());
    auto const info = zkQuorTypeRegistry::global()->getFactory("attribute")->info();
    std::vector<std::pair<std::string, std::vector<std::string>>> tabs;
    for (auto const& group : info.parameterGroups)
        tabs.emplace_back(group.name, group.parameterNames);
    // Guards the indexing that follows. More groups may come after the first four, but these four
    // must keep their place, and the names within each must keep their order.
    ASSERT_GE(tabs.size(), 4u);
    EXPECT_EQ(tabs[0].first, "Parameters");
    EXPECT_EQ(tabs[0].second, (std::vector<std::string>{"attribute", "default", "type", "detail"}));
    EXPECT_EQ(tabs[1].first, "Mapping");
    EXPECT_EQ(tabs[1].second, (std::vector<std::string>{"addMapping", "attributeformap", "mapping"}));
    EXPECT_EQ(tabs[2].first, "Groom");
    EXPECT_EQ(tabs[2].second, (std::vector<std::string>{"sampleGroom", "groomAttribute", "interpolateSamples"}));
    EXPECT_EQ(tabs[3].first, "Geometric");
    EXPECT_EQ(tabs[3].second,
              (std::vector<std::string>{"setLength", "setLengthValue", "addPref", "addRootPosition", "addTangent",
                                        "addFaceIndex", "addVertexCoords", "addArcLength", "curveBasis"}));
    EXPECT_EQ(node.getParameterPtr("addVertexCoords")->label(), "Add Per Vertex Texture Coordinates ( vtxcoord )");
    EXPECT_EQ(node.getParameterPtr("curveBasis")->label(), "RiCurve Basis ( Renderman )");
}

TEST(AttributeNode, KindsAndDetailsOnFibres)
{
    struct Case
    {
        char const* what;
        char const* type;
        char const* detail;
        char const* value;
        AT::DetailType detailType;
        // A case fills one of these two lists. An empty vector list makes the loop below read the
        // result as floats.
        std::vector<float> floats;  // expected, for a float attribute
        std::vector<V3f> vectors;   // expected, for a vector attribute
    };
    // The five vertices are evenly spaced, so $strandu is k / 4 and the expected value is strand
    // number plus a quarter per vertex: vertex 2 of strand 1 gives 1.5.
    std::vector<float> perVertex;
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 5; ++k)
            perVertex.push_back(float(s) + 0.25f * float(k));
    // The type and detail columns are parameter text, and detailType is what the node should turn
    // the detail into: "0" uniform, "1" vertex, "2" varying, "3" constant, with "9" falling back
    // to uniform. A float attribute keeps only the first component of a vector value, so [$id, 7,
    // 8] gives 0, 1, 2.
    Case const cases[] = {
        {"defaults: the first component of (1, 1, 1)", "0", "0", "[1, 1, 1]", AT::Uniform, {1, 1, 1}, {}},
        {"uniform float per strand", "0", "0", "$id * 2", AT::Uniform, {0, 2, 4}, {}},
        {"a float from a vector: its first component", "0", "0", "[$id, 7, 8]", AT::Uniform, {0, 1, 2}, {}},
        {"vector", "1", "0", "[0.1, 0.2, 0.3]", AT::Uniform, {}, {V3f(0.1f, 0.2f, 0.3f), V3f(0.1f, 0.2f, 0.3f),
                                                                   V3f(0.1f, 0.2f, 0.3f)}},
        {"type 5 is a vector", "5", "0", "[$id, 0, 1]", AT::Uniform, {}, {V3f(0, 0, 1), V3f(1, 0, 1), V3f(2, 0, 1)}},
        {"vertex", "0", "1", "$id + $strandu", AT::Vertex, perVertex, {}},
        {"varying: the same values, detail 4", "0", "2", "$id + $strandu", AT::Varying, perVertex, {}},
        {"constant: one value", "1", "3", "[4, 5, 6]", AT::Constant, {}, {V3f(4, 5, 6)}},
        {"an unknown detail is uniform", "0", "9", "$id", AT::Uniform, {0, 1, 2}, {}},
        {"uniform read at the root vertex", "0", "0", "$strandu + 1", AT::Uniform, {1, 1, 1}, {}},
    };
    for (Case const& c : cases)
    {
        // Strands and node are made anew for each case, so an attribute called "made" from one
        // case cannot satisfy the checks of the next.
        auto fur = strands();
        AttributeRun run;
        run.set("attribute", "made").set("type", c.type).set("detail", c.detail).set("default", c.value);
        ASSERT_TRUE(run.run(fur)) << c.what;
        auto const made = fur->getAttribute("made");
        ASSERT_TRUE(made) << c.what;
        EXPECT_EQ(made->detailType(), c.detailType) << c.what;
        EXPECT_EQ(made->temporalType(), AT::Static) << c.what;
        EXPECT_EQ(made->flags(), 0) << c.what;
        if (c.vectors.empty())
        {
            // The namespace has to be spelled out: the variable being declared is already in scope
            // in its own initialiser and hides the function of the same name.
            auto const& values = ModifierTest::values<float>(fur, "made");
            ASSERT_EQ(values.size(), c.floats.size()) << c.what;
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR(values[i], c.floats[i], 1e-6f) << c.what << " element " << i;
        }
        else
        {
            auto const& values = ModifierTest::values<V3f>(fur, "made");
            ASSERT_EQ(values.size(), c.vectors.size()) << c.what;
            for (std::size_t i = 0; i < values.size(); ++i)
                expectNear(values[i], c.vectors[i], 1e-6f, c.what);
        }
    }
}

// Per-vertex values are read for many strands at once where their vertices
// follow each other, and strand by strand elsewhere: each vertex gets its own
// strand's value wherever the strands lie, out of order, with vertices of no
// strand between them (left at zero) and strands without vertices.
TEST(AttributeNode, PerVertexValuesFollowEachStrandsOwnVertices)
{
    auto fur = strandsOutOfOrder();
    // The layout is read before the run and the expected values are built from it, independently
    // of how the node walks the strands.
    std::vector<int> const counts = ModifierTest::values<int>(fur, "numVertices");
    std::vector<int> const roots = ModifierTest::values<int>(fur, "rootID");
    std::vector<float> const strandu = ModifierTest::values<float>(fur, "strandu");
    AttributeRun run;
    run.set("attribute", "made").set("type", "1").set("detail", "1").set("default", "[$id * 10 + $strandu, $id, 1]");
    ASSERT_TRUE(run.run(fur));
    // Starting from zero gives the expected value for vertices that belong to no strand; the loops
    // overwrite only those a strand owns. A strand with a count of 0 writes nothing.
    std::vector<V3f> expected(12, V3f(0.0f));
    for (std::size_t s = 0; s < counts.size(); ++s)
        for (int k = 0; k < counts[s]; ++k)
        {
            // Vertex k of a strand is found from its root index, not from a running sum of the
            // counts, because the strands are not stored in order.
            std::size_t const v = std::size_t(roots[s] + k);
            double const id = double(s);
            // The comparison is exact, so the sum is formed in double and rounded to float once.
            // Strand 2 at $strandu 0.5 gives 20.5 in the first component.
            expected[v] = V3f(float(id * 10.0 + double(strandu[v])), float(id), 1.0f);
        }
    EXPECT_EQ(ModifierTest::values<V3f>(fur, "made"), expected);
}

TEST(AttributeNode, PointObjectsBraidsAndInstances)
{
    auto mesh = meshfixture::makeGrid(1, 1);
    auto particles = pointObject(ZK::GeometryType::Particles, "particles", 3);
    auto feather = pointObject(ZK::GeometryType::Feather, "feather", 2);
    auto instance = std::make_shared<ZK::GeoObject>("instance", ZK::GeometryType::Instance);
    setAttribute(*instance, "P", AT::Vertex, std::vector<V3f>{V3f(1)});
    AttributeRun run;
    run.set("attribute", "rest").set("type", "1").set("default", "$P * 2");
    // All four objects go through one evaluation, so the instance must be passed over without
    // stopping the work on the others.
    ASSERT_TRUE(run.run({blockWith({mesh, particles, feather, instance})}));
    // No detail was set on the run, and on each of these kinds the result must hold one value per
    // point.
    for (auto const& object : {mesh, particles, feather})
    {
        auto const& P = ModifierTest::values<V3f>(object, "P");
        auto const& rest = ModifierTest::values<V3f>(object, "rest");
        ASSERT_EQ(rest.size(), P.size()) << object->getName();
        // Doubling a float is exact, so the values can be compared without a tolerance.
        for (std::size_t i = 0; i < P.size(); ++i)
            EXPECT_EQ(rest[i], P[i] * 2.0f) << object->getName();
    }
    EXPECT_FALSE(instance->getAttribute("rest"));

    // Braids: no strands to count for "Uniform"; per-point details stay zero
    // (no engine runs on them); "Constant" gets its value.
    struct Case
    {
        char const* detail;
        bool fails;
        std::vector<float> values;
    };
    // Braids have "P" but no per-strand counts here. A uniform attribute therefore fails, the two
    // per-point details give three zeros instead of 3, and constant gives a single 3.
    Case const cases[] = {{"0", true, {}}, {"1", false, {0, 0, 0}}, {"2", false, {0, 0, 0}}, {"3", false, {3}}};
    for (Case const& c : cases)
    {
        auto braid = pointObject(ZK::GeometryType::Braid, "braid", 3);
        AttributeRun braidRun;
        braidRun.set("attribute", "b").set("detail", c.detail).set("default", "3");
        std::shared_ptr<zkQuorData> result;
        // The result is assigned through the reference capture because the helper returns only the
        // text, which is dropped here to keep expected error output out of the test log.
        captured([&] { result = braidRun.run(braid); });
        if (c.fails)
        {
            EXPECT_THAT(braidRun.graph->errorString(), HasSubstr("Unable to resolve element count for input object"));
            // A failed evaluation must not leave an empty or partly filled attribute on the
            // object.
            EXPECT_FALSE(braid->getAttribute("b"));
            continue;
        }
        ASSERT_TRUE(result) << c.detail;
        EXPECT_EQ(ModifierTest::values<float>(braid, "b"), c.values) << c.detail;
    }
}

TEST(AttributeNode, ReplacesAnAttributeOnlyAfterEveryElementWasComputed)
{
    auto fur = strands();
    // The expression reads "a" while a new "a" is being made, so the old values must stay readable
    // until the last element is done: 10, 20, 30 become 21, 41, 61.
    setAttribute(*fur, "a", AT::Uniform, std::vector<float>{10, 20, 30});
    setAttribute(*fur, "b", AT::Vertex, std::vector<int>(15, 4));
    AttributeRun run;
    run.set("attribute", "a").set("default", "$a * 2 + 1");
    ASSERT_TRUE(run.run(fur));
    EXPECT_EQ(ModifierTest::values<float>(fur, "a"), (std::vector<float>{21, 41, 61}));

    AttributeRun second;
    // The replacement also changes the type, from int to vector. The old integer attribute must be
    // gone afterwards, and each of the 15 vertices must have received its former 4 as the first
    // component.
    second.set("attribute", "b").set("detail", "1").set("type", "1").set("default", "[$b, 0, 0]");
    ASSERT_TRUE(second.run(fur));
    EXPECT_FALSE(fur->getAttributeAs<int>("b"));
    EXPECT_EQ(ModifierTest::values<V3f>(fur, "b"), std::vector<V3f>(15, V3f(4, 0, 0)));

    // The group filter does not restrict the assignment.
    auto block = blockWith({fur});
    AttributeRun grouped;
    grouped.set("attribute", "c").set("default", "5");
    // Only strand 1 is in the group, yet all three strands are expected to get the value 5.
    selectGroup(grouped, block, "fur", {1});
    ASSERT_TRUE(grouped.run({block}));
    EXPECT_EQ(ModifierTest::values<float>(fur, "c"), (std::vector<float>{5, 5, 5}));
}

TEST(AttributeNode, MapsAttributesForHostsAndRenderers)
{
    struct Case
    {
        char const* what;
        char const* attribute;
        char const* attributeForMap;
        char const* mapping;
        bool hasWidth;
        char const* source;    // mapped name, empty when nothing is recorded
        char const* hostName;
        char const* message;   // part of the node message, or empty
    };
    // The rules behind the table: a name in "attributeformap" wins over the node's own attribute,
    // and an empty "mapping" keeps the source name. With made, width and thickness all given,
    // width is recorded as thickness and made is not mapped at all. When both source names are
    // empty, a mapping name alone records nothing.
    Case const cases[] = {
        {"the new attribute under its own name", "made", "", "", false, "made", "made", ""},
        {"the new attribute under another name", "made", "", "made_out", false, "made", "made_out", ""},
        {"an existing attribute", "", "width", "", true, "width", "width", ""},
        {"an existing attribute renamed", "made", "width", "thickness", true, "width", "thickness", ""},
        {"a missing attribute", "", "width", "", false, "", "", "width is missing for mapping."},
        {"no names at all", "", "", "thickness", true, "", "", ""},
    };
    for (Case const& c : cases)
    {
        auto fur = strands();
        // The three strands have 15 vertices, one varying value for each.
        if (c.hasWidth)
            setAttribute(*fur, "width", AT::Varying, std::vector<float>(15, 0.1f));
        AttributeRun run;
        run.setBoolean("addMapping", true)
            .set("attribute", c.attribute)
            .set("attributeformap", c.attributeForMap)
            .set("mapping", c.mapping);
        std::shared_ptr<zkQuorData> result;
        std::string const log = captured([&] { result = run.run(fur); });
        // A missing attribute is reported in the log only. The run must still succeed and return
        // its data, even in the case that expects a message.
        ASSERT_TRUE(result) << c.what;
        std::vector<std::string> mapped;
        result->getMappedAttributes(ZK::GeometryType::Fibres, mapped);
        if (*c.source)
        {
            // Comparing the whole list also catches an extra mapping, not just a missing one.
            EXPECT_EQ(mapped, std::vector<std::string>{c.source}) << c.what;
            EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, c.source), c.hostName) << c.what;
        }
        else
            EXPECT_TRUE(mapped.empty()) << c.what;
        if (*c.message)
        {
            EXPECT_THAT(log, HasSubstr(c.message)) << c.what;
        }
    }

    // On an instance nothing is built, but the mapping is recorded.
    auto instance = std::make_shared<ZK::GeoObject>("instance", ZK::GeometryType::Instance);
    setAttribute(*instance, "P", AT::Vertex, std::vector<V3f>{V3f(1)});
    setAttribute(*instance, "colour", AT::Constant, std::vector<V3f>{V3f(1)});
    AttributeRun run;
    run.setBoolean("addMapping", true).set("attribute", "colour").set("mapping", "Cs");
    auto const result = run.run(instance);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Instance, "colour"), "Cs");
    EXPECT_EQ(ModifierTest::values<V3f>(instance, "colour"), std::vector<V3f>{V3f(1)});
}

TEST(AttributeNode, SamplesAGroomAtEachRestRoot)
{
    // Groom strands at x = 0 .. 9 on the line y = 0.3, "density" = 10 x.
    std::vector<V3f> roots;
    std::vector<float> density;
    // The groom strands are one unit apart and density rises by 10 per unit, so a sampled value
    // tells which strand it came from.
    for (int i = 0; i < 10; ++i)
    {
        roots.emplace_back(float(i), 0.3f, 0.0f);
        density.push_back(10.0f * float(i));
    }
    struct Case
    {
        char const* what;
        char const* attribute;
        char const* type;
        bool interpolate;
        bool sample;
        bool multiplied;
    };
    // With interpolation off the value is 2 times that of the nearest strand. Where sampling is
    // off, the attribute is missing or a float meets a vector, the run still succeeds and the
    // plain 2 remains.
    Case const cases[] = {
        {"nearest strand, unweighted", "density", "0", false, true, true},
        {"vector into vector, unweighted", "tint", "1", false, true, true},
        {"switched off", "density", "0", false, false, false},
        {"no such attribute", "missing", "0", false, true, false},
        {"a float attribute does not multiply a vector", "density", "1", false, true, false},
    };
    for (Case const& c : cases)
    {
        auto fur = strands(3);
        AttributeRun run;
        run.set("attribute", "made").set("type", c.type).set("default", "2");
        run.setBoolean("sampleGroom", c.sample).setBoolean("interpolateSamples", c.interpolate);
        run.set("groomAttribute", c.attribute);
        // The order of the inputs matters: the block to edit comes first, the groom second.
        ASSERT_TRUE(run.run({blockWith({fur}), groomBlock(groom(roots, density))})) << c.what;
        std::vector<float> got;
        // Vector results are reduced to their first component so that one comparison serves both
        // types.
        if (std::string(c.type) == "0")
            got = ModifierTest::values<float>(fur, "made");
        else
            for (V3f const& v : ModifierTest::values<V3f>(fur, "made"))
                got.push_back(v.x);
        ASSERT_EQ(got.size(), 3u) << c.what;
        // Strand s stands at x = s: the groom strand there is the nearest.
        for (int s = 0; s < 3; ++s)
            EXPECT_NEAR(got[static_cast<std::size_t>(s)], c.multiplied ? 2.0f * 10.0f * float(s) : 2.0f, 1e-5f)
                << c.what << " strand " << s;
        // The first component was checked above, so it is passed as its own expected value. The
        // other two are tint's 1 and 2 times the default of 2.
        if (std::string(c.attribute) == "tint")
            for (V3f const& v : ModifierTest::values<V3f>(fur, "made"))
                expectNear(v, V3f(v.x, 2.0f, 4.0f), 1e-5f, c.what);
    }

    // Weighted: the weights of the nearest strands sum to 1, so a groom of one
    // value gives that value; one that varies gives a blend of its neighbours.
    for (bool uniform : {true, false})
    {
        auto fur = strands(3);
        // "interpolateSamples" is left at its default, which is on.
        AttributeRun run;
        run.set("attribute", "made").set("default", "2").set("groomAttribute", "density");
        run.setBoolean("sampleGroom", true);
        // A constant 3 must come out as 2 * 3 = 6 whatever the weights are, provided they sum to
        // 1.
        std::vector<float> const values = uniform ? std::vector<float>(10, 3.0f) : density;
        ASSERT_TRUE(run.run({blockWith({fur}), groomBlock(groom(roots, values))}));
        auto const& got = ModifierTest::values<float>(fur, "made");
        for (int s = 0; s < 3; ++s)
        {
            float const v = got[static_cast<std::size_t>(s)];
            if (uniform)
                EXPECT_NEAR(v, 6.0f, 1e-4f) << s;
            else
            {
                // The densities run from 0 to 90, so a doubled blend lies between 0 and 180. The
                // nearest strand alone would give 20 times the strand number, so the last check
                // shows that neighbours took part; strand 0 must be above 0 for the same reason.
                EXPECT_GT(v, 0.0f) << s;
                EXPECT_LT(v, 180.0f) << s;
                EXPECT_NE(v, 20.0f * float(s)) << s;
            }
        }
    }

    // A vector groom attribute cannot make a float attribute.
    auto fur = strands(3);
    AttributeRun run;
    run.set("attribute", "made").set("groomAttribute", "tint").setBoolean("sampleGroom", true);
    // The return value is ignored because the error is read from the graph, which stays available
    // after the failed run.
    captured([&] { run.run({blockWith({fur}), groomBlock(groom(roots, density))}); });
    EXPECT_THAT(run.graph->errorString(),
                HasSubstr("Unable to sample a vector groom attribute into a new float attribute"));

    // "Constant" takes no multiplier.
    auto constant = strands(3);
    AttributeRun constantRun;
    constantRun.set("attribute", "made").set("detail", "3").set("default", "2").set("groomAttribute", "density");
    constantRun.setBoolean("sampleGroom", true);
    ASSERT_TRUE(constantRun.run({blockWith({constant}), groomBlock(groom(roots, density))}));
    EXPECT_EQ(ModifierTest::values<float>(constant, "made"), std::vector<float>{2});
}

TEST(AttributeNode, GeometricAttributesOfStrands)
{
    // Strand 0 bends, strand 1 has two vertices, strand 2 coincident ones,
    // strand 3 a single vertex.
    auto fur = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    // Strand 0 has segments of length 1, 1 and 2, which add up to the 4 expected as its arc
    // length. The last two strands have no extent, so their length is 0 and they have no
    // direction.
    std::vector<V3f> const P = {V3f(0, 0, 0), V3f(1, 0, 0), V3f(1, 1, 0), V3f(1, 3, 0),
                                V3f(5, 0, 0), V3f(5, 0, 2),
                                V3f(7, 7, 7), V3f(7, 7, 7), V3f(7, 7, 7),
                                V3f(9, 9, 9)};
    setAttribute(*fur, "P", AT::Vertex, P);
    // The counts add up to the ten points, and each root index is the sum of the counts before it:
    // 0, 4, 6, 9.
    setAttribute(*fur, "numVertices", AT::Uniform, std::vector<int>{4, 2, 3, 1});
    setAttribute(*fur, "rootID", AT::Uniform, std::vector<int>{0, 4, 6, 9});
    setAttribute(*fur, "length", AT::Uniform, std::vector<float>{4, 2, 0, 0});
    // Hidden at the start, so the check after the run shows that "addFaceIndex" makes an existing
    // attribute visible.
    setAttribute(*fur, "faceindex", AT::Uniform, std::vector<int>{3, 3, 4, 5})->setFlags(AT::Hidden);
    // The value 7 is none of those the basis options write in the table below, so an overwrite
    // would be noticed.
    setAttribute(*fur, "curveBasis", AT::Constant, std::vector<int>{7});
    AttributeRun run;
    for (char const* name : {"addPref", "addRootPosition", "addTangent", "addFaceIndex", "addArcLength"})
        run.setBoolean(name, true);
    auto const result = run.run(fur);
    ASSERT_TRUE(result);

    EXPECT_EQ(ModifierTest::values<V3f>(fur, "Pref"), P);
    EXPECT_EQ(fur->getAttribute("Pref")->detailType(), AT::Vertex);
    EXPECT_EQ(ModifierTest::values<V3f>(fur, "root"),
              (std::vector<V3f>{V3f(0, 0, 0), V3f(5, 0, 0), V3f(7, 7, 7), V3f(9, 9, 9)}));
    EXPECT_EQ(fur->getAttribute("root")->detailType(), AT::Uniform);
    // Each vertex after the root takes the direction from the vertex before it, and the root takes
    // that of the first segment. At the bend, vertex 1 of strand 0 still has (1, 0, 0) and vertex
    // 2 has (0, 1, 0). Coincident or single vertices must give zero, not the result of a division
    // by zero length.
    EXPECT_EQ(ModifierTest::values<V3f>(fur, "tangent"),
              (std::vector<V3f>{V3f(1, 0, 0), V3f(1, 0, 0), V3f(0, 1, 0), V3f(0, 1, 0), V3f(0, 0, 1),
                                V3f(0, 0, 1), V3f(0), V3f(0), V3f(0), V3f(0)}));
    EXPECT_EQ(fur->getAttribute("tangent")->detailType(), AT::Vertex);
    EXPECT_EQ(ModifierTest::values<float>(fur, "arcLength"), (std::vector<float>{4, 2, 0, 0}));
    EXPECT_FALSE(fur->getAttribute("faceindex")->isHidden());
    // "As Is" leaves an upstream basis alone.
    EXPECT_EQ(ModifierTest::values<int>(fur, "curveBasis"), std::vector<int>{7});

    std::vector<std::string> mapped;
    result->getMappedAttributes(ZK::GeometryType::Fibres, mapped);
    // Sorted so that the comparison does not depend on the order in which mappings are listed. The
    // tangent is created but must not appear among them.
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(mapped, (std::vector<std::string>{"Pref", "arcLength", "faceindex", "root"}));
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "root"), "surf_P");
    EXPECT_FALSE(fur->getAttribute("vtxcoord"));

    struct Basis
    {
        char const* option;
        std::vector<int> values;
    };
    // Option "3" must still create the attribute, with no values in it: the detail check in the
    // loop would otherwise read through a null pointer.
    Basis const bases[] = {{"1", {0}}, {"2", {1}}, {"3", {}}};
    for (Basis const& basis : bases)
    {
        auto object = strands(1);
        AttributeRun basisRun;
        basisRun.set("curveBasis", basis.option);
        ASSERT_TRUE(basisRun.run(object));
        EXPECT_EQ(ModifierTest::values<int>(object, "curveBasis"), basis.values) << basis.option;
        EXPECT_EQ(object->getAttribute("curveBasis")->detailType(), AT::Constant);
    }

    // Without a face index the switch does nothing.
    auto plain = strands(1);
    AttributeRun faceRun;
    faceRun.setBoolean("addFaceIndex", true);
    auto const plainResult = faceRun.run(plain);
    ASSERT_TRUE(plainResult);
    EXPECT_FALSE(plain->getAttribute("faceindex"));
    // An empty string is what the lookup gives when no mapping has been recorded.
    EXPECT_EQ(plainResult->getAttributeMapping(ZK::GeometryType::Fibres, "faceindex"), "");
}

TEST(AttributeNode, PrefOnPointObjectsAndTextureCoordinatesOnMeshes)
{
    for (ZK::GeometryType type : {ZK::GeometryType::Particles, ZK::GeometryType::Feather})
    {
        auto object = pointObject(type, "points", 4);
        AttributeRun run;
        // The root and tangent switches concern strands. On point objects they must be ignored
        // without failing the run, while "Pref" is still made.
        run.setBoolean("addPref", true).setBoolean("addRootPosition", true).setBoolean("addTangent", true);
        ASSERT_TRUE(run.run(object));
        EXPECT_EQ(ModifierTest::values<V3f>(object, "Pref"), ModifierTest::values<V3f>(object, "P"));
        EXPECT_EQ(object->getAttribute("Pref")->detailType(), AT::Vertex);
        EXPECT_FALSE(object->getAttribute("root"));
        EXPECT_FALSE(object->getAttribute("tangent"));
    }

    // A 2 x 1 grid (u = x / 2, v = y) and one point no face uses.
    auto data = meshfixture::gridData(2, 1);
    // The grid has six vertices, so this point gets index 6 and the attribute seven entries. A
    // normal is added with it to keep both arrays the same length.
    data.P.emplace_back(9, 9, 9);
    data.N.emplace_back(0, 0, 1);
    auto mesh = meshfixture::makeMesh(data, "grid");
    AttributeRun run;
    run.setBoolean("addVertexCoords", true);
    ASSERT_TRUE(run.run(mesh));
    auto const& coordinates = ModifierTest::values<V3f>(mesh, "vtxcoord");
    ASSERT_EQ(coordinates.size(), 7u);
    // Dividing x by 2 maps the grid's width to 0 to 1, so the vertex at (1, 1) is expected at
    // (0.5, 1, 0).
    for (std::size_t i = 0; i < 6; ++i)
        expectNear(coordinates[i], V3f(data.P[i].x / 2.0f, data.P[i].y, 0.0f), 1e-6f, std::to_string(i));
    EXPECT_EQ(coordinates[6], V3f(0));
    EXPECT_EQ(mesh->getAttribute("vtxcoord")->detailType(), AT::Vertex);
}

TEST(AttributeNode, SetLengthRedistributesStrandsInTheGroup)
{
    // The default "$length" gives every strand its own length: nothing moves.
    auto fur = strands(3);
    // Must be a copy, not a reference, because the node writes to the same object and the
    // comparison would otherwise be with itself.
    auto const before = ModifierTest::values<V3f>(fur, "P");
    AttributeRun unchanged;
    unchanged.setBoolean("setLength", true);
    ASSERT_TRUE(unchanged.run(fur));
    EXPECT_EQ(ModifierTest::values<V3f>(fur, "P"), before);

    // Strands of the group get length 2; tangents and arc lengths describe
    // the strands before.
    auto block = blockWith({fur});
    AttributeRun run;
    run.setBoolean("setLength", true).set("setLengthValue", "2").setBoolean("addArcLength", true);
    run.setBoolean("addRootPosition", true);
    // Strand 1 is left out of the group and must keep its length of 4.
    selectGroup(run, block, "fur", {0, 2});
    ASSERT_TRUE(run.run({block}));
    auto const& P = ModifierTest::values<V3f>(fur, "P");
    auto const& length = ModifierTest::values<float>(fur, "length");
    for (int s = 0; s < 3; ++s)
    {
        float const expected = s == 1 ? 4.0f : 2.0f;
        EXPECT_FLOAT_EQ(length[static_cast<std::size_t>(s)], expected) << s;
        // Vertices at the arc lengths of the old ones (the root, the middle,
        // the tip) land exactly; the others follow the strand's curve.
        for (int k : {0, 2, 4})
            expectNear(P[static_cast<std::size_t>(5 * s + k)], V3f(float(s), 0, expected * 0.25f * float(k)), 1e-5f,
                       "strand " + std::to_string(s));
        for (int k = 1; k < 5; ++k)
        {
            // The strands are straight along z, so x and y may not change at all, and z must rise
            // strictly from vertex to vertex: none may merge or change order.
            V3f const& vertex = P[static_cast<std::size_t>(5 * s + k)];
            EXPECT_EQ(vertex.x, float(s));
            EXPECT_EQ(vertex.y, 0.0f);
            EXPECT_GT(vertex.z, P[static_cast<std::size_t>(5 * s + k - 1)].z);
        }
    }
    // The lengths are now 2, 4 and 2, but arc length was taken before the change and stays 4 for
    // all three.
    EXPECT_EQ(ModifierTest::values<float>(fur, "arcLength"), (std::vector<float>{4, 4, 4}));
    EXPECT_EQ(ModifierTest::values<V3f>(fur, "root"), (std::vector<V3f>{V3f(0), V3f(1, 0, 0), V3f(2, 0, 0)}));
}

// Texture lookups through the texture sampler drive the per-element values;
// a missing or unreadable image is a clear node error that leaves the object
// as it was and the next evaluation unharmed.
TEST(AttributeNode, TexturesDriveTheValues)
{
    namespace fs = boost::filesystem;
    // Each percent sign is replaced by a random hexadecimal digit, so test runs going on at the
    // same time do not share a directory.
    fs::path const directory = fs::temp_directory_path() / fs::unique_path("quor-attribute-%%%%%%%%");
    fs::create_directories(directory);
    // Black on the left half, white on the right.
    std::vector<float> pixels;
    // Pixels are stored row by row in one channel. Columns 0 to 7 are black, so the change to
    // white lies at half the image width.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(x < 8 ? 0.0f : 1.0f);
    std::string const good = (directory / "half.exr").string();
    ASSERT_TRUE(ZK::writeImage(good, 16, 16, 1, pixels.data()));
    std::string const unreadable = (directory / "broken.exr").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the node opens the file.
    std::ofstream(unreadable) << "not an image at all";
    std::string const missing = (directory / "absent.exr").string();

    // Every call has its own graph, context and sampler, and returns the error text, which is
    // empty on success. Only the points passed in outlive it.
    auto evaluate = [](std::string const& file, std::shared_ptr<ZK::GeoObject> const& points) {
        AttributeRun run;
        run.graph->setContext(std::make_shared<zkQuorApplicationContext>());
        auto texture =
            std::static_pointer_cast<ZK::QuorTextureSampler>(ZK::QuorTextureSampler::factory->instantiate());
        texture->fileNameParameter()->setString(file);
        // With the sampler attached, "default" takes its value from the image for each point.
        run.node->getParameterPtr("default")->setSampler(texture);
        run.set("attribute", "made");
        captured([&] { run.run(points); });
        return run.graph->errorString();
    };
    auto makePoints = [] {
        auto points = pointObject(ZK::GeometryType::Particles, "points", 4);
        // Two points fall in the black half and two in the white, all well away from the edge at
        // 0.5, where filtering could mix the two.
        setAttribute(*points, "s", AT::Vertex, std::vector<float>{0.1f, 0.3f, 0.7f, 0.9f});
        setAttribute(*points, "t", AT::Vertex, std::vector<float>(4, 0.5f));
        return points;
    };

    auto first = makePoints();
    EXPECT_EQ(evaluate(good, first), "");
    // The bad images are tried between two good evaluations. Equal results before and after show
    // that a failure has no effect on later lookups.
    for (std::string const& bad : {missing, unreadable})
    {
        auto points = makePoints();
        std::string const errors = evaluate(bad, points);
        EXPECT_THAT(errors, HasSubstr("Error evaluating default parameter")) << bad;
        // The message must name the file, so that a user can tell which image failed.
        EXPECT_THAT(errors, HasSubstr(bad));
        EXPECT_FALSE(points->getAttribute("made")) << bad;
    }
    auto points = makePoints();
    EXPECT_EQ(evaluate(good, points), "");
    EXPECT_EQ(ModifierTest::values<float>(first, "made"), ModifierTest::values<float>(points, "made"));
    auto const& made = ModifierTest::values<float>(points, "made");
    ASSERT_EQ(made.size(), 4u);
    EXPECT_NEAR(made[0], 0.0f, 1e-4f);
    EXPECT_NEAR(made[1], 0.0f, 1e-4f);
    EXPECT_NEAR(made[2], 1.0f, 1e-4f);
    EXPECT_NEAR(made[3], 1.0f, 1e-4f);
    // With an error code argument the removal reports failure instead of throwing, so a clean-up
    // problem does not fail the test.
    boost::system::error_code ignored;
    fs::remove_all(directory, ignored);
}

TEST(AttributeNode, SameAtAnyThreadCount)
{
    std::vector<V3f> groomRoots;
    std::vector<float> density;
    for (int i = 0; i < 200; ++i)
    {
        // The fractional parts of these multiples spread the roots over a 10 by 10 square without
        // a random generator, so every run has the same groom. Root 1 lies near (6.18, 4.14).
        groomRoots.emplace_back(std::fmod(float(i) * 0.618034f, 1.0f) * 10.0f,
                                std::fmod(float(i) * 0.414214f, 1.0f) * 10.0f, 0.0f);
        density.push_back(float(i % 7));
    }
    auto const system = groom(groomRoots, density);
    // Takes a function that makes the inputs, a function that sets up the node, and two lists of
    // names to compare: vector attributes first, then float ones.
    expectSameAtAnyThreadCount<zkQuorAttribute>(
        [&] {
            // New strands are made on each call because the node changes them in place; the groom
            // system is built once and shared by all runs.
            StrandSpec spec;
            spec.roots = scatteredRoots(9000);
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", spec)}),
                                                            groomBlock(system)};
        },
        [](NodeRun<zkQuorAttribute>& run) {
            // The run passed in here is the plain base type, so its String parameters go through
            // the helper, while the others use the run's own set.
            setText(run, "attribute", "made");
            setText(run, "groomAttribute", "tint");
            run.set("type", "1").set("detail", "1").set("default", "[$strandu, $id, 1]");
            run.setBoolean("sampleGroom", true);
            // Each strand gets a different target length, from 1 for strand 0 to 9.999 for strand
            // 8999, so values written to the wrong strand would show.
            run.setBoolean("setLength", true).set("setLengthValue", "1 + $id * 0.001");
            run.setBoolean("addTangent", true).setBoolean("addArcLength", true);
        },
        {"made", "P", "tangent"}, {"arcLength", "length"});
}
