// The batch tangent query the smooth brush sums its neighbours' directions
// with: its tangents are vinterpolate's, and its sixteen-lane path gives the
// same bits as the portable one.
#include "foundation/zkUtils.h"
#include "strands/zkQuorStrand.h"
#include "strands/zkQuorTangentKernels.h"
#include "strands/zkQuorCurveValues.h"

#include <gtest/gtest.h>

#include <Imath/ImathQuat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using V3f = Imath::V3f;

// Restores the process-wide choice of path whatever a test does.
struct WidePath
{
    // The destructor sets the wide path on, not back to what it was before. Two of these must
    // therefore not be nested: when the inner one ends, the outer one's choice is lost.
    explicit WidePath(bool on) { ZK::TangentKernels::setWide(on); }
    ~WidePath() { ZK::TangentKernels::setWide(true); }
};

// A bent strand of `count` vertices with random steps; every `repeat`-th
// step is left out, so the strand has segments of no length.
zkQuorStrand randomStrand(std::mt19937& random, int count, int repeat)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    zkQuorStrand strand;
    V3f p(unit(random), 0.0f, unit(random));
    // Steps climb by 0.2 to 0.3 and lean sideways by at most 0.1, so the strand starts out growing
    // upwards and bends as the step drifts.
    V3f step(0.1f * unit(random), 0.2f + 0.1f * std::fabs(unit(random)), 0.1f * unit(random));
    std::vector<V3f> points;
    for (int i = 0; i < count; ++i)
    {
        points.push_back(p);
        // With repeat 3 the position is not advanced after vertex 2, so vertices 2 and 3 coincide.
        // With repeat 1 it never advances, and the whole strand is one point with no length.
        if (repeat == 0 || (i + 1) % repeat != 0)
            p += step;
        step += V3f(0.03f * unit(random), 0.01f * unit(random), 0.03f * unit(random));
    }
    strand.setAllRawPositions(points);
    strand.surfaceNormal = V3f(0.0f, 1.0f, 0.0f);
    // Comes after the positions and the normal are set, as the arc lengths and tables the tests
    // read are built from them.
    strand.prepareCurve();
    return strand;
}

struct Sums
{
    // Each array has one element more than there are lengths. Only the first count elements are
    // offered to the query, so the last one shows a write that runs over.
    explicit Sums(std::size_t count) : x(count + 1, 0.0f), y(count + 1, 0.0f), z(count + 1, 0.0f)
    {
        // One guard past the end, which the query must leave alone.
        x[count] = y[count] = z[count] = 7.0f;
    }
    std::vector<float> x, y, z;
};

Sums sumOf(std::vector<float> const& lengths, std::vector<zkQuorStrand::Turned> const& neighbours)
{
    Sums sums(lengths.size());
    // The size passed is that of lengths, not of the arrays, which keeps the guard element outside
    // the range the query may write.
    zkQuorStrand::sumTurnedTangents(lengths.data(), lengths.size(), neighbours.data(), neighbours.size(),
                                    sums.x.data(), sums.y.data(), sums.z.data());
    return sums;
}

bool sameBits(std::vector<float> const& a, std::vector<float> const& b)
{
    // Comparing bytes is stricter than == on floats in one way, since it tells -0 from 0, and
    // looser in another, since a NaN matches a NaN with the same bits. Both matter for the odd
    // inputs below.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

Imath::M33f turn(float angle)
{
    // The matrix starts as the identity, so x is left alone. Imath multiplies row vectors from the
    // left, so +y becomes (0, cos, sin) and turns towards +z.
    Imath::M33f r; // about x
    r[1][1] = std::cos(angle);
    r[1][2] = std::sin(angle);
    r[2][1] = -std::sin(angle);
    r[2][2] = std::cos(angle);
    return r;
}

} // namespace

TEST(StrandTangents, AreVinterpolatesTurnedAndWeighted)
{
    std::mt19937 random(7u);
    for (bool wide : {false, true})
    {
        WidePath const path(wide);
        for (int count : {2, 5, 20, 40})
        {
            zkQuorStrand neighbour = randomStrand(random, count, 0);
            Imath::M33f const rotation = turn(0.4f);
            float const weight = 0.75f;
            std::vector<float> lengths;
            // Twenty-five lengths from the root to 1.1 times the strand's length. From i = 22 on
            // they are past the tip, as 1.1 * 22 / 24 is about 1.008.
            for (int i = 0; i <= 24; ++i)
                lengths.push_back(neighbour.length * 1.1f * float(i) / 24.0f); // past the tip too
            Sums const sums = sumOf(lengths, {{&neighbour, rotation, weight}});
            for (std::size_t i = 0; i < lengths.size(); ++i)
            {
                // The tangent is made a unit vector before it is turned and weighted, unlike in
                // the sumExactTangents tests further down. The comparison here is within a
                // tolerance; equality of bits between the two paths is left to the next test.
                V3f const expected = ZK::unitVector(neighbour.vinterpolate(lengths[i])) * rotation * weight;
                EXPECT_NEAR(sums.x[i], expected.x, 1e-4f) << count << " vertices, length " << i << (wide ? " wide" : "");
                EXPECT_NEAR(sums.y[i], expected.y, 1e-4f) << count << " vertices, length " << i;
                EXPECT_NEAR(sums.z[i], expected.z, 1e-4f) << count << " vertices, length " << i;
            }
        }
    }
}

TEST(StrandTangents, WidePathGivesThePortableBits)
{
    // Without wide vectors there is no second path to compare with, so the test is skipped rather
    // than passed.
    if (!ZK::TangentKernels::wideAvailable())
        GTEST_SKIP() << "this processor has no 512-bit vectors";
    std::mt19937 random(20261218u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const* what;
        std::vector<int> vertexCounts; // one neighbour each
        int repeat;                    // every repeat-th step of no length (0: none)
        std::size_t lengthCount;
        std::vector<float> odd;        // lengths put first
    };
    // The vertex counts sit on both sides of each limit in table size: 30 and 31 between two and
    // four registers, 62 and 63 between four and too large. The numbers of lengths mostly leave a
    // partly filled last group of eight, such as 19 = 2 * 8 + 3 and 61 = 7 * 8 + 5.
    std::vector<Case> const cases = {
        {"one neighbour, one length", {20}, 0, 1, {}},
        {"twenty-one neighbours as smooth asks", std::vector<int>(21, 20), 0, 19, {}},
        {"lengths not a multiple of eight", {12, 20, 7}, 0, 25, {}},
        {"several groups of lengths", {16, 30}, 0, 61, {}},
        {"segments of no length", {20, 20, 9}, 4, 19, {}},
        {"the largest tables of two registers", {30, 29, 30}, 0, 30, {}},
        {"tables of four registers", {31, 45, 62, 40}, 0, 61, {}},
        {"tables of two and four registers mixed", {20, 45, 20, 31, 12, 62}, 3, 19, {}},
        {"tables too large for it among others", {20, 63, 45, 80, 12}, 0, 19, {}},
        {"only tables too large for it", {63, 100}, 0, 9, {}},
        {"two-vertex neighbours", {2, 2, 3}, 0, 10, {}},
        {"neighbours of no length", {5, 5}, 1, 10, {}},
        {"lengths outside the strands", {20, 10}, 0, 12, {-1.0f, 0.0f, 50.0f, infinity, -infinity, nan}},
    };
    for (Case const& c : cases)
    {
        std::vector<zkQuorStrand> strands;
        strands.reserve(c.vertexCounts.size());
        for (int count : c.vertexCounts)
            strands.push_back(randomStrand(random, count, c.repeat));
        std::vector<zkQuorStrand::Turned> neighbours;
        // The neighbours keep pointers into strands, so their addresses are taken only once the
        // vector is full; adding a strand later could move them all. Neighbours 2, 5, 8 and so on
        // get a negative weight, so that sums also cancel.
        for (std::size_t k = 0; k < strands.size(); ++k)
            neighbours.push_back({&strands[k], turn(0.3f * float(k)), unit(random) * (k % 3 == 2 ? -1.0f : 1.0f)});
        std::vector<float> lengths = c.odd;
        float d = 0.0f;
        // The odd lengths come on top of lengthCount, not out of it. The ones added here only
        // grow, by up to 0.3 at a time, so a long list also runs past the tips of short strands.
        while (lengths.size() < c.lengthCount + c.odd.size())
        {
            d += 0.3f * unit(random);
            lengths.push_back(d);
        }
        Sums portable(0), wide(0);
        {
            // Each path is chosen in a block of its own, so that the first choice is undone before
            // the second is made.
            WidePath const path(false);
            portable = sumOf(lengths, neighbours);
        }
        {
            WidePath const path(true);
            wide = sumOf(lengths, neighbours);
        }
        // The arrays are compared with their guard elements included, so the paths must agree
        // there as well.
        EXPECT_TRUE(sameBits(portable.x, wide.x)) << c.what;
        EXPECT_TRUE(sameBits(portable.y, wide.y)) << c.what;
        EXPECT_TRUE(sameBits(portable.z, wide.z)) << c.what;
        EXPECT_EQ(wide.x.back(), 7.0f) << c.what;
        // The work was done: some sums are not zero.
        float total = 0.0f;
        // The loop stops one short of the end, because the guard of 7 would make the total
        // positive by itself. A NaN in a sum would make the total NaN and fail the check too, so
        // lengths that are NaN or infinite must still give ordinary sums.
        for (std::size_t i = 0; i + 1 < wide.x.size(); ++i)
            total += std::fabs(wide.x[i]) + std::fabs(wide.y[i]) + std::fabs(wide.z[i]);
        EXPECT_GT(total, 0.0f) << c.what;
    }
}

// The queries of many arc lengths at once give the bits of vinterpolate and
// interpolate, on either path: tables of every size, segments of no length,
// lengths at the CVs, before the root and past the tip, and strands the
// table cannot take (a vertex not finite, one vertex, no length).
TEST(StrandTangents, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    std::mt19937 random(20261229u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const* what;
        int vertices;
        int repeat; // every repeat-th step of no length (0: none)
    };
    // Sixteen vertices fill the largest wide table and seventeen are the first past it, so the
    // pair covers the change to the other way of reading.
    std::vector<Case> const cases = {
        {"two vertices", 2, 0},           {"five vertices", 5, 0},       {"eleven vertices", 11, 0},
        {"the largest wide table", 16, 0}, {"one segment past it", 17, 0}, {"a long strand", 40, 0},
        {"segments of no length", 12, 3}, {"no length at all", 6, 1},      {"one vertex", 1, 0},
    };
    // A V3f is three floats without padding, so comparing bytes looks at nothing but the
    // coordinates.
    auto const bits = [](std::vector<V3f> const& a, std::vector<V3f> const& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V3f)) == 0;
    };
    auto const check = [&](zkQuorStrand& strand, char const* what) {
        // Adding 0.1 keeps the fifth length past the tip even when the strand has no length. The
        // -0 is there because a path that treats its sign differently could return other bits.
        std::vector<float> lengths = {-1.0f, 0.0f, -0.0f, strand.length, 1.5f * strand.length + 0.1f,
                                      infinity, -infinity, nan};
        // The exact arc lengths of the vertices are where one segment gives way to the next, so a
        // comparison that is strict on one path and not on the other would show here.
        for (float const arc : strand.arcLengths)
            lengths.push_back(arc);
        for (int i = 0; i < 150; ++i)
            lengths.push_back(strand.length * 1.05f * unit(random));
        std::vector<V3f> oneTangents, onePoints;
        for (float const d : lengths)
        {
            // The single queries are the reference. They are read once, and both paths are held to
            // the same values.
            oneTangents.push_back(strand.vinterpolate(d));
            onePoints.push_back(strand.interpolate(d));
        }
        for (bool wide : {false, true})
        {
            WidePath const path(wide);
            std::vector<V3f> tangents(lengths.size()), points(lengths.size());
            strand.vinterpolateMany(lengths.data(), lengths.size(), tangents.data());
            strand.interpolateMany(lengths.data(), lengths.size(), points.data());
            EXPECT_TRUE(bits(tangents, oneTangents)) << what << (wide ? ", wide" : "");
            EXPECT_TRUE(bits(points, onePoints)) << what << (wide ? ", wide" : "");
        }
    };
    for (Case const& c : cases)
        for (int copy = 0; copy < 4; ++copy)
        {
            zkQuorStrand strand = randomStrand(random, c.vertices, c.repeat);
            check(strand, c.what);
        }
    zkQuorStrand broken = randomStrand(random, 8, 0);
    std::vector<V3f> points = broken.positions;
    points[5].y = infinity;
    broken.setAllRawPositions(points);
    // The curve is prepared again because randomStrand prepared it for the old positions, before
    // the infinite vertex was put in.
    broken.prepareCurve();
    check(broken, "a vertex not finite");

    // Turned, weighted and summed over strands of every kind, in their order.
    std::vector<zkQuorStrand> strands;
    // Strands that fit the wide table are mixed with ones that do not (17 and 40 vertices), one of
    // a single vertex and, last, the broken one. The sum has to switch between ways of reading
    // without changing the order of addition.
    for (int count : {11, 5, 17, 2, 40, 16, 1})
        strands.push_back(randomStrand(random, count, count == 16 ? 4 : 0));
    strands.push_back(broken);
    std::vector<zkQuorStrand::Turned> turned;
    // Addresses are taken only after the broken strand has been added, since the vector may move
    // its elements when it grows.
    for (std::size_t k = 0; k < strands.size(); ++k)
        turned.push_back({&strands[k], turn(0.3f * float(k)), 0.2f + 0.1f * float(k)});
    std::vector<float> lengths = {0.0f, -1.0f, 100.0f, nan};
    for (int i = 0; i < 21; ++i)
        lengths.push_back(2.5f * unit(random));
    // The sums start from values other than zero, which shows that the query adds to what the
    // arrays hold instead of overwriting it. The calls below start theirs from the same three
    // numbers.
    std::vector<V3f> expected(lengths.size(), V3f(0.5f, -0.25f, 1.0f));
    // Strands are the outer loop because float addition depends on order: each length must receive
    // the strands' shares in list order to match in the last bit. The tangent is turned first and
    // weighted after, for the same reason, and is not made a unit vector.
    for (zkQuorStrand::Turned const& t : turned)
        for (std::size_t j = 0; j < lengths.size(); ++j)
            expected[j] += (t.strand->vinterpolate(lengths[j]) * t.rotation) * t.weight;
    for (bool wide : {false, true})
    {
        WidePath const path(wide);
        std::vector<float> x(lengths.size(), 0.5f), y(lengths.size(), -0.25f), z(lengths.size(), 1.0f);
        zkQuorStrand::sumExactTangents(lengths.data(), lengths.size(), turned.data(), turned.size(), x.data(),
                                       y.data(), z.data());
        std::vector<V3f> sums;
        for (std::size_t j = 0; j < lengths.size(); ++j)
            sums.emplace_back(x[j], y[j], z[j]);
        EXPECT_TRUE(bits(sums, expected)) << (wide ? "wide" : "portable");
    }

    // The same sums with the strands' tangents and turned tangents kept:
    // written by a first call, read back by the second (tangents) and third
    // (turned tangents), and on the last known for every other strand only
    // (the rest written again over spoilt copies; a strand whose turned
    // tangents are known needs its tangents neither read nor written).
    std::size_t const count = lengths.size();
    for (bool wide : {false, true})
    {
        WidePath const path(wide);
        // Each strand keeps 3 * count floats, first all x, then all y, then all z. Both sets live
        // outside the loop over calls, so that a later call finds what an earlier one wrote. The
        // -7 would show up in the comparison if the first call left an element unwritten.
        std::vector<std::vector<float>> kept(turned.size(), std::vector<float>(3 * count, -7.0f));
        std::vector<std::vector<float>> keptTurned = kept;
        for (int call = 0; call < 4; ++call)
        {
            // Starts again from the plain list, so that no flag set for an earlier call carries
            // over.
            std::vector<zkQuorStrand::Turned> keeping = turned;
            for (std::size_t k = 0; k < keeping.size(); ++k)
            {
                keeping[k].tangents = kept[k].data();
                keeping[k].turned = keptTurned[k].data();
                // The last call mixes the flags: strands 0 and 6 have both, 2 and 4 only the
                // tangents, 3 only the turned ones, and 1, 5 and 7 neither.
                keeping[k].known = call == 1 || (call == 3 && k % 2 == 0);
                keeping[k].turnedKnown = call == 2 || (call == 3 && k % 3 == 0);
                // The tangents are spoilt only where neither flag is set. Strand 3 is left out
                // although its tangents are not marked as known: its turned ones are, so the query
                // does not write the tangents again and a NaN would still be there at the check
                // below.
                if (call == 3 && !keeping[k].known && !keeping[k].turnedKnown)
                    std::fill(kept[k].begin(), kept[k].end(), std::numeric_limits<float>::quiet_NaN());
                // Strands 2 and 4 are included here: their turned tangents have to be made again
                // from the tangents that are known. A copy read by mistake would carry NaN into
                // the sums.
                if (call == 3 && !keeping[k].turnedKnown)
                    std::fill(keptTurned[k].begin(), keptTurned[k].end(), std::numeric_limits<float>::quiet_NaN());
            }
            std::vector<float> x(count, 0.5f), y(count, -0.25f), z(count, 1.0f);
            zkQuorStrand::sumExactTangents(lengths.data(), count, keeping.data(), keeping.size(), x.data(),
                                           y.data(), z.data());
            std::vector<V3f> sums;
            for (std::size_t j = 0; j < count; ++j)
                sums.emplace_back(x[j], y[j], z[j]);
            EXPECT_TRUE(bits(sums, expected)) << (wide ? "wide" : "portable") << ", call " << call;
            // The kept copies are checked after each call, also after those that only read them,
            // so a call may neither spoil a known copy nor leave an unknown one stale.
            for (std::size_t k = 0; k < keeping.size(); ++k)
            {
                std::vector<V3f> one, oneTurned, kept3, keptTurned3;
                for (std::size_t j = 0; j < count; ++j)
                {
                    one.push_back(turned[k].strand->vinterpolate(lengths[j]));
                    oneTurned.push_back(one.back() * turned[k].rotation);
                    // Gathers one vector from the three runs. With 25 lengths, x is at j, y at 25
                    // + j and z at 50 + j.
                    kept3.emplace_back(kept[k][j], kept[k][count + j], kept[k][2 * count + j]);
                    keptTurned3.emplace_back(keptTurned[k][j], keptTurned[k][count + j], keptTurned[k][2 * count + j]);
                }
                EXPECT_TRUE(bits(kept3, one)) << (wide ? "wide" : "portable") << ", call " << call << ", strand " << k;
                EXPECT_TRUE(bits(keptTurned3, oneTurned))
                    << (wide ? "wide" : "portable") << ", call " << call << ", turned strand " << k;
            }
        }
    }
}

// The groom sums over runs of many strands whose tables differ in size (the
// curve values of several strands are read side by side), at counts of
// lengths below, at and past a register's eight, against each strand's
// tangents read one at a time and added in the strands' order.
TEST(StrandTangents, SumsOverManyStrandsOfMixedSizesGiveTheBitsOfOneAtATime)
{
    std::mt19937 random(20261230u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Case
    {
        char const* what;
        std::vector<int> vertices; // of each strand, in order
    };
    // Nine and eighteen strands go past eight and sixteen read side by side, and the mixed orders
    // put short and long tables next to each other.
    std::vector<Case> const cases = {
        {"nine alike", {5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"nine of every size", {10, 2, 15, 7, 3, 12, 5, 9, 4}},
        {"one past the widest table among them", {6, 11, 16, 3, 8, 14, 2, 5}},
        {"a run of sixteen and more", {4, 9, 13, 6, 2, 11, 7, 15, 3, 10, 5, 8, 12, 14, 6, 9, 4, 7}},
        {"one", {7}},
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    for (Case const& c : cases)
    {
        std::vector<zkQuorStrand> strands;
        for (int vertices : c.vertices)
            strands.push_back(randomStrand(random, vertices, vertices == 12 ? 4 : 0));
        // Strands are complete before their addresses are taken. Each gets its own angle and
        // weight, so that two strands swapped or read from the wrong lane change the sum.
        std::vector<zkQuorStrand::Turned> turned;
        for (std::size_t k = 0; k < strands.size(); ++k)
            turned.push_back({&strands[k], turn(0.2f + 0.35f * float(k)), 0.05f + 0.07f * float(k)});
        for (std::size_t count : {1u, 2u, 4u, 5u, 8u, 9u, 10u, 17u})
        {
            std::vector<float> lengths;
            // The NaN appears from four lengths on and the negative length from seven on, so the
            // counts 1 and 2 hold ordinary lengths only, while 8 and more hold both kinds of odd
            // one.
            for (std::size_t j = 0; j < count; ++j)
                lengths.push_back(j == 3 ? nan : j == 6 ? -0.5f : 2.2f * unit(random));
            std::vector<V3f> expected(count, V3f(0.25f, -1.0f, 0.5f));
            // The same nesting as the query's order: the strands are added one after another to
            // each length, because another order could round differently.
            for (zkQuorStrand::Turned const& t : turned)
                for (std::size_t j = 0; j < count; ++j)
                    expected[j] += (t.strand->vinterpolate(lengths[j]) * t.rotation) * t.weight;
            for (bool wide : {false, true})
            {
                WidePath const path(wide);
                std::vector<float> x(count, 0.25f), y(count, -1.0f), z(count, 0.5f);
                zkQuorStrand::sumExactTangents(lengths.data(), count, turned.data(), turned.size(), x.data(),
                                               y.data(), z.data());
                std::vector<V3f> sums;
                for (std::size_t j = 0; j < count; ++j)
                    sums.emplace_back(x[j], y[j], z[j]);
                EXPECT_EQ(std::memcmp(sums.data(), expected.data(), count * sizeof(V3f)), 0)
                    << c.what << ", " << count << " lengths" << (wide ? ", wide" : "");
            }
        }
    }
}

// A curve's values table read at parameters everywhere: before the first
// CV, at every CV and between them, past the last, infinite, -0 and NaN,
// on curves of every CV count the wide read takes and past it, of monotone,
// spline and held segments, against the curve's own getValue.
TEST(CurveValues, GiveTheBitsOfTheCurveAtEveryParameter)
{
    using Curve = ZK::Curve<V3f>;
    std::mt19937 random(20261228u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float const infinity = std::numeric_limits<float>::infinity();
    // The counts come in close groups, such as 9 and 10 or 16, 17 and 18, so that a table that
    // just fits and one that just does not are both read.
    for (int cvs : {2, 3, 5, 9, 10, 16, 17, 18, 30})
        for (Curve::InterpType type : {Curve::Monotone, Curve::Spline, Curve::None})
        {
            Curve curve;
            // Starting below zero puts 0 and -0 after the first CV. The steps are at least 0.05,
            // so the parameters strictly increase.
            float parameter = -0.25f;
            for (int i = 0; i < cvs; ++i)
            {
                // CVs 3, 8, 13 and so on are held ones among the monotone or spline segments, so
                // one curve mixes kinds. Curves of two or three CVs are too short to have one.
                curve.addPoint(parameter, V3f(unit(random), unit(random), unit(random)),
                               i % 5 == 3 && type != Curve::None ? Curve::None : type);
                parameter += 0.05f + 0.2f * std::fabs(unit(random));
            }
            // The points are prepared before the table is built from the curve and before getValue
            // gives the reference, so both work from the same prepared curve.
            curve.preparePoints();
            ZK::CurveValues table;
            table.build(curve);
            // An empty table would have no values to compare, so the test stops here instead of
            // reading it.
            ASSERT_FALSE(table.empty()) << cvs << " CVs";
            // After the loop, parameter is already one step past the last CV, so parameter + 1 is
            // past the end.
            std::vector<float> t = {-infinity, -10.0f, -0.0f, 0.0f, parameter + 1.0f, 1e30f, infinity,
                                    std::numeric_limits<float>::quiet_NaN()};
            for (Curve::CV const& cv : curve.cvs())
            {
                // The neighbouring floats on both sides of each CV pin down which segment owns the
                // border. After a held segment the value jumps there, so choosing the wrong side
                // would be plain to see.
                t.push_back(cv.parameter);
                t.push_back(std::nextafter(cv.parameter, infinity));
                t.push_back(std::nextafter(cv.parameter, -infinity));
            }
            // The factor 0.5 * (unit + 1) runs from 0 to 1, which spreads these between zero and
            // parameter, whatever the sign of parameter.
            for (int i = 0; i < 20; ++i)
                t.push_back(parameter * 0.5f * (unit(random) + 1.0f));
            std::vector<V3f> expected;
            for (float const u : t)
                expected.push_back(curve.getValue(u));
            for (bool wide : {false, true})
            {
                WidePath const path(wide);
                std::vector<V3f> values(t.size());
                table.values(t.data(), t.size(), values.data());
                // Values are compared one by one, not as a block, so that a failure names the
                // parameter that caused it.
                for (std::size_t i = 0; i < t.size(); ++i)
                    EXPECT_EQ(std::memcmp(&values[i], &expected[i], sizeof(V3f)), 0)
                        << cvs << " CVs of type " << type << " at " << t[i] << (wide ? ", wide" : "") << ": "
                        << values[i] << " against " << expected[i];
            }
        }
}

// Up vectors set from the tangents read all at once, with or without the
// deformed ones and from a curve prepared without the turned-tangent table,
// against the frame carried from vertex to vertex with each tangent read on
// its own: the same bits on strands of every kind, broken ones included.
TEST(StrandTangents, UpVectorsFromManyTangentsGiveTheBitsOfOneAtATime)
{
    std::mt19937 random(20261230u);
    float const infinity = std::numeric_limits<float>::infinity();
    auto const bits = [](std::vector<V3f> const& a, std::vector<V3f> const& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V3f)) == 0;
    };
    // The frame carried one vertex at a time.
    auto const carried = [](zkQuorStrand strand, V3f const& up, Imath::M33f const& placement, bool deformed) {
        strand.prepareCurve();
        std::size_t const n = strand.positions.size();
        // A single vertex has no tangent, so the part of up at right angles to the surface normal
        // is used. With the normal +y, an up of (0.3, 0.2, 1) gives (0.3, 0, 1) before
        // normalising. The deformed answer is this vector turned by the placement.
        if (n < 2)
        {
            V3f const S = strand.surfaceNormal;
            V3f const u0 = S.cross(up.cross(S)).normalized();
            return std::vector<V3f>{deformed ? u0 * placement : u0};
        }
        V3f const ub = up.normalized();
        // For the deformed frame the tangents are turned but up is not, so it is not simply the
        // rest frame turned. That is why the two are worked out separately.
        V3f T = strand.vinterpolateAtParam(0.0f) * (deformed ? placement : Imath::M33f());
        // T x (ub x T) is the part of ub at right angles to a unit tangent T, which starts the
        // frame at the root.
        std::vector<V3f> frame{T.cross(ub.cross(T)).normalized()};
        for (std::size_t i = 1; i < n; ++i)
        {
            V3f const Ti = strand.vinterpolate(strand.arcLengths[i]) * (deformed ? placement : Imath::M33f());
            // The rotation that takes the last tangent to this one is applied to the last up
            // vector, so the frame follows the bend without twisting about the strand. Each vector
            // depends on the one before it, so a difference in one bit is handed on to the tip.
            Imath::Quatf q;
            q.setRotation(T, Ti);
            frame.push_back(q.rotateVector(frame.back()).normalized());
            T = Ti;
        }
        return frame;
    };
    struct Case
    {
        char const* what;
        int vertices;
        int repeat;  // every repeat-th step of no length (0: none)
        int broken;  // a vertex made infinite (-1: none)
    };
    Case const cases[] = {
        {"two vertices", 2, 0, -1},         {"eleven vertices", 11, 0, -1},    {"past the wide table", 17, 0, -1},
        {"segments of no length", 12, 3, -1}, {"no length at all", 6, 1, -1}, {"one vertex", 1, 0, -1},
        {"a vertex not finite", 8, 0, 5},
    };
    Imath::M33f const placement = turn(0.7f);
    // The three up vectors are a slanted one, one along the strands' surface normal and one of no
    // length. For a single vertex the last two leave nothing at right angles to the normal, and
    // Imath's normalized returns zero for a zero vector.
    for (Case const& c : cases)
        for (V3f const& up : {V3f(0.3f, 0.2f, 1.0f), V3f(0.0f, 1.0f, 0.0f), V3f(0.0f)})
            for (bool wide : {false, true})
            {
                WidePath const path(wide);
                std::string const what = std::string(c.what) + (wide ? ", wide" : "");
                zkQuorStrand strand = randomStrand(random, c.vertices, c.repeat);
                if (c.broken >= 0)
                {
                    std::vector<V3f> points = strand.positions;
                    points[static_cast<std::size_t>(c.broken)].y = infinity;
                    strand.setAllRawPositions(points);
                }
                // Set before the references and the copies are made, because the deformed up
                // vectors depend on it.
                strand.placementRotation = placement;
                std::vector<V3f> const rest = carried(strand, up, placement, false);
                std::vector<V3f> const deformed = carried(strand, up, placement, true);

                // whole and values are separate copies, so that the second way cannot pick up what
                // the first has already worked out.
                zkQuorStrand whole = strand;
                whole.setUpVector(up);
                EXPECT_TRUE(bits(whole.upVectors, rest)) << what;
                EXPECT_TRUE(bits(whole.deformedUpVectors, deformed)) << what;

                zkQuorStrand values = strand;
                // randomStrand has prepared the curve in full, so the flag is cleared to have
                // prepareValues start from a curve that counts as unprepared.
                values.curvePrepared = false;
                values.prepareValues();
                std::vector<V3f> tangents(values.positions.size());
                // One tangent is read for each vertex, at its arc length, which is the array
                // setRestUpVectors needs: it is given no size of its own.
                values.vinterpolateMany(values.arcLengths.data(), tangents.size(), tangents.data());
                values.setRestUpVectors(up, tangents.data());
                EXPECT_TRUE(bits(values.upVectors, rest)) << what;
                // This way sets the up vectors at rest only and must not leave deformed ones
                // behind.
                EXPECT_TRUE(values.deformedUpVectors.empty()) << what;
            }
}

// One strand's tables built again and again for curves of other lengths,
// longer and shorter than the one before and past the widest table, read as
// a strand built once for each curve reads them.
TEST(StrandTangents, TablesRebuiltForOtherCurvesGiveTheBitsOfFreshOnes)
{
    std::mt19937 random(20261231u);
    std::uniform_real_distribution<float> unit(0.0f, 1.2f);
    // Lives across all the counts and both paths, so each rebuild starts from the tables of the
    // curve before it, which may have been built on the other path.
    zkQuorStrand reused;
    // The order makes the tables shrink (17 to 5, 40 to 3), stay the same size (11 twice) and grow
    // (2 to 16 to 40). Leftovers of a longer curve would show after a shrink.
    for (int count : {17, 5, 11, 11, 2, 16, 40, 3, 1, 9})
        for (bool wide : {false, true})
        {
            WidePath const path(wide);
            zkQuorStrand fresh = randomStrand(random, count, count == 11 ? 3 : 0);
            // Positions and normal are replaced first and the curve is prepared after, since
            // otherwise the tables would still describe the previous strand.
            reused.setAllRawPositions(fresh.positions);
            reused.surfaceNormal = fresh.surfaceNormal;
            reused.prepareCurve();
            std::vector<float> lengths;
            // The factor goes up to 1.2, so about one length in six is past the tip, where a tip
            // left over from an earlier curve would be read.
            for (int i = 0; i < 40; ++i)
                lengths.push_back(fresh.length * unit(random));
            std::vector<V3f> expected(lengths.size()), tangents(lengths.size());
            std::vector<V3f> expectedPoints(lengths.size()), points(lengths.size());
            // Both strands are read with the batch queries on the same path, so a difference can
            // only come from what reused kept. That batch and single queries agree is tested
            // further up.
            fresh.vinterpolateMany(lengths.data(), lengths.size(), expected.data());
            fresh.interpolateMany(lengths.data(), lengths.size(), expectedPoints.data());
            reused.vinterpolateMany(lengths.data(), lengths.size(), tangents.data());
            reused.interpolateMany(lengths.data(), lengths.size(), points.data());
            EXPECT_EQ(std::memcmp(tangents.data(), expected.data(), tangents.size() * sizeof(V3f)), 0)
                << count << (wide ? ", wide" : "");
            EXPECT_EQ(std::memcmp(points.data(), expectedPoints.data(), points.size() * sizeof(V3f)), 0)
                << count << (wide ? ", wide" : "");
        }
}
