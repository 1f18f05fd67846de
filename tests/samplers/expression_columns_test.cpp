#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorParameter.h"
#include "samplers_test_support.h"

namespace
{

using V3f = Imath::V3f;

float const kInf = std::numeric_limits<float>::infinity();
float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kTiny = std::numeric_limits<float>::denorm_min();

// Strands' values (one per uniform index) and vertices' values (one per
// vertex index), through the edges of float arithmetic: signed zeros,
// infinities, NaN, subnormals, the largest floats, ints no float holds.
struct Elements
{
    std::vector<float> id;
    std::vector<int> count;
    std::vector<float> u;
    std::vector<V3f> P;
    std::vector<Imath::C3f> Cd;
    std::vector<float> time{2.5f};

    Elements()
    {
        float const specials[] = {0.0f, -0.0f, 1.0f, -2.5f, kInf, -kInf, kNaN, kTiny, -kTiny, 3.4e38f, -3.4e38f,
                                  1e-30f, 0.1f, 7.0f, 16777217.0f, 0.3333333f};
        int const ints[] = {0, -1, 16777217, 2147483647, -2147483647 - 1, 3, 100, -99};
        int const n = static_cast<int>(sizeof(specials) / sizeof(specials[0]));
        for (int s = 0; s < 37; ++s)
        {
            id.push_back(specials[s % n] * (s < n ? 1.0f : 0.5f));
            count.push_back(ints[s % 8]);
        }
        // More vertices than one pass of columns takes, not a multiple of it.
        for (int v = 0; v < 613; ++v)
        {
            float const a = specials[v % n];
            float const b = specials[(v * 7 + 3) % n];
            float const c = specials[(v * 11 + 5) % n];
            u.push_back(static_cast<float>(v) * 0.37f - 40.0f);
            P.emplace_back(a, b, static_cast<float>(v) * -0.125f);
            Cd.emplace_back(c, a * 0.5f, b + 1.0f);
        }
    }
};

// A context whose "id" and "count" follow the uniform cell, "u", "P" and
// "Cd" the vertex cell, and "time" no cell (a graph variable).
struct ColumnsContext
{
    Elements elements;
    std::shared_ptr<SamplerTest::ElementContext> context = std::make_shared<SamplerTest::ElementContext>();
    int otherCell = 0;

    ColumnsContext()
    {
        auto add = [&](char const* name, auto const& values, int const* cell) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            auto variable = std::make_shared<zkQuorAttrVarType<T>>(&values);
            if (cell)
                variable->followIndex(cell);
            else
                variable->setIndex(0);
            context->variables[name] = variable;
        };
        add("id", elements.id, &context->uniform);
        add("count", elements.count, &context->uniform);
        add("u", elements.u, &context->vertex);
        add("P", elements.P, &context->vertex);
        add("Cd", elements.Cd, &context->vertex);
        add("time", elements.time, nullptr);
        add("elsewhere", elements.u, &otherCell);
        context->localVariables["k"] = std::make_shared<zkQuorLocalVar>();
    }
};

bool sameBits(V3f const& a, V3f const& b)
{
    return std::memcmp(&a, &b, sizeof(V3f)) == 0;
}

} // namespace

// Arithmetic on numbers and attribute variables, read at many elements in one
// go, gives the bits of the expression library's own reads one element at a
// time: each vertex of a strand with the strand's per-strand values, across
// passes of columns, through NaN, infinities, signed zeros, subnormals and
// ints no float holds, with a variable that follows no element.
TEST(ExpressionColumns, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    char const* const texts[] = {
        "[$u, $id * 0.0001, 1]",
        "$id * 0.0001",
        "$u",
        "$P",
        "$Cd * 2 - $P",
        "-$P + [$id, -$u, -0]",
        // Two NaNs of either sign: the first operand's answers.
        "-$P * $id",
        "$id + -$P",
        "$id * -$P",
        "$id / $u",
        "$u / 0",
        "0 / $u",
        "-$id",
        "-(1 + 2) * $u",
        "$count * 1",
        "$count + $id",
        "[$P, $Cd, $u]",
        "$P * $P / ($u - $id) + $time",
        "$time * 3",
        "($u + 1e308) * 1e10",
        "$P - $P",
        "[1, 2, 3] * $id + [$u, $u, $u] / [3, 0, -0]",
        "((($u * 3) - 2) * ($id + 0.5)) / 7",
        // What double rounding leaves, made large enough to show in a float:
        // another operation, order or precision shows here.
        "($u / 3 * 3 - $u) * 1e20",
        "($u * 0.1 - $u / 10) * 1e18",
        "($u + 0.1 - 0.1 - $u) * 1e17",
        "[$u / 7 * 7 - $u, $P / 3 * 3 - $P, -($u * 0.7 + 0.3 - 0.3 - $u * 0.7)] * 1e19",
    };
    ColumnsContext fixture;
    auto& context = *fixture.context;
    int const vertices = static_cast<int>(fixture.elements.u.size());
    int const strands = static_cast<int>(fixture.elements.id.size());
    // Vertex v belongs to strand v % strands: the per-strand index comes from
    // a list, the vertex index runs.
    std::vector<int> strandOf;
    for (int v = 0; v < vertices; ++v)
        strandOf.push_back(v % strands);

    struct Layout
    {
        char const* what;
        ZK::IndexSequence uniform;
        ZK::IndexSequence vertex;
        int count;
    };
    Layout const layouts[] = {
        {"vertices, strand from a list", {0, 0, strandOf.data()}, {0, 1, nullptr}, vertices},
        {"vertices of one strand", {5, 0, nullptr}, {100, 1, nullptr}, 300},
        {"strands at listed vertices", {0, 1, nullptr}, {0, 0, strandOf.data() + 7}, strands},
        {"every third vertex backwards", {3, 0, nullptr}, {vertices - 1, -3, nullptr}, vertices / 3},
        {"one element", {36, 0, nullptr}, {612, 1, nullptr}, 1},
    };
    for (char const* text : texts)
    {
        SamplerTest::TestNode node;
        node.colour->setExpr(text);
        for (Layout const& layout : layouts)
        {
            // Each way on a query of its own: both refuse the same first
            // value that breaks the parameter's rule (a finite colour).
            context.errors.clear();
            std::vector<V3f> many(std::size_t(layout.count), V3f(-7.0f));
            ASSERT_TRUE(SamplerTest::query(node.colour, fixture.context)
                            .elementValues(&context.uniform, layout.uniform, &context.vertex, layout.vertex,
                                           layout.count, many.data()))
                << text << ", " << layout.what;
            std::vector<std::string> const refusedByMany = context.errors;
            context.errors.clear();
            zkQuorParameterQuery const q = SamplerTest::query(node.colour, fixture.context);
            for (int i = 0; i < layout.count; ++i)
            {
                context.uniform = layout.uniform.at(i);
                context.vertex = layout.vertex.at(i);
                V3f const one = q.asVector();
                ASSERT_TRUE(sameBits(many[std::size_t(i)], one))
                    << text << ", " << layout.what << ", element " << i << ": " << many[std::size_t(i)]
                    << " against " << one;
            }
            EXPECT_EQ(refusedByMany, context.errors) << text << ", " << layout.what;
        }
    }
}

// What the columns do not take is left to the element reads, with nothing
// written: calls, comparisons, conditions, subscripts, assignments, a node's
// local variables, a variable that follows neither cell, and indices outside
// a variable's elements.
TEST(ExpressionColumns, WhatTheyDoNotTakeIsLeftToTheElementReads)
{
    ColumnsContext fixture;
    auto& context = *fixture.context;
    struct Case
    {
        char const* text;
        ZK::IndexSequence uniform;
        ZK::IndexSequence vertex;
        int count;
    };
    ZK::IndexSequence const strand{2, 0, nullptr};
    ZK::IndexSequence const run{0, 1, nullptr};
    int const pastTheStrands[] = {3, 37, 4};
    int const beforeTheStrands[] = {3, -1, 4};
    Case const cases[] = {
        {"sin($u)", strand, run, 10},
        {"$u < 2", strand, run, 10},
        {"$u > 1 ? 1 : 2", strand, run, 10},
        {"$P[1]", strand, run, 10},
        {"a = $u; a * 2", strand, run, 10},
        {"$u * $k", strand, run, 10},
        {"$elsewhere + 1", strand, run, 10},
        {"$u % 2", strand, run, 10},
        {"$u ^ 2", strand, run, 10},
        {"!$u", strand, run, 10},
        {"$u * 2", strand, {600, 1, nullptr}, 20},
        {"$u * 2", strand, {5, -1, nullptr}, 7},
        {"$id * 2", {0, 0, pastTheStrands}, run, 3},
        {"$id * 2", {0, 0, beforeTheStrands}, run, 3},
    };
    for (Case const& c : cases)
    {
        SamplerTest::TestNode node;
        node.colour->setExpr(c.text);
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, fixture.context);
        std::vector<V3f> many(std::size_t(c.count), V3f(-7.0f));
        EXPECT_FALSE(q.elementValues(&context.uniform, c.uniform, &context.vertex, c.vertex, c.count, many.data()))
            << c.text;
        for (V3f const& value : many)
            EXPECT_TRUE(sameBits(value, V3f(-7.0f))) << c.text << ": nothing written";
    }
}
