// The batch noise family against the expression library's one-point calls,
// bit for bit, over a table of points that reach every corner of the
// algorithms: lattice points, negative, huge and non-finite coordinates, every
// dimension count, several octave counts, lacunarities and gains; on the path
// the processor chooses and on the portable one. Every finite and infinite
// result must carry the library's bits.
#include <gtest/gtest.h>

#include <KSeExpr/ExprBuiltins.h>
#include <KSeExpr/Noise.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "samplers/zkQuorNoiseBatch.h"

namespace
{

double const kNan = std::numeric_limits<double>::quiet_NaN();
double const kInf = std::numeric_limits<double>::infinity();

// Coordinates that exercise the lattice: on it and between, around zero,
// negative, large enough to leave the int range, and not finite.
std::vector<double> const kCoordinates = {0.0,    -0.0,   0.25,   0.5,     1.0,    -1.0,    1.75,   -2.5,
                                          3.999,  17.3,   -41.7,  123.456, 1e3,    -7.5e4,  1e6,    2147483647.5,
                                          -2147483648.5,  3e9,    -3e9,    1e19,   -1e300,  1e-300, kInf,
                                          -kInf,  kNan};

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Points of `inputs` coordinates: each coordinate of the table in each slot,
// the others spread over ordinary values, plus a sweep of ordinary points.
std::vector<double> points(int inputs)
{
    std::vector<double> in;
    for (int slot = 0; slot < inputs; ++slot)
        for (double c : kCoordinates)
            for (int k = 0; k < inputs; ++k)
                in.push_back(k == slot ? c : 0.37 * double(k + 1) - 1.1);
    for (int i = 0; i < 4099; ++i)
        for (int k = 0; k < inputs; ++k)
            in.push_back(std::sin(0.7 * double(i) + double(k)) * 9.0 + double(i % 5) * 0.5);
    return in;
}

template <int I, int O>
void libraryNoise(double const* in, double* out)
{
    KSeExpr::Noise<I, O>(in, out);
}

// The library's vector noise of a point (what Scraggle reads).
void libraryVectorNoise(double const* in, double* out)
{
    KSeExpr::Vec3d const n = KSeExpr::vnoise(KSeExpr::Vec3d(in[0], in[1], in[2]));
    for (int c = 0; c < 3; ++c)
        out[c] = n[c];
}

template <int I, int O>
void libraryCell(double const* in, double* out)
{
    KSeExpr::CellNoise<I, O>(in, out);
}

using OnePoint = void (*)(double const*, double*);

void expectSameBits(std::vector<double> const& in, int inputs, int outputs, std::vector<double> const& batch,
                    OnePoint library, std::string const& what)
{
    std::size_t const count = in.size() / std::size_t(inputs);
    ASSERT_EQ(batch.size(), count * std::size_t(outputs)) << what;
    int mismatches = 0;
    for (std::size_t i = 0; i < count && mismatches < 5; ++i)
    {
        double point[4] = {0, 0, 0, 0};
        for (int k = 0; k < inputs; ++k)
            point[k] = in[i * std::size_t(inputs) + std::size_t(k)];
        double expected[3] = {0, 0, 0};
        library(point, expected);
        for (int o = 0; o < outputs; ++o)
        {
            double const got = batch[i * std::size_t(outputs) + std::size_t(o)];
            // Where two NaN operands meet, the processor keeps the first one's
            // sign, and the compiler may put either first: a NaN matches a NaN.
            bool const bothNan = std::isnan(got) && std::isnan(expected[o]);
            if (!bothNan && bits(got) != bits(expected[o]))
            {
                ++mismatches;
                ADD_FAILURE() << what << ": point " << i << " (" << point[0] << ", " << point[1] << ", " << point[2]
                              << ", " << point[3] << ") output " << o << ": " << got << " but the library gives "
                              << expected[o];
            }
        }
    }
}

struct NoiseCase
{
    int inputs;
    int outputs;
    OnePoint library;
};

struct FbmCase
{
    int octaves;
    double lacunarity;
    double gain;
};

class NoiseBatchTest : public ::testing::TestWithParam<char const*>
{
protected:
    void SetUp() override
    {
        if (!ZK::NoiseBatch::forcePath(GetParam()))
            GTEST_SKIP() << "this processor has no " << GetParam() << " path";
    }
    void TearDown() override { ZK::NoiseBatch::forcePath(""); }
    std::string path() const { return ZK::NoiseBatch::path(); }
};

} // namespace

TEST_P(NoiseBatchTest, NoiseMatchesTheLibraryBitForBit)
{
    NoiseCase const cases[] = {{1, 1, libraryNoise<1, 1>}, {2, 1, libraryNoise<2, 1>}, {3, 1, libraryNoise<3, 1>},
                               {4, 1, libraryNoise<4, 1>}, {3, 3, libraryNoise<3, 3>}, {4, 3, libraryNoise<4, 3>},
                               {3, 3, libraryVectorNoise}};
    for (NoiseCase const& c : cases)
    {
        std::vector<double> const in = points(c.inputs);
        std::vector<double> out(in.size() / std::size_t(c.inputs) * std::size_t(c.outputs), -7.0);
        ASSERT_TRUE(ZK::NoiseBatch::noise(c.inputs, c.outputs, in.data(), out.data(), in.size() / c.inputs));
        expectSameBits(in, c.inputs, c.outputs, out, c.library,
                       "noise " + std::to_string(c.inputs) + " to " + std::to_string(c.outputs) + " on " + path());
    }
}

TEST_P(NoiseBatchTest, CellNoiseMatchesTheLibraryBitForBit)
{
    NoiseCase const cases[] = {{3, 1, libraryCell<3, 1>}, {3, 3, libraryCell<3, 3>}};
    for (NoiseCase const& c : cases)
    {
        std::vector<double> const in = points(3);
        std::vector<double> out(in.size() / 3 * std::size_t(c.outputs), -7.0);
        ASSERT_TRUE(ZK::NoiseBatch::cellnoise(3, c.outputs, in.data(), out.data(), in.size() / 3));
        expectSameBits(in, 3, c.outputs, out, c.library, "cellnoise to " + std::to_string(c.outputs) + " on " + path());
    }
}

TEST_P(NoiseBatchTest, FbmMatchesTheLibraryBitForBit)
{
    FbmCase const settings[] = {{0, 2.0, 0.5},  {1, 2.0, 0.5},   {3, 2.0, 0.5},     {8, 2.0, 0.5},
                                {3, 0.0, 0.0},  {3, -1.0, 2.0},  {3, 1.0, 1.0},     {3, 1e10, 1e-10},
                                {3, kNan, 0.5}, {3, 2.0, kInf},  {-4, 2.0, 0.5},    {5, 3.3, 0.71}};
    for (int inputs : {3, 4})
        for (int outputs : {1, 3})
        {
            std::vector<double> const in = points(inputs);
            std::size_t const count = in.size() / std::size_t(inputs);
            for (FbmCase const& s : settings)
            {
                std::vector<double> out(count * std::size_t(outputs), -7.0);
                ASSERT_TRUE(ZK::NoiseBatch::fbm(inputs, outputs, in.data(), out.data(), count, s.octaves,
                                                s.lacunarity, s.gain));
                OnePoint library = nullptr;
                // The library's call for these settings, one point at a time.
                static FbmCase current;
                current = s;
                if (inputs == 3 && outputs == 1)
                    library = [](double const* p, double* o) {
                        KSeExpr::FBM<3, 1, false>(p, o, current.octaves, current.lacunarity, current.gain);
                    };
                else if (inputs == 3)
                    library = [](double const* p, double* o) {
                        KSeExpr::FBM<3, 3, false>(p, o, current.octaves, current.lacunarity, current.gain);
                    };
                else if (outputs == 1)
                    library = [](double const* p, double* o) {
                        KSeExpr::FBM<4, 1, false>(p, o, current.octaves, current.lacunarity, current.gain);
                    };
                else
                    library = [](double const* p, double* o) {
                        KSeExpr::FBM<4, 3, false>(p, o, current.octaves, current.lacunarity, current.gain);
                    };
                expectSameBits(in, inputs, outputs, out, library,
                               "fbm " + std::to_string(inputs) + " to " + std::to_string(outputs) + ", " +
                                   std::to_string(s.octaves) + " octaves, lacunarity " +
                                   std::to_string(s.lacunarity) + ", gain " + std::to_string(s.gain) + " on " +
                                   path());
            }
        }
}

// Points of three floats give, at every point, the library's value at the
// point widened to double, rounded to float and mapped to 0..1 as
// v * 0.5 + 0.5; one output fills all three floats of its point. The run ends
// inside a block, and the floats past it stay as they were.
TEST_P(NoiseBatchTest, FloatPointsGiveTheLibrarysValuesUnsigned)
{
    struct Case
    {
        char const* name;
        int outputs;
        int octaves; // 0: noise, else fbm of lacunarity 2 and gain 0.5
        OnePoint library;
    };
    Case const cases[] = {
        {"noise", 1, 0, libraryNoise<3, 1>},
        {"noise", 3, 0, libraryNoise<3, 3>},
        {"fbm", 1, 3, [](double const* p, double* o) { KSeExpr::FBM<3, 1, false>(p, o, 3, 2.0, 0.5); }},
        {"fbm", 3, 3, [](double const* p, double* o) { KSeExpr::FBM<3, 3, false>(p, o, 3, 2.0, 0.5); }},
    };
    std::vector<double> const wide = points(3);
    std::vector<float> const in(wide.begin(), wide.end());
    std::size_t const count = in.size() / 3;
    float const untouched = -7.0f;
    for (Case const& c : cases)
    {
        std::string const what = std::string(c.name) + " to " + std::to_string(c.outputs) + " on " + path();
        std::vector<float> out(3 * count + 3, untouched);
        ASSERT_TRUE(c.octaves == 0 ? ZK::NoiseBatch::noiseVectors(c.outputs, in.data(), out.data(), count)
                                   : ZK::NoiseBatch::fbmVectors(c.outputs, in.data(), out.data(), count, c.octaves,
                                                                2.0, 0.5))
            << what;
        int mismatches = 0;
        for (std::size_t i = 0; i < count && mismatches < 5; ++i)
        {
            double const point[3] = {in[3 * i], in[3 * i + 1], in[3 * i + 2]};
            double values[3] = {0, 0, 0};
            c.library(point, values);
            for (int k = 0; k < 3; ++k)
            {
                float const expected = static_cast<float>(values[c.outputs == 1 ? 0 : k]) * 0.5f + 0.5f;
                float const got = out[3 * i + std::size_t(k)];
                if (!(std::isnan(got) && std::isnan(expected)) && bits(double(got)) != bits(double(expected)))
                {
                    ++mismatches;
                    ADD_FAILURE() << what << ": point " << i << " (" << point[0] << ", " << point[1] << ", "
                                  << point[2] << ") float " << k << ": " << got << " but the library gives "
                                  << expected;
                }
            }
        }
        for (std::size_t k = 3 * count; k < out.size(); ++k)
            EXPECT_EQ(out[k], untouched) << what << ": float " << k << " past the run";
    }
    EXPECT_FALSE(ZK::NoiseBatch::noiseVectors(2, in.data(), nullptr, count));
    EXPECT_FALSE(ZK::NoiseBatch::fbmVectors(2, in.data(), nullptr, count, 3, 2.0, 0.5));
}

TEST_P(NoiseBatchTest, CombinationsTheLibraryLacksWriteNothing)
{
    double const in[4] = {0.5, 0.5, 0.5, 0.5};
    double out[3] = {-7.0, -7.0, -7.0};
    EXPECT_FALSE(ZK::NoiseBatch::noise(2, 3, in, out, 1));
    EXPECT_FALSE(ZK::NoiseBatch::noise(5, 1, in, out, 1));
    EXPECT_FALSE(ZK::NoiseBatch::fbm(2, 1, in, out, 1, 3, 2.0, 0.5));
    EXPECT_FALSE(ZK::NoiseBatch::cellnoise(4, 1, in, out, 1));
    EXPECT_EQ(out[0], -7.0);
    // No points: nothing to do, and nothing written.
    EXPECT_TRUE(ZK::NoiseBatch::noise(3, 3, in, out, 0));
    EXPECT_EQ(out[0], -7.0);
}

// A block holds several points; a run that ends inside one must still give
// each point the library's bits and leave the output past its end alone.
TEST_P(NoiseBatchTest, RunsEndingInsideABlockWriteOnlyTheirPoints)
{
    std::vector<double> const in = points(3);
    for (std::size_t count = 1; count <= 17; ++count)
    {
        std::vector<double> const head(in.begin(), in.begin() + std::ptrdiff_t(3 * count));
        for (int outputs : {1, 3})
        {
            std::size_t const written = count * std::size_t(outputs);
            std::vector<double> out(written + 9, -7.0);
            ASSERT_TRUE(ZK::NoiseBatch::fbm(3, outputs, head.data(), out.data(), count, 3, 2.0, 0.5));
            for (std::size_t i = written; i < out.size(); ++i)
                ASSERT_EQ(out[i], -7.0) << count << " points to " << outputs << " on " << path();
            out.resize(written);
            static int s_outputs;
            s_outputs = outputs;
            expectSameBits(head, 3, outputs, out,
                           [](double const* p, double* o) {
                               if (s_outputs == 1)
                                   KSeExpr::FBM<3, 1, false>(p, o, 3, 2.0, 0.5);
                               else
                                   KSeExpr::FBM<3, 3, false>(p, o, 3, 2.0, 0.5);
                           },
                           "fbm of " + std::to_string(count) + " points to " + std::to_string(outputs) + " on " +
                               path());
        }
    }
}

namespace
{

// Blocks of eight points whose lattice cells repeat in a pattern: letters
// name cells (a point inside the cell, each lane at its own place in it),
// "n" a NaN and "i" an infinite coordinate. Lanes that share a cell, or
// only the lattice hash of one, share their gradient rows; the paths that
// load those once must still give each lane its own value. "e" and "f" lie
// so close below the top of their cell in x that the next output's move by
// 1000 rounds them up into the cell above: "e" starts in "a"'s cell and
// leaves it, "f" starts in the cell below "a"'s and joins it, so lanes that
// share a cell at one output need not at the next.
struct CellPattern
{
    char const* lanes;
    char const* what;
};

CellPattern const kCellPatterns[] = {
    {"aaaaaaaa", "one cell"},
    {"aaaabbbb", "two runs"},
    {"abababab", "two cells alternating"},
    {"aabbbaaa", "a cell coming back"},
    {"abcddcba", "four cells"},
    {"abcdeaaa", "five cells"},
    {"abcdefgh", "every lane its own cell"},
    {"aaaazzzz", "cells apart in z only"},
    {"azyxaaza", "cells in a column along z"},
    {"aahhaahh", "different cells of one lattice hash"},
    {"anannaia", "non-finite lanes among shared ones"},
    {"nnnniiii", "non-finite lanes only"},
    {"aaaaaaab", "the last lane apart"},
    {"baaaaaaa", "the first lane apart"},
    {"aaaaeeee", "lanes leaving a shared cell at the next output"},
    {"ffffaaaa", "lanes joining a shared cell at the next output"},
    {"aeafbeaf", "lanes leaving and joining among others"},
    {"eeeeeeee", "every lane moving up a cell"},
};

// The lower corner of each cell of the patterns: "z", "y" and "x" stand above
// "a" in the last coordinate, "h" shares "b"'s lattice hash (the hash folds
// the coordinates as ((x * 1664525 + y) * 1664525 + z) in 32-bit words).
std::vector<double> cellCorner(char cell, int inputs)
{
    std::vector<double> corner(std::size_t(inputs), 0.0);
    double& last = corner.back();
    switch (cell)
    {
    case 'a': corner[0] = 3.0; corner[1] = -2.0; break;
    case 'b': corner[0] = 3.0; corner[1] = -1.0; break;
    case 'h': corner[0] = 3.0; corner[1] = -2.0; last += 1664525.0; break;
    case 'z': corner[0] = 3.0; corner[1] = -2.0; last += 1.0; break;
    case 'y': corner[0] = 3.0; corner[1] = -2.0; last += 2.0; break;
    case 'x': corner[0] = 3.0; corner[1] = -2.0; last -= 1.0; break;
    default: corner[0] = double(cell - 'a') * 7.0; corner[1] = double(cell - 'a') * -3.0; break;
    }
    if (inputs == 4 && cell == 'h')
    {
        corner[2] = 1664525.0;
        corner[3] = 0.0;
    }
    return corner;
}

// `exact`: each place inside a cell is a multiple of 2^-20, so that moving
// the point by 1000 for the next output is exact and leaves its offsets in
// the cell as they were, bit for bit (where the paths may share them between
// the outputs); otherwise most moves round.
std::vector<double> patternPoints(int inputs, bool exact)
{
    std::vector<double> in;
    int lane = 0;
    for (CellPattern const& pattern : kCellPatterns)
        for (char const* c = pattern.lanes; *c; ++c, ++lane)
        {
            bool const moving = *c == 'e' || *c == 'f';
            std::vector<double> const corner = cellCorner(*c == 'n' || *c == 'i' || moving ? 'a' : *c, inputs);
            for (int k = 0; k < inputs; ++k)
            {
                // Somewhere inside the cell, a different place for every lane.
                double within = 0.05 + 0.9 * std::fmod(0.618034 * double(lane * inputs + k + 1), 1.0);
                if (exact)
                    within = std::ldexp(std::round(std::ldexp(within, 20)), -20);
                in.push_back(corner[std::size_t(k)] + within);
            }
            // Within 2^-50 of the top of the cell: a 1000 more rounds up.
            if (moving)
                in[in.size() - std::size_t(inputs)] = corner[0] + (*c == 'e' ? 1.0 : 0.0) - std::ldexp(1.0, -50);
            if (*c == 'n')
                in[in.size() - std::size_t(inputs)] = kNan;
            if (*c == 'i')
                in[in.size() - 1] = kInf;
        }
    return in;
}

} // namespace

// Each pattern fills one block of the widest path and two or four of the
// narrower ones; the patterns follow each other from the first point.
TEST_P(NoiseBatchTest, LanesSharingCellsKeepTheirOwnValues)
{
    struct Case
    {
        bool fbm;
        int inputs;
        int outputs;
        OnePoint library;
    };
    Case const cases[] = {
        {false, 3, 1, libraryNoise<3, 1>},
        {false, 3, 3, libraryNoise<3, 3>},
        {false, 4, 1, libraryNoise<4, 1>},
        {false, 4, 3, libraryNoise<4, 3>},
        {true, 3, 1, [](double const* p, double* o) { KSeExpr::FBM<3, 1, false>(p, o, 3, 2.0, 0.5); }},
        {true, 3, 3, [](double const* p, double* o) { KSeExpr::FBM<3, 3, false>(p, o, 3, 2.0, 0.5); }},
        {true, 4, 3, [](double const* p, double* o) { KSeExpr::FBM<4, 3, false>(p, o, 3, 2.0, 0.5); }},
    };
    for (Case const& c : cases)
        for (bool exact : {false, true})
        {
            std::vector<double> const in = patternPoints(c.inputs, exact);
            std::size_t const count = in.size() / std::size_t(c.inputs);
            ASSERT_EQ(count, 8 * std::size(kCellPatterns));
            std::vector<double> out(count * std::size_t(c.outputs), -7.0);
            ASSERT_TRUE(c.fbm ? ZK::NoiseBatch::fbm(c.inputs, c.outputs, in.data(), out.data(), count, 3, 2.0, 0.5)
                              : ZK::NoiseBatch::noise(c.inputs, c.outputs, in.data(), out.data(), count));
            std::string const name = std::string(c.fbm ? "fbm " : "noise ") + std::to_string(c.inputs) + " to " +
                                     std::to_string(c.outputs) + (exact ? ", moves exact" : "") + " on " + path();
            for (std::size_t p = 0; p < std::size(kCellPatterns); ++p)
            {
                std::size_t const first = 8 * p;
                std::vector<double> const block(in.begin() + std::ptrdiff_t(first * std::size_t(c.inputs)),
                                                in.begin() + std::ptrdiff_t((first + 8) * std::size_t(c.inputs)));
                std::vector<double> const got(out.begin() + std::ptrdiff_t(first * std::size_t(c.outputs)),
                                              out.begin() + std::ptrdiff_t((first + 8) * std::size_t(c.outputs)));
                expectSameBits(block, c.inputs, c.outputs, got, c.library,
                               name + ", " + kCellPatterns[p].what + " (" + kCellPatterns[p].lanes + ")");
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, NoiseBatchTest, ::testing::Values("sse2", "avx2", "avx512"),
                         [](::testing::TestParamInfo<char const*> const& info) { return std::string(info.param); });
