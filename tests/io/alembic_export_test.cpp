// Alembic export: archives written over several frames read back with the
// same values, on the writer's time sampling, and bad calls fail softly.
#include "io/zkAlembicExtension.h"
#include "io/zkAlembicIO.h"

#include "io_test_util.h"

#include <gmock/gmock.h>

using namespace iotest;
namespace AT = ZK::AttributeTypes;
namespace Abc = Alembic::Abc;
namespace AbcG = Alembic::AbcGeom;
using Imath::V3f;

namespace
{

// Opens its own reader for each call and walks the whole archive, importing the object whose full
// name matches at the given time. The parent matrix handed over is the identity, so a group's
// transform does not reach the result. If no object has that name the pointer stays null, so
// callers test it before they dereference it. The checks inside are EXPECT_ rather than ASSERT_,
// because the fatal macros return without a value and cannot stand in a function that returns one.
std::shared_ptr<ZK::GeoObject> importAt(std::string const& path, std::string const& fullName, float time)
{
    ZK::AlembicReader reader(path);
    EXPECT_TRUE(reader.isValidAlembicArchive()) << reader.errorMessage();
    std::shared_ptr<ZK::GeoObject> found;
    std::function<void(ZK::AlembicReader::ObjectContext const&)> walk = [&](ZK::AlembicReader::ObjectContext const& c) {
        if (c.fullName() == fullName)
        {
            found = std::make_shared<ZK::GeoObject>(c.name(), ZK::GeometryType::None);
            auto result = c.import(time, found, Imath::M44f());
            EXPECT_TRUE(result.imported);
        }
        // Descends whether or not this object matched. visitChildren() without an argument goes on
        // with the callback in use, so this one lambda sees the whole hierarchy.
        c.visitChildren();
    };
    reader.visit(walk);
    return found;
}

// A quad with animated points, uvs, normals and extra attributes of every kind.
std::shared_ptr<ZK::GeoObject> frameMesh(int frame)
{
    // The frame number becomes the z of the points: frame 0 lies at z = 0 and frame 1 at z = 1,
    // which the tests use to tell which frame a sample came from.
    auto mesh = quadMesh("quad", float(frame));
    put<float>(*mesh, "u", AT::FaceVarying, {0.0f, 0.1f, 0.2f, 0.3f});
    put<float>(*mesh, "v", AT::FaceVarying, {1.0f, 1.1f, 1.2f, 1.3f});
    put<V3f>(*mesh, "N", AT::Vertex, std::vector<V3f>(4, V3f(0, 0, 1)));
    // Of the four corner values only the last changes with the frame: frame 2 gives 5, 6, 7, 10.
    // "faceTag" likewise gives 40, 41, 42, so a repeated or shifted sample shows in the values.
    put<float>(*mesh, "corner", AT::FaceVarying, {5.0f, 6.0f, 7.0f, 8.0f + frame});
    put<int>(*mesh, "faceTag", AT::Face, {40 + frame});
    put<Imath::C3f>(*mesh, "Cd", AT::Vertex, std::vector<Imath::C3f>(4, Imath::C3f(0.5f, 0.25f, 1.0f)));
    // This attribute and the matrix below must not reach the archive: one is hidden, and the other
    // is of a type that is not written as a parameter. The matrix is left unfilled because only
    // its name is looked for later.
    put<float>(*mesh, "secret", AT::Vertex, {1, 2, 3, 4}, AT::Hidden);
    auto matrix = mesh->addAttribute<Imath::M44f>("frame", AT::Constant, 1, AT::Static);
    (void)matrix;
    return mesh;
}

} // namespace

TEST(AlembicExportTest, MeshesOverSeveralFramesImportBack)
{
    std::string const path = tempPath("mesh.abc");
    ZK::AlembicWriterOptions options;
    // With 24 frames per second the first sample lies at 10/24 s, and the n-th write after it at
    // (10 + n)/24 s. Both the sampling check and the import times below are built on this.
    options.frame = 10;
    options.fps = 24;
    {
        ZK::AlembicWriter writer(path, options);
        ASSERT_TRUE(writer.isValid()) << writer.errorMessage();
        auto group = writer.createGroup("grp");
        ASSERT_TRUE(group);
        auto object = group->createObject("quad", ZK::GeometryType::Mesh);
        ASSERT_TRUE(object);
        for (int f = 0; f < 3; ++f)
        {
            Imath::M44f m;
            m.translate(V3f(0, float(f), 0));
            // Group and object are each written once per frame. A writer object takes its time
            // from the number of its writes, so leaving out one of these calls would shift that
            // object's later samples.
            EXPECT_TRUE(group->write(m));
            EXPECT_TRUE(object->write(frameMesh(f)));
        }
        EXPECT_TRUE(writer.close());
    }

    // On disk: corners reversed, parameters on the writer's sampling.
    Abc::IArchive archive(path);
    EXPECT_EQ(archive.getMetaData().get("_ai_Application"), "Quor v5.2.4");
    EXPECT_THAT(archive.getMetaData().get("_ai_AlembicVersion"), ::testing::StartsWith("Quor Alembic 5.2.4 (built "));
    EXPECT_EQ(archive.getMetaData().get("_ai_DCC_FPS"), "24.000000");
    EXPECT_FALSE(archive.getMetaData().get("_ai_DateWritten").empty());
    EXPECT_FALSE(archive.getMetaData().has("_ai_Description"));
    AbcG::IPolyMesh mesh(archive.getTop().getChild("grp"), "quad");
    // One sample for each of the three write() calls.
    EXPECT_EQ(mesh.getSchema().getNumSamples(), 3u);
    auto indices = mesh.getSchema().getValue(Abc::ISampleSelector(Alembic::Util::index_t(0))).getFaceIndices();
    // The corners 0 1 2 3 are stored as 3 2 1 0. The reader reverses each face again, which is why
    // "vertexId" equals the original after the round trip.
    EXPECT_THAT(std::vector<int>(indices->begin(), indices->end()), ::testing::ElementsAre(3, 2, 1, 0));
    Abc::ICompoundProperty arb = mesh.getSchema().getArbGeomParams();
    ASSERT_TRUE(arb.valid());
    AbcG::IFloatGeomParam corner(arb, "corner");
    EXPECT_EQ(corner.getScope(), AbcG::kFacevaryingScope);
    EXPECT_EQ(corner.getNumSamples(), 3u);
    // Sample 1 is the second write: (10 + 1)/24 s. A parameter left on Alembic's default sampling
    // would not give this time, even with the right number of samples.
    EXPECT_NEAR(corner.getTimeSampling()->getSampleTime(1), 11.0 / 24, 1e-12);
    EXPECT_EQ(AbcG::IC3fGeomParam(arb, "Cd").getScope(), AbcG::kVertexScope);
    EXPECT_EQ(AbcG::IInt32GeomParam(arb, "faceTag").getScope(), AbcG::kUniformScope);
    // Points, normals, uvs and topology have places of their own in the mesh schema, so a copy
    // among the arbitrary parameters would store them twice. The last two names are the hidden
    // attribute and the matrix.
    for (char const* absent : {"P", "N", "u", "v", "vertexId", "numFaceVertices", "secret", "frame"})
        EXPECT_EQ(arb.getPropertyHeader(absent), nullptr) << absent;
    AbcG::IXform grp(archive.getTop(), "grp");
    // The group's matrix is stored as one that does not add its parent's transform, so it stands
    // as it was handed to write().
    EXPECT_FALSE(grp.getSchema().getInheritsXforms(Abc::ISampleSelector(Alembic::Util::index_t(0))));

    for (int f = 0; f < 3; ++f)
    {
        SCOPED_TRACE(f);
        // The time falls on a stored sample, so nothing is blended and the values can be compared
        // exactly. Rounding it to float does no harm: the reader takes a time very close to a
        // sample as that sample.
        auto back = importAt(path, "/grp/quad", float((10 + f) / 24.0));
        ASSERT_TRUE(back);
        auto const original = frameMesh(f);
        for (char const* name : {"vertexId", "numFaceVertices", "faceTag"})
            EXPECT_EQ(get<int>(*back, name), get<int>(*original, name)) << name;
        for (char const* name : {"u", "v", "corner"})
            EXPECT_EQ(get<float>(*back, name), get<float>(*original, name)) << name;
        EXPECT_EQ(get<V3f>(*back, "P"), get<V3f>(*original, "P"));
        EXPECT_EQ(get<V3f>(*back, "N"), get<V3f>(*original, "N"));
    }
    // Half way between frames 0 and 1 the points are half way.
    auto between = importAt(path, "/grp/quad", float(10.5 / 24.0));
    // Frame 0 has z = 0 and frame 1 has z = 1. Time 10.5/24 s lies midway, so the blend gives 0.5;
    // here a tolerance is needed because the weight is computed in float.
    EXPECT_NEAR(get<V3f>(*between, "P")[0].z, 0.5f, 1e-5f);
}

TEST(AlembicExportTest, FibresOverSeveralFramesImportBack)
{
    std::string const path = tempPath("fibres.abc");
    // Builds the strands of frame f: the points and the second "clump" value change, for example
    // 3, 6 at frame 2, while the other attributes stay the same. The lambda is called again for
    // the comparison, so writer and check share one source.
    auto frame = [](int f) {
        auto fibres = twoStrands("hair", float(f));
        put<V3f>(*fibres, "N", AT::Uniform, {V3f(0, 0, 1), V3f(1, 0, 0)});
        put<float>(*fibres, "s", AT::Uniform, {0.25f, 0.5f});
        put<float>(*fibres, "t", AT::Uniform, {0.75f, 0.125f});
        put<float>(*fibres, "width", AT::Vertex, {0.5f, 0.4f, 0.3f, 0.2f, 0.1f});
        put<float>(*fibres, "clump", AT::Uniform, {3.0f, 4.0f + f});
        // The index of each strand's first point: the first strand has three points, so the second
        // starts at 3. It is hidden, and must therefore be missing from the archive below.
        put<int>(*fibres, "rootID", AT::Uniform, {0, 3}, AT::Hidden);
        return fibres;
    };
    {
        // With default options the first write lies at time 0 and the frames follow at 1/24 s,
        // which is what the import times f / 24 rely on.
        ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
        auto object = writer.createGroup("g")->createObject("hair", ZK::GeometryType::Fibres);
        ASSERT_TRUE(object);
        for (int f = 0; f < 3; ++f)
            EXPECT_TRUE(object->write(frame(f)));
        EXPECT_TRUE(writer.close());
    }
    Abc::IArchive archive(path);
    AbcG::ICurves curves(archive.getTop().getChild("g"), "hair");
    auto const sample = curves.getSchema().getValue(Abc::ISampleSelector(Alembic::Util::index_t(0)));
    EXPECT_EQ(sample.getType(), AbcG::kCubic);
    EXPECT_EQ(sample.getBasis(), AbcG::kNoBasis);
    Abc::ICompoundProperty arb = curves.getSchema().getArbGeomParams();
    // "s" and "t" are stored together as the schema's uvs, and "width", "N", the points and the
    // counts have places there too. Only "clump" is left as an arbitrary parameter, with one value
    // per curve.
    for (char const* absent : {"P", "N", "numVertices", "s", "t", "width", "rootID"})
        EXPECT_EQ(arb.getPropertyHeader(absent), nullptr) << absent;
    EXPECT_EQ(AbcG::IFloatGeomParam(arb, "clump").getScope(), AbcG::kUniformScope);

    for (int f = 0; f < 3; ++f)
    {
        SCOPED_TRACE(f);
        auto back = importAt(path, "/g/hair", float(f / 24.0));
        auto const original = frame(f);
        EXPECT_EQ(get<V3f>(*back, "P"), get<V3f>(*original, "P"));
        EXPECT_EQ(get<int>(*back, "numVertices"), get<int>(*original, "numVertices"));
        for (char const* name : {"s", "t", "width", "clump"})
            EXPECT_EQ(get<float>(*back, name), get<float>(*original, name)) << name;
        EXPECT_EQ(get<V3f>(*back, "N"), get<V3f>(*original, "N"));
    }
}

TEST(AlembicExportTest, TimeSamplingFromFrameFpsAndOffsets)
{
    struct Case
    {
        double frame;
        std::vector<double> offsets;
        uint32_t perCycle;
        double cycle;
        double firstTime;
    };
    // Times are in seconds at 24 frames per second. Frame 1 with offsets -0.25, 0 and 0.25 gives
    // three samples per cycle starting at (1 - 0.25)/24. Offsets 0 and 1.5 reach beyond one frame,
    // so the cycle grows to 1.5/24 instead of staying at 1/24.
    for (Case const& c : {Case{10, {0}, 1, 1.0 / 24, 10.0 / 24}, Case{1, {-0.25, 0, 0.25}, 3, 1.0 / 24, 0.75 / 24},
                          Case{0, {0, 1.5}, 2, 1.5 / 24, 0.0}})
    {
        // The number of offsets differs in all three cases, so it is enough to keep their files
        // apart. A further case with one, two or three offsets would need another name.
        std::string const path = tempPath("ts" + std::to_string(c.offsets.size()) + ".abc");
        ZK::AlembicWriterOptions options;
        options.frame = c.frame;
        options.sampleOffsets = c.offsets;
        {
            ZK::AlembicWriter writer(path, options);
            auto group = writer.createGroup("g");
            ASSERT_TRUE(group);
            // A single write is enough, because the time sampling describes the times of all
            // samples whether or not they are present.
            EXPECT_TRUE(group->write(Imath::M44f()));
            EXPECT_TRUE(writer.close());
        }
        Abc::IArchive archive(path);
        AbcG::IXform g(archive.getTop(), "g");
        auto const ts = g.getSchema().getTimeSampling();
        EXPECT_EQ(ts->getTimeSamplingType().getNumSamplesPerCycle(), c.perCycle);
        EXPECT_NEAR(ts->getTimeSamplingType().getTimePerCycle(), c.cycle, 1e-12);
        EXPECT_NEAR(ts->getSampleTime(0), c.firstTime, 1e-12);
    }
}

TEST(AlembicExportTest, SkippedWriteKeepsLaterFramesInTime)
{
    std::string const path = tempPath("skip.abc");
    {
        ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
        auto object = writer.createGroup("g")->createObject("quad", ZK::GeometryType::Mesh);
        // Two ways for a write to fail: an object without any attributes, and below it a quad
        // whose last corner names point 9 of four.
        auto broken = std::make_shared<ZK::GeoObject>("quad", ZK::GeometryType::Mesh);
        auto outside = quadMesh("quad");
        put<int>(*outside, "vertexId", AT::FaceVarying, {0, 1, 2, 9});
        EXPECT_FALSE(object->write(broken));   // frame 0: nothing to repeat yet
        // The first good write also fills the slot of the failed frame 0. Without that, this
        // sample would become number 0 and every later one would read 1/24 s too early.
        EXPECT_TRUE(object->write(frameMesh(1)));
        EXPECT_FALSE(object->write(outside));  // frame 2: repeats frame 1
        EXPECT_TRUE(object->write(frameMesh(3)));
        EXPECT_TRUE(writer.close());
    }
    Abc::IArchive archive(path);
    AbcG::IPolyMesh mesh(archive.getTop().getChild("g"), "quad");
    // Four calls give four samples, failed ones included. The extra parameter must be padded in
    // the same way as the points, or the two would drift apart in time.
    EXPECT_EQ(mesh.getSchema().getNumSamples(), 4u);
    EXPECT_EQ(AbcG::IInt32GeomParam(mesh.getSchema().getArbGeomParams(), "faceTag").getNumSamples(), 4u);
    struct Case
    {
        int frame;
        float z;
        int tag;
    };
    // Frame 0 had nothing of its own and shows frame 1, frame 2 repeats frame 1, and frame 3 has
    // its own values: z = 3 and tag 40 + 3 = 43.
    for (Case const c : {Case{0, 1, 41}, Case{1, 1, 41}, Case{2, 1, 41}, Case{3, 3, 43}})
    {
        auto back = importAt(path, "/g/quad", float(c.frame / 24.0));
        EXPECT_EQ(get<V3f>(*back, "P")[0].z, c.z) << c.frame;
        EXPECT_THAT(get<int>(*back, "faceTag"), ::testing::ElementsAre(c.tag)) << c.frame;
    }
}

TEST(AlembicExportTest, ParameterAppearingLateOrMissingKeepsItsSlots)
{
    std::string const path = tempPath("late.abc");
    {
        ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
        auto object = writer.createGroup("g")->createObject("hair", ZK::GeometryType::Fibres);
        auto f0 = twoStrands("hair");
        auto f1 = twoStrands("hair");
        put<float>(*f1, "late", AT::Uniform, {1.0f, 2.0f});
        auto f3 = twoStrands("hair");
        put<float>(*f3, "late", AT::Uniform, {5.0f, 6.0f});
        // The parameter is absent from the first and third sample, and each of the four writes
        // still succeeds.
        for (auto const& f : {f0, f1, f0, f3})
            EXPECT_TRUE(object->write(f));
        EXPECT_TRUE(writer.close());
    }
    Abc::IArchive archive(path);
    AbcG::ICurves curves(archive.getTop().getChild("g"), "hair");
    AbcG::IFloatGeomParam late(curves.getSchema().getArbGeomParams(), "late");
    ASSERT_EQ(late.getNumSamples(), 4u);
    // The first strand's value per sample. Slot 0 was written before the parameter existed and
    // takes its first value 1, slot 2 repeats the value before it, and slot 3 has the new value 5.
    std::vector<float> const expected{1, 1, 1, 5};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ((*late.getExpandedValue(Abc::ISampleSelector(Alembic::Util::index_t(k))).getVals())[0], expected[k]);
}

TEST(AlembicExportTest, BadCallsFailWithoutThrowing)
{
    struct Case
    {
        char const* name;
        std::string path;
        double fps;
        std::vector<double> offsets;
    };
    // Each case breaks one condition: the folder must exist, the frame rate must be positive, and
    // the offsets must be present and in rising order.
    for (Case const& c : {Case{"no folder", tempPath("missing/dir/x.abc"), 24, {0}},
                          Case{"fps zero", tempPath("fps0.abc"), 0, {0}},
                          Case{"fps negative", tempPath("fpsneg.abc"), -24, {0}},
                          Case{"no offsets", tempPath("none.abc"), 24, {}},
                          Case{"unordered offsets", tempPath("order.abc"), 24, {0.5, 0}}})
    {
        ZK::AlembicWriterOptions options;
        options.fps = c.fps;
        options.sampleOffsets = c.offsets;
        ZK::AlembicWriter writer(c.path, options);
        EXPECT_FALSE(writer.isValid()) << c.name;
        EXPECT_FALSE(writer.errorMessage().empty()) << c.name;
        // An invalid writer hands out a null group and fails to close, so a caller that skipped
        // isValid() still meets an ordinary failure. No file may be left at the path either.
        EXPECT_FALSE(writer.createGroup("g")) << c.name;
        EXPECT_FALSE(writer.close()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
    }
    ZK::AlembicWriterOptions options;
    options.fps = 0;
    ZK::AlembicWriter fps0(tempPath("fps0b.abc"), options);
    // One frame lasts 1/fps seconds, which is no usable length for fps 0. The reason arrives as
    // text in errorMessage(), not as an exception.
    EXPECT_THAT(fps0.errorMessage(), ::testing::HasSubstr("Invalid Time Sampling Type, time per cycle: "));

    std::string const path = tempPath("dups.abc");
    ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
    auto group = writer.createGroup("g");
    ASSERT_TRUE(group);
    EXPECT_FALSE(writer.createGroup("g"));
    // Neither "g" nor "inner" gets a matrix before close(), which succeeds all the same. Only
    // meshes and fibres need a sample, as ObjectWithoutSamplesFailsTheExport shows.
    EXPECT_TRUE(group->createGroup("inner"));
    auto mesh = group->createObject("m", ZK::GeometryType::Mesh);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->write(quadMesh("m")));
    // Names are unique within a group whatever the type. This refusal, like the three below, must
    // leave no half-made object behind, since one without samples would make close() fail.
    EXPECT_FALSE(group->createObject("m", ZK::GeometryType::Fibres));
    for (auto type : {ZK::GeometryType::Particles, ZK::GeometryType::Strands, ZK::GeometryType::None})
        EXPECT_FALSE(group->createObject("other", type));

    // An attribute that changes its element type keeps its first parameter.
    auto object = group->createObject("typed", ZK::GeometryType::Fibres);
    auto first = twoStrands("typed");
    put<float>(*first, "w", AT::Uniform, {1, 2});
    auto second = twoStrands("typed");
    put<int>(*second, "w", AT::Uniform, {1, 2});
    EXPECT_TRUE(object->write(first));
    // "w" was first stored as float and is now int. The write succeeds, because the mismatch
    // concerns that one parameter and not the object's sample.
    EXPECT_TRUE(object->write(second));
    EXPECT_TRUE(writer.close());
    // The object and group handles are still held after close(). Writing through them returns
    // false, and the archive must stay readable afterwards.
    EXPECT_FALSE(object->write(first));
    EXPECT_FALSE(group->write(Imath::M44f()));
    EXPECT_TRUE(Abc::IArchive(path).valid());
}

TEST(AlembicExportTest, ScopeOfEachDetailType)
{
    struct Case
    {
        int detail;
        int scope;
    };
    // Plain integers are cast so that the table can go beyond the named detail types. 3 and 4
    // share one scope, while 0, 7 and 42 all give 1, the answer for values that the mapping does
    // not know.
    for (Case const c : {Case{1, 0}, Case{2, 1}, Case{3, 3}, Case{4, 3}, Case{5, 1}, Case{6, 4}, Case{0, 1}, Case{7, 1},
                         Case{42, 1}})
        EXPECT_EQ(ZK::alembicScopeFromDetailType(static_cast<AT::DetailType>(c.detail)), c.scope) << c.detail;
}

// ---------------------------------------------------------------- scopes

namespace
{

// Two triangles (0 1 2) and (0 2 3) over four points: 4 points, 2 faces and
// 6 face-vertices, so that every scope has its own count.
std::shared_ptr<ZK::GeoObject> twoTriangles()
{
    auto mesh = std::make_shared<ZK::GeoObject>("tris", ZK::GeometryType::Mesh);
    put<V3f>(*mesh, "P", AT::Vertex, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    put<int>(*mesh, "numFaceVertices", AT::Face, {3, 3});
    put<int>(*mesh, "vertexId", AT::FaceVarying, {0, 1, 2, 0, 2, 3});
    return mesh;
}

// The scope and values of a geometry parameter as another reader sees them.
template <class PARAM>
std::pair<AbcG::GeometryScope, std::vector<typename PARAM::value_type>> stored(PARAM const& param)
{
    // The sample is held in a local because the iterators point into it. Taking the expanded value
    // resolves indices, so an indexed parameter compares like a plain one.
    auto const vals = param.getExpandedValue().getVals();
    return {param.getScope(), std::vector<typename PARAM::value_type>(vals->begin(), vals->end())};
}

} // namespace

// Normals, uvs, widths and extra attributes are written under the scope that
// their detail type and count give, per-corner values in the stored corner
// order; values whose count fits no scope are refused with a message.
TEST(AlembicExportTest, ScopesFollowDetailTypeAndCount)
{
    struct Case
    {
        char const* name;
        AT::DetailType normalDetail;
        std::vector<V3f> normals;
        AT::DetailType uvDetail;
        std::vector<float> us;
        AbcG::GeometryScope normalScope;  // kUnknownScope: refused
        std::vector<V3f> storedNormals;
        AbcG::GeometryScope uvScope;
        std::vector<float> storedUs;
    };
    V3f const a(1, 0, 0), b(0, 1, 0), c(0, 0, 1);
    // The object has 4 points, 2 faces and 6 corners. Corner values turn round within each face: 1
    // 2 3 | 4 5 6 is stored as 3 2 1 | 6 5 4. In the fourth case Uniform fits neither count, so 4
    // values are taken per point and 6 per corner. Three normals or five uvs match none of 1, 2, 4
    // and 6, and are refused.
    for (Case const& k : {
             Case{"per point", AT::Vertex, {a, b, c, a}, AT::Vertex, {1, 2, 3, 4}, AbcG::kVertexScope, {a, b, c, a},
                  AbcG::kVertexScope, {1, 2, 3, 4}},
             Case{"per corner", AT::FaceVarying, {a, b, c, a, b, c}, AT::FaceVarying, {1, 2, 3, 4, 5, 6},
                  AbcG::kFacevaryingScope, {c, b, a, c, b, a}, AbcG::kFacevaryingScope, {3, 2, 1, 6, 5, 4}},
             Case{"per face and one for all", AT::Face, {a, b}, AT::Constant, {7}, AbcG::kUniformScope, {a, b},
                  AbcG::kConstantScope, {7}},
             // A detail type that names another element: the count decides.
             Case{"count decides", AT::Uniform, {a, b, c, a}, AT::Uniform, {1, 2, 3, 4, 5, 6}, AbcG::kVertexScope,
                  {a, b, c, a}, AbcG::kFacevaryingScope, {3, 2, 1, 6, 5, 4}},
             Case{"misfit", AT::Vertex, {a, b, c}, AT::FaceVarying, {1, 2, 3, 4, 5}, AbcG::kUnknownScope, {},
                  AbcG::kUnknownScope, {}},
         })
    {
        SCOPED_TRACE(k.name);
        std::string const path = tempPath(std::string(k.name) + ".abc");
        auto mesh = twoTriangles();
        put<V3f>(*mesh, "N", k.normalDetail, k.normals);
        put<float>(*mesh, "u", k.uvDetail, k.us);
        put<float>(*mesh, "v", k.uvDetail, std::vector<float>(k.us.size(), 0.5f));
        // "extra" gets the same values and detail type as "u", so the arbitrary parameters and the
        // uvs must come out with the same scope and order.
        put<float>(*mesh, "extra", k.uvDetail, k.us);
        ::testing::internal::CaptureStderr();
        {
            ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
            // write() returns true for the misfit case too: the values that fit nothing are left
            // out with a message, and the mesh itself is still stored.
            EXPECT_TRUE(writer.createGroup("g")->createObject("tris", ZK::GeometryType::Mesh)->write(mesh));
            EXPECT_TRUE(writer.close());
        }
        std::string const errors = ::testing::internal::GetCapturedStderr();
        Abc::IArchive archive(path);
        AbcG::IPolyMesh const tris(archive.getTop().getChild("g"), "tris");
        AbcG::IPolyMeshSchema const& schema = tris.getSchema();
        if (k.normalScope == AbcG::kUnknownScope)
        {
            EXPECT_FALSE(schema.getNormalsParam().valid());
            EXPECT_FALSE(schema.getUVsParam().valid());
            EXPECT_EQ(schema.getArbGeomParams().getPropertyHeader("extra"), nullptr);
            EXPECT_THAT(errors, ::testing::HasSubstr("\"N\" of tris holds 3 values, which fit no element"));
            EXPECT_THAT(errors, ::testing::HasSubstr("\"uv\" of tris holds 5 values, which fit no element"));
            EXPECT_THAT(errors, ::testing::HasSubstr("\"extra\" of tris holds 5 values, which fit no element"));
            // The parameters were just shown to be absent, so the comparisons below have nothing
            // to read.
            continue;
        }
        EXPECT_EQ(errors, "");
        auto const normals = stored(schema.getNormalsParam());
        EXPECT_EQ(normals.first, k.normalScope);
        EXPECT_EQ(normals.second, k.storedNormals);
        auto const uvs = stored(schema.getUVsParam());
        EXPECT_EQ(uvs.first, k.uvScope);
        std::vector<float> storedUs;
        for (Imath::V2f const& uv : uvs.second)
            storedUs.push_back(uv.x);
        EXPECT_EQ(storedUs, k.storedUs);
        auto const extra = stored(AbcG::IFloatGeomParam(schema.getArbGeomParams(), "extra"));
        EXPECT_EQ(extra.first, k.uvScope);
        EXPECT_EQ(extra.second, k.storedUs);
    }

    // Curves: widths, normals and uvs per point, per curve or one for all.
    struct CurveCase
    {
        AT::DetailType detail;
        std::size_t count;
        AbcG::GeometryScope scope;
    };
    // The strands have 3 and 2 points. Five values therefore mean one per point even when the
    // detail type says Uniform, as in the last case; two mean one per strand.
    for (CurveCase const& k : {CurveCase{AT::Vertex, 5, AbcG::kVertexScope}, CurveCase{AT::Uniform, 2, AbcG::kUniformScope},
                               CurveCase{AT::Constant, 1, AbcG::kConstantScope},
                               CurveCase{AT::Uniform, 5, AbcG::kVertexScope}})
    {
        SCOPED_TRACE(std::to_string(k.detail) + " " + std::to_string(k.count));
        // The name holds both detail type and count, because Uniform occurs with 2 and with 5
        // values.
        std::string const path = tempPath("curves" + std::to_string(k.detail) + std::to_string(k.count) + ".abc");
        auto fibres = twoStrands("hair");
        std::vector<float> values(k.count);
        for (std::size_t i = 0; i < k.count; ++i)
            values[i] = 0.5f + float(i);
        put<float>(*fibres, "width", k.detail, values);
        put<float>(*fibres, "s", k.detail, values);
        put<float>(*fibres, "t", k.detail, values);
        put<V3f>(*fibres, "N", k.detail, std::vector<V3f>(k.count, V3f(0, 0, 1)));
        {
            ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
            EXPECT_TRUE(writer.createGroup("g")->createObject("hair", ZK::GeometryType::Fibres)->write(fibres));
            EXPECT_TRUE(writer.close());
        }
        Abc::IArchive archive(path);
        AbcG::ICurves const hair(archive.getTop().getChild("g"), "hair");
        AbcG::ICurvesSchema const& schema = hair.getSchema();
        EXPECT_EQ(stored(schema.getWidthsParam()), std::make_pair(k.scope, values));
        EXPECT_EQ(stored(schema.getNormalsParam()).first, k.scope);
        EXPECT_EQ(stored(schema.getUVsParam()).first, k.scope);
        // Read back, the widths reach every point.
        auto back = importAt(path, "/g/hair", 0.0f);
        // The reader spreads widths over the points: 0.5 and 1.5 per strand become three times 0.5
        // and twice 1.5, and a single value is given to all five points.
        std::vector<float> const perPoint = k.count == 5   ? values
                                            : k.count == 2 ? std::vector<float>{0.5f, 0.5f, 0.5f, 1.5f, 1.5f}
                                                           : std::vector<float>(5, 0.5f);
        EXPECT_EQ(get<float>(*back, "width"), perPoint);
    }
}

// ---------------------------------------------------------------- completion

// An object that never got a sample would read as a broken object in other
// tools: the export fails, says which object, and an existing file of that
// name stays as it was, whether the archive is closed or just let go.
TEST(AlembicExportTest, ObjectWithoutSamplesFailsTheExport)
{
    // With false the writer is destroyed without close(), so the same refusal has to come from its
    // destructor.
    for (bool const closed : {true, false})
    {
        SCOPED_TRACE(closed);
        std::string const path = tempPath(closed ? "closed.abc" : "dropped.abc");
        {
            std::ofstream old(path);
            old << "the previous export";
        }
        ::testing::internal::CaptureStderr();
        {
            ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
            auto group = writer.createGroup("g");
            auto good = group->createObject("good", ZK::GeometryType::Fibres);
            auto failed = group->createObject("failed", ZK::GeometryType::Mesh);
            auto never = group->createObject("never", ZK::GeometryType::Fibres);
            EXPECT_TRUE(good->write(twoStrands("good")));
            // "failed" was tried but has no good sample, and "never" was not written at all. Both
            // count as objects without samples, and the message lists them together.
            EXPECT_FALSE(failed->write(std::make_shared<ZK::GeoObject>("failed", ZK::GeometryType::Mesh)));
            if (closed)
            {
                EXPECT_FALSE(writer.close());
                EXPECT_THAT(writer.errorMessage(), ::testing::HasSubstr("no sample was written for /g/failed, /g/never"));
            }
        }
        // Read after the writer's scope has ended, since in the second round the message appears
        // only on destruction.
        std::string const errors = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(errors, ::testing::HasSubstr(path + " is not written: no sample was written for /g/failed, /g/never"));
        // The old file survives although "good" had a valid sample: an export replaces the file as
        // a whole or not at all.
        EXPECT_EQ(readText(path), "the previous export");
    }
}
