/*
 * Runs the scatter node on small grids and standing fibres and checks the points it gives.
 * Candidates are counted from density times area (or length), each is kept or dropped by the
 * density found at it, and the kept ones carry their candidate index as "id". Much here leans on
 * that index: gaps in the ids show which candidates were dropped, and a larger run must start with
 * the same points as a smaller one. The fixture holds one graph and one node, so parameters set in
 * a test stay set for its later scatter calls. The last groups compare hashes and ids over thread
 * counts, range sizes, a cancelled run and dirtied memory, then drive the density with real
 * samplers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <sys/resource.h>

#include <boost/filesystem.hpp>

#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorTextureHandle.h"
#include "nodes/zkQuorScatter.h"
#include "nodes_fixture.h"
#include "samplers/zkQuorGroomSampler.h"
#include "samplers/zkQuorTextureSampler.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"

using namespace nodetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// A sampler that reports the groom type and answers the x coordinate of the
// surface point it is handed (0 without one).
class SurfaceXSampler : public ZK::QuorSampler
{
public:
    class Binding : public ZK::QuorSamplerBinding
    {
    public:
        using ZK::QuorSamplerBinding::QuorSamplerBinding;
        // Without a surface point the answer is 0, so a node that evaluated the sampler this way
        // would keep no candidate and the test would notice.
        ZK::QuorSample evaluate() override { return ZK::QuorSample(V3(0.0f)); }
        ZK::QuorSample evaluate(ZK::QuorDataType* data) override
        {
            // The cast gives null for null data and for data of another kind, and both then answer
            // 0.
            auto const* point = dynamic_cast<ZK::QuorSurfacePointData*>(data);
            return ZK::QuorSample(V3(point ? point->position.x : 0.0f));
        }
        bool validateSelf() override { return true; }
    };
    std::shared_ptr<ZK::QuorSamplerBinding> prepare(std::shared_ptr<ZK::QuorSamplerContext> const& context,
                                                    int output) override
    {
        // shared_from_this needs the sampler to be owned by a shared_ptr already, so it must be
        // made with make_shared and not on the stack.
        return std::make_shared<Binding>(shared_from_this(), context, output);
    }
    std::string samplerTypeName() const override { return "groom"; }
    std::string niceName() const override { return "Surface X"; }
};

// Each test gets its own graph with one scatter node in it, ready to run through scatter().
struct Scatter : public ::testing::Test
{
    // A new node draws its seed; the tests' seed is fixed, so that a test of
    // proportions gives the same points every run.
    Scatter()
    {
        // The node's name is part of what the tests check: it prefixes the output objects, as in
        // "scatter1_grid", and opens the error messages.
        node = fixture.add<zkQuorScatter>("scatter1");
        set("seed", "7");
    }

    // Values go in as expression text, so "10" and "$s < 0.5" take the same path. Flags and plain
    // strings are set directly instead.
    void set(std::string const& name, std::string const& expression) { node->getParameterPtr(name)->setExpr(expression); }
    void setFlag(std::string const& name, bool value) { node->getParameterPtr(name)->setBoolean(value); }

    // The objects form the first input block and the groom, when there is one, the second. Without
    // a groom the node runs with a single input, not with an empty second one.
    std::shared_ptr<zkQuorData> scatter(std::vector<std::shared_ptr<ZK::GeoObject>> const& objects,
                                        std::shared_ptr<zkQuorData> groom = nullptr)
    {
        std::vector<std::shared_ptr<zkQuorData>> inputs{blockWith(objects)};
        if (groom)
            inputs.push_back(groom);
        return GraphFixture::run(node, inputs);
    }

    // The graph is declared before the node, so it exists when the constructor adds the node and
    // is destroyed after the fixture lets go of it.
    GraphFixture fixture;
    std::shared_ptr<zkQuorScatter> node;
};

// The ids are stored as floats, which hold whole numbers exactly up to 16777216, well above the
// largest candidate count that is scattered here.
std::vector<float> ids(std::shared_ptr<ZK::GeoObject> const& points)
{
    return valuesOf<float>(*points, "id");
}

// Builds a groom with one strand of three vertices for each density value, so the length of the
// list sets the number of strands.
std::shared_ptr<zkQuorData> groomBlock(std::vector<float> const& density, int systemType = 0)
{
    auto groom = strandtest::strandsObject(std::vector<int>(density.size(), 3), systemType);
    // Roots facing the grids' normal, so that every strand weighs in.
    setValues(*groom, "N", std::vector<V3>(density.size(), V3(0.0f, 0.0f, 1.0f)), AT::Uniform, AT::Dynamic);
    setValues(*groom, "density", density, AT::Uniform);
    auto block = std::make_shared<zkQuorData>();
    block->strandSystem = std::make_shared<zkQuorStrandSystem>(groom);
    return block;
}

} // namespace

// ---------------------------------------------------------------------------
// The node type

TEST_F(Scatter, TypeDescriptionParametersAndTabs)
{
    ZK::TypeInfo const& info = zkQuorScatter::factory->info();
    EXPECT_EQ(info.typeName, "scatter");
    EXPECT_EQ(info.niceName, "Scatter");
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.minInputs, 1);
    EXPECT_EQ(info.maxInputs, 2);
    EXPECT_TRUE(info.newDataStream);
    // The type index follows the order of registration, so this fails when another type is
    // registered between "file" and "scatter".
    EXPECT_EQ(zkQuorTypeRegistry::global()->getTypeIndex("scatter"),
              zkQuorTypeRegistry::global()->getTypeIndex("file") + 1);

    auto const& tabs = node->tabs();
    // Only the first three tabs are fixed; a node may have more after them.
    ASSERT_GE(tabs.size(), 3u);
    EXPECT_THAT(tabs[0].parameterNames, ElementsAre("densityMultiplier", "density", "lockDensity", "seed",
                                                    "groomAttribute", "sourceObjects", "faceSet", "ignoreROI"));
    EXPECT_EQ(tabs[1].name, "Fibres");
    EXPECT_THAT(tabs[1].parameterNames, ElementsAre("baseDensity", "tipDensity", "upVector"));
    EXPECT_EQ(tabs[2].name, "Distribution");
    EXPECT_THAT(tabs[2].parameterNames, ElementsAre("relaxIterations", "relaxObeyFaceSet"));
    EXPECT_EQ(node->getParameterPtr("relaxIterations")->label(), "Relax Steps");
    EXPECT_EQ(node->getParameterPtr("densityMultiplier")->softMax, 50.0f);
    EXPECT_EQ(node->getParameterPtr("groomAttribute")->asString(), "density");
    // Option 1 is the one the later tests choose with setInt(1) when they want every source object
    // scattered.
    EXPECT_STREQ(node->getParameterPtr("sourceObjects")->enumOptions()[1], "All");
    EXPECT_EQ(node->getParameterPtr("upVector")->asVector(), V3(0.0f, 1.0f, 0.0f));
    int const seed = node->getParameterPtr("seed")->asInt();
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 99998);
    EXPECT_TRUE(node->accepts(ZK::GeometryType::Mesh));
    EXPECT_TRUE(node->accepts(ZK::GeometryType::Fibres));
    EXPECT_FALSE(node->accepts(ZK::GeometryType::Particles));
    EXPECT_STREQ(node->getLocalVariables()[1], "t");
}

// ---------------------------------------------------------------------------
// Meshes

TEST_F(Scatter, MeshPointsCarryRestDataMotionAndSurfaceFrame)
{
    set("densityMultiplier", "10");
    // The last argument moves the current pose 2 units above the rest pose. The points are laid on
    // the rest pose, and the distance between the two is what "motion_offset" must carry.
    auto grid = restGrid(4, 4, "grid", V3(0.0f, 0.0f, 2.0f));
    Imath::M44f transform;
    transform.setTranslation(V3(1.0f, 2.0f, 3.0f));
    grid->setXform(transform);
    auto const result = scatter({grid});
    ASSERT_TRUE(result) << fixture.graph->errorString();
    ASSERT_EQ(result->numObjects(), 1u);
    auto const points = result->getObject("scatter1_grid");
    ASSERT_TRUE(points);
    EXPECT_EQ(points->getGeometryType(), ZK::GeometryType::Particles);
    EXPECT_EQ(points->getMetaDataString("source_object", ""), "grid");
    // The transform is handed on and not baked in: the positions below still have z = 0, although
    // the matrix moves by 3 along z.
    EXPECT_EQ(points->xform(), transform);

    std::vector<std::string> names;
    for (auto const& entry : points->attributes())
        names.push_back(entry.first);
    // The names are sorted so that the check does not depend on the order in which the object
    // lists its attributes.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("N", "Nundef", "P", "Pundef", "du", "dv", "faceindex", "id", "motion_offset",
                                   "motion_rotation", "s", "t", "ws"));
    EXPECT_TRUE(points->getAttribute("P")->isDynamic());
    EXPECT_FALSE(points->getAttribute("Pundef")->isDynamic());
    for (char const* hidden : {"motion_offset", "motion_rotation", "faceindex"})
        EXPECT_TRUE(points->getAttribute(hidden)->isHidden()) << hidden;

    // 16 unit quads at density 10 give 160 candidates, all kept at density 1.
    std::vector<float> const id = ids(points);
    ASSERT_EQ(id.size(), 160u);
    for (std::size_t i = 0; i < id.size(); ++i)
        EXPECT_EQ(id[i], float(i));

    auto const P = valuesOf<V3>(*points, "P");
    auto const Pundef = valuesOf<V3>(*points, "Pundef");
    auto const s = valuesOf<float>(*points, "s");
    auto const t = valuesOf<float>(*points, "t");
    auto const face = valuesOf<float>(*points, "faceindex");
    auto const offset = valuesOf<V3>(*points, "motion_offset");
    auto const rotation = valuesOf<float>(*points, "motion_rotation");
    // Each point has nine floats, a 3 x 3 matrix stored row by row; entries 0, 4 and 8 are the
    // diagonal.
    ASSERT_EQ(rotation.size(), 9 * id.size());
    for (std::size_t i = 0; i < id.size(); ++i)
    {
        // "P" holds the rest position too. Whoever needs the current pose has to add the motion
        // offset.
        EXPECT_EQ(P[i], Pundef[i]);
        EXPECT_EQ(P[i].z, 0.0f);
        // The grid is 4 units wide and its texture coordinates run from 0 to 1, so s is x / 4.
        EXPECT_NEAR(s[i], P[i].x / 4.0f, 1e-5f);
        EXPECT_NEAR(t[i], P[i].y / 4.0f, 1e-5f);
        // Faces are numbered row by row with four in each row: a point at (2.3, 1.7) lies on face
        // 1 * 4 + 2 = 6.
        EXPECT_EQ(face[i], std::floor(P[i].y) * 4 + std::floor(P[i].x));
        EXPECT_NEAR(offset[i].z, 2.0f, 1e-5f);
        EXPECT_NEAR(rotation[9 * i], 1.0f, 1e-5f);
        EXPECT_NEAR(rotation[9 * i + 1], 0.0f, 1e-5f);
        EXPECT_NEAR(rotation[9 * i + 4], 1.0f, 1e-5f);
        EXPECT_NEAR(rotation[9 * i + 8], 1.0f, 1e-5f);
    }
    EXPECT_EQ(valuesOf<V3>(*points, "N")[0], V3(0.0f, 0.0f, 1.0f));
    EXPECT_LT((valuesOf<V3>(*points, "du")[0] - V3(1.0f, 0.0f, 0.0f)).length(), 1e-5f);
    EXPECT_LT((valuesOf<V3>(*points, "dv")[0] - V3(0.0f, 1.0f, 0.0f)).length(), 1e-5f);
}

// The grid's current pose is its rest pose turned about z and moved: every
// corner has its own translation, and the rotation is not symmetric, so each
// point's motion must weigh the corners of its own triangle, row by row.
TEST_F(Scatter, MeshPointsFollowATurnedPoseCornerByCorner)
{
    set("densityMultiplier", "10");
    auto const data = meshfixture::gridData(4, 4);
    auto grid = meshfixture::makeMesh(data, "grid");
    // An angle in radians whose sine is not 0, so a matrix written with rows and columns swapped
    // would show the wrong sign in entries 1 and 3.
    float const angle = 0.5f;
    float const c = std::cos(angle), sn = std::sin(angle);
    V3 const shift(1.0f, -2.0f, 0.5f);
    auto const turned = [&](V3 const& p) { return V3(c * p.x - sn * p.y, sn * p.x + c * p.y, p.z) + shift; };
    std::vector<V3> moved;
    for (V3 const& p : data.P)
        moved.push_back(turned(p));
    setValues(*grid, "P", moved, AT::Vertex);
    setValues(*grid, "Pundef", data.P, AT::Vertex);
    // The normals need no turning of their own: the grid faces +z, and a turn about z leaves that
    // direction as it is.
    setValues(*grid, "Nundef", data.N, AT::Vertex);
    auto const result = scatter({grid});
    ASSERT_TRUE(result) << fixture.graph->errorString();
    auto const points = result->getObject("scatter1_grid");
    ASSERT_TRUE(points);

    auto const Pundef = valuesOf<V3>(*points, "Pundef");
    auto const offset = valuesOf<V3>(*points, "motion_offset");
    auto const rotation = valuesOf<float>(*points, "motion_rotation");
    ASSERT_EQ(Pundef.size(), 160u);
    ASSERT_EQ(offset.size(), Pundef.size());
    ASSERT_EQ(rotation.size(), 9 * Pundef.size());
    // Row-vector convention: the rest x axis times the rotation is the turned one.
    float const expected[9] = {c, sn, 0.0f, -sn, c, 0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < Pundef.size(); ++i)
    {
        // The turn with its shift is an affine map, so blending the offsets of a triangle's
        // corners gives the exact offset at any point inside it. Only rounding is left for the
        // tolerance.
        EXPECT_LT((Pundef[i] + offset[i] - turned(Pundef[i])).length(), 1e-4f) << i;
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(rotation[9 * i + k], expected[k], 1e-4f) << i << " " << k;
    }
}

TEST_F(Scatter, CandidateCountFollowsDensityFactorsAndLock)
{
    struct Case
    {
        char const* multiplier;
        float globalDensity;
        bool lock;
        std::size_t count;
    };
    // The grid has an area of 16. At multiplier 10 and global density 0.5 that makes 16 x 10 x 0.5
    // = 80 candidates, and the lock leaves the global factor out, giving 160 again. Products of
    // zero or less make none.
    Case const cases[] = {
        {"10", 1.0f, false, 160}, {"10", 0.5f, false, 80}, {"10", 0.5f, true, 160},
        {"0", 1.0f, false, 0},    {"-3", 1.0f, false, 0},  {"2.5", 1.0f, false, 40},
    };
    for (Case const& c : cases)
    {
        set("densityMultiplier", c.multiplier);
        setFlag("lockDensity", c.lock);
        fixture.graph->setGlobalFloat("density", c.globalDensity);
        auto const result = scatter({restGrid(4, 4)});
        ASSERT_TRUE(result);
        auto const points = result->getObject("scatter1_grid");
        // A run that keeps no point adds no object at all, so a missing object counts as 0 here.
        EXPECT_EQ(points ? ids(points).size() : 0u, c.count) << c.multiplier << " " << c.globalDensity << " " << c.lock;
    }
}

TEST_F(Scatter, EachCandidateDependsOnlyOnItsIndex)
{
    set("density", "0.5");
    set("densityMultiplier", "10");
    auto const small = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    set("densityMultiplier", "20");
    // Doubling the multiplier gives 320 candidates, of which the first 160 must be the same as in
    // the small run.
    auto const large = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    ASSERT_TRUE(small && large);
    std::vector<float> const a = ids(small);
    std::vector<float> const b = ids(large);
    // About half of 160 candidates should pass; the wide bounds only rule out a density that is
    // ignored or applied twice over.
    EXPECT_GT(a.size(), 40u);
    EXPECT_LT(a.size(), 120u);
    ASSERT_GE(b.size(), a.size());
    auto const Pa = valuesOf<V3>(*small, "P");
    auto const Pb = valuesOf<V3>(*large, "P");
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // Equal ids up to the end of the small list mean that each shared candidate met the same
        // fate in both runs, not merely that the same number passed.
        EXPECT_EQ(a[i], b[i]);
        EXPECT_EQ(Pa[i], Pb[i]);
    }
    // The first id beyond the small run's list has to be a new candidate. An id below 160 would be
    // one that the small run dropped and the large run kept.
    EXPECT_GE(b[a.size()], 160.0f);
}

TEST_F(Scatter, DensityExpressionsAndGroomSamplersSeeEachCandidate)
{
    set("densityMultiplier", "10");
    set("density", "$s < 0.5");
    auto const left = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    ASSERT_TRUE(left);
    // The expression gives 1 or 0 at each candidate, so the cut at s = 0.5 is sharp and no point
    // may lie beyond it.
    for (float s : valuesOf<float>(*left, "s"))
        EXPECT_LT(s, 0.5f);

    set("density", "0");
    // Nothing kept is a success with an empty result, not an error.
    EXPECT_EQ(scatter({restGrid(4, 4)})->numObjects(), 0u);

    // A groom-type sampler is evaluated at each candidate's surface point.
    node->getParameterPtr("density")->setSampler(std::make_shared<SurfaceXSampler>());
    auto const right = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    ASSERT_TRUE(right);
    for (V3 const& p : valuesOf<V3>(*right, "P"))
        EXPECT_GT(p.x, 0.0f);
    // Candidates close to x = 0 have a density below 1 and some of them drop out. All 160 would
    // mean that the sampler was not asked.
    EXPECT_LT(ids(right).size(), 160u);
}

TEST_F(Scatter, FaceSetsRestrictTheSurface)
{
    set("densityMultiplier", "10");
    auto grid = restGrid(4, 4);
    // On a grid four faces wide, 0 and 4 are the first faces of the two lowest rows.
    setValues(*grid, "left", std::vector<int>{0, 4}, AT::Set)->setFlags(2);
    // The grid has 16 faces, so index 99 names none of them. The set exists but leaves no surface.
    setValues(*grid, "nowhere", std::vector<int>{99}, AT::Set)->setFlags(2);

    node->getParameterPtr("faceSet")->setString("left");
    auto const points = scatter({grid})->getObject("scatter1_grid");
    ASSERT_TRUE(points);
    // The count comes from the area of the chosen faces, 2 x 10 = 20. Filtering the whole grid's
    // 160 candidates would give a number that only varies around 20.
    EXPECT_EQ(ids(points).size(), 20u);
    for (float face : valuesOf<float>(*points, "faceindex"))
        EXPECT_TRUE(face == 0.0f || face == 4.0f) << face;

    node->getParameterPtr("faceSet")->setString("nowhere");
    auto const empty = scatter({grid});
    ASSERT_TRUE(empty);
    // A set that is there but holds no usable face gives an empty result, while a name that does
    // not exist, as below, fails the run.
    EXPECT_EQ(empty->numObjects(), 0u);

    node->getParameterPtr("faceSet")->setString("missing");
    EXPECT_FALSE(scatter({grid}));
    EXPECT_THAT(fixture.graph->errorString(), HasSubstr("Face set not found!"));
}

TEST_F(Scatter, SourceObjectsFirstOrAll)
{
    auto second = restGrid(1, 1, "second");
    // Without its rest positions the second mesh would stop the evaluation if it were looked at.
    second->removeAttribute("Pundef");
    auto const first = scatter({restGrid(2, 2, "first"), second});
    ASSERT_TRUE(first) << "a mesh that First never uses is not checked";
    EXPECT_EQ(first->numObjects(), 1u);
    EXPECT_TRUE(first->getObject("scatter1_first"));

    node->getParameterPtr("sourceObjects")->setInt(1);
    // The second mesh is built whole this time, because "All" takes it in and would refuse one
    // without rest data.
    auto const all = scatter({restGrid(2, 2, "first"), restGrid(1, 1, "second")});
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->getObject("scatter1_first"));
    EXPECT_TRUE(all->getObject("scatter1_second"));
}

TEST_F(Scatter, MissingMeshDataStopsTheEvaluation)
{
    struct Case
    {
        char const* removed;
        char const* message;
    };
    for (Case const& c : {Case{"Pundef", "Missing PRef data, aborting!"}, Case{"Nundef", "Missing NRef data, aborting!"}})
    {
        // Each case has its own graph, so that the error string holds this case's message alone
        // and can be compared as a whole.
        GraphFixture local;
        auto scatterNode = local.add<zkQuorScatter>("scatter1");
        auto grid = restGrid(2, 2);
        grid->removeAttribute(c.removed);
        EXPECT_FALSE(GraphFixture::run(scatterNode, {blockWith({grid})})) << c.removed;
        EXPECT_EQ(local.graph->errorString(), std::string("( scatter1 in None ) ") + c.message + "\n");
    }
}

TEST_F(Scatter, CandidateCountIsTheSinglePrecisionProductTruncated)
{
    // 3.3 x 100 is 329.99999523 in double precision but 330 in single
    // precision, which is what grooms were made with.
    set("densityMultiplier", "3.3");
    // The lock keeps the global density out of the product, leaving just multiplier times area to
    // be rounded.
    setFlag("lockDensity", true);
    auto const result = scatter({restGrid(10, 10)});
    ASSERT_TRUE(result) << fixture.graph->errorString();
    EXPECT_EQ(ids(result->getObject("scatter1_grid")).size(), 330u);

    // The same on fibres: 3.3 x a total length of 100.
    auto const fibres = scatter({standingFibres({60.0f, 40.0f})});
    ASSERT_TRUE(fibres) << fixture.graph->errorString();
    EXPECT_EQ(ids(fibres->getObject("scatter1_fur")).size(), 330u);
}

TEST_F(Scatter, CandidateCountsThatWouldOverflowAreRefused)
{
    set("densityMultiplier", "1e12");
    // The product is 1e12 x 16 = 1.6e13, far beyond what a 32-bit count can hold.
    EXPECT_FALSE(scatter({restGrid(4, 4)}));
    EXPECT_THAT(fixture.graph->errorString(), HasSubstr("Too many candidate points for grid"));
}

// Candidates that could not all fit in the memory the process may use are
// refused before any is made. Run in a child process under an address-space
// limit, so that the limit is what the machine gives.
TEST_F(Scatter, CandidatesThatCannotFitInMemoryAreRefusedBeforeTheyAreMade)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    // In this style the child process starts the test program afresh and runs this test up to the
    // death assertion, so it does not inherit threads in an unknown state from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const run = [this] {
        // The shift is done in rlim_t because 4 << 30 overflows an int. It gives 4 GiB, for the
        // soft and the hard limit alike.
        struct rlimit const limit = {rlim_t(4) << 30, rlim_t(4) << 30};
        // The limit is set inside the statement that only the child runs, so the other tests keep
        // their full address space.
        setrlimit(RLIMIT_AS, &limit);
        // 100 million candidates on a grid of area 100: several GB.
        set("densityMultiplier", "1e6");
        setFlag("lockDensity", true);
        bool const refused = !scatter({restGrid(10, 10)});
        std::string const errors = fixture.graph->errorString();
        // The child's stderr is shown when the death assertion fails, so the message is printed
        // there before the exit.
        std::fprintf(stderr, "%s", errors.c_str());
        // A failed expectation in the child would not reach the parent, so the verdict travels as
        // the exit code. The message must begin with the node's name and the exact count, 1e6 x
        // 100 = 100000000; the memory figures vary with the machine and are not compared.
        std::exit(refused && errors.find("( scatter1 in None ) Parameter \"densityMultiplier\" asks for 100000000 candidate "
                                         "points on grid: about ") == 0 &&
                          errors.find("this process can use") != std::string::npos
                      ? 0
                      : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// Relaxation rounds are bounded like every solver's iterations: a count typed
// by mistake is refused before the points are made, not run for weeks.
TEST(ScatterRelaxSteps, AboveTheSolverBoundAreRefused)
{
    // The message shows the number with six significant digits, so 2147483647 appears as
    // 2.14748e+09. The last row, 1001, is the smallest whole number above the limit of 1000.
    struct
    {
        char const* count;
        char const* shown;
    } const cases[] = {{"1e9", "1e+09"}, {"2147483647", "2.14748e+09"}, {"1001", "1001"}};
    for (auto const& c : cases)
    {
        GraphFixture fixture;
        auto const node = fixture.add<zkQuorScatter>("scatter1");
        node->getParameterPtr("densityMultiplier")->setExpr("10");
        node->getParameterPtr("relaxIterations")->setExpr(c.count);
        // The density is modest, 10 on an area of 100, so that the number of rounds is the only
        // thing left to refuse.
        EXPECT_FALSE(GraphFixture::run(node, {blockWith({restGrid(10, 10)})})) << c.count;
        EXPECT_EQ(fixture.graph->errorString(), "( scatter1 in None ) Parameter \"relaxIterations\" is " + std::string(c.shown) +
                                                    "; it must be a finite number of at most 1000\n")
            << c.count;
    }
}

TEST_F(Scatter, MeshesWithoutFacesOrTooFewPointsGiveNothing)
{
    auto bare = std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Mesh);
    setValues(*bare, "P", std::vector<V3>{V3(0.0f), V3(1.0f), V3(2.0f)}, AT::Vertex);
    setValues(*bare, "Pundef", std::vector<V3>{V3(0.0f), V3(1.0f), V3(2.0f)}, AT::Vertex);
    setValues(*bare, "Nundef", std::vector<V3>(3, V3(0.0f, 0.0f, 1.0f)), AT::Vertex);
    // The mesh has all the attributes the node asks for, yet it has no faces. An empty list must
    // lead to an empty result and not to the errors for missing data.
    setValues(*bare, "numFaceVertices", std::vector<int>{}, AT::Face);
    setValues(*bare, "vertexId", std::vector<int>{}, AT::FaceVarying);
    auto const result = scatter({bare});
    ASSERT_TRUE(result) << fixture.graph->errorString();
    EXPECT_EQ(result->numObjects(), 0u);
}

// ---------------------------------------------------------------------------
// Groom input

TEST_F(Scatter, GroomAttributeModulatesAndScalesTheDensity)
{
    set("densityMultiplier", "10");
    // All strands carry 0, so the groom alone removes every point although the node's own density
    // is 1.
    auto const none = scatter({restGrid(4, 4)}, groomBlock(std::vector<float>(5, 0.0f)));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->numObjects(), 0u);

    // The largest groom value multiplies the candidate count.
    auto const scaled = scatter({restGrid(4, 4)}, groomBlock({4.0f, 4.0f, 4.0f, 4.0f, 4.0f}));
    ASSERT_TRUE(scaled && scaled->getObject("scatter1_grid"));
    // The largest value, 4, raises the 160 candidates to 640. An id above 160 can only come from
    // that larger set.
    EXPECT_GT(ids(scaled->getObject("scatter1_grid")).back(), 160.0f);

    // An empty attribute name switches the groom off.
    node->getParameterPtr("groomAttribute")->setString("");
    // This is the same groom of zeros that removed everything above. With the name cleared it has
    // no effect and all 160 points are back.
    auto const off = scatter({restGrid(4, 4)}, groomBlock(std::vector<float>(5, 0.0f)));
    ASSERT_TRUE(off && off->getObject("scatter1_grid"));
    EXPECT_EQ(ids(off->getObject("scatter1_grid")).size(), 160u);

    node->getParameterPtr("groomAttribute")->setString("missing");
    // A name that is set but not found in the groom is an error, unlike the empty name just
    // before.
    EXPECT_FALSE(scatter({restGrid(4, 4)}, groomBlock({1.0f})));
    EXPECT_THAT(fixture.graph->errorString(), HasSubstr("Input groom is missing the required attribute."));
}

// ---------------------------------------------------------------------------
// Region of interest

TEST_F(Scatter, RegionOfInterestClipsTheCurrentPose)
{
    set("densityMultiplier", "10");
    fixture.context->useRegionOfInterest = true;
    // The current pose lies 10 units above the rest pose; only its left half is inside.
    fixture.context->regionOfInterest = Imath::Box3f(V3(-1.0f, -1.0f, 9.0f), V3(2.0f, 5.0f, 11.0f));
    // The region is tested where the points are in the current pose, at z = 10. Tested at the rest
    // pose, z = 0, they would all fall outside the box, which spans 9 to 11.
    auto const clipped = scatter({restGrid(4, 4, "grid", V3(0.0f, 0.0f, 10.0f))})->getObject("scatter1_grid");
    ASSERT_TRUE(clipped);
    std::vector<float> const kept = ids(clipped);
    // The box cuts the four units of width at x = 2, so about 80 of the 160 points remain.
    EXPECT_GT(kept.size(), 40u);
    EXPECT_LT(kept.size(), 120u);
    // The ids are not renumbered after clipping. With no gaps the last id would be the count less
    // one, so anything larger shows that some were left out.
    EXPECT_GT(kept.back(), float(kept.size() - 1)) << "the ids show the gaps";
    // The clip is along x, which is the same in both poses, so the rest positions can be compared
    // with the box's edge directly.
    for (V3 const& p : valuesOf<V3>(*clipped, "P"))
        EXPECT_LE(p.x, 2.0f);

    // An object entirely outside is skipped; "ignoreROI" turns the clipping off.
    auto const outside = scatter({restGrid(4, 4, "grid", V3(0.0f, 0.0f, 50.0f))});
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->numObjects(), 0u);
    setFlag("ignoreROI", true);
    auto const all = scatter({restGrid(4, 4, "grid", V3(0.0f, 0.0f, 50.0f))});
    ASSERT_TRUE(all && all->getObject("scatter1_grid"));
    // With the region ignored, no point is lost and the count is the full 16 x 10 again.
    EXPECT_EQ(ids(all->getObject("scatter1_grid")).size(), 160u);
}

// ---------------------------------------------------------------------------
// User attributes

TEST_F(Scatter, QuorAttributesAreInterpolatedOntoThePoints)
{
    set("densityMultiplier", "4");
    auto grid = restGrid(2, 2);
    std::vector<V3> colour;
    std::vector<float> height;
    for (V3 const& p : valuesOf<V3>(*grid, "Pundef"))
    {
        // The colours and heights are linear in the position, so blending them over a triangle
        // must give the same function of the point's own position. The check needs no knowledge of
        // which triangle a point came from.
        colour.push_back(V3(p.x, p.y, 1.0f));
        height.push_back(2.0f * p.x);
    }
    setValues(*grid, "quorAttribute_color", colour, AT::Vertex);
    // A second underscore after the prefix is dropped as well: this one arrives on the points as
    // "height".
    setValues(*grid, "quorAttribute__height", height, AT::Vertex);
    // The prefix alone leaves no name for the points, and the next attribute would take the name
    // of the points' own positions.
    setValues(*grid, "quorAttribute", height, AT::Vertex);
    setValues(*grid, "quorAttribute_P", height, AT::Vertex);
    // Two values cannot run along the nine vertices of a 2 x 2 grid, so the attribute is left out.
    // The int attribute below has the right size but is left out for its type.
    setValues(*grid, "quorAttribute_short", std::vector<float>{1.0f, 2.0f}, AT::Vertex);
    setValues(*grid, "quorAttribute_count", std::vector<int>(9, 1), AT::Vertex);

    auto const points = scatter({grid})->getObject("scatter1_grid");
    ASSERT_TRUE(points);
    auto const P = valuesOf<V3>(*points, "P");
    auto const colours = valuesOf<V3>(*points, "color");
    auto const heights = valuesOf<float>(*points, "height");
    ASSERT_EQ(colours.size(), P.size());
    ASSERT_EQ(heights.size(), P.size());
    for (std::size_t i = 0; i < P.size(); ++i)
    {
        EXPECT_NEAR(colours[i].x, P[i].x, 1e-5f);
        EXPECT_NEAR(colours[i].y, P[i].y, 1e-5f);
        EXPECT_NEAR(heights[i], 2.0f * P[i].x, 1e-5f);
    }
    // The attribute named after "P" holds floats, so reading "P" as vectors would fail if it had
    // taken the place of the positions.
    EXPECT_TRUE(points->getAttributeAs<V3>("P")) << "a user attribute never replaces the points' own";
    EXPECT_FALSE(points->hasAttribute("short"));
    EXPECT_FALSE(points->hasAttribute("count"));
}

// ---------------------------------------------------------------------------
// Relaxation

TEST_F(Scatter, RelaxationSpreadsPointsAndStaysOnTheSurface)
{
    set("densityMultiplier", "20");
    auto const random = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    // A negative number of steps acts as none, and the positions must match the run without
    // relaxation exactly.
    node->getParameterPtr("relaxIterations")->setInt(-2);
    auto const unchanged = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    ASSERT_TRUE(random && unchanged);
    EXPECT_EQ(valuesOf<V3>(*random, "P"), valuesOf<V3>(*unchanged, "P"));

    node->getParameterPtr("relaxIterations")->setInt(8);
    auto const relaxed = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    ASSERT_TRUE(relaxed);
    // Relaxation moves points but neither drops nor reorders them, so the ids stay the same.
    EXPECT_EQ(ids(relaxed), ids(random));

    // Returns the smallest distance between any two points. It compares all pairs, which for at
    // most 320 points is about 51000 distances.
    auto nearestSpacing = [](std::vector<V3> const& P) {
        float smallest = 1e9f;
        for (std::size_t i = 0; i < P.size(); ++i)
            for (std::size_t j = i + 1; j < P.size(); ++j)
                smallest = std::min(smallest, (P[i] - P[j]).length());
        return smallest;
    };
    auto const P = valuesOf<V3>(*relaxed, "P");
    EXPECT_GT(nearestSpacing(P), nearestSpacing(valuesOf<V3>(*random, "P")));
    auto const s = valuesOf<float>(*relaxed, "s");
    auto const face = valuesOf<float>(*relaxed, "faceindex");
    for (std::size_t i = 0; i < P.size(); ++i)
    {
        EXPECT_TRUE(std::isfinite(P[i].x) && std::isfinite(P[i].y));
        EXPECT_EQ(P[i].z, 0.0f);
        EXPECT_GE(P[i].x, -1e-4f);
        EXPECT_LE(P[i].x, 4.0001f);
        EXPECT_GE(P[i].y, -1e-4f);
        EXPECT_LE(P[i].y, 4.0001f);
        // The texture coordinate has to follow the point to its new place; one kept from the
        // starting position would no longer equal x / 4.
        EXPECT_NEAR(s[i], P[i].x / 4.0f, 1e-4f);
        // A point on the outer edge at 4.0 has floor 4, a column that does not exist, so the
        // floors are held to 3. The tolerance of 1 allows for a point on the line between two
        // columns, which may belong to either face.
        EXPECT_NEAR(face[i], std::min(3.0f, std::floor(P[i].y)) * 4 + std::min(3.0f, std::floor(P[i].x)), 1.0f);
    }
}

TEST_F(Scatter, RelaxationCanObeyTheFaceSet)
{
    set("densityMultiplier", "40");
    node->getParameterPtr("relaxIterations")->setInt(10);
    node->getParameterPtr("faceSet")->setString("middle");
    auto grid = restGrid(3, 3);
    // Face 4 is the centre of the 3 x 3 grid, from 1 to 2 in x and y, and it has neighbours on all
    // sides for points to spill into.
    setValues(*grid, "middle", std::vector<int>{4}, AT::Set)->setFlags(2);

    setFlag("relaxObeyFaceSet", true);
    auto const kept = scatter({grid})->getObject("scatter1_grid");
    ASSERT_TRUE(kept);
    for (V3 const& p : valuesOf<V3>(*kept, "P"))
    {
        EXPECT_GE(p.x, 1.0f - 1e-4f);
        EXPECT_LE(p.x, 2.0f + 1e-4f);
        EXPECT_GE(p.y, 1.0f - 1e-4f);
        EXPECT_LE(p.y, 2.0f + 1e-4f);
    }
    setFlag("relaxObeyFaceSet", false);
    auto const free = scatter({grid})->getObject("scatter1_grid");
    ASSERT_TRUE(free);
    auto const faces = valuesOf<float>(*free, "faceindex");
    // The candidates still start on the centre face, the only one in the set, so a point on any
    // other face got there by relaxing.
    EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](float f) { return f != 4.0f; }));
}

TEST_F(Scatter, RelaxationKeepsSparsePointsFinite)
{
    // Two candidates on two unit quads at density 0.4: the expected count
    // around each point truncates to 0, and the reach must stay finite.
    set("densityMultiplier", "1");
    set("density", "0.4");
    node->getParameterPtr("relaxIterations")->setInt(3);
    // Counts the seeds for which both candidates were kept, since two points are needed for one to
    // push the other.
    int pairs = 0;
    for (int seed = 0; seed < 60; ++seed)
    {
        node->getParameterPtr("seed")->setInt(seed);
        auto const result = scatter({restGrid(2, 1)});
        ASSERT_TRUE(result);
        auto const points = result->getObject("scatter1_grid");
        // With a density of 0.4, many seeds keep neither candidate and then there is no object to
        // look at.
        if (!points)
            continue;
        auto const P = valuesOf<V3>(*points, "P");
        pairs += P.size() == 2 ? 1 : 0;
        for (V3 const& p : P)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << seed;
    }
    // Both candidates pass with a chance of 0.4 x 0.4 = 0.16, or about ten of the 60 seeds.
    // Without any such pair the loop above would have shown nothing about relaxation.
    EXPECT_GT(pairs, 0);
}

// ---------------------------------------------------------------------------
// Fibres

TEST_F(Scatter, FibresAreScatteredInProportionToLength)
{
    set("densityMultiplier", "20");
    // The lengths add up to 4, which at density 20 makes the 80 candidates expected below.
    auto fur = standingFibres({1.0f, 3.0f});
    setValues(*fur, "motion_offset", std::vector<V3>{V3(0.0f, 1.0f, 0.0f), V3(0.0f, 2.0f, 0.0f)}, AT::Uniform);
    auto const result = scatter({fur});
    ASSERT_TRUE(result) << fixture.graph->errorString();
    auto const points = result->getObject("scatter1_fur");
    ASSERT_TRUE(points);
    std::vector<std::string> names;
    for (auto const& entry : points->attributes())
        names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    // Unlike points on a mesh, these have no "du" and "dv".
    EXPECT_THAT(names, ElementsAre("N", "Nundef", "P", "Pundef", "faceindex", "id", "motion_offset",
                                   "motion_rotation", "s", "t", "ws"));
    auto const P = valuesOf<V3>(*points, "P");
    ASSERT_EQ(P.size(), 80u);
    auto const Pundef = valuesOf<V3>(*points, "Pundef");
    auto const N = valuesOf<V3>(*points, "N");
    auto const s = valuesOf<float>(*points, "s");
    auto const offset = valuesOf<V3>(*points, "motion_offset");
    auto const rotation = valuesOf<float>(*points, "motion_rotation");
    int onLong = 0;
    for (std::size_t i = 0; i < P.size(); ++i)
    {
        // The second strand stands at x = 1 exactly and both are upright, so x alone tells which
        // strand a point lies on.
        bool const second = P[i].x == 1.0f;
        onLong += second ? 1 : 0;
        // On fibres "Pundef" is the strand's root and not the point's own place along the strand,
        // as it would be on a mesh.
        EXPECT_EQ(Pundef[i], V3(P[i].x, 0.0f, 0.0f));
        EXPECT_LE(P[i].z, second ? 3.0f : 1.0f);
        EXPECT_NEAR(s[i], second ? 0.1f : 0.0f, 1e-6f);
        // The offset is stored once for each strand, and every point takes that of its own strand
        // unchanged.
        EXPECT_EQ(offset[i], V3(0.0f, second ? 2.0f : 1.0f, 0.0f));
        // The normal is the up vector crossed with the strand, turned about it.
        EXPECT_NEAR(N[i].z, 0.0f, 1e-5f);
        EXPECT_NEAR(N[i].length(), 1.0f, 1e-4f);
        // The strands were given no rotation, so the points get the identity.
        EXPECT_EQ(rotation[9 * i], 1.0f);
        EXPECT_EQ(rotation[9 * i + 4], 1.0f);
    }
    // Three quarters of the length is on the second strand, so about 60 of the 80 points should
    // lie there; the bounds leave 15 on either side.
    EXPECT_GT(onLong, 45);
    EXPECT_LT(onLong, 75);
    EXPECT_EQ(valuesOf<float>(*points, "faceindex"), std::vector<float>(P.size(), 0.0f));
}

TEST_F(Scatter, FibresBlendRootAndTipDensity)
{
    set("densityMultiplier", "200");
    set("baseDensity", "1");
    set("tipDensity", "0");
    auto const points = scatter({standingFibres({2.0f})})->getObject("scatter1_fur");
    ASSERT_TRUE(points);
    int nearRoot = 0;
    int nearTip = 0;
    for (V3 const& p : valuesOf<V3>(*points, "P"))
    {
        nearRoot += p.z < 1.0f ? 1 : 0;
        nearTip += p.z >= 1.0f ? 1 : 0;
    }
    // With a density falling evenly from 1 to 0, the lower half averages 0.75 and the upper 0.25,
    // a ratio of three to one. Asking for more than two to one leaves room for chance.
    EXPECT_GT(nearRoot, 2 * nearTip);

    // Strands without length give a total of zero and so no candidates, which is an empty result
    // and not an error.
    auto const none = scatter({standingFibres({0.0f, 0.0f})});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->numObjects(), 0u);
}

// A candidate whose density is zero is never kept, on either source, at any
// thread count: every candidate's slot says so, not only the kept ones'.
TEST_F(Scatter, ZeroDensitiesKeepNoCandidate)
{
    struct Case
    {
        char const* parameter;
        char const* expression;
        bool fibres;
    };
    // The mesh has no base or tip density to switch off, so that parameter is tried on fibres
    // only.
    Case const cases[] = {
        {"density", "0", false},
        {"density", "0", true},
        {"baseDensity", "0", true},
    };
    set("densityMultiplier", "400");
    // All cases share one node, so each of them first puts the three densities back before setting
    // its own to zero.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.parameter) + (c.fibres ? " on fibres" : " on a mesh"));
        set("density", "1");
        set("baseDensity", "1");
        set("tipDensity", "0");
        // The tip density leaves the fibres' values at zero with the base.
        set(c.parameter, c.expression);
        // A slot that was never filled in may look empty by luck in a single run; several thread
        // counts spread the work differently and make that less likely to pass.
        for (int threads : {1, 4, 32})
        {
            auto const result = withThreads(threads, [&] {
                return c.fibres ? scatter({standingFibres({1.0f, 2.0f})}) : scatter({restGrid(4, 4)});
            });
            ASSERT_TRUE(result) << fixture.graph->errorString();
            EXPECT_EQ(result->numObjects(), 0u) << threads << " threads";
        }
        // The same source with a density left does scatter.
        set(c.parameter, "1");
        // This run guards the ones above: the same source and settings must give points once the
        // density is back, or finding none would prove nothing.
        auto const kept = c.fibres ? scatter({standingFibres({1.0f, 2.0f})}) : scatter({restGrid(4, 4)});
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->numObjects(), 1u);
    }
}

TEST_F(Scatter, FibresWithoutPerStrandDataAreRefused)
{
    struct Case
    {
        char const* removed;
        char const* message;
    };
    Case const cases[] = {{"Pundef", "Missing PRef data, aborting!"},
                          {"Nundef", "Missing NRef data, aborting!"}};
    for (Case const& c : cases)
    {
        GraphFixture local;
        auto scatterNode = local.add<zkQuorScatter>("scatter1");
        // The strands have everything else they need, so the message can only come from the
        // attribute removed next.
        auto fur = standingFibres({1.0f, 1.0f});
        fur->removeAttribute(c.removed);
        EXPECT_FALSE(GraphFixture::run(scatterNode, {blockWith({fur})})) << c.removed;
        EXPECT_THAT(local.graph->errorString(), HasSubstr(c.message));
    }
}

TEST_F(Scatter, FibresWithoutUsableRootIdsStartAtTheRunningVertexCount)
{
    // Without "rootID" (or with too few) a strand's first vertex follows the
    // vertex counts of the strands before it: the same points as with them.
    auto const expected = valuesOf<V3>(*scatter({standingFibres({1.0f, 1.0f})})->getObject("scatter1_fur"), "P");
    // An empty reference would match an empty result, and the comparison below would pass without
    // any points.
    ASSERT_FALSE(expected.empty());
    // The first round removes "rootID" altogether; the second leaves one id for two strands, which
    // is too few to use.
    for (bool shortened : {false, true})
    {
        auto fur = standingFibres({1.0f, 1.0f});
        if (shortened)
            setValues(*fur, "rootID", std::vector<int>{0}, AT::Uniform);
        else
            fur->removeAttribute("rootID");
        auto const result = scatter({fur});
        ASSERT_TRUE(result) << fixture.graph->errorString();
        auto const points = result->getObject("scatter1_fur");
        ASSERT_TRUE(points);
        // The positions must be equal to the last bit, since the start vertices worked out from
        // the counts are the same as the stored ones.
        EXPECT_EQ(valuesOf<V3>(*points, "P"), expected) << shortened;
    }
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(Scatter, ResultsAreIdenticalWithAnyThreadCount)
{
    set("densityMultiplier", "3000");
    set("density", "0.3 + 0.5 * $s");
    node->getParameterPtr("relaxIterations")->setInt(2);
    node->getParameterPtr("sourceObjects")->setInt(1);
    // The objects are built inside the lambda, so each thread count starts from fresh inputs and
    // not from objects an earlier run has touched.
    auto run = [&] {
        auto result = scatter({restGrid(8, 8, "grid", V3(0.0f, 0.0f, 1.0f)), standingFibres({1.0f, 2.0f, 0.5f})},
                              groomBlock({1.0f, 0.5f, 2.0f, 0.25f}));
        // An ASSERT would need the lambda to return nothing, but it returns a hash. A failure is
        // noted and the run goes on, which is why a null result is handled below.
        EXPECT_TRUE(result) << fixture.graph->errorString();
        // Points on both sources: a node that made none would hash alike at
        // any thread count too.
        for (char const* name : {"scatter1_grid", "scatter1_fur"})
        {
            auto const points = result ? result->getObject(name) : nullptr;
            EXPECT_TRUE(points && !ids(points).empty()) << name;
        }
        return hashOf(result);
    };
    // The run on one thread is the reference, since there the candidates cannot be taken by
    // several threads at once.
    ZK::MurmurHash const one = withThreads(1, run);
    EXPECT_EQ(withThreads(4, run), one);
    EXPECT_EQ(withThreads(32, run), one);
}

TEST_F(Scatter, ManyPointsComeOutInCandidateOrderWhateverTheRanges)
{
    // A hundred thousand points and more, taken in one large range (one
    // thread), in hundreds of thousands of small ones, or in a few large ones
    // on many threads: they come out in candidate order all the same.
    set("densityMultiplier", "3000");
    set("density", "0.5");
    auto const run = [&](int threads, std::size_t grain) {
        return withThreads(threads, [&] {
            // The forced range size holds while this object lives, so it has to be declared before
            // the scatter call and in the same scope.
            zkQuorNodeEvaluation::ScopedEngineGrain const forced(grain);
            return scatter({restGrid(10, 10)});
        });
    };
    // The reference uses the node's own choice of range size; the settings further down override
    // it.
    auto const reference = withThreads(1, [&] { return scatter({restGrid(10, 10)}); });
    ASSERT_TRUE(reference) << fixture.graph->errorString();
    auto const points = reference->getObject("scatter1_grid");
    ASSERT_TRUE(points);
    std::vector<float> const a = ids(points);
    // The multiplier gives 3000 x 100 = 300000 candidates and half of them pass, so about 150000
    // points are expected.
    EXPECT_GT(a.size(), 140000u);
    // The search looks for a neighbour that is not larger than the one before it. Reaching the end
    // means that the ids strictly increase, so no candidate is out of order or taken twice.
    EXPECT_TRUE(std::adjacent_find(a.begin(), a.end(), std::greater_equal<float>()) == a.end());
    ZK::MurmurHash const expected = hashOf(reference);
    // A range size of 1 can split the 300000 candidates into as many ranges, and one of 100000
    // into about three, so both extremes are covered.
    for (auto const& setting : {std::make_pair(4, std::size_t(3)), std::make_pair(32, std::size_t(1)),
                                std::make_pair(32, std::size_t(100000))})
        EXPECT_EQ(hashOf(run(setting.first, setting.second)), expected)
            << setting.first << " threads, grain " << setting.second;
}

// An evaluation cancelled while the engine runs, after some candidates were
// taken: the node ends without reading or writing past its lists, and makes
// no points of a partly written table. The executor throws its output away.
TEST_F(Scatter, AnEvaluationCancelledWhileTheEngineRunsEndsCleanly)
{
    set("densityMultiplier", "40");
    for (int threads : {1, 4})
    {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // The 200th evaluation of "density" falls early among the grid's 40 x 100 = 4000
        // candidates, so part of the table is filled in and most of it is not.
        auto const result = runCancelledOnCall(*node, "density", 200, threads, [&] {
            return scatter({restGrid(10, 10), standingFibres({1.0f, 2.0f})});
        });
        // Slots the engine never reached are not taken for points.
        ASSERT_TRUE(result);
        // The candidates taken before the cancellation are dropped with the rest; a short object
        // would look like a finished one.
        EXPECT_FALSE(result->getObject("scatter1_grid"));
        EXPECT_FALSE(result->getObject("scatter1_fur"));
    }
}

TEST_F(Scatter, EveryElementOfThePointsIsWrittenWhateverTheMemoryHeld)
{
    set("densityMultiplier", "20000");
    node->getParameterPtr("sourceObjects")->setInt(1);
    for (int threads : {1, 4, 32})
    {
        // Memory fresh from the system is often zero, which would hide an element that was never
        // written. This is repeated before each run, because the run before it has used and freed
        // memory since.
        dirtyFreedMemory();
        auto const result = withThreads(threads, [&] {
            return scatter({restGrid(8, 8, "grid", V3(0.0f, 0.0f, 1.0f)), standingFibres({1.0f, 2.0f, 0.5f})});
        });
        ASSERT_TRUE(result) << fixture.graph->errorString();
        for (char const* name : {"scatter1_grid", "scatter1_fur"})
        {
            auto const points = result->getObject(name);
            // The floor of 1000 makes sure there is enough data for several threads to share. The
            // fibres' 3.5 units of length alone give 70000 candidates.
            ASSERT_TRUE(points && ids(points).size() > 1000u) << name << ", " << threads << " threads";
            // An empty name means that no attribute with unwritten elements was found; otherwise
            // the failure shows which one it was.
            EXPECT_EQ(firstUnwrittenAttribute(*points), "") << name << ", " << threads << " threads";
        }
    }
}

// ---------------------------------------------------------------------------
// Samplers on "density"

TEST_F(Scatter, TextureSamplerThinsPointsByTheirUVs)
{
    // Black on the left half of the texture, white on the right.
    auto const path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("quor-scatter-%%%%%%.exr");
    std::vector<float> pixels;
    // Each row is 8 black pixels and 8 white ones, so the step lies at s = 0.5 and is the same at
    // every height. The direction of the rows does not matter.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(x < 8 ? 0.0f : 1.0f);
    ASSERT_TRUE(ZK::writeImage(path.string(), 16, 16, 1, pixels.data()));
    auto texture = std::static_pointer_cast<ZK::QuorTextureSampler>(ZK::QuorTextureSampler::factory->instantiate());
    texture->fileNameParameter()->setString(path.string());
    node->getParameterPtr("density")->setSampler(texture);
    set("densityMultiplier", "10");
    // The frame an execution would set.
    setValues(*fixture.graph->getVariablesObject(), "F", std::vector<float>{1.0f}, AT::Constant);

    auto const points = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    // The file is removed before the first check that can end the test, so a failure does not
    // leave it behind.
    boost::filesystem::remove(path);
    ASSERT_TRUE(points) << fixture.graph->errorString();
    auto const s = valuesOf<float>(*points, "s");
    // Half of the 160 candidates lie over the white side, so about 80 points should remain.
    EXPECT_GT(s.size(), 50u);
    EXPECT_LT(s.size(), 110u);
    // The limit is below 0.5 because reading the texture may blend black and white pixels next to
    // the step, which lets a few points through just left of it.
    for (float value : s)
        EXPECT_GT(value, 0.4f);
}

TEST_F(Scatter, GroomSamplerDrivesTheDensityAtEachCandidate)
{
    // Groom strands over the grid's right half carry density 1, those over the left half 0.
    auto groom = std::make_shared<ZK::GeoObject>("groomA", ZK::GeometryType::Strands);
    std::vector<V3> P, N;
    std::vector<int> counts;
    std::vector<float> density;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
        {
            // Each strand has two vertices, a root on a whole-numbered grid position and a tip one
            // unit above it, 25 strands in all.
            P.emplace_back(float(i), float(j), 0.0f);
            P.emplace_back(float(i), float(j), 1.0f);
            N.emplace_back(0.0f, 0.0f, 1.0f);
            counts.push_back(2);
            // Columns 3 and 4 carry density 1 and columns 0 to 2 carry 0, so the change falls
            // between x = 2 and x = 3.
            density.push_back(i >= 3 ? 1.0f : 0.0f);
        }
    setValues(*groom, "P", P, AT::Vertex);
    setValues(*groom, "N", N, AT::Uniform);
    setValues(*groom, "numVertices", counts, AT::Uniform);
    setValues(*groom, "density", density, AT::Uniform);
    // The groom is put into the graph's objects for the sampler to find by name. It is not a
    // second input, so the node's own groom attribute plays no part.
    fixture.graph->addObject(groom);

    auto sampler = std::static_pointer_cast<ZK::QuorGroomSampler>(ZK::QuorGroomSampler::factory->instantiate());
    sampler->groomNameParameter()->setString("groomA");
    sampler->attributeNameParameter()->setString("density");
    // With one sample each candidate takes the value of its nearest strand alone. More samples
    // would blend neighbours and soften the border between the columns.
    sampler->sampleCountParameter()->setInt(1);
    node->getParameterPtr("density")->setSampler(sampler);
    set("densityMultiplier", "10");

    auto const points = scatter({restGrid(4, 4)})->getObject("scatter1_grid");
    ASSERT_TRUE(points) << fixture.graph->errorString();
    // The part beyond x = 2.5 is 1.5 x 4 = 6 units of area, so about 60 of the 160 candidates
    // should be kept.
    EXPECT_GT(ids(points).size(), 30u);
    // The nearest column changes from 2 to 3 halfway between them, at x = 2.5, and no point may
    // lie left of that apart from rounding.
    for (V3 const& p : valuesOf<V3>(*points, "P"))
        EXPECT_GE(p.x, 2.5f - 1e-4f);
}
