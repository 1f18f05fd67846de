/*
 * Checks a sampler that finds the closest point on a named mesh for the current particle or fibre
 * vertex, over its six modes and its failing setups. The fixture puts a flat grid mesh in a live
 * graph, makes two particles the context's current object and attaches the sampler to a node
 * parameter. A test changes parameters or attributes, binds anew and reads one element, through a
 * parameter query in at() or straight from the binding that prepare() returns. The context holds
 * what these steps share: element and vertex index, current object and error messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <Imath/ImathMatrix.h>

#include "framework/zkQuorParameter.h"
#include "graph_test_support.h"
#include "samplers/zkQuorGeometrySampler.h"
#include "samplers/zkQuorNoiseSampler.h"

namespace
{

using SamplerTest::GraphContext;
using SamplerTest::setValues;
using SamplerTest::TestNode;
namespace AT = ZK::AttributeTypes;
using V3f = Imath::V3f;

// A 2 x 2 grid of quads in the xz plane at y = 0, from 0 to 2 on x and z,
// normals +y, with the per-point float "heat" 7 and the Vec3 "Pcopy".
std::shared_ptr<ZK::GeoObject> planeMesh()
{
    auto mesh = std::make_shared<ZK::GeoObject>("plane", ZK::GeometryType::Mesh);
    std::vector<V3f> P;
    // x runs fastest, so point c lies at x = c % 3, z = c / 3. The corner indices and the u and v
    // below depend on this numbering.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            P.emplace_back(float(i), 0.0f, float(j));
    std::vector<int> counts, ids;
    std::vector<float> u, v;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
        {
            counts.push_back(4);
            // The corners start along +z, for quad 0 the points 0, 3, 4, 1. That winding gives the
            // face normal (0, 0, 1) x (1, 0, 0) = (0, 1, 0), in agreement with N.
            for (int c : {j * 3 + i, (j + 1) * 3 + i, (j + 1) * 3 + i + 1, j * 3 + i + 1})
            {
                ids.push_back(c);
                // Column and row divided by 2 land in 0..1: point 5 is in column 2 and row 1, so
                // it gets u = 1 and v = 0.5.
                u.push_back(float(c % 3) / 2.0f);
                v.push_back(float(c / 3) / 2.0f);
            }
        }
    setValues(*mesh, "P", P, AT::Vertex);
    setValues(*mesh, "N", std::vector<V3f>(P.size(), V3f(0, 1, 0)), AT::Vertex);
    setValues(*mesh, "numFaceVertices", counts, AT::Face);
    setValues(*mesh, "vertexId", ids, AT::FaceVarying);
    setValues(*mesh, "u", u, AT::FaceVarying);
    setValues(*mesh, "v", v, AT::FaceVarying);
    setValues(*mesh, "heat", std::vector<float>(P.size(), 7.0f), AT::Vertex);
    // A copy of the positions makes a blended value equal to the very point it was blended at,
    // which tests the weights.
    setValues(*mesh, "Pcopy", P, AT::Vertex);
    return mesh;
}

// Nine consecutive floats per element, so the matrix of element e starts at index 9 * e.
std::vector<float> identityRotations(std::size_t n)
{
    std::vector<float> r;
    for (std::size_t i = 0; i < n; ++i)
        r.insert(r.end(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
    return r;
}

// The members are initialised in declaration order before the constructor body runs, so the body
// can use them all. They are public because the failure cases change them from lambdas outside the
// class.
class GeometrySamplerTest : public ::testing::Test
{
public:
    GeometrySamplerTest()
    {
        context->liveGraph->addObject(mesh);
        // One particle is 1 above the plane and the other 2 below it, so a wrong element index or
        // a lost sign changes the result.
        context->current = particles({{0.5f, 1.0f, 0.5f}, {1.5f, -2.0f, 0.25f}});
        sampler->setName("surface");
        sampler->geometryNameParameter()->setString("plane");
        node.colour->setSampler(sampler);
    }

    // Adds the three attributes whose removal makes a binding fail in the cases below. A zero
    // offset and an identity rotation leave the lookup at P itself.
    static std::shared_ptr<ZK::GeoObject> particles(std::vector<V3f> const& P)
    {
        auto object = std::make_shared<ZK::GeoObject>("dots", ZK::GeometryType::Particles);
        setValues(*object, "P", P, AT::Vertex);
        setValues(*object, "motion_offset", std::vector<V3f>(P.size(), V3f(0.0f)), AT::Uniform);
        setValues(*object, "motion_rotation", identityRotations(P.size()), AT::Uniform);
        return object;
    }

    // Sets the mode before making the query, then moves the context to the wanted element.
    // Particles have one vertex each, so both indices are equal for them; a fibre vertex needs its
    // strand in uniform and its point in vertex. The indices go back to 0 so that a later read
    // starts at the first element.
    V3f at(int mode, int uniform, int vertex)
    {
        sampler->modeParameter()->setInt(mode);
        zkQuorParameterQuery const q = SamplerTest::query(node.colour, context);
        context->uniform = uniform;
        context->vertex = vertex;
        V3f const v = q.asVector();
        context->uniform = context->vertex = 0;
        return v;
    }

    // Goes round the node parameter, so a test can look at validate() and at the messages left in
    // context->errors.
    std::shared_ptr<ZK::QuorSamplerBinding> bind() { return sampler->prepare(context, 0); }

    std::shared_ptr<GraphContext> context = std::make_shared<GraphContext>();
    std::shared_ptr<ZK::GeoObject> mesh = planeMesh();
    std::shared_ptr<ZK::QuorGeometrySampler> sampler = std::make_shared<ZK::QuorGeometrySampler>();
    TestNode node;
};

void expectNear(V3f const& a, V3f const& b)
{
    // The qualified name reaches the version with a tolerance; unqualified, the lookup would stop
    // at this two-argument function.
    SamplerTest::expectNear(a, b, 1e-5f);
}

TEST(GeometrySamplerType, Description)
{
    ZK::TypeInfo const info = ZK::getTypeInfoFromSampler(std::make_shared<ZK::QuorGeometrySampler>());
    EXPECT_EQ(info.typeName, "geometry");
    EXPECT_EQ(info.niceName, "Geometry");
    ASSERT_EQ(info.parameters.size(), 3u);
    EXPECT_EQ(info.parameters[0].name, "geometry");
    EXPECT_EQ(info.parameters[0].uiType, ZK::kUIObjectList);
    EXPECT_EQ(info.parameters[1].name, "mode");
    // The order counts: the tests select a mode by its position in this list, from 0 for the
    // closest point to 5 for an attribute.
    EXPECT_EQ(info.parameters[1].enumOptions,
              (std::vector<std::string>{"Closest Point", "Closest Normal", "Vector To Closest Point", "Distance",
                                        "Face Index", "Attribute"}));
    EXPECT_EQ(info.parameters[2].name, "attribute");
    EXPECT_EQ(info.outputs[0].dataType, AT::Vector);
}

TEST_F(GeometrySamplerTest, ParticleOnAPlane)
{
    expectNear(at(0, 0, 0), V3f(0.5f, 0, 0.5f));
    expectNear(at(1, 0, 0), V3f(0, 1, 0));
    expectNear(at(2, 0, 0), V3f(0, -1, 0));
    // A scalar result fills all three components, so a distance of 1 is compared with (1, 1, 1).
    expectNear(at(3, 0, 0), V3f(1.0f));
    // Below the plane: the vector points up, the distance is still positive.
    expectNear(at(2, 1, 1), V3f(0, 2, 0));
    expectNear(at(3, 1, 1), V3f(2.0f));
    EXPECT_TRUE(bind()->validate());
    EXPECT_TRUE(context->errors.empty());
}

TEST_F(GeometrySamplerTest, PendingTranslationIsAppliedThenUndone)
{
    setValues(*context->current, "motion_offset", std::vector<V3f>{{0.25f, 0, 0.5f}, {0, 0, 0}}, AT::Uniform);
    // Queried at (0.75, 1, 1): the hit (0.75, 0, 1) is moved back by t.
    expectNear(at(0, 0, 0), V3f(0.5f, 0, 0.5f));
    // The vector runs from the rest position to the moved-back hit: (0.5, 0, 0.5) - (0.5, 1, 0.5).
    expectNear(at(2, 0, 0), V3f(0, -1, 0));
}

TEST_F(GeometrySamplerTest, FibreVerticesMoveAboutTheirRoot)
{
    auto fibres = std::make_shared<ZK::GeoObject>("hair", ZK::GeometryType::Fibres);
    // One strand of two vertices rooted at (0.5, 0.5, 0.5).
    setValues(*fibres, "P", std::vector<V3f>{{0.5f, 0.5f, 0.5f}, {0.5f, 1.5f, 0.5f}}, AT::Vertex);
    setValues(*fibres, "rootID", std::vector<int>{0}, AT::Uniform);
    setValues(*fibres, "motion_offset", std::vector<V3f>{{0.5f, 0, 0}}, AT::Uniform);
    // A quarter turn about z: the tip swings from +y to -x of the root, then
    // the strand moves by +0.5 on x.
    Imath::M33f M;
    M.setRotation(float(M_PI / 2.0));
    // Imath multiplies row vectors from the left, so (0, 1, 0) * R is the second row, (-1, 0, 0).
    Imath::M33f R(M[0][0], M[0][1], 0, M[1][0], M[1][1], 0, 0, 0, 1);
    std::vector<float> rotation;
    // Row by row, the layout in which the sampler has to read the nine floats; the transpose would
    // turn the strand the other way.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation.push_back(R[i][j]);
    setValues(*fibres, "motion_rotation", rotation, AT::Uniform);
    context->current = fibres;

    V3f const root(0.5f, 0.5f, 0.5f), tip(0.5f, 1.5f, 0.5f), t(0.5f, 0, 0);
    // Rotate about the root first, then translate: (0.5, 0.5, 0.5) + (-1, 0, 0) + (0.5, 0, 0) =
    // (0, 0.5, 0.5).
    V3f const q = root + (tip - root) * R + t;
    // The closest point on the plane keeps z, takes y = 0 and holds x within the mesh. Here x is 0
    // up to rounding, right on the border, so the clamp absorbs a tiny negative value.
    V3f const c(std::min(std::max(q.x, 0.0f), 2.0f), 0.0f, q.z);
    // Undoes the motion in reverse order, translation before rotation. c = (0, 0, 0.5) is (-1,
    // -0.5, 0) from the moved root, which turns back to (-0.5, 1, 0) and gives (0, 1.5, 0.5).
    V3f const expected = root + (c - t - root) * R.inverse();
    expectNear(at(0, 0, 1), expected);
    expectNear(at(2, 0, 1), expected - tip);
    // The normal turns back into the rest frame with the strand.
    expectNear(at(1, 0, 1), (V3f(0, 1, 0) * R.inverse()).normalized());
}

TEST_F(GeometrySamplerTest, FaceIndexIsThePolygonsNotTheTriangles)
{
    // The first two points lie in quad 0 on opposite sides of both its diagonals, so a triangle
    // index would tell them apart however the quad is split. The other three lie in quads 1, 2 and
    // 3.
    context->current = particles({{0.2f, 1, 0.7f}, {0.8f, 1, 0.3f}, {1.5f, 1, 0.5f}, {0.5f, 1, 1.5f}, {1.5f, 1, 1.5f}});
    float const expected[] = {0, 0, 1, 2, 3};
    for (int e = 0; e < 5; ++e)
        expectNear(at(4, e, e), V3f(expected[e]));
}

TEST_F(GeometrySamplerTest, AttributeModeBlendsMeshPointValues)
{
    sampler->attributeNameParameter()->setString("heat");
    expectNear(at(5, 0, 0), V3f(7.0f));
    expectNear(at(5, 1, 1), V3f(7.0f));
    sampler->attributeNameParameter()->setString("Pcopy");
    // The blend of the corner positions must reproduce the hit. The constant "heat" only shows
    // that the weights sum to one.
    expectNear(at(5, 0, 0), V3f(0.5f, 0, 0.5f));
    expectNear(at(5, 1, 1), V3f(1.5f, 0, 0.25f));
    // Attributes of other element types give nothing.
    setValues(*mesh, "ids", std::vector<int>(9, 4), AT::Vertex);
    sampler->attributeNameParameter()->setString("ids");
    expectNear(at(5, 0, 0), V3f(0.0f));
}

// One way to break the fixture, with the mode it is tried in. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct GeometryFailure
{
    char const* name;
    int mode;
    std::function<void(GeometrySamplerTest&)> setUp;
    std::string message;   // empty: fails without a message
};

class GeometryFailures : public GeometrySamplerTest, public ::testing::WithParamInterface<GeometryFailure>
{
};

// GoogleTest finds this through the argument's namespace and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(GeometryFailure const& c, std::ostream* os)
{
    *os << c.name;
}

// The mode and a valid attribute name are set before the case's own change, so that change can
// override them and is the sole reason for the failure. A failed binding must still be usable: it
// evaluates to exactly zero.
TEST_P(GeometryFailures, AreReportedOrSilentAndEvaluateToZero)
{
    sampler->modeParameter()->setInt(GetParam().mode);
    sampler->attributeNameParameter()->setString("heat");
    GetParam().setUp(*this);
    auto binding = bind();
    EXPECT_FALSE(binding->validate());
    if (GetParam().message.empty())
    {
        // The streamed text is evaluated only when the expectation fails, that is, when errors[0]
        // exists.
        EXPECT_TRUE(context->errors.empty()) << context->errors[0];
    }
    else
    {
        ASSERT_EQ(context->errors.size(), 1u);
        EXPECT_EQ(context->errors[0], GetParam().message);
    }
    for (int e = 0; e < 2; ++e)
    {
        context->uniform = context->vertex = e;
        EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
    }
}

// Acts on the current object, not on the mesh that is looked up.
void removeAttribute(GeometrySamplerTest& t, char const* name)
{
    t.context->current->removeAttribute(name);
}

// "plain" and "cold" match no object and no attribute in the fixture. An object that cannot be
// found fails silently, a named attribute that is absent with a message. MeshWithoutPoints gives
// the count message because nine heat values then face no points.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryFailures,
    ::testing::Values(
        GeometryFailure{"CurrentObjectIsAMesh", 0,
                        [](GeometrySamplerTest& t) { t.context->current = planeMesh(); },
                        "( surface ) Unsupported geometry type: plane"},
        GeometryFailure{"NoCurrentObject", 0, [](GeometrySamplerTest& t) { t.context->current.reset(); }, ""},
        GeometryFailure{"NoSuchInput", 0,
                        [](GeometrySamplerTest& t) { t.sampler->geometryNameParameter()->setString("plain"); }, ""},
        GeometryFailure{"NoSuchInputInAttributeMode", 5,
                        [](GeometrySamplerTest& t) { t.sampler->geometryNameParameter()->setString("plain"); }, ""},
        GeometryFailure{"InputIsNotAMesh", 0,
                        [](GeometrySamplerTest& t) {
                            // Has the name the sampler looks up, so the type of the object decides
                            // the case, not a failed search.
                            auto points = std::make_shared<ZK::GeoObject>("plane", ZK::GeometryType::Particles);
                            setValues(*points, "P", std::vector<V3f>(9, V3f(0.0f)), AT::Vertex);
                            t.context->liveGraph->addObject(points);
                        },
                        ""},
        GeometryFailure{"EmptyAttributeName", 5,
                        [](GeometrySamplerTest& t) { t.sampler->attributeNameParameter()->setString(""); }, ""},
        GeometryFailure{"MissingAttribute", 5,
                        [](GeometrySamplerTest& t) { t.sampler->attributeNameParameter()->setString("cold"); },
                        "( surface ) Invalid attribute: cold"},
        GeometryFailure{"AttributeCountDiffers", 5,
                        [](GeometrySamplerTest& t) {
                            // One value per face makes 4, against the mesh's 9 points.
                            setValues(*t.mesh, "heat", std::vector<float>(4, 7.0f), AT::Face);
                        },
                        "( surface ) Attribute count doesn't match mesh vertex count: heat"},
        GeometryFailure{"MeshWithoutPoints", 5, [](GeometrySamplerTest& t) { t.mesh->removeAttribute("P"); },
                        "( surface ) Attribute count doesn't match mesh vertex count: heat"},
        GeometryFailure{"NoMotionOffset", 0, [](GeometrySamplerTest& t) { removeAttribute(t, "motion_offset"); }, ""},
        GeometryFailure{"NoMotionRotation", 0,
                        [](GeometrySamplerTest& t) { removeAttribute(t, "motion_rotation"); }, ""},
        GeometryFailure{"NoPositions", 0, [](GeometrySamplerTest& t) { removeAttribute(t, "P"); }, ""}),
    [](::testing::TestParamInfo<GeometryFailure> const& info) { return std::string(info.param.name); });

TEST_F(GeometrySamplerTest, ShortElementDataGivesZeroNotAnOverrun)
{
    auto binding = bind();
    ASSERT_TRUE(binding->validate());
    // Nine floats for the first element and four for the second, whose matrix is therefore
    // incomplete. The zeros also make the first matrix singular for the last check.
    setValues(*context->current, "motion_rotation", std::vector<float>(9 + 4, 0.0f), AT::Uniform);
    // Binds again so that the binding is made from the shortened data.
    binding = bind();
    context->uniform = context->vertex = 1;
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
    // One index is wrong at a time, past the end or negative, while the other stays valid. Element
    // 0 with vertex 0 gives a non-zero point, so a zero here means that the index was turned down.
    for (auto [u, v] : {std::pair<int, int>{5, 0}, {0, 5}, {-1, 0}, {0, -1}})
    {
        context->uniform = u;
        context->vertex = v;
        EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
    }
    // A singular rotation is undone with the identity.
    context->uniform = context->vertex = 0;
    expectNear(binding->evaluate().asVector(), V3f(0.5f, 0, 0.5f));
}

TEST_F(GeometrySamplerTest, FibresNeedTheirRootIndices)
{
    auto fibres = particles({{0.5f, 1, 0.5f}});
    fibres->setGeometryType(ZK::GeometryType::Fibres);
    context->current = fibres;
    EXPECT_FALSE(bind()->validate());
    // The only vertex has index 0, so 7 points at nothing. Validation passes all the same, and the
    // bad root shows up as zero on evaluation.
    setValues(*fibres, "rootID", std::vector<int>{7}, AT::Uniform);
    auto binding = bind();
    EXPECT_TRUE(binding->validate());
    EXPECT_EQ(binding->evaluate().asVector(), V3f(0.0f));
    // The single vertex is now its own root, and with no motion the result is the plain closest
    // point.
    setValues(*fibres, "rootID", std::vector<int>{0}, AT::Uniform);
    expectNear(bind()->evaluate().asVector(), V3f(0.5f, 0, 0.5f));
}

// Compares the pointers that mesh() returns: eight bindings made on eight threads must hold one
// and the same object.
TEST_F(GeometrySamplerTest, BindingsShareOneMeshFunctionSetUntilTheMeshChanges)
{
    auto const bindings = SamplerTest::bindOnThreads(sampler, context, 8);
    auto const first = std::static_pointer_cast<ZK::QuorGeometrySamplerBinding>(bindings[0])->mesh();
    ASSERT_TRUE(first);
    for (auto const& binding : bindings)
        EXPECT_EQ(std::static_pointer_cast<ZK::QuorGeometrySamplerBinding>(binding)->mesh(), first);

    // Raising the mesh reaches new bindings; earlier ones keep theirs.
    std::vector<V3f> raised = mesh->getAttributeAs<V3f>("P")->readable(0.0f);
    for (V3f& p : raised)
        p.y += 0.5f;
    // Publishes the edited positions on the object that the graph already holds; until then only
    // the local vector has changed.
    setValues(*mesh, "P", raised, AT::Vertex);
    // The plane is now at y = 0.5, half a unit below the particle at y = 1.
    expectNear(at(3, 0, 0), V3f(0.5f));
    EXPECT_NE(std::static_pointer_cast<ZK::QuorGeometrySamplerBinding>(bind())->mesh(), first);
    // at() has since switched the sampler to distances, yet the early binding still gives a
    // closest point, and on the plane's old height.
    expectNear(bindings[0]->evaluate().asVector(), V3f(0.5f, 0, 0.5f));
}

TEST_F(GeometrySamplerTest, ReadsOutsideAnElementDoNotCrash)
{
    // Reads the parameter directly, with no query and so no context to supply an element.
    EXPECT_EQ(node.colour->asVector(), V3f(0.0f));
}

TEST_F(GeometrySamplerTest, FeedsANoiseSampler)
{
    // The closest point on the plane becomes the noise lookup position.
    auto const noise = std::make_shared<ZK::QuorNoiseSampler>();
    noise->algorithmParameter()->setString("cellnoise");
    noise->getParameterPtr("position")->setSampler(sampler);
    node.value->setSampler(noise);
    zkQuorParameterQuery const q(node.value.get(), context);
    auto const reference = std::make_shared<ZK::QuorNoiseSampler>();
    reference->algorithmParameter()->setString("cellnoise");
    reference->getParameterPtr("position")->setExpr("[0.5, 0, 0.5]");
    // Cell noise is constant within a lattice cell, and the fixed position is the closest point of
    // the first particle, so the two values can be compared exactly.
    EXPECT_EQ(q.asFloat(), reference->prepare(context, 0)->evaluate().asFloat());
}

} // namespace
