// The Redshift objects on their own: results made by hand, exported through
// the renderer's stand-in, whose meshes are read back vertex by vertex.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

#include "../geometry/mesh_fixtures.h"
#include "RSQuorObject.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "redshift_standin.h"
#include "strands/zkQuorData.h"
#include "zkQuorRedshiftContext.h"

namespace
{

namespace AT = ZK::AttributeTypes;
using V3 = Imath::V3f;

// The same list fills P, sets the context's sampleTimes and is passed to doExport. All three
// values are exact in binary, so looking up a sample by time involves no rounding.
std::vector<float> const kTimes = {1.0f, 1.5f, 2.0f};

// Point p of the fur at time t.
V3 furPoint(std::size_t p, float t)
{
    // Each coordinate has its own tell: x is the point, y the time, z half the point. Point 4 at
    // time 2 is (4, 2, 2), so a mixed-up point, sample or axis shows in the compared floats.
    return V3(float(p), t, 0.5f * float(p));
}

// T has to be spelled out by the caller, because a braced list can't deduce it. That is also what
// lets {10, 11, 12} arrive as floats.
template <typename T>
void setStatic(ZK::GeoObject& object, std::string const& name, AT::DetailType detail, std::vector<T> const& values)
{
    // The attribute is added with length 0 and takes its size from the assigned vector, so a test
    // can give it a length that doesn't fit the object. Tests also call this for a name that
    // already exists, to put new values in place of the old ones.
    auto attribute = object.addAttribute<T>(name, detail, 0, AT::Static);
    attribute->writable(attribute->time()) = values;
}

// Matches any part of a line, so callers can leave out whatever the renderer's log puts around the
// message.
bool logged(std::string const& text)
{
    for (std::string const& line : RSStandIn::warnings())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Every test starts with its own context and fur. Tests adjust both after SetUp, for example by
// pushing transforms or adding a width, without affecting one another.
class RedshiftObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RSStandIn::reset();
        m_context = std::make_shared<zkQuorRedshiftContext>();
        // The width expected in the vertices as long as the fur has no attribute called "width" of
        // its own.
        m_context->width = 0.25f;
        m_context->sampleTimes = kTimes;
        m_context->result = std::make_shared<zkQuorData>();
        // makeFur registers its renames in m_context->result, so the result has to exist before
        // this call.
        m_fur = makeFur();
        m_context->result->addObject(m_fur);
    }

    // Export objects are locals of the test body and are already destroyed when this runs, while
    // m_context and m_fur are still alive. The count therefore reaches zero only if the export
    // objects release what they allocated.
    void TearDown() override { EXPECT_EQ(RSStandIn::liveAllocations(), 0); }

    // Three strands of 2, 0 and 3 points moving up with time, with renamed
    // attributes of every kind beside them.
    std::shared_ptr<ZK::GeoObject> makeFur()
    {
        auto fur = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
        fur->setSampleTime(kTimes.front());
        auto P = fur->addAttribute<V3>("P", AT::Vertex, 5, AT::Dynamic);
        for (float t : kTimes)
        {
            // One array per motion sample, each with all five points. The count has to equal the
            // sum of numVertices, 2 + 0 + 3.
            std::vector<V3>& points = P->writable(t);
            points.clear();
            for (std::size_t p = 0; p < 5; ++p)
                points.push_back(furPoint(p, t));
        }
        // The empty strand in the middle still owns an entry in each Uniform array. Points 2 to 4
        // must therefore read entry 2; code that skipped the empty strand would give them entry 1.
        setStatic<int>(*fur, "numVertices", AT::Uniform, {2, 0, 3});
        setStatic<float>(*fur, "s", AT::Uniform, {0.1f, 0.2f, 0.3f});
        setStatic<float>(*fur, "t", AT::Uniform, {0.4f, 0.5f, 0.6f});
        setStatic<float>(*fur, "curl", AT::Vertex, {10, 11, 12, 13, 14});
        setStatic<V3>(*fur, "rootColor", AT::Uniform, {V3(0), V3(1), V3(2)});
        // Mapped like the others but of type int, so it is expected in neither the vertex channels
        // nor the user data.
        setStatic<int>(*fur, "index", AT::Uniform, {7, 8, 9});
        // Renamed to "width" below, yet the hair test still expects 0.25 from the context and not
        // these ones: a rename does not feed the radius.
        setStatic<float>(*fur, "thickness", AT::Vertex, {1, 1, 1, 1, 1});
        setStatic<float>(*fur, "gain", AT::Constant, {2.5f});
        setStatic<V3>(*fur, "tint", AT::Constant, {V3(1, 2, 3)});
        // The Constant counterpart of thickness. If reserved names were not filtered, it would
        // turn up as a "width" entry in the user data.
        setStatic<V3>(*fur, "tintWidth", AT::Constant, {V3(4, 5, 6)});
        // Left out of the mapping on purpose. The hair test compares the complete set of extra
        // channels, so it fails if an unmapped attribute is exported.
        setStatic<float>(*fur, "unmapped", AT::Vertex, {0, 0, 0, 0, 0});
        zkQuorData& data = *m_context->result;
        for (char const* name : {"curl", "rootColor", "index", "gain", "tint"})
            data.mapAttribute(ZK::GeometryType::Fibres, name, name);
        // Renamed to what the hair writes itself: never handed on twice.
        data.mapAttribute(ZK::GeometryType::Fibres, "thickness", "width");
        data.mapAttribute(ZK::GeometryType::Fibres, "tintWidth", "width");
        return fur;
    }

    std::shared_ptr<zkQuorRedshiftContext> m_context;
    std::shared_ptr<ZK::GeoObject> m_fur;
};

// Call this before doExport, because the vertex layout depends on the material: a channel the
// material does not use is left out.
void assign(RSQuorBaseObject& object, RSMaterial* material)
{
    RSQuorMaterialList const list(material);
    object.meshBase()->SetMaterials(list.array());
}

TEST(RedshiftContext, ReservesTheAttributesTheObjectsWriteThemselves)
{
    zkQuorRedshiftContext context;
    context.reserveAttributes();
    // The whole set is compared, so a name added to or dropped from the reserved ones has to be
    // changed here too.
    EXPECT_EQ(context.reservedAttributes,
              (std::set<std::string>{"numFaceVertices", "vertexId", "numVertices", "width", "s", "t", "N", "P",
                                     "Pundef", "feather_u", "feather_v"}));
}

// Only the third column changes sign. With Imath's row vectors this mirrors z after the matrix has
// been applied; mirroring on both sides would leave the identity's [2][2] at 1 instead of -1.
TEST(RedshiftMatrix, ConversionMirrorsZ)
{
    struct Case
    {
        char const* what;
        Imath::M44f in;
        Imath::M44f out;
    };
    Imath::M44f translated;
    translated.setTranslation(V3(1, 2, 3));
    Imath::M44f mirroredTranslation;
    mirroredTranslation.setTranslation(V3(1, 2, -3));
    mirroredTranslation[2][2] = -1;
    // The 5 at [1][2] shows that the column is negated and not the row, since it comes out as -5.
    // The 7s and the 9 fill the last column, which is replaced by 0, 0, 0, 1.
    Imath::M44f projective(1, 0, 0, 7, 0, 1, 5, 7, 0, 0, 1, 7, 0, 0, 0, 9);
    Imath::M44f cleaned(1, 0, 0, 0, 0, 1, -5, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    std::vector<Case> const cases = {
        {"identity", Imath::M44f(), Imath::M44f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
        {"translation", translated, mirroredTranslation},
        {"last column dropped", projective, cleaned},
    };
    for (Case const& c : cases)
    {
        RSMatrix4x4 out;
        ZKConvertMatrix(c.in, out);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_FLOAT_EQ(out.m[r][col], c.out[r][col]) << c.what << " [" << r << "][" << col << "]";
    }
}

// Every vertex holds its point at each motion sample in time order with the
// context's width, its strand's s and t, no feather coordinates, and the
// renamed per-point and per-strand float and vector attributes.
TEST_F(RedshiftObjects, HairVerticesCarryEverySampleAndTheRenamedAttributes)
{
    RSQuorHairObject hair("node[0]<1>", m_context, m_fur);
    assign(hair, RS_Material_GetGlobalInvalid());
    hair.doExport(kTimes);
    auto const& mesh = *static_cast<RSMeshHair const*>(hair.meshBase());
    EXPECT_STREQ(mesh.GetName(), "node[0]<1>");
    EXPECT_EQ(mesh.strandCounts(), (std::vector<unsigned>{2, 0, 3})) << "an empty strand is handed on";
    EXPECT_EQ(mesh.motionSamples(), 3u);
    EXPECT_EQ(mesh.layoutSamples(), 3u);
    EXPECT_EQ(mesh.finishCount(), 1);
    std::vector<std::string> names;
    // Folds name, type and both flags into one string, so that a single comparison covers the
    // whole channel and a failure prints it readably.
    for (RSVertexData::Channel const& channel : mesh.channels())
        names.push_back(channel.name + " " + channel.type + " " + std::to_string(channel.flags[0]) +
                        std::to_string(channel.flags[1]));
    // The first three channels are checked by position. The renamed ones after them are compared
    // as a set, which leaves their order open.
    EXPECT_EQ(names[0], "<<position+radius>> RS_ATTRIBUTETYPE_FLOAT4 11");
    EXPECT_EQ(names[1], "<<hairuv>> RS_ATTRIBUTETYPE_FLOAT2 01");
    EXPECT_EQ(names[2], "featheruv RS_ATTRIBUTETYPE_FLOAT2 11");
    EXPECT_EQ(std::set<std::string>(names.begin() + 3, names.end()),
              (std::set<std::string>{"curl RS_ATTRIBUTETYPE_FLOAT1 11", "rootColor RS_ATTRIBUTETYPE_FLOAT3 11"}));

    ASSERT_EQ(mesh.vertexCount(), 5u);
    // Follows from the counts 2, 0, 3: points 0 and 1 belong to strand 0, points 2 to 4 to strand
    // 2, and no point to strand 1.
    std::size_t const strandOf[5] = {0, 0, 2, 2, 2};
    for (std::size_t p = 0; p < 5; ++p)
    {
        std::vector<float> expected;
        for (float t : kTimes)
        {
            V3 const point = furPoint(p, t);
            // Four floats per sample, samples one after the other, twelve in all. For point 4 the
            // last four are 4, 2, 2, 0.25.
            expected.insert(expected.end(), {point.x, point.y, point.z, 0.25f});
        }
        EXPECT_EQ(mesh.floats("<<position+radius>>", p), expected) << p;
        std::size_t const i = strandOf[p];
        // Rebuilds s and t from the strand index: strand 0 gives (0.1, 0.4) and strand 2 gives
        // (0.3, 0.6).
        EXPECT_EQ(mesh.floats("<<hairuv>>", p), (std::vector<float>{0.1f * float(i + 1), 0.3f + 0.1f * float(i + 1)}));
        EXPECT_EQ(mesh.floats("featheruv", p), (std::vector<float>{0, 0}));
        EXPECT_EQ(mesh.floats("curl", p), std::vector<float>{10.0f + float(p)});
        EXPECT_EQ(mesh.floats("rootColor", p), std::vector<float>(3, float(i)));
    }

    // With a width of its own and feather coordinates, the object's values count.
    setStatic<float>(*m_fur, "width", AT::Vertex, {0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    setStatic<float>(*m_fur, "feather_u", AT::Vertex, {0, 1, 2, 3, 4});
    setStatic<float>(*m_fur, "feather_v", AT::Vertex, {5, 6, 7, 8, 9});
    // The same object is exported a second time, so the attributes added since the first export
    // have to be picked up and the earlier vertices replaced, not extended.
    hair.doExport(kTimes);
    ASSERT_EQ(mesh.vertexCount(), 5u);
    EXPECT_EQ(mesh.strandCounts().size(), 3u) << "every export adds the strands anew";
    // Index 11 is 4 * 2 + 3, the radius in the last sample. The width is static, yet it has to be
    // repeated in each sample's group of four.
    EXPECT_FLOAT_EQ(mesh.floats("<<position+radius>>", 4)[11], 0.9f);
    EXPECT_EQ(mesh.floats("featheruv", 3), (std::vector<float>{3, 8}));
}

TEST_F(RedshiftObjects, ConstantAttributesBecomeUserDataWithoutReservedNames)
{
    RSQuorHairObject hair("node", m_context, m_fur);
    hair.addConstantUserData();
    RSUserData const* const data = hair.meshBase()->userData();
    ASSERT_EQ(data, hair.userData);
    ASSERT_TRUE(data->valuesBegun());
    // Entries become text in a set, so their order does not matter. The exact match also shows
    // that "width" and the attributes that are not Constant stay out.
    std::set<std::string> entries;
    for (RSUserData::Entry const& entry : data->entries())
    {
        std::string text = entry.name + " " + entry.type;
        for (float value : entry.values)
            text += " " + std::to_string(value);
        entries.insert(text);
    }
    EXPECT_EQ(entries, (std::set<std::string>{"gain RS_ATTRIBUTETYPE_FLOAT1 2.500000",
                                              "tint RS_ATTRIBUTETYPE_FLOAT3 1.000000 2.000000 3.000000"}));

    // Without a result nothing is declared, and the user data is still handed on.
    RSQuorHairObject bare("bare", std::make_shared<zkQuorRedshiftContext>(), m_fur);
    bare.addConstantUserData();
    EXPECT_EQ(bare.meshBase()->userData(), bare.userData);
    EXPECT_TRUE(bare.userData->entries().empty());
}

// A material with no use for the hair coordinates: that channel is not
// present, the others are written at their own offsets, and the requirement
// hash tells the two materials apart.
TEST_F(RedshiftObjects, AChannelTheMaterialDoesNotUseGetsNoValues)
{
    RSMaterial* const plain = RSStandIn::addMaterial("plain<1>", {"<<hairuv>>"});
    RSQuorHairObject hair("node", m_context, m_fur);
    assign(hair, plain);
    hair.doExport(kTimes);
    RSMeshBase const& mesh = *hair.meshBase();
    EXPECT_EQ(mesh.channel("<<hairuv>>"), nullptr);
    EXPECT_TRUE(mesh.floats("<<hairuv>>", 0).empty());
    // curl comes after the hair coordinates in the full layout, so its offset moves when that
    // channel is dropped. Point 4 reading 14 shows that the writer follows the moved offset.
    EXPECT_EQ(mesh.floats("curl", 4), std::vector<float>{14.0f});
    // Index 9 is 4 * 2 + 1, the y of the last sample, which equals its time, 2.
    EXPECT_FLOAT_EQ(mesh.floats("<<position+radius>>", 4)[9], furPoint(4, 2.0f).y);
    EXPECT_NE(hair.computeMaterialRequirementsHash(plain),
              hair.computeMaterialRequirementsHash(RS_Material_GetGlobalInvalid()));
    RSQuorMeshObject scalp("node", m_context, meshfixture::makeGrid(1, 1));
    // Hair and mesh objects must agree on the hash of the same material: it describes the
    // material's needs, not the kind of object asking.
    EXPECT_EQ(scalp.computeMaterialRequirementsHash(plain), hair.computeMaterialRequirementsHash(plain));
}

// One transformation sample: one matrix for the frame. Several: one per
// sample, the object's own transform first, then the instance's.
TEST_F(RedshiftObjects, TransformsFollowTheTransformationSamples)
{
    // Together with the instance matrices below, sample k should end up at (1, k, 2), which the
    // conversion turns into (1, k, -2).
    setStatic<Imath::M44f>(*m_fur, "ws", AT::Constant, {Imath::M44f().setTranslation(V3(1, 0, 2))});
    for (int k = 0; k < 3; ++k)
        m_context->transforms.push_back(Imath::M44f().setTranslation(V3(0, float(k), 0)));
    RSQuorHairObject hair("node", m_context, m_fur);
    RSMeshBase const& mesh = *hair.meshBase();

    std::vector<MTime> one = {MTime(1.0)};
    hair.postUpdateContextAndObject(one);
    EXPECT_FALSE(mesh.transformMotion());
    ASSERT_EQ(mesh.transforms().size(), 1u);
    // With a single matrix the sample index is -1; with motion it counts from 0.
    EXPECT_EQ(mesh.transforms()[0].second, -1);
    EXPECT_FLOAT_EQ(mesh.transforms()[0].first.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.transforms()[0].first.m[3][2], -2.0f);

    std::vector<MTime> three = {MTime(1.0), MTime(1.5), MTime(2.0)};
    hair.postUpdateContextAndObject(three);
    EXPECT_TRUE(mesh.transformMotion());
    // Three and not four: the matrix from the first call is replaced.
    ASSERT_EQ(mesh.transforms().size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        auto const& [matrix, sample] = mesh.transforms()[std::size_t(k)];
        EXPECT_EQ(sample, k);
        EXPECT_FLOAT_EQ(matrix.m[3][1], float(k)) << "the instance's matrix of sample " << k;
        EXPECT_FLOAT_EQ(matrix.m[3][2], -2.0f);
    }
    EXPECT_FLOAT_EQ(m_fur->getSampleTime(), 2.0f) << "the object stays at the last sample";
}

// A quad of two triangles moving along z: every triangle (a, b, c) reaches
// the renderer as (a, c, b) with the corners' points at both samples, their
// normals and their uv.
TEST_F(RedshiftObjects, MeshTrianglesReachTheRendererWithTheirLastCornersSwapped)
{
    std::vector<float> const times = {1.0f, 2.0f};
    auto scalp = meshfixture::makeGrid(1, 1);
    // This has to be a copy, because the attribute it comes from is removed on the next line to
    // make room for a P with two samples.
    std::vector<V3> const grid = scalp->getAttributeAs<V3>("P")->readable(0.0f);
    scalp->removeAttribute("P");
    scalp->setSampleTime(1.0f);
    auto P = scalp->addAttribute<V3>("P", AT::Vertex, 4, AT::Dynamic);
    P->writable(1.0f) = grid;
    std::vector<V3>& raised = P->writable(2.0f);
    raised = grid;
    for (V3& p : raised)
        p.z += 1.0f;
    // Replaces the fixture's three times, so that the context and the doExport call below agree on
    // two samples.
    m_context->sampleTimes = times;
    m_context->result->addObject(scalp);

    RSQuorMeshObject mesh("node", m_context, scalp);
    std::vector<MTime> samples = {MTime(1.0), MTime(2.0)};
    mesh.postUpdateContextAndObject(samples);
    mesh.doExport(times);
    auto const& out = *static_cast<RSMesh const*>(mesh.meshBase());
    // Builds the triangles from the same object, so the expected corners and uv come from the
    // triangulation itself and not from indices written out by hand.
    ZK::GeoTriMeshFn const triangles(scalp, "P", "N");
    ASSERT_EQ(out.triangleCount(), triangles.m_triangles.size());
    // Rules out that both counts agree at zero, and covers the fixed loop over two triangles
    // below.
    ASSERT_EQ(out.triangleCount(), 2u);
    RSVertexData::Channel const* const normals = out.channel("<<normal>>");
    ASSERT_NE(normals, nullptr);
    for (std::size_t n = 0; n < 2; ++n)
    {
        ZK::Triangle const& triangle = triangles.m_triangles[n];
        // Mirroring z, as the matrix conversion does, reverses a triangle's winding, and swapping
        // two corners reverses it back.
        int const order[3] = {0, 2, 1};
        for (int c = 0; c < 3; ++c)
        {
            // Triangles do not share vertices in the output: each has three of its own, so corner
            // 2 of triangle 1 is vertex 5.
            std::size_t const vertex = 3 * n + std::size_t(c);
            int const corner = order[c];
            std::size_t const point = std::size_t(triangle.m_vertexIds[corner]);
            std::vector<float> const positions = out.floats("<<position>>", vertex);
            ASSERT_EQ(positions.size(), 6u);
            // The points are compared with P as it stands, without a sign change in z. The
            // mirroring belongs to the matrix, not to the vertices.
            for (std::size_t m = 0; m < 2; ++m)
                EXPECT_EQ(V3(positions[3 * m], positions[3 * m + 1], positions[3 * m + 2]),
                          P->readable(times[m])[point]);
            EXPECT_EQ(out.floats("uv0", vertex), (std::vector<float>{triangle.m_u[corner], triangle.m_v[corner]}));
            for (std::size_t m = 0; m < 2; ++m)
            {
                RSNormal packed;
                // A normal is one packed 4-byte value per sample, found at vertex * stride +
                // offset + 4 * m. Copying the bytes avoids reading an RSNormal through a pointer
                // into a raw buffer.
                std::memcpy(&packed, out.vertexBytes().data() + vertex * out.stride() + normals->offset + 4 * m, 4);
                V3 normal;
                packed.Get(normal.x, normal.y, normal.z);
                // The second sample lifts all points by the same amount, so the quad stays flat
                // and both samples share one normal.
                EXPECT_EQ(normal, V3(0, 0, 1));
            }
        }
    }
}

// Objects whose arrays do not fit their strands or triangles are rendered
// empty with a line in the render log, never read out of bounds.
TEST_F(RedshiftObjects, MalformedObjectsAreReportedAndLeftEmpty)
{
    struct Case
    {
        char const* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*spoil)(ZK::GeoObject&);
        char const* warning;
    };
    // The counts are picked to hit one check each. {2, 0, 9} asks for 11 points where there are 5,
    // while {2, -1, 4} still adds up to 5, so comparing the sum alone would not catch the negative
    // count.
    std::vector<Case> const cases = {
        {"no s", [](ZK::GeoObject& o) { o.removeAttribute("s"); }, "lacks one of the attributes P, numVertices, s and t"},
        {"counts beyond the points", [](ZK::GeoObject& o) { setStatic<int>(o, "numVertices", AT::Uniform, {2, 0, 9}); },
         "has positions, s or t that do not match its strands"},
        {"negative count", [](ZK::GeoObject& o) { setStatic<int>(o, "numVertices", AT::Uniform, {2, -1, 4}); },
         "has a negative vertex count"},
        {"t of too few strands", [](ZK::GeoObject& o) { setStatic<float>(o, "t", AT::Uniform, {0.5f}); },
         "has positions, s or t that do not match its strands"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two cases expect the same text, so a line left over from an earlier case could pass for
        // this one's.
        RSStandIn::reset();
        auto fur = makeFur();
        c.spoil(*fur);
        RSQuorHairObject hair("node", m_context, fur);
        hair.doExport(kTimes);
        auto const& mesh = *static_cast<RSMeshHair const*>(hair.meshBase());
        EXPECT_TRUE(mesh.strandCounts().empty());
        // Even an object that is refused has its mesh finished, exactly once, just like a good
        // one.
        EXPECT_EQ(mesh.finishCount(), 1);
        // The message names the geometry object, "fur", and not the "node" given to the export
        // object.
        EXPECT_TRUE(logged(std::string("zkQuor: fur ") + c.warning));
    }

    RSStandIn::reset();
    auto scalp = meshfixture::makeGrid(1, 1);
    // Positions and triangles stay intact, so the missing normals alone must be enough to refuse
    // the mesh.
    scalp->removeAttribute("N");
    RSQuorMeshObject mesh("node", m_context, scalp);
    std::vector<MTime> samples = {MTime(1.0)};
    mesh.postUpdateContextAndObject(samples);
    mesh.doExport({1.0f});
    EXPECT_EQ(static_cast<RSMesh const*>(mesh.meshBase())->triangleCount(), 0u);
    EXPECT_TRUE(logged("zkQuor: grid is no mesh with positions and normals"));
}

} // namespace
