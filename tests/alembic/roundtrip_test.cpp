// What the library writes it reads back with the same values: every schema,
// every kind of time sampling, animated and constant properties; and the
// writer's handling of its file and of bad calls.
#include "AlembicTestUtil.h"

#include <sys/stat.h>

using namespace Alembic::AbcGeom;

namespace {

// The sampling is built by a function, so it is made when a test asks for it and not while the
// static table is set up. The name becomes part of the test's name and must therefore be unique
// and free of punctuation.
struct SamplingCase
{
    const char* name;
    std::function<TimeSampling()> make;
};

// Sample 3 falls at 3.0 for identity, at 0.5 + 3/30 = 0.6 for uniform and at 1.0 + 0.1 = 1.1 for
// cyclic, where it opens the second cycle of three. The acyclic case lists exactly four times, so
// the tests using this table cannot write a fifth sample.
const SamplingCase kSamplings[] = {
    {"identity", [] { return TimeSampling(); }},
    {"uniform", [] { return TimeSampling(1.0 / 30.0, 0.5); }},
    {"cyclic", [] { return TimeSampling(TimeSamplingType(3, 0.1), {1.0, 1.02, 1.05}); }},
    {"acyclic", [] { return TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), {0.0, 0.3, 0.31, 2.0}); }},
};

class RoundTrip : public ::testing::TestWithParam<SamplingCase>
{
};

// Points whose y is the sample number, so a value read from the wrong sample is noticed. x counts
// the points and z cycles through 0, 0.5 and 1; five points of sample 2 therefore span (0, 2, 0)
// to (4, 2, 1), which is what the bounds check expects.
std::vector<Imath::V3f> curvePoints(int sample, size_t n)
{
    std::vector<Imath::V3f> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = Imath::V3f(float(i), float(sample), 0.5f * float(i % 3));
    return p;
}

}  // namespace

// Four samples of each schema on one sampling; some properties animated,
// some constant, one changing only in the middle.
TEST_P(RoundTrip, EverySchemaOnEverySampling)
{
    const std::string path = abctest::tempPath("roundtrip.abc");
    const TimeSampling sampling = GetParam().make();
    const int numSamples = 4;
    {
        // The archive and everything written to it live in this inner scope. Its end closes the
        // file, which has to happen before the same path is opened for reading below.
        OArchive a = CreateArchiveWithInfo(path, "Quor v5.2.4", "");
        // The index of the sampling in this archive goes to every object and property, so all of
        // them share one entry of the table.
        const uint32_t ts = a.addTimeSampling(sampling);
        OXform group(a.getTop(), "group", ts);
        OCurves curves(group, "curves", ts);
        OPolyMesh mesh(group, "mesh", ts);
        OPoints points(a.getTop(), "points", ts);
        OCompoundProperty arb = curves.getSchema().getArbGeomParams();
        OFloatGeomParam animated(arb, "animated", false, kUniformScope, 1, ts);
        OInt32GeomParam constant(arb, "constant", false, kUniformScope, 1, ts);
        OC3fGeomParam indexed(arb, "indexed", true, kVertexScope, 1, ts);
        OCompoundProperty user = curves.getSchema().getUserProperties();
        OStringProperty label(user, "label", ts);
        ODoubleArrayProperty middle(user, "middle", ts);

        // The sizes have to agree with the points: 2 + 3 curve vertices make the five curve
        // points, and both triangles stay within the four mesh points. The five colour indices
        // give one colour per curve vertex.
        const std::vector<int32_t> nv = {2, 3};
        const std::vector<int32_t> faceIndices = {0, 1, 2, 0, 2, 3}, faceCounts = {3, 3};
        const std::vector<uint32_t> colorIndices = {1, 0, 1, 1, 0};
        for (int s = 0; s < numSamples; ++s)
        {
            // For a rotation the vector passed to addOp is the axis, and the angle is set
            // afterwards on the stored op. The inherit flag alternates so that it too has to be
            // stored per sample.
            XformSample x;
            x.addOp(XformOp(kTranslateOperation), Imath::V3d(s, 0, 0));
            x.addOp(XformOp(kRotateOperation), Imath::V3d(0, 0, 1));
            x[1].setAngle(90.0);
            x.setInheritsXforms(s % 2 == 0);
            group.getSchema().set(x);

            const std::vector<Imath::V3f> p = curvePoints(s, 5);
            const std::vector<float> widths = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
            // The empty UV and normal samples leave those optional properties out; they are passed
            // to reach the basis argument behind them. No bounds are given, so the ones checked
            // later come from the writer.
            curves.getSchema().set(OCurvesSchema::Sample(p, nv, kCubic, kPeriodic,
                                                         OFloatGeomParam::Sample(widths, kVertexScope),
                                                         OV2fGeomParam::Sample(), ON3fGeomParam::Sample(),
                                                         kCatmullromBasis));
            const std::vector<float> a0 = {float(s), float(s) * 2};
            animated.set(OFloatGeomParam::Sample(a0, kUniformScope));
            const std::vector<int32_t> c0 = {7, 8};
            constant.set(OInt32GeomParam::Sample(c0, kUniformScope));
            // The first colour stays fixed and the second follows the sample number, while the
            // indices do not change. The values and the indices of one parameter are thus animated
            // independently.
            const std::vector<Imath::C3f> colors = {{1, 0, 0}, {0, 0, float(s)}};
            indexed.set(OC3fGeomParam::Sample(colors, colorIndices, kVertexScope));
            label.set(s < 2 ? "early" : "late");
            // Gives 0, 1, 1, 0 over the four samples. The last value equals the first, so a writer
            // comparing just those two would take the property for constant.
            const std::vector<double> m = {s == 1 || s == 2 ? 1.0 : 0.0};
            middle.set(DoubleArraySample(m));

            const std::vector<Imath::V3f> mp = curvePoints(s, 4);
            // Face-varying scope needs one UV per face corner, six for two triangles, even though
            // the mesh has four points.
            const std::vector<Imath::V2f> uvs(6, Imath::V2f(0.5f, float(s)));
            mesh.getSchema().set(OPolyMeshSchema::Sample(mp, faceIndices, faceCounts,
                                                         OV2fGeomParam::Sample(uvs, kFacevaryingScope)));

            const std::vector<uint64_t> ids = {uint64_t(s), 9};
            const std::vector<Imath::V3f> pp = curvePoints(s, 2);
            points.getSchema().set(OPointsSchema::Sample(pp, ids));
        }
    }

    IArchive a(path);
    std::string app, version, date, description;
    uint32_t api;
    double fps;
    GetArchiveInfo(a, app, version, api, date, description, fps);
    EXPECT_EQ(app, "Quor v5.2.4");
    // A date in the style of ctime, without its newline, has 24 characters. The value itself
    // depends on the clock and cannot be compared.
    EXPECT_EQ(date.size(), 24u);
    // An empty description passed at creation must leave no entry behind, not an entry with an
    // empty value.
    EXPECT_FALSE(a.getMetaData().has("_ai_Description"));

    IXform group(a.getTop(), "group");
    ICurves curves(group, "curves");
    IPolyMesh mesh(group, "mesh");
    IPoints points(a.getTop(), "points");
    const ICurvesSchema& cs = curves.getSchema();
    ASSERT_EQ(cs.getNumSamples(), size_t(numSamples));
    // Compares the samplings by value, since the reader builds its own object from the file.
    EXPECT_EQ(*cs.getTimeSampling(), sampling);
    // Positions move from sample to sample but the counts and indices stay the same, which makes
    // the topology homogeneous and not constant.
    EXPECT_EQ(cs.getTopologyVariance(), kHomogenousTopology);
    EXPECT_EQ(mesh.getSchema().getTopologyVariance(), kHomogenousTopology);
    ICompoundProperty arb = cs.getArbGeomParams();
    IFloatGeomParam animated(arb, "animated");
    IInt32GeomParam constant(arb, "constant");
    IC3fGeomParam indexed(arb, "indexed");
    EXPECT_FALSE(animated.isConstant());
    EXPECT_TRUE(constant.isConstant());
    EXPECT_TRUE(indexed.isIndexed());
    EXPECT_EQ(indexed.getScope(), kVertexScope);
    ICompoundProperty user = cs.getUserProperties();
    IStringProperty label(user, "label");
    IDoubleArrayProperty middle(user, "middle");
    // Guards the 0, 1, 1, 0 sequence: equal ends must not hide the change in the middle.
    EXPECT_FALSE(middle.isConstant());
    EXPECT_TRUE(IXform(group).getSchema().getNumOps() == 2);

    // The time of sample s must lead back to index s through the sampling stored in the file. An
    // error in the stored times or interval would show here as values of a neighbouring sample.
    for (int s = 0; s < numSamples; ++s)
    {
        // Look samples up by time, as an importer does.
        const ISampleSelector iss(sampling.getSampleTime(s));
        SCOPED_TRACE("sample " + std::to_string(s));
        const XformSample x = group.getSchema().getValue(iss);
        EXPECT_EQ(x.getInheritsXforms(), s % 2 == 0);
        Imath::V3d moved;
        // Ops apply to a point from the last to the first: the 90 degree turn about z takes (1, 0,
        // 0) to (0, 1, 0), then the translation moves it to (s, 1, 0). The opposite order would
        // give (0, 1 + s, 0). The tolerance allows for the sine and cosine.
        x.getMatrix().multVecMatrix(Imath::V3d(1, 0, 0), moved);
        EXPECT_NEAR((moved - Imath::V3d(s, 1, 0)).length(), 0.0, 1e-12);

        const ICurvesSchema::Sample c = cs.getValue(iss);
        EXPECT_EQ(std::vector<Imath::V3f>(c.getPositions()->begin(), c.getPositions()->end()), curvePoints(s, 5));
        EXPECT_EQ(c.getWrap(), kPeriodic);
        EXPECT_EQ(c.getBasis(), kCatmullromBasis);
        EXPECT_EQ(c.getSelfBounds(), Imath::Box3d(Imath::V3d(0, s, 0), Imath::V3d(4, s, 1)));
        EXPECT_EQ((*cs.getWidthsParam().getExpandedValue(iss).getVals())[4], 0.5f);
        EXPECT_EQ((*animated.getExpandedValue(iss).getVals())[1], float(s) * 2);
        EXPECT_EQ((*constant.getExpandedValue(iss).getVals())[1], 8);
        // Expansion replaces the indices 1, 0, 1, 1, 0 by their colours. Element 0 is therefore
        // the second colour, which carries the sample number, and element 1 is the first one.
        const IC3fGeomParam::Sample colors = indexed.getExpandedValue(iss);
        ASSERT_EQ(colors.getVals()->size(), 5u);
        EXPECT_EQ((*colors.getVals())[0], Imath::C3f(0, 0, float(s)));
        EXPECT_EQ((*colors.getVals())[1], Imath::C3f(1, 0, 0));
        EXPECT_EQ(label.getValue(iss), s < 2 ? "early" : "late");
        EXPECT_EQ((*middle.getValue(iss))[0], s == 1 || s == 2 ? 1.0 : 0.0);

        const IPolyMeshSchema::Sample m = mesh.getSchema().getValue(iss);
        EXPECT_EQ(m.getPositions()->size(), 4u);
        EXPECT_EQ((*m.getFaceIndices())[5], 3);
        EXPECT_EQ((*mesh.getSchema().getUVsParam().getExpandedValue(iss).getVals())[5], Imath::V2f(0.5f, float(s)));
        const IPointsSchema::Sample p = points.getSchema().getValue(iss);
        EXPECT_EQ((*p.getIds())[0], uint64_t(s));
    }
}

// The generator names each test after its case, as in
// Alembic/RoundTrip.EverySchemaOnEverySampling/cyclic, where the default would be a number.
INSTANTIATE_TEST_SUITE_P(Alembic, RoundTrip, ::testing::ValuesIn(kSamplings),
                         [](const ::testing::TestParamInfo<SamplingCase>& info) { return info.param.name; });

TEST(Writer, SamplesRepeatedOrChangedOnlyInTheMiddleAreStoredOnce)
{
    const std::string path = abctest::tempPath("repeats.abc");
    {
        OArchive a(path);
        OCompoundProperty top = a.getTop().getProperties();
        OInt32ArrayProperty prop(top, "p");
        const std::vector<int32_t> v0 = {1, 2}, v1 = {3};
        // Repeats at the start, in the middle and at the end, with a return to the first value.
        // The reader has to map six requested samples onto fewer stored changes without losing the
        // way back to v0.
        for (const auto* v : {&v0, &v0, &v1, &v1, &v0, &v0})
            prop.set(Int32ArraySample(*v));
        OFloatProperty constant(top, "c");
        for (int i = 0; i < 3; ++i)
            constant.set(2.5f);
        // Created but given no sample; the property itself must still be written, with a sample
        // count of zero.
        OFloatProperty empty(top, "none");
    }
    IArchive a(path);
    ICompoundProperty top = a.getTop().getProperties();
    IInt32ArrayProperty prop(top, "p");
    ASSERT_EQ(prop.getNumSamples(), 6u);
    EXPECT_FALSE(prop.isConstant());
    // The two arrays differ in length, so the size alone tells which of them a sample returned.
    const size_t sizes[] = {2, 2, 1, 1, 2, 2};
    for (index_t i = 0; i < 6; ++i)
        EXPECT_EQ(prop.getValue(i)->size(), sizes[i]) << i;
    IFloatProperty constant(top, "c");
    EXPECT_EQ(constant.getNumSamples(), 3u);
    EXPECT_TRUE(constant.isConstant());
    // The cast selects a sample by index. A plain int converts equally well to an index and to a
    // time, so the call would be ambiguous.
    EXPECT_EQ(constant.getValue(index_t(2)), 2.5f);
    IFloatProperty empty(top, "none");
    EXPECT_EQ(empty.getNumSamples(), 0u);
    // The default selector asks for the first sample, which does not exist here; the answer is an
    // exception and not a made-up zero.
    EXPECT_THROW(empty.getValue(), Exception);
}

TEST(Writer, StringsEmptyArraysAndWideStrings)
{
    const std::string path = abctest::tempPath("strings.abc");
    {
        OArchive a(path);
        OCompoundProperty top = a.getTop().getProperties();
        // The empty string comes first, where confusing it with the end of the data would lose or
        // shift the words behind it.
        const std::vector<std::string> words = {"", "one", "two words"};
        OStringArrayProperty(top, "words").set(StringArraySample(words));
        // An array without elements is still a sample. It has to come back as a valid array of
        // size 0, for strings as well as for plain numbers.
        OStringArrayProperty(top, "none").set(StringArraySample(std::vector<std::string>()));
        OFloatArrayProperty(top, "nofloats").set(FloatArraySample(std::vector<float>()));
        // The accented letter lies outside ASCII, so narrowing the text on the way would be likely
        // to damage it.
        OWstringProperty(top, "wide").set(std::wstring(L"h\u00e9llo"));
        // Strings end with a zero in the file, so one inside the text could not be read back and
        // is refused. The explicit length 3 matters: without it the C string would stop after the
        // a.
        EXPECT_THROW(OStringProperty(top, "zero").set(std::string("a\0b", 3)), Exception);
    }
    IArchive a(path);
    ICompoundProperty top = a.getTop().getProperties();
    const StringArraySamplePtr words = IStringArrayProperty(top, "words").getValue();
    ASSERT_EQ(words->size(), 3u);
    EXPECT_EQ((*words)[0], "");
    EXPECT_EQ((*words)[2], "two words");
    EXPECT_EQ(IStringArrayProperty(top, "none").getValue()->size(), 0u);
    EXPECT_EQ(IFloatArrayProperty(top, "nofloats").getValue()->size(), 0u);
    EXPECT_EQ(IWstringProperty(top, "wide").getValue(), L"h\u00e9llo");
}

TEST(Writer, BadCallsThrow)
{
    const std::string path = abctest::tempPath("bad.abc");
    // One archive takes all the bad calls in turn. Every refusal has to leave it usable for the
    // next, and the last line checks that the result can still be opened.
    OArchive a(path);
    OObject o(a.getTop(), "o");
    // Children are found by name and by path, so a name must be unique within its parent, not
    // empty and without the slash that separates path elements.
    EXPECT_THROW(OObject(a.getTop(), "o"), Exception);
    EXPECT_THROW(OObject(a.getTop(), ""), Exception);
    EXPECT_THROW(OObject(a.getTop(), "a/b"), Exception);
    OCompoundProperty props = o.getProperties();
    OFloatArrayProperty f(props, "f");
    EXPECT_THROW(OFloatArrayProperty(props, "f"), Exception);
    // A null pointer together with a count of three would make the writer read from nowhere.
    EXPECT_THROW(f.set(FloatArraySample(nullptr, 3)), Exception);
    // The untyped property accepts samples of any type at compile time, so the check must come at
    // run time. Int32 and float are both four bytes wide; comparing sizes alone would let this one
    // through.
    OArrayProperty untyped(props, "u", DataType(kInt32POD, 1));
    const std::vector<float> floats = {1.0f};
    EXPECT_THROW(untyped.set(FloatArraySample(floats)), Exception);
    // No sample has been stored in f, since the one attempt above threw, so there is nothing to
    // repeat.
    EXPECT_THROW(f.setFromPrevious(), Exception);
    // An acyclic sampling has just the times it lists. With two of them a third sample would have
    // no time, which is why the third set on limited throws.
    const uint32_t acyclic =
        a.addTimeSampling(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), {0.0, 1.0}));
    OFloatProperty limited(props, "limited", acyclic);
    limited.set(1.0f);
    limited.set(2.0f);
    EXPECT_THROW(limited.set(3.0f), Exception);
    // Samples already stored would change their times, so the sampling is fixed once the first one
    // is written.
    EXPECT_THROW(limited.setTimeSampling(0u), Exception);
    // The archive knows two samplings at this point, the default one and the acyclic one, so index
    // 99 names nothing.
    EXPECT_THROW(OFloatProperty(props, "badts", 99u), Exception);
    // Metadata is stored as key=value entries separated by semicolons; a key containing one could
    // not be split correctly again.
    EXPECT_THROW(MetaData().set("a;b", "c"), Exception);
    OXform x(a.getTop(), "x");
    XformSample s;
    s.addOp(XformOp(kScaleOperation), Imath::V3d(1, 2, 3));
    x.getSchema().set(s);
    // The ops of a transform are fixed by its first sample, and later samples supply values for
    // them. A sample without ops does not fit the one scale op stored before.
    EXPECT_THROW(x.getSchema().set(XformSample()), Exception);
    OPolyMesh mesh(a.getTop(), "mesh");
    // A mesh cannot start from an empty sample, as there is no earlier one to take the missing
    // positions and topology from.
    EXPECT_THROW(mesh.getSchema().set(OPolyMeshSchema::Sample()), Exception);
    EXPECT_THROW(XformOp(uint8_t(0x70)), Exception);

    // The handles outlive the closed archive. Using them must throw, not write into a finished
    // file, and the file has to be readable although they still exist.
    a.close();
    EXPECT_THROW(limited.set(1.0f), Exception);
    EXPECT_THROW(OObject(a.getTop(), "late"), Exception);
    EXPECT_TRUE(IArchive(path).valid());
}

// The archive appears under its name only once complete; an export that
// fails with an exception leaves an existing file as it was.
TEST(Writer, FileAppearsOnlyWhenComplete)
{
    const std::string path = abctest::tempPath("safe.abc");
    abctest::writeBytes(path, {'o', 'l', 'd'});
    // Counts the regular files next to the target, which exposes a temporary file used during
    // writing. The exact numbers below rely on the folder holding nothing but this test's files.
    const auto folderEntries = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
            n += e.is_regular_file();
        return n;
    };
    try
    {
        OArchive a(path);
        OObject o(a.getTop(), "o");
        // While the export runs, the old three bytes are untouched and the second file in the
        // folder is the unfinished archive.
        EXPECT_EQ(abctest::readBytes(path).size(), 3u);
        EXPECT_EQ(folderEntries(), 2u);
        // Unwinding destroys o and then a, without a call to close. The archive must take this as
        // a failed export and remove its unfinished file, not put it in place of the old one.
        throw std::runtime_error("export failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(abctest::readBytes(path).size(), 3u);
    EXPECT_EQ(folderEntries(), 1u);

    {
        // The same statements without an exception: leaving the scope normally completes the
        // archive and replaces the old file, again with no leftover beside it.
        OArchive a(path);
        OObject o(a.getTop(), "o");
    }
    EXPECT_EQ(IArchive(path).getTop().getChild(0).getName(), "o");
    EXPECT_EQ(folderEntries(), 1u);
    // The missing folder is reported when the archive is created, before any data has been written
    // in vain.
    EXPECT_THROW(OArchive("/nonexistent-folder/x.abc"), Exception);
}

// Written transforms store what the format note says: ops on sampling 0,
// channels that move listed in .animChans, isNotConstantIdentity.
TEST(Writer, TransformClosingProperties)
{
    const std::string path = abctest::tempPath("xform.abc");
    {
        OArchive a(path);
        // A step of 0.5 from 0 differs from the default step of 1, so the test can tell which
        // sampling a property ended up on.
        const uint32_t ts = a.addTimeSampling(TimeSampling(0.5, 0.0));
        OXform x(a.getTop(), "x", ts);
        OXform identity(a.getTop(), "identity", ts);
        for (int s = 0; s < 3; ++s)
        {
            XformSample xs;
            // Only y of the translation changes. The channels count through the ops in order, x, y
            // and z being 0, 1 and 2 and the rotation angle 3, so the list of moving channels must
            // be just 1.
            xs.addOp(XformOp(kTranslateOperation), Imath::V3d(1, s, 0));
            xs.addOp(XformOp(kRotateXOperation), 10.0);
            x.getSchema().set(xs);
            XformSample is;
            // A scale of one in every sample leaves points where they are, so this transform has
            // an op and is still an identity throughout.
            is.addOp(XformOp(kScaleOperation), Imath::V3d(1, 1, 1));
            identity.getSchema().set(is);
        }
        // The closing properties depend on all samples, so they can only be written at the end.
        // Closing here, with both schemas alive, requires the archive to finish them itself.
        a.close();  // before the schemas go away
    }
    IArchive a(path);
    IXform x(a.getTop(), "x");
    EXPECT_FALSE(x.getSchema().isConstantIdentity());
    ICompoundProperty xform(x.getProperties(), ".xform");
    // Sample 1 lies at 1.0 on the default sampling and would lie at 0.5 on the one given to the
    // transform.
    EXPECT_EQ(IScalarProperty(xform, ".ops").getTimeSampling()->getSampleTime(1), 1.0);
    const UInt32ArraySamplePtr chans = IUInt32ArrayProperty(xform, ".animChans").getValue();
    ASSERT_EQ(chans->size(), 1u);
    EXPECT_EQ((*chans)[0], 1u);
    // Time 1.0 is sample 2 on the transform's own sampling, hence the y value 2. The double
    // argument selects by time, not by index.
    EXPECT_DOUBLE_EQ(x.getSchema().getValue(ISampleSelector(1.0)).getOp(0).getVector().y, 2.0);
    EXPECT_TRUE(IXform(a.getTop(), "identity").getSchema().isConstantIdentity());
}

namespace {

// The message of the Exception `call` throws; a failure when it throws none.
std::string thrownMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return "";
}

struct UncreatedSchemaCall
{
    std::string what;
    std::function<void()> call;
    std::string message;
};

// Builds the misuse cases for one kind of schema. Each call works on its own default-constructed
// schema, so no call can affect another, and all three must give the same text: for the kind
// "curves" that is "Invalid curves schema".
template <class SCHEMA, class SAMPLE>
std::vector<UncreatedSchemaCall> uncreatedSchemaCalls(const std::string& kind)
{
    const std::string message = "Invalid " + kind + " schema";
    return {
        {kind + " set", [] { SCHEMA().set(SAMPLE()); }, message},
        {kind + " getNumSamples", [] { SCHEMA().getNumSamples(); }, message},
        {kind + " setTimeSampling", [] { SCHEMA().setTimeSampling(0u); }, message},
    };
}

}  // namespace

// A schema that was default-constructed, never created in an archive, says
// which kind of schema was misused.
TEST(Writer, UncreatedSchemasNameTheirKind)
{
    std::vector<UncreatedSchemaCall> calls;
    // Four kinds with three calls each are joined into one list of twelve, which the loop below
    // runs. The text in what tells which call failed.
    for (auto&& list : {uncreatedSchemaCalls<OXformSchema, XformSample>("transform"),
                        uncreatedSchemaCalls<OPolyMeshSchema, OPolyMeshSchema::Sample>("poly mesh"),
                        uncreatedSchemaCalls<OCurvesSchema, OCurvesSchema::Sample>("curves"),
                        uncreatedSchemaCalls<OPointsSchema, OPointsSchema::Sample>("points")})
        calls.insert(calls.end(), list.begin(), list.end());
    for (const UncreatedSchemaCall& c : calls)
        EXPECT_EQ(thrownMessage(c.call), c.message) << c.what;
}

namespace {

// The corners of the bounds come from different points: the minimum is (-1, -2, 0.5) and the
// maximum (3, 4, 2). Bounds taken from a single point would not match.
const std::vector<Imath::V3f> kGeomPositions = {{0, 1, 2}, {-1, 4, 0.5f}, {3, -2, 1}};
const std::vector<Imath::V3f> kGeomVelocities = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The remaining required data fits three positions: one curve through all of them, one triangle
// over them, and one id per point.
const std::vector<int32_t> kOneCurve = {3};
const std::vector<int32_t> kTriangleIndices = {0, 1, 2}, kTriangleCounts = {3};
const std::vector<uint64_t> kPointIds = {4, 5, 6};

// Hides the schema types behind functions with common signatures, so one test body covers meshes,
// curves and points although their classes differ.
struct GeomSchemaCase
{
    const char* name;
    // Writes object "g" of `parent` on sampling `ts` (set on the schema
    // before its first sample): a complete first sample, then one with
    // velocities only. With `incomplete`, only a first sample that has
    // positions but lacks the schema's other required data.
    std::function<void(OObject parent, const TimeSamplingPtr& ts, bool incomplete)> write;
    std::string incompleteMessage;
    // The positions, velocities and bounds of sample `i` of "g", and the
    // time sampling of the schema's own required property.
    std::function<IGeomSampleBase(IObject parent, index_t i)> read;
    // Its name differs between the schemas, so it cannot join the list of property names that the
    // test checks for all of them.
    std::function<TimeSamplingPtr(IObject parent)> ownPropertySampling;
};

// Returns the writer for one schema. The returned function keeps its own copy of complete, since
// it runs long after this call has ended.
template <class OBJECT>
std::function<void(OObject, const TimeSamplingPtr&, bool)> writeGeom(
    std::function<typename OBJECT::schema_type::Sample()> complete)
{
    using Sample = typename OBJECT::schema_type::Sample;
    return [=](OObject parent, const TimeSamplingPtr& ts, bool incomplete) {
        OBJECT object(parent, "g");
        auto& schema = object.getSchema();
        // Must come before the first set. It has to reach the properties created later too, such
        // as velocities that first appear with the second sample.
        schema.setTimeSampling(ts);
        if (incomplete)
        {
            // The set below is expected to throw, and the caller compares the message.
            Sample positionsOnly;
            positionsOnly.setPositions(kGeomPositions);
            schema.set(positionsOnly);
            return;
        }
        schema.set(complete());
        // With one sample written, the sampling may no longer be changed, and the refused call
        // must not disturb the sample that follows.
        EXPECT_THROW(schema.setTimeSampling(0u), Exception);
        // Has neither positions nor topology, so the schema must repeat them. Velocities appear
        // here for the first time, so the schema also owes an empty sample for index 0.
        Sample second;
        second.setVelocities(V3fArraySample(kGeomVelocities));
        schema.set(second);
    };
}

// Returns just the base part of the schema's sample by value. Positions, velocities and bounds
// live there, which is enough for the comparison and gives all three schemas one return type.
template <class OBJECT>
std::function<IGeomSampleBase(IObject, index_t)> readGeom()
{
    return [](IObject parent, index_t i) -> IGeomSampleBase {
        return OBJECT(parent, "g").getSchema().getValue(ISampleSelector(i));
    };
}

const GeomSchemaCase kGeomSchemaCases[] = {
    {"PolyMesh",
     writeGeom<OPolyMesh>([] { return OPolyMeshSchema::Sample(kGeomPositions, kTriangleIndices, kTriangleCounts); }),
     "The first sample of a poly mesh needs positions, face indices and counts", readGeom<IPolyMesh>(),
     [](IObject parent) { return IPolyMesh(parent, "g").getSchema().getFaceCountsProperty().getTimeSampling(); }},
    {"Curves",
     writeGeom<OCurves>([] { return OCurvesSchema::Sample(kGeomPositions, kOneCurve); }),
     "The first sample of curves needs positions and vertex counts", readGeom<ICurves>(),
     [](IObject parent) { return ICurves(parent, "g").getSchema().getNumVerticesProperty().getTimeSampling(); }},
    {"Points",
     writeGeom<OPoints>([] { return OPointsSchema::Sample(kGeomPositions, kPointIds); }),
     "The first sample of points needs positions and ids", readGeom<IPoints>(),
     [](IObject parent) { return IPoints(parent, "g").getSchema().getIdsProperty().getTimeSampling(); }},
};

// GoogleTest finds this by argument type and uses it to show the parameter; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const GeomSchemaCase& c, std::ostream* os) { *os << c.name; }

class GeomSchemaWriting : public ::testing::TestWithParam<GeomSchemaCase>
{
};

}  // namespace

// Every geometry schema repeats its positions and bounds when a sample
// lacks them, starts velocities late with empty earlier samples, and keeps
// all of its properties on the sampling it was given.
TEST_P(GeomSchemaWriting, RepeatsPositionsAndPadsLateVelocities)
{
    const GeomSchemaCase& c = GetParam();
    const std::string path = abctest::tempPath(std::string("geom_") + c.name + ".abc");
    // Neither the start nor the step is that of the default sampling, so a property left on the
    // default is noticed.
    const TimeSampling sampling(0.25, 1.0);
    {
        OArchive a(path);
        c.write(a.getTop(), std::make_shared<TimeSampling>(sampling), false);
    }
    IArchive a(path);
    const IGeomSampleBase first = c.read(a.getTop(), 0), second = c.read(a.getTop(), 1);
    const Imath::Box3d bounds(Imath::V3d(-1, -2, 0.5), Imath::V3d(3, 4, 2));
    // Both samples must agree: the second was written without positions, yet has to return those
    // of the first together with bounds that fit them.
    for (const IGeomSampleBase* s : {&first, &second})
    {
        ASSERT_TRUE(s->getPositions());
        EXPECT_EQ(std::vector<Imath::V3f>(s->getPositions()->begin(), s->getPositions()->end()),
                  kGeomPositions);
        EXPECT_EQ(s->getSelfBounds(), bounds);
        ASSERT_TRUE(s->getVelocities());
    }
    // The velocity pointer is set for the first sample as well, but its array is empty: that is
    // how a sample before the first real velocities looks.
    EXPECT_EQ(first.getVelocities()->size(), 0u);
    EXPECT_EQ(std::vector<Imath::V3f>(second.getVelocities()->begin(), second.getVelocities()->end()),
              kGeomVelocities);

    IObject g(a.getTop(), "g");
    ICompoundProperty geom(g.getProperties(), ".geom");
    for (const char* name : {"P", ".selfBnds", ".velocities"})
        EXPECT_EQ(*geom.getPropertyHeader(name)->getTimeSampling(), sampling) << name;
    EXPECT_EQ(*c.ownPropertySampling(a.getTop()), sampling);
}

TEST_P(GeomSchemaWriting, FirstSampleNeedsTheSchemasRequiredData)
{
    const GeomSchemaCase& c = GetParam();
    OArchive a(abctest::tempPath(std::string("incomplete_") + c.name + ".abc"));
    // Writing happens inside the lambda, so the exception leaves the archive itself alive until
    // the end of the test.
    EXPECT_EQ(thrownMessage([&] { c.write(a.getTop(), std::make_shared<TimeSampling>(), true); }),
              c.incompleteMessage);
}

INSTANTIATE_TEST_SUITE_P(Alembic, GeomSchemaWriting, ::testing::ValuesIn(kGeomSchemaCases),
                         [](const ::testing::TestParamInfo<GeomSchemaCase>& info) { return info.param.name; });

namespace {

// One combination of a parameter's form and the indices given to it, with what the file should
// then hold. When error is set, nothing is read back and the stored lists do not matter.
struct GeomParamWriteCase
{
    const char* name;
    bool indexed;
    std::vector<uint32_t> given;  // indices given with the values; none when empty
    std::vector<float> storedVals;
    std::vector<uint32_t> storedIndices;  // none when empty
    std::string error;                    // what set() throws, if anything
};

const std::vector<float> kParamVals = {10, 20, 30};

// A plain parameter has no place for indices, so they are resolved while writing: 2, 0, 2, 1 picks
// 30, 10, 30, 20. Three values allow indices up to 2, so 3 is refused. An indexed parameter keeps
// its values as given, and without indices it gets 0, 1, 2, which leaves their order unchanged.
const GeomParamWriteCase kGeomParamWriteCases[] = {
    {"PlainValues", false, {}, {10, 20, 30}, {}, ""},
    {"PlainGivenIndicesStoresExpanded", false, {2, 0, 2, 1}, {30, 10, 30, 20}, {}, ""},
    {"PlainIndexOutside", false, {0, 3}, {}, {}, "Index 3 of geometry parameter p lies outside its values"},
    {"IndexedGivenIndices", true, {2, 2, 0}, {10, 20, 30}, {2, 2, 0}, ""},
    {"IndexedWithoutIndicesStoresIdentity", true, {}, {10, 20, 30}, {0, 1, 2}, ""},
};

void PrintTo(const GeomParamWriteCase& c, std::ostream* os) { *os << c.name; }

class GeomParamWriting : public ::testing::TestWithParam<GeomParamWriteCase>
{
};

}  // namespace

// What a parameter stores for each combination of its form and the indices
// it is given; a second sample repeats the first, and a time sampling set
// before the first sample applies to the values and the indices alike.
TEST_P(GeomParamWriting, StoresItsFormAndRepeats)
{
    const GeomParamWriteCase& c = GetParam();
    const std::string path = abctest::tempPath(std::string("param_") + c.name + ".abc");
    const TimeSampling sampling(0.5, 0.0);
    {
        OArchive a(path);
        OFloatGeomParam p(a.getTop().getProperties(), "p", c.indexed, kVertexScope, 1);
        // Replaces the default sampling before any sample exists. An indexed parameter has two
        // properties, and both have to follow.
        p.setTimeSampling(std::make_shared<TimeSampling>(sampling));
        const FloatArraySample vals(kParamVals);
        const OFloatGeomParam::Sample sample =
            c.given.empty() ? OFloatGeomParam::Sample(vals, kVertexScope)
                            : OFloatGeomParam::Sample(vals, UInt32ArraySample(c.given), kVertexScope);
        // The sample is refused as a whole, so there is no file content to compare and the test
        // ends here.
        if (!c.error.empty())
        {
            EXPECT_EQ(thrownMessage([&] { p.set(sample); }), c.error);
            return;
        }
        p.set(sample);
        // Repeats the indices together with the values; otherwise the two properties of an indexed
        // parameter would differ in their number of samples.
        p.setFromPrevious();
    }
    IArchive a(path);
    IFloatGeomParam p(a.getTop().getProperties(), "p");
    EXPECT_EQ(p.isIndexed(), c.indexed);
    ASSERT_EQ(p.getNumSamples(), 2u);
    EXPECT_EQ(*p.getTimeSampling(), sampling);
    // A plain parameter has no index property to ask.
    if (c.indexed)
    {
        EXPECT_EQ(*p.getIndexProperty().getTimeSampling(), sampling);
    }
    for (index_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("sample " + std::to_string(i));
        // Reads the values in the form they are stored. The expanded form would look the same for
        // a plain parameter and an indexed one and hide the difference tested here.
        const IFloatGeomParam::Sample s = p.getIndexedValue(ISampleSelector(i));
        EXPECT_EQ(std::vector<float>(s.getVals()->begin(), s.getVals()->end()), c.storedVals);
        if (c.storedIndices.empty())
        {
            // No indices means a null pointer, as opposed to an index array of size 0.
            EXPECT_FALSE(s.getIndices());
        }
        else
        {
            EXPECT_EQ(std::vector<uint32_t>(s.getIndices()->begin(), s.getIndices()->end()),
                      c.storedIndices);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Alembic, GeomParamWriting, ::testing::ValuesIn(kGeomParamWriteCases),
                         [](const ::testing::TestParamInfo<GeomParamWriteCase>& info) { return info.param.name; });
