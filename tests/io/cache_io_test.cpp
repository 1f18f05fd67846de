// Cache files: round trips of everything a container holds, the stored
// layout, what a reader does with optional items, safe writing, and damaged
// files.
#include "cache_test_util.h"
#include <pugixml.hpp>

#include "foundation/zkString.h"
#include "io/zkGeoCacheIO.h"

#include <H5Cpp.h>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <unistd.h>

using namespace ZK;
using namespace ZK::AttributeTypes;
using CacheTest::difference;

namespace
{

// GoogleTest builds a new fixture object for each test, so no test sees files that another one
// wrote through dir. Several tests compare dir.listing() with an exact string, so a helper that
// left an extra file there would make them fail.
class CacheIO : public ::testing::Test
{
protected:
    CacheTest::ScratchDir dir;

    // A failed write is recorded with EXPECT, not ASSERT, so the path comes back either way and
    // the calling test goes on. Two calls with the default name in one test address the same file,
    // and the second replaces the first.
    std::string write(std::shared_ptr<GeoContainer> const& container, std::string const& name = "cache.fur",
                      std::shared_ptr<GeoContainer> const& preview = {})
    {
        std::string const path = dir.file(name);
        EXPECT_TRUE(GeoCacheIO::write(container, path.c_str(), preview));
        return path;
    }

    // Reads path into a new container, returning the error output too.
    std::shared_ptr<GeoContainer> read(std::string const& path, bool& ok, std::string& errors)
    {
        // The result is handed out through ok instead of being asserted here, because callers
        // expect success in some tests and inspect the messages in others. GoogleTest allows one
        // stderr capture at a time, so this must not be called while a test has its own capture
        // running.
        auto container = std::make_shared<GeoContainer>();
        testing::internal::CaptureStderr();
        ok = GeoCacheIO::read(container, path.c_str());
        errors = testing::internal::GetCapturedStderr();
        return container;
    }
};

// Edits a written file in place with the HDF5 library.
void editFile(std::string const& path, std::function<void(H5::H5File&)> const& edit)
{
    // H5F_ACC_RDWR needs an existing file and throws otherwise. Groups opened inside edit are
    // locals of the callback and are released before close(); HDF5 keeps a file open as long as
    // objects in it are still open, which would disturb the read that follows.
    H5::H5File file(path, H5F_ACC_RDWR);
    edit(file);
    file.close();
}

void setInt(H5::H5Object& location, char const* name, int value)
{
    // HDF5 refuses to create an attribute whose name is taken, so the old one goes first. That
    // also lets the new value have another type or shape than the stored one.
    if (location.attrExists(name))
        location.removeAttr(name);
    H5::Attribute attribute = location.createAttribute(name, H5::PredType::NATIVE_INT, H5::DataSpace(H5S_SCALAR));
    attribute.write(H5::PredType::NATIVE_INT, &value);
}

void setString(H5::H5Object& location, char const* name, std::string const& text)
{
    if (location.attrExists(name))
        location.removeAttr(name);
    // The type is exactly as long as the text, with no room for a terminating zero. HDF5 has no
    // strings of size zero, so text must not be empty.
    H5::StrType type(H5::PredType::C_S1, text.size());
    H5::Attribute attribute = location.createAttribute(name, type, H5::DataSpace(H5S_SCALAR));
    attribute.write(type, text.data());
}

int getInt(H5::H5Object const& location, char const* name)
{
    int value = 0;
    // The library converts the stored number to a native int. If the attribute is missing,
    // openAttribute throws and the test fails through the exception instead of comparing the 0 set
    // above.
    location.openAttribute(name).read(H5::PredType::NATIVE_INT, &value);
    return value;
}

std::string getString(H5::H5Object const& location, char const* name)
{
    H5::Attribute attribute = location.openAttribute(name);
    // The length comes from the stored type, so padding or a terminator in the file would become
    // part of the result and show up in the comparison.
    std::string text(attribute.getStrType().getSize(), '\0');
    attribute.read(attribute.getStrType(), &text[0]);
    return text;
}

// T and type must describe the same native number, as in getData<float> with NATIVE_FLOAT: the
// buffer is sized in elements of T while the library fills it in elements of type.
template <typename T>
std::vector<T> getData(H5::Group const& group, char const* name, H5::PredType const& type)
{
    H5::DataSet data = group.openDataSet(name);
    std::vector<T> values(static_cast<std::size_t>(data.getSpace().getSimpleExtentNpoints()));
    // data() of an empty vector may be null, and there is nothing to read, so the library is not
    // called for an empty sample.
    if (!values.empty())
        data.read(values.data(), type);
    return values;
}

// Replaces the data set name by a one-dimensional float data set of values.
void replaceFloats(H5::Group& group, char const* name, std::vector<float> const& values)
{
    // A link name can be used once in a group, so the old data set must be unlinked before one of
    // the same name is created.
    group.unlink(name);
    hsize_t const n[1] = {values.size()};
    // No creation property list is given, so the new data set gets the HDF5 defaults: contiguous
    // and without filters, unlike the samples that the writer stores.
    H5::DataSet data = group.createDataSet(name, H5::PredType::NATIVE_FLOAT, H5::DataSpace(1, n));
    if (!values.empty())
        data.write(values.data(), H5::PredType::NATIVE_FLOAT);
}

std::string base64(std::string const& text)
{
    // The encoder takes a 32-bit length, so this suits the short XML texts used here but not a
    // text of 4 GiB or more.
    return String::base64_encode(reinterpret_cast<unsigned char const*>(text.data()),
                                 static_cast<std::uint32_t>(text.size()));
}

} // namespace

TEST_F(CacheIO, EverythingRoundTrips)
{
    auto original = CacheTest::richContainer(0.5f);
    std::string const path = write(original);

    // Reading replaces whatever objects the container held.
    auto loaded = std::make_shared<GeoContainer>();
    loaded->addObject(std::make_shared<GeoObject>("stale", GeometryType::Mesh));
    // Set before the read, so that the check further down can tell a time taken from this
    // container, 1.5, from one found in the file.
    loaded->setSampleTime(1.5f);
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    EXPECT_EQ(difference(*original, *loaded), "");
    // The object added above is not in the file, so finding it after the read would mean that the
    // read merged instead of replacing.
    EXPECT_FALSE(loaded->getObject("stale"));

    // Hidden attributes stay out; the rest keep what the tests above compare
    // and follow the container's sample time.
    auto fibres = loaded->getObject("fibres");
    ASSERT_TRUE(fibres);
    EXPECT_FALSE(fibres->hasAttribute("secret"));
    EXPECT_FLOAT_EQ(fibres->getSampleTime(), 1.5f);
    EXPECT_EQ(fibres->getMetaDataString("label", ""), "object fibres");
    EXPECT_EQ(fibres->xform(), original->getObject("fibres")->xform());
    // An attribute without samples is a case of its own: it has to come back as an existing
    // attribute of the right type, not be dropped and not gain an empty sample.
    auto noSamples = fibres->getAttributeAs<Imath::C3f>("noSamples");
    ASSERT_TRUE(noSamples);
    EXPECT_FALSE(noSamples->hasSamples());

    // A second write of what was read gives the same container again.
    std::string const again = write(loaded, "again.fur");
    auto reloaded = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(reloaded, again.c_str()));
    EXPECT_EQ(difference(*original, *reloaded), "");
}

TEST_F(CacheIO, EmptyContainerRoundTrips)
{
    auto original = std::make_shared<GeoContainer>();
    std::string const path = write(original);
    auto loaded = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    EXPECT_EQ(difference(*original, *loaded), "");

    H5::H5File file(path, H5F_ACC_RDONLY);
    H5::Group geo = file.openGroup("/geo");
    EXPECT_EQ(geo.getNumObjs(), 1u); // node_properties
    // The three are io_version, cache_style and uuid, the ones read back one by one in the layout
    // test below.
    EXPECT_EQ(geo.getNumAttrs(), 3);
    EXPECT_FALSE(file.nameExists("preview"));
}

TEST_F(CacheIO, LayoutIsTheDocumentedOne)
{
    auto container = std::make_shared<GeoContainer>();
    container->getNodeProperties().append_child("quor-graph");
    auto object = std::make_shared<GeoObject>("hair", GeometryType::Fibres);
    // The id is set to -1 here, while the stored id is expected to be 0 further down: the number
    // in the file is not this value passed through.
    object->setObjectId(-1);
    auto p = std::make_shared<Attribute<Imath::V3f>>(Vertex, Dynamic);
    for (float t : {1.0f, 2.0f})
    {
        auto& v = p->writable(t);
        // The x and z values come from the index and y from the time, so a stored number shows
        // which point and which sample it belongs to.
        for (int i = 0; i < 5; ++i)
            v.push_back(Imath::V3f(float(i), t, float(-i)));
    }
    p->setTime(1.0f);
    // The qualified name picks the base class function that takes a finished attribute. The
    // addAttribute<T> called on objects in other tests makes the attribute itself from a detail
    // type, a size and a temporal type.
    object->AttributeContainer::addAttribute("P", p);
    Imath::M44f m;
    // Imath keeps the translation in the last row of the matrix, so 1, 2, 3 must turn up as values
    // 12 to 14 of the sixteen stored for "ws".
    m.setTranslation(Imath::V3f(1, 2, 3));
    object->setXform(m);
    auto width = std::make_shared<Attribute<float>>(Uniform, Static);
    width->writable(0.0f) = {0.5f, 0.25f};
    object->AttributeContainer::addAttribute("width", width);
    // One empty and one filled sample. No time is set on this attribute, and the checks below
    // expect its current sample to be the empty one at 0.
    auto sparse = std::make_shared<Attribute<int>>(Uniform, Dynamic);
    sparse->writable(0.0f) = {};
    sparse->writable(1.0f) = {4, 5};
    object->AttributeContainer::addAttribute("sparse", sparse);
    auto hidden = std::make_shared<Attribute<float>>(Constant, Static);
    hidden->writable(0.0f) = {1.0f};
    hidden->setFlags(Hidden);
    object->AttributeContainer::addAttribute("secret", hidden);
    container->addObject(object);
    GeoCacheIO probe; // caches of a process that made a GeoCacheIO deflate at level 9
    static_cast<void>(probe);
    std::string const path = write(container);

    H5::H5File file(path, H5F_ACC_RDONLY);
    H5::Group geo = file.openGroup("/geo");
    EXPECT_EQ(getInt(geo, "io_version"), 2);
    EXPECT_EQ(getInt(geo, "cache_style"), 1);
    EXPECT_EQ(getString(geo, "uuid"), boost::uuids::to_string(container->getUUID()));
    H5::DataSet properties = geo.openDataSet("node_properties");
    // The description is one fixed-length string in a scalar data set, so its length is read from
    // the type and not from the data space.
    EXPECT_EQ(properties.getSpace().getSimpleExtentType(), H5S_SCALAR);
    std::string encoded(properties.getStrType().getSize(), '\0');
    properties.read(&encoded[0], properties.getStrType());
    // The whole text is compared, XML declaration and line ends included, so a change in how the
    // document is printed before encoding changes the file and fails here.
    EXPECT_EQ(encoded, base64("<?xml version=\"1.0\"?>\n<quor-graph />\n"));

    H5::Group hair = geo.openGroup("hair");
    // These are type, id, uuid and meta_data, which the next lines read. Counting them catches an
    // attribute added to the layout without this test being extended.
    EXPECT_EQ(hair.getNumAttrs(), 4);
    EXPECT_EQ(getInt(hair, "type"), 4);
    EXPECT_EQ(getInt(hair, "id"), 0);
    EXPECT_EQ(getString(hair, "uuid"), boost::uuids::to_string(object->getUUID()));
    // An object without metadata still stores the attribute, holding the bare XML declaration.
    EXPECT_EQ(getString(hair, "meta_data"), base64("<?xml version=\"1.0\"?>\n"));
    // The transform has no storage of its own: it is written as one more attribute group, "ws",
    // next to the object's attributes.
    EXPECT_EQ(hair.getNumObjs(), 4u); // P, sparse, width, ws; not secret
    EXPECT_FALSE(hair.nameExists("secret"));

    H5::Group pg = hair.openGroup("P");
    EXPECT_EQ(pg.getNumAttrs(), 5);
    EXPECT_EQ(getInt(pg, "type"), 2);
    EXPECT_EQ(getInt(pg, "temporal_type"), 1);
    EXPECT_EQ(getInt(pg, "detail_type"), 3);
    EXPECT_EQ(getInt(pg, "flags"), 0);
    EXPECT_EQ(getInt(pg, "count"), 5);
    EXPECT_EQ(getData<float>(pg, "sample_times", H5::PredType::NATIVE_FLOAT), (std::vector<float>{1.0f, 2.0f}));
    // One data set of times plus smp0 and smp1. The samples are numbered in the order of
    // sample_times, so smp1 belongs to time 2.
    EXPECT_EQ(pg.getNumObjs(), 3u);
    std::vector<float> const smp1 = getData<float>(pg, "smp1", H5::PredType::NATIVE_FLOAT);
    ASSERT_EQ(smp1.size(), 15u);
    // Points are stored flat, three numbers each. At time 2 point 0 is (0, 2, 0) and point 1 is
    // (1, 2, -1), which gives these six values.
    EXPECT_EQ((std::vector<float>(smp1.begin(), smp1.begin() + 6)), (std::vector<float>{0, 2, 0, 1, 2, -1}));
    {
        H5::DSetCreatPropList const plist = pg.openDataSet("smp0").getCreatePlist();
        EXPECT_EQ(plist.getLayout(), H5D_CHUNKED);
        hsize_t chunk[1] = {0};
        plist.getChunk(1, chunk);
        // A small sample is one chunk as long as the sample itself: 5 points of 3 floats make 15.
        EXPECT_EQ(chunk[0], 15u);
        ASSERT_EQ(plist.getNfilters(), 1);
        unsigned flags = 0, level = 0;
        // For getFilter, n goes in as the room in the value array and comes out as the number of
        // parameters. Deflate has one, its level, so a single unsigned is enough.
        std::size_t n = 1;
        char name[32];
        unsigned config = 0;
        EXPECT_EQ(plist.getFilter(0, flags, n, &level, sizeof(name), name, config), H5Z_FILTER_DEFLATE);
        EXPECT_EQ(level, 9u);
        H5::DSetCreatPropList const times = pg.openDataSet("sample_times").getCreatePlist();
        // The times are stored plainly, so the check for chunks and deflate applies to the sample
        // data sets and not to this one.
        EXPECT_EQ(times.getLayout(), H5D_CONTIGUOUS);
        EXPECT_EQ(times.getNfilters(), 0);
    }

    H5::Group ws = hair.openGroup("ws");
    EXPECT_EQ(getInt(ws, "type"), 3);
    // The sixteen numbers are the matrix row by row: the identity with the translation in the last
    // row.
    EXPECT_EQ(getData<float>(ws, "smp0", H5::PredType::NATIVE_FLOAT),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));

    H5::Group wg = hair.openGroup("width");
    EXPECT_EQ(getInt(wg, "temporal_type"), 0);
    EXPECT_EQ(getData<float>(wg, "sample_times", H5::PredType::NATIVE_FLOAT), std::vector<float>{0.0f});
    // A static attribute has the same form as a dynamic one, with one time, 0, and one sample,
    // smp0.
    EXPECT_EQ(wg.getNumObjs(), 2u);

    // Empty at its current time: count 0, yet both samples are stored, the
    // empty one as a contiguous data set.
    H5::Group sg = hair.openGroup("sparse");
    EXPECT_EQ(getInt(sg, "count"), 0);
    EXPECT_EQ(getData<int>(sg, "smp0", H5::PredType::NATIVE_INT), std::vector<int>{});
    EXPECT_EQ(getData<int>(sg, "smp1", H5::PredType::NATIVE_INT), (std::vector<int>{4, 5}));
    // HDF5 chunk sizes must be greater than zero, so a chunk as long as the sample cannot be used
    // when the sample is empty.
    EXPECT_EQ(sg.openDataSet("smp0").getCreatePlist().getLayout(), H5D_CONTIGUOUS);
    // Even with no values the data set keeps the integer type, so the element type of an empty
    // sample still matches the attribute.
    EXPECT_EQ(sg.openDataSet("smp0").getDataType().getClass(), H5T_INTEGER);
}

TEST_F(CacheIO, StandardToolsSeeTheLayout)
{
    // The test depends on programs outside the library. Where h5ls is not installed it is skipped,
    // so the rest of the suite can still pass there.
    if (std::system("command -v h5ls >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "h5ls is not installed";
    auto container = CacheTest::smallContainer(3, 1.0f);
    std::string const path = write(container);
    std::string const listing = dir.file("listing.txt");
    // The single quotes keep a path with spaces in one piece for the shell.
    ASSERT_EQ(std::system(("h5ls -r '" + path + "' > '" + listing + "'").c_str()), 0);
    std::string const text = CacheTest::readBytes(listing);
    // The lines include the column padding h5ls prints, so they match as a whole. Dataset {9} is 3
    // points of 3 floats, and Dataset {1} is the one sample time.
    for (char const* line : {"/geo                     Group", "/geo/node_properties     Dataset {SCALAR}",
                             "/geo/obj                 Group", "/geo/obj/P               Group",
                             "/geo/obj/P/sample_times  Dataset {1}", "/geo/obj/P/smp0          Dataset {9}"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // With -A the tool prints attributes and headers but no data, and -g limits it to the one
    // object. STRSIZE 36 is the length of a UUID written as text with its four dashes.
    ASSERT_EQ(std::system(("h5dump -A -g /geo/obj '" + path + "' > '" + listing + "'").c_str()), 0);
    std::string const dump = CacheTest::readBytes(listing);
    for (char const* item : {"ATTRIBUTE \"id\"", "ATTRIBUTE \"meta_data\"", "ATTRIBUTE \"type\"",
                             "ATTRIBUTE \"uuid\"", "ATTRIBUTE \"count\"", "ATTRIBUTE \"detail_type\"",
                             "ATTRIBUTE \"flags\"", "ATTRIBUTE \"temporal_type\"", "STRSIZE 36;"})
        EXPECT_NE(dump.find(item), std::string::npos) << item << "\n" << dump;
}

TEST_F(CacheIO, ObjectsComeBackInIdOrder)
{
    auto container = std::make_shared<GeoContainer>();
    // The order of adding differs from the order of the names, so objects listed by name could not
    // pass for objects listed by id.
    for (char const* name : {"c", "b", "a", "d"})
        container->addObject(std::make_shared<GeoObject>(name, GeometryType::Mesh));
    std::string const path = write(container);
    editFile(path, [](H5::H5File& file) {
        H5::Group geo = file.openGroup("/geo");
        H5::Group c = geo.openGroup("c"), b = geo.openGroup("b"), a = geo.openGroup("a"), d = geo.openGroup("d");
        // Three kinds of id are set up: proper ones with a gap (2 and 5), a negative one, and none
        // at all. The proper ones sort first, b before c, followed by a and d, and the reader
        // numbers them anew from 0, hence b0, c1, a2, d3.
        setInt(c, "id", 5);
        setInt(b, "id", 2);
        setInt(a, "id", -1);
        d.removeAttr("id");
    });
    auto loaded = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    std::vector<std::string> names;
    for (auto const& object : loaded->objects())
        names.push_back(object->getName() + std::to_string(object->getObjectId()));
    EXPECT_EQ(names, (std::vector<std::string>{"b0", "c1", "a2", "d3"}));

    // Two objects with one id: the later name stays.
    editFile(path, [](H5::H5File& file) {
        // This edits the file as the first edit left it: c still has id 5 and d still has none, so
        // a and b are the only pair that collides.
        H5::Group geo = file.openGroup("/geo");
        H5::Group a = geo.openGroup("a"), b = geo.openGroup("b");
        setInt(a, "id", 3);
        setInt(b, "id", 3);
    });
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    EXPECT_FALSE(loaded->getObject("a"));
    EXPECT_TRUE(loaded->getObject("b"));
}

TEST_F(CacheIO, OptionalItemsTakeTheirDefaults)
{
    auto container = std::make_shared<GeoContainer>();
    auto object = std::make_shared<GeoObject>("o", GeometryType::Mesh);
    // The two attributes differ in their number of samples, which is what the reader has to go by
    // once temporal_type is removed: three samples make a dynamic attribute, one makes a static
    // one.
    auto three = std::make_shared<Attribute<float>>(Uniform, Dynamic);
    three->writable(1.0f) = {1.0f};
    three->writable(2.0f) = {2.0f};
    three->writable(3.0f) = {3.0f};
    object->AttributeContainer::addAttribute("three", three);
    auto one = std::make_shared<Attribute<float>>(Uniform, Dynamic);
    // The time is 0.5 on purpose: a static attribute keeps its sample at time 0, so the move from
    // 0.5 to 0 can be seen after the read.
    one->writable(0.5f) = {7.0f, 8.0f};
    object->AttributeContainer::addAttribute("one", one);
    container->addObject(object);
    std::string const path = write(container);
    boost::uuids::uuid const objectUuid = object->getUUID();

    editFile(path, [](H5::H5File& file) {
        H5::Group geo = file.openGroup("/geo");
        geo.removeAttr("io_version");
        geo.removeAttr("uuid");
        H5::Group o = geo.openGroup("o");
        o.removeAttr("uuid");
        for (char const* name : {"three", "one"})
        {
            H5::Group g = o.openGroup(name);
            for (char const* item : {"temporal_type", "detail_type", "flags", "count"})
                g.removeAttr(item);
        }
    });
    auto loaded = std::make_shared<GeoContainer>();
    // The UUID is noted before the read. With none in the file, the container has to keep its own.
    boost::uuids::uuid const ownUuid = loaded->getUUID();
    bool ok = false;
    std::string errors;
    testing::internal::CaptureStderr();
    ok = GeoCacheIO::read(loaded, path.c_str());
    errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << errors;
    // Missing optional items are normal input, so taking a default must not print anything.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(loaded->getUUID(), ownUuid);
    auto o = loaded->getObject("o");
    ASSERT_TRUE(o);
    // The object was given a UUID of its own on loading. Matching the old one would mean that it
    // was still found somewhere in the file.
    EXPECT_NE(o->getUUID(), objectUuid);

    auto t = o->getAttributeAs<float>("three");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isDynamic());
    EXPECT_EQ(t->detailType(), 0);
    EXPECT_EQ(t->numSamples(), 3u);
    auto n = o->getAttributeAs<float>("one");
    ASSERT_TRUE(n);
    EXPECT_FALSE(n->isDynamic());
    // samples() is keyed by time. The lookup at 0 must succeed although the file says 0.5, and the
    // values must be unchanged.
    ASSERT_EQ(n->samples().count(0.0f), 1u);
    EXPECT_EQ(n->samples().find(0.0f)->second, (std::vector<float>{7.0f, 8.0f}));
}

TEST_F(CacheIO, NewerVersionWarnsAndReads)
{
    std::string const path = write(CacheTest::smallContainer(2, 1.0f));
    editFile(path, [](H5::H5File& file) {
        H5::Group geo = file.openGroup("/geo");
        // The writer stores 2, so 3 is the first version the reader does not know. That is a
        // warning and not a failure, and the object is still loaded.
        setInt(geo, "io_version", 3);
    });
    bool ok = false;
    std::string errors;
    auto loaded = read(path, ok, errors);
    EXPECT_TRUE(ok);
    EXPECT_NE(errors.find(path + " file format is more recent than supported, errors may occur!"),
              std::string::npos);
    EXPECT_EQ(loaded->numObjects(), 1u);
}

TEST_F(CacheIO, EarlierCachesWithoutSamplesForEmptyAttributesRead)
{
    // Earlier writers stored "count" 0 and no sample data sets for an
    // attribute empty at its current time.
    std::string const path = write(CacheTest::smallContainer(2, 1.0f));
    editFile(path, [](H5::H5File& file) {
        H5::Group p = file.openGroup("/geo/obj/P");
        // The sample time stays in the file, so sample_times announces a sample that is not there.
        // The count of 0 is what makes this acceptable: in the damaged-file case "missing sample"
        // the count is left alone and the read has to fail.
        setInt(p, "count", 0);
        p.unlink("smp0");
    });
    auto loaded = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    auto p = loaded->getObject("obj")->getAttributeAs<Imath::V3f>("P");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->hasSamples());
}

TEST_F(CacheIO, PreviewContainer)
{
    auto main = CacheTest::smallContainer(2, 1.0f);
    auto preview = CacheTest::richContainer(2.0f);
    std::string const path = write(main, "with.fur", preview);
    auto loaded = std::make_shared<GeoContainer>();
    auto loadedPreview = std::make_shared<GeoContainer>();
    // The UUID and the node properties are copied over by hand before the read, so the comparison
    // does not depend on the reader filling them in for the preview container.
    loadedPreview->setUUID(preview->getUUID());
    loadedPreview->getNodeProperties().reset(preview->getNodeProperties());
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str(), loadedPreview));
    EXPECT_EQ(difference(*main, *loaded), "");
    EXPECT_EQ(difference(*preview, *loadedPreview), "");

    // Asking for a preview the file does not have fails; the main container is read.
    std::string const plain = write(main, "plain.fur");
    testing::internal::CaptureStderr();
    // Both containers still hold objects from the first read. Afterwards the main one must equal
    // what was written, while the preview, which was asked for but not found, must be empty and
    // not keep its earlier objects.
    EXPECT_FALSE(GeoCacheIO::read(loaded, plain.c_str(), loadedPreview));
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("/preview"), std::string::npos) << errors;
    EXPECT_EQ(difference(*main, *loaded), "");
    EXPECT_EQ(loadedPreview->numObjects(), 0u);
}

TEST_F(CacheIO, WritingToAMissingDirectoryTouchesNothing)
{
    std::string const path = dir.file("missing/cache.fur");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GeoCacheIO::write(CacheTest::smallContainer(1, 1.0f), path.c_str()));
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Error writing " + path + " the directory doesn't exist!"), std::string::npos) << errors;
    // An empty listing shows two things: the missing directory was not created, and no temporary
    // file was left in the scratch directory.
    EXPECT_EQ(dir.listing(), "");
}

TEST_F(CacheIO, BareFileNameIsWrittenInTheCurrentDirectory)
{
    // The current directory belongs to the whole process, so it is put back right after the write
    // and before any check. The result is kept in ok for that reason.
    auto const previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    bool const ok = GeoCacheIO::write(CacheTest::smallContainer(1, 1.0f), "bare.fur");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dir.listing(), "bare.fur");
}

TEST_F(CacheIO, EnvironmentReferencesInPaths)
{
    ::setenv("QUOR_CACHE_TEST_DIR", dir.path().c_str(), 1);
    auto container = CacheTest::smallContainer(2, 3.0f);
    // C++ does not expand the reference, so the path reaches write() as literal text. The listing
    // then shows that the file landed in the scratch directory under its plain name.
    EXPECT_TRUE(GeoCacheIO::write(container, "${QUOR_CACHE_TEST_DIR}/env.fur"));
    EXPECT_EQ(dir.listing(), "env.fur");
    auto loaded = std::make_shared<GeoContainer>();
    EXPECT_TRUE(GeoCacheIO::read(loaded, "${QUOR_CACHE_TEST_DIR}/env.fur"));
    EXPECT_EQ(difference(*container, *loaded), "");
    ::unsetenv("QUOR_CACHE_TEST_DIR");
}

TEST_F(CacheIO, FailedWriteKeepsTheGoodCache)
{
    auto good = CacheTest::smallContainer(4, 1.0f);
    std::string const path = write(good);
    std::string const before = CacheTest::readBytes(path);

    // Names that cannot be link names in the file.
    for (std::string name : {"a/b", ".", ""})
    {
        // HDF5 takes a slash as a path separator and a lone dot as the group itself. The container
        // holds other values than the good cache, so a target that was partly replaced would
        // differ in its bytes.
        auto bad = CacheTest::smallContainer(4, 2.0f);
        bad->addObject(std::make_shared<GeoObject>(name, GeometryType::Mesh));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(GeoCacheIO::write(bad, path.c_str())) << name;
        std::string const errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("Error writing " + path), std::string::npos) << errors;
    }
    auto badAttribute = CacheTest::smallContainer(4, 2.0f);
    // Attributes become groups inside their object's group, so their names fall under the same
    // rule, and the failure comes one level deeper than with a bad object name.
    badAttribute->getObject("obj")->addAttribute<float>("x/y", Constant, 1, Static);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GeoCacheIO::write(badAttribute, path.c_str()));
    // The text is dropped here, but the call is still needed: it ends the capture, and another one
    // is started further down.
    testing::internal::GetCapturedStderr();

    // Comparing bytes is stricter than reading the cache back: the old file must not have been
    // touched at all, not even rewritten with equal content.
    EXPECT_EQ(CacheTest::readBytes(path), before);
    EXPECT_EQ(dir.listing(), "cache.fur"); // no temporary file left behind

    // A target that cannot be replaced (a directory) fails after the file was
    // written: the temporary file goes again.
    std::filesystem::create_directory(dir.file("taken.fur"));
    // With something inside it, the directory cannot be removed as an empty one either, so nothing
    // short of deleting its contents could make room for the file.
    std::filesystem::create_directory(dir.file("taken.fur/inner"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GeoCacheIO::write(good, dir.file("taken.fur").c_str()));
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Error writing"), std::string::npos);
    EXPECT_EQ(dir.listing(), "cache.fur taken.fur");
}

TEST_F(CacheIO, RewritingReplacesTheFile)
{
    std::string const path = write(CacheTest::smallContainer(4, 1.0f));
    auto second = CacheTest::smallContainer(6, 2.0f);
    // The first pass replaces a cache of 4 points by one of 6, and the second writes the same
    // container with the in-place flag set. Either way the file must hold the new data and nothing
    // may be left beside it.
    for (bool inPlace : {false, true})
    {
        EXPECT_TRUE(GeoCacheIO::write(second, path.c_str(), {}, inPlace));
        auto loaded = std::make_shared<GeoContainer>();
        ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
        EXPECT_EQ(difference(*second, *loaded), "");
    }
    EXPECT_EQ(dir.listing(), "cache.fur");
}

TEST_F(CacheIO, LargeSamplesAreSplitIntoChunks)
{
    // 400,000 points: 1.2 million values, more than one chunk holds.
    auto container = CacheTest::smallContainer(400000, 5.0f);
    std::string const path = write(container);
    auto loaded = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    EXPECT_EQ(difference(*container, *loaded), "");
}

TEST_F(CacheIO, ConcurrentWritesAndReads)
{
    std::vector<std::thread> threads;
    // Plain ints are used because different threads may write different elements of this vector at
    // the same time. A vector<bool> packs its elements into shared words, which would make those
    // writes a data race.
    std::vector<int> results(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // The size and the values depend on i, so data that ended up in another thread's file
            // or container would be seen as a difference.
            auto container = CacheTest::smallContainer(100 + i, float(i));
            // No two threads use the same path. What they have in common is the HDF5 library and
            // whatever state the cache code keeps for the process.
            std::string const path = dir.file("t" + std::to_string(i) + ".fur");
            bool ok = true;
            for (int round = 0; round < 5 && ok; ++round)
            {
                ok = GeoCacheIO::write(container, path.c_str());
                auto loaded = std::make_shared<GeoContainer>();
                ok = ok && GeoCacheIO::read(loaded, path.c_str()) && difference(*container, *loaded).empty();
            }
            // The outcome is stored and not checked here, so the test reports it from the main
            // thread after all threads are done.
            results[std::size_t(i)] = ok ? 1 : 0;
        });
    // The threads use dir and results by reference, so they must be joined before results is
    // compared and before either goes out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(results, std::vector<int>(8, 1));
}

// ---------------------------------------------------------------------------
// Damaged files: each case damages a good file and expects a failed read with
// a message, a container without objects and its own UUID.

namespace
{

struct Damage
{
    char const* name;
    // It gets the path and not an open file, because some cases truncate the file, replace it by a
    // directory or delete it. It runs on a freshly written cache and must leave no handle open.
    std::function<void(std::string const& path)> apply;
    char const* message; // part of the error line
};

void truncateTo(std::string const& path, double fraction)
{
    // The whole file is read, shortened in memory and written again. The fraction must lie between
    // 0 and 1, and the product is rounded down: half of 4001 bytes is 2000.
    std::string bytes = CacheTest::readBytes(path);
    bytes.resize(static_cast<std::size_t>(double(bytes.size()) * fraction));
    CacheTest::writeBytes(path, bytes);
}

void edit(std::string const& path, std::function<void(H5::H5File&)> const& f) { editFile(path, f); }

void setIntAt(H5::H5File& file, char const* group, char const* name, int value)
{
    // The group needs a name because setInt takes a non-const reference, which cannot bind to the
    // temporary that openGroup returns.
    H5::Group g = file.openGroup(group);
    setInt(g, name, value);
}

// The cases rely on the cache that DamagedFilesFailCleanly writes: an object "obj" with a point
// attribute "P". Their order does not matter, since the file is written anew before each one.
std::vector<Damage> damages()
{
    return {
        {"not HDF5", [](std::string const& p) { CacheTest::writeBytes(p, "just some text\n"); },
         "doesn't appear to be the correct format!"},
        {"empty file", [](std::string const& p) { CacheTest::writeBytes(p, ""); },
         "doesn't appear to be the correct format!"},
        {"missing", [](std::string const& p) { std::filesystem::remove(p); }, "doesn't exist!"},
        {"directory",
         [](std::string const& p) {
             std::filesystem::remove(p);
             // The path exists but cannot be opened as a file, so it has to be reported as a wrong
             // format and not as missing.
             std::filesystem::create_directory(p);
         },
         "doesn't appear to be the correct format!"},
        {"truncated to half", [](std::string const& p) { truncateTo(p, 0.5); }, "Error reading"},
        {"truncated to 90%", [](std::string const& p) { truncateTo(p, 0.9); }, "Error reading"},
        {"truncated to 3000 bytes",
         [](std::string const& p) {
             std::string bytes = CacheTest::readBytes(p);
             bytes.resize(3000);
             CacheTest::writeBytes(p, bytes);
         },
         "Error reading"},
        {"sample not a whole number of vectors",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo/obj/P");
                 // Seven floats make two vectors and one number over. The data set itself is well
                 // formed, so the reader has to check the division by three itself.
                 replaceFloats(g, "smp0", {1, 2, 3, 4, 5, 6, 7});
             });
         },
         "not a whole number of vector elements"},
        {"sample of two dimensions",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo/obj/P");
                 g.unlink("smp0");
                 // The 2 by 3 values would make two whole vectors, so a check of the number of
                 // values would pass. The number of dimensions is what has to be refused.
                 hsize_t dims[2] = {2, 3};
                 g.createDataSet("smp0", H5::PredType::NATIVE_FLOAT, H5::DataSpace(2, dims));
             });
         },
         "not a one-dimensional data set"},
        {"missing sample",
         [](std::string const& p) { edit(p, [](H5::H5File& f) { f.openGroup("/geo/obj/P").unlink("smp0"); }); },
         "has no \"smp0\""},
        {"missing sample times",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) { f.openGroup("/geo/obj/P").unlink("sample_times"); });
         },
         "has no \"sample_times\""},
        {"count with several values",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo/obj/P");
                 g.removeAttr("count");
                 hsize_t dims[1] = {4};
                 // Reading four ints into room for one would write past it, so the reader has to
                 // look at the attribute's extent before it reads.
                 int values[4] = {1, 2, 3, 4};
                 g.createAttribute("count", H5::PredType::NATIVE_INT, H5::DataSpace(1, dims))
                     .write(H5::PredType::NATIVE_INT, values);
             });
         },
         "does not hold exactly one value"},
        {"type as text",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo/obj");
                 // The attribute exists under the right name but holds text, so the check must be
                 // on its type and not just on its presence.
                 setString(g, "type", "mesh");
             });
         },
         "is not a number"},
        {"bad object UUID",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo/obj");
                 // The text has the 36 characters and the dashes of a proper UUID, so its length
                 // gives nothing away; z is not a hexadecimal digit. The case after it has good
                 // digits but only 13 characters.
                 setString(g, "uuid", "zzzzzzzz-4455-6677-8899-aabbccddeeff");
             });
         },
         "is not a UUID"},
        {"short container UUID",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo");
                 setString(g, "uuid", "00112233-4455");
             });
         },
         "is not a UUID"},
        {"description not base64",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo");
                 g.unlink("node_properties");
                 // Eight characters is a valid length for base64, so the refusal has to come from
                 // the characters, which are outside its alphabet.
                 H5::StrType type(H5::PredType::C_S1, 8);
                 g.createDataSet("node_properties", type, H5::DataSpace(H5S_SCALAR)).write("!!**!!**", type);
             });
         },
         "\"node_properties\" is not valid base64 text"},
        {"description not XML",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo");
                 g.unlink("node_properties");
                 // The text is encoded properly, so decoding succeeds and the failure has to come
                 // from the XML parser, which finds <node> not closed.
                 std::string const text = base64("<quor-graph><node></quor-graph>");
                 H5::StrType type(H5::PredType::C_S1, text.size());
                 g.createDataSet("node_properties", type, H5::DataSpace(H5S_SCALAR)).write(text.data(), type);
             });
         },
         "\"node_properties\" is not well-formed XML"},
        {"metadata not XML",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo/obj");
                 // Here the quote of the attribute value is not closed. This text is stored in an
                 // attribute of the object, not in a data set, so it takes another way through the
                 // reader than the description.
                 setString(g, "meta_data", base64("<quor a=\"1></quor>"));
             });
         },
         "\"meta_data\" is not well-formed XML"},
        {"missing description",
         [](std::string const& p) { edit(p, [](H5::H5File& f) { f.openGroup("/geo").unlink("node_properties"); }); },
         "has no \"node_properties\""},
        {"missing object type",
         [](std::string const& p) { edit(p, [](H5::H5File& f) { f.openGroup("/geo/obj").removeAttr("type"); }); },
         "has no \"type\""},
        {"damaged deflate stream",
         [](std::string const& p) {
             haddr_t address = 0;
             hsize_t size = 0;
             {
                 // The inner block closes the file before its bytes are changed below. The C
                 // function gives the place of the first chunk as stored, so the damage can be
                 // aimed at compressed data and not at the structures around it.
                 H5::H5File f(p, H5F_ACC_RDONLY);
                 H5::DataSet d = f.openDataSet("/geo/obj/P/smp0");
                 hsize_t offset[1];
                 unsigned mask = 0;
                 ASSERT_GE(H5Dget_chunk_info(d.getId(), d.getSpace().getId(), 0, offset, &mask, &address, &size), 0);
             }
             std::string bytes = CacheTest::readBytes(p);
             // Sixteen bytes in the middle of the chunk are changed. Exclusive-or with a value
             // other than zero alters every one of them, and the range stays inside the chunk as
             // long as that is at least 32 bytes long.
             for (hsize_t i = size / 2; i < size / 2 + 16; ++i)
                 bytes[std::size_t(address + i)] ^= 0x5a;
             CacheTest::writeBytes(p, bytes);
         },
         "\"smp0\" is damaged"},
        // The library reads a data set's unwritten data as zeros.
        {"sample never written",
         [](std::string const& p) {
             edit(p, [](H5::H5File& f) {
                 H5::Group g = f.openGroup("/geo/obj/P");
                 g.unlink("smp0");
                 // 6000 values are the 2000 points of the written cache, so the length is right
                 // and divides by three. Nothing but the missing chunks can give the damage away.
                 hsize_t const n[1] = {6000};
                 hsize_t const chunk[1] = {1000};
                 H5::DSetCreatPropList plist;
                 plist.setChunk(1, chunk);
                 plist.setDeflate(9);
                 H5::DataSet d = g.createDataSet("smp0", H5::PredType::NATIVE_FLOAT, H5::DataSpace(1, n), plist);
                 // Only the first of its six chunks is written.
                 std::vector<float> const values(1000, 1.0f);
                 hsize_t const start[1] = {0};
                 H5::DataSpace part(1, n);
                 // The count is one chunk and the start is 0, so values 0 to 999 are written.
                 // Chunks are given room in the file when they are first written, so the other
                 // five have none.
                 part.selectHyperslab(H5S_SELECT_SET, chunk, start);
                 d.write(values.data(), H5::PredType::NATIVE_FLOAT, H5::DataSpace(1, chunk), part);
             });
         },
         "attribute 'P' of object 'obj': \"smp0\" lacks some of its data in the file"},
        {"temporal type out of range",
         [](std::string const& p) { edit(p, [](H5::H5File& f) { setIntAt(f, "/geo/obj/P", "temporal_type", 91); }); },
         "attribute 'P' of object 'obj': \"temporal_type\" 91 is neither 0 nor 1"},
        {"detail type out of range",
         [](std::string const& p) { edit(p, [](H5::H5File& f) { setIntAt(f, "/geo/obj/P", "detail_type", 93); }); },
         "attribute 'P' of object 'obj': \"detail_type\" 93 is not a detail type"},
        {"hidden flag stored",
         [](std::string const& p) { edit(p, [](H5::H5File& f) { setIntAt(f, "/geo/obj/P", "flags", 8); }); },
         "attribute 'P' of object 'obj': \"flags\" 8 has the hidden bit"},
        {"geometry type out of range",
         [](std::string const& p) { edit(p, [](H5::H5File& f) { setIntAt(f, "/geo/obj", "type", 91); }); },
         "object 'obj': \"type\" 91 is not a geometry type"},
        {"missing geo group",
         [](std::string const& p) {
             // Truncating leaves a valid but empty HDF5 file, so the format check passes and the
             // failure comes from the missing group.
             H5::H5File f(p, H5F_ACC_TRUNC);
             f.createGroup("/other");
         },
         "has no \"/geo\" group"},
    };
}

} // namespace

TEST_F(CacheIO, DamagedFilesFailCleanly)
{
    for (Damage const& damage : damages())
    {
        SCOPED_TRACE(damage.name);
        // A new cache is written for each case, because the damage is done in place and the file
        // is removed at the end of the pass.
        std::string const path = write(CacheTest::smallContainer(2000, 1.0f), "damaged.fur");
        damage.apply(path);

        auto container = std::make_shared<GeoContainer>();
        container->addObject(std::make_shared<GeoObject>("stale", GeometryType::Mesh));
        // By the time a read fails, the reader may already have come across the UUID in the file.
        // The container must not have taken it over.
        boost::uuids::uuid const uuid = container->getUUID();
        testing::internal::CaptureStderr();
        bool const ok = GeoCacheIO::read(container, path.c_str());
        std::string const errors = testing::internal::GetCapturedStderr();
        // These are EXPECT checks, so one failing case does not hide the ones after it. The trace
        // above adds the case's name to the report.
        EXPECT_FALSE(ok);
        EXPECT_NE(errors.find(damage.message), std::string::npos) << errors;
        EXPECT_NE(errors.find(path), std::string::npos) << errors;
        EXPECT_EQ(container->numObjects(), 0u);
        EXPECT_EQ(container->getUUID(), uuid);
        // remove_all is used because one case leaves a directory at this path and another leaves
        // nothing, which it accepts without an error.
        std::filesystem::remove_all(path);
    }
}

TEST_F(CacheIO, ScribbledFilesNeverCrash)
{
    // Overwrite a stretch of bytes at several places; the read may succeed
    // (when only unused space was hit) but must not crash or read past a buffer.
    std::string const path = write(CacheTest::richContainer(1.0f), "good.fur");
    std::string const good = CacheTest::readBytes(path);
    // The step is a little more than a 23rd of the file, which gives at most 23 places, and the
    // added 1 keeps it above zero. With 2300 bytes the step is 101 and the offsets run from 0 to
    // 2222.
    for (std::size_t offset = 0; offset < good.size(); offset += good.size() / 23 + 1)
    {
        SCOPED_TRACE(offset);
        std::string bytes = good;
        // The end is clamped, so the last stretch may be shorter than 48 bytes. The damage starts
        // from a fresh copy each time and does not add up from one offset to the next.
        for (std::size_t i = offset; i < std::min(bytes.size(), offset + 48); ++i)
            bytes[i] = static_cast<char>(0xA5 ^ (i * 31));
        CacheTest::writeBytes(path, bytes);
        auto container = std::make_shared<GeoContainer>();
        testing::internal::CaptureStderr();
        bool const ok = GeoCacheIO::read(container, path.c_str());
        testing::internal::GetCapturedStderr();
        // What a successful read returned is not compared. Only the rule for failures is checked:
        // no objects may be left behind.
        if (!ok)
        {
            EXPECT_EQ(container->numObjects(), 0u);
        }
    }
}

// GoogleTest does not allow TEST and TEST_F in one suite, so this one has its own suite name and
// makes its own scratch directory.
TEST(CacheIOLevel, CompressionLevelIsZeroUntilAGeoCacheIOIsMade)
{
    CacheTest::ScratchDir dir;
    auto level = [&](char const* name) {
        std::string const path = dir.file(name);
        EXPECT_TRUE(GeoCacheIO::write(CacheTest::smallContainer(10, 1.0f), path.c_str()));
        H5::H5File file(path, H5F_ACC_RDONLY);
        H5::DSetCreatPropList plist = file.openDataSet("/geo/obj/P/smp0").getCreatePlist();
        // 99 lies outside the deflate levels 0 to 9, so a level that getFilter did not fill in
        // could not pass for a real one.
        unsigned flags = 0, value = 99;
        std::size_t n = 1;
        char filter[32];
        unsigned config = 0;
        plist.getFilter(0, flags, n, &value, sizeof(filter), filter, config);
        return value;
    };
    // The level belongs to the process and not to a file, and the layout test raises it as well.
    // When the tests share a process it may already be 9, so the first half is checked only while
    // it is still 0.
    if (GeoCacheIO::compressionLevel() == 0)
    {
        EXPECT_EQ(level("before.fur"), 0u);
    }
    // Constructing the object is all that is needed; write() is static and picks up the new level
    // without being given io.
    GeoCacheIO io;
    static_cast<void>(io);
    EXPECT_EQ(GeoCacheIO::compressionLevel(), 9);
    EXPECT_EQ(level("after.fur"), 9u);
}

TEST_F(CacheIO, SamplesStoredOtherwiseAreRead)
{
    // Other writers may store samples uncompressed or in another number type.
    std::string const path = write(CacheTest::smallContainer(2, 1.0f));
    editFile(path, [](H5::H5File& file) {
        H5::Group p = file.openGroup("/geo/obj/P");
        replaceFloats(p, "smp0", {1, 2, 3, 4, 5, 6});
    });
    auto loaded = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    auto p = loaded->getObject("obj")->getAttributeAs<Imath::V3f>("P");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->readable(0.0f), (std::vector<Imath::V3f>{{1, 2, 3}, {4, 5, 6}}));

    editFile(path, [](H5::H5File& file) {
        H5::Group g = file.openGroup("/geo/obj/P");
        g.unlink("smp0");
        // Three values make one point, although the cache was written with two and its "count" is
        // not edited. The one vector expected below shows that the size follows the data set.
        hsize_t const n[1] = {3};
        H5::DSetCreatPropList plist;
        plist.setChunk(1, n);
        plist.setDeflate(6);
        // These numbers can be held exactly as floats, so the conversion from double loses nothing
        // and exact comparison is right.
        double const values[3] = {7.5, 8.5, 9.5};
        g.createDataSet("smp0", H5::PredType::NATIVE_DOUBLE, H5::DataSpace(1, n), plist)
            .write(values, H5::PredType::NATIVE_DOUBLE);
    });
    ASSERT_TRUE(GeoCacheIO::read(loaded, path.c_str()));
    p = loaded->getObject("obj")->getAttributeAs<Imath::V3f>("P");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->readable(0.0f), (std::vector<Imath::V3f>{{7.5f, 8.5f, 9.5f}}));
}

// Two objects stored with one id: the later name stays whole, the earlier is
// left out with a message naming the file and both objects, and nothing is
// decompressed into the one left out.
TEST_F(CacheIO, ObjectsSharingAnIdLeaveOneOut)
{
    auto container = std::make_shared<GeoContainer>();
    for (char const* name : {"a", "b"})
    {
        auto object = std::make_shared<GeoObject>(name, GeometryType::Mesh);
        auto points = object->addAttribute<Imath::V3f>("P", Vertex, 30000, Static);
        // The y value tells the objects apart, 1 for a and 2 for b, so points that ended up in the
        // wrong object would show in the last check.
        for (std::size_t i = 0; i < 30000; ++i)
            points->writable(0.0f)[i] = Imath::V3f(float(i), name[0] == 'a' ? 1.0f : 2.0f, 0.0f);
        container->addObject(object);
    }
    std::string const path = write(container);
    editFile(path, [](H5::H5File& file) {
        H5::Group a = file.openGroup("/geo/a");
        // Object b already has id 1, as the expected message shows, so this makes the two collide.
        setInt(a, "id", 1);
    });
    bool ok = false;
    std::string errors;
    std::shared_ptr<GeoContainer> const loaded = read(path, ok, errors);
    // Leaving an object out is not a failure: the read succeeds, and the message is the one sign
    // that something is missing.
    ASSERT_TRUE(ok) << errors;
    EXPECT_NE(errors.find("Error reading " + path + ": objects 'a' and 'b' have the same id 1; object 'a' is left out"),
              std::string::npos)
        << errors;
    ASSERT_EQ(loaded->numObjects(), 1u);
    auto const points = loaded->getObject("b")->getAttributeAs<Imath::V3f>("P");
    ASSERT_TRUE(points);
    std::vector<Imath::V3f> const& values = points->readable(0.0f);
    ASSERT_EQ(values.size(), 30000u);
    // The last point is checked because its x is its own index, 29999, so a sample that was cut
    // short or shifted would not match.
    EXPECT_EQ(values[29999], Imath::V3f(29999.0f, 2.0f, 0.0f));
}

// A damaged description of stored numbers (another element size, odd bit
// fields, a filter the library skips) is refused with a message naming the
// item, before the library converts anything: every float and int type and
// every filter pipeline stored in a small cache is damaged in turn, the way
// one flipped byte does it.
TEST_F(CacheIO, DamagedNumberDescriptionsAreRefused)
{
    // Reals and ints, static and keyed by time.
    auto container = std::make_shared<GeoContainer>();
    auto object = std::make_shared<GeoObject>("obj", GeometryType::Fibres);
    // The attribute is made with size 0 and filled through writable(). The two samples have the
    // same number of points but differ in their last coordinates, so mixing them up would be
    // noticed.
    auto points = object->addAttribute<Imath::V3f>("P", Vertex, 0, Dynamic);
    points->writable(0.0f) = {{1, 2, 3}, {4, 5, 6}};
    points->writable(1.0f) = {{1, 2, 4}, {4, 5, 7}};
    object->addAttribute<int>("numVertices", Uniform, 1, Static)->writable(0.0f) = {2};
    object->addAttribute<float>("width", Uniform, 1, Static)->writable(0.0f) = {0.5f};
    container->addObject(object);
    std::string const path = write(container, "good.fur");
    std::string const good = CacheTest::readBytes(path);
    // Reads that succeed in spite of the damage are compared with what the undamaged file gives
    // through the same reader.
    auto const expected = std::make_shared<GeoContainer>();
    ASSERT_TRUE(GeoCacheIO::read(expected, path.c_str()));
    struct Kind
    {
        char const* name;
        std::string description; // the stored type's description, from its class byte on
        // It counts from the start of description, so the byte changed in the file is the place of
        // the match plus this.
        std::size_t byte;        // the byte a flip changes
        char value;
    };
    // IEEE 32-bit little-endian reals and 32-bit signed little-endian ints.
    std::string const real("\x11\x20\x1f\x00\x04\x00\x00\x00\x00\x00\x20\x00\x17\x08\x00\x17\x7f\x00\x00\x00", 20);
    // The lengths are passed because the bytes contain zeros, at which a string made from a bare
    // literal would end. In the one below, "deflate" stands in a literal of its own because d, e
    // and f would otherwise be read as digits of the hex escape before it.
    std::string const integer("\x10\x08\x00\x00\x04\x00\x00\x00\x00\x00\x20\x00", 12);
    // The message of a filter pipeline of deflate alone, from its type on.
    std::string const deflate("\x0b\x00\x20\x00\x01\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00"
                              "\x01\x00\x08\x00\x01\x00\x01\x00" "deflate",
                              31);
    std::vector<Kind> const kinds = {
        {"filter other than deflate", deflate, 16, '\x5b'},
        {"filter pipeline of an unknown message type", deflate, 0, '\x51'},
        {"real of 23044 bytes", real, 5, '\x5a'},
        {"real with another mantissa", real, 15, '\x16'},
        {"real of 8 bytes that keeps 32-bit fields", real, 4, '\x08'},
        {"integer of 1028 bytes", integer, 5, '\x04'},
        {"integer as a real", integer, 0, '\x11'},
    };
    std::string const damaged = dir.file("damaged.fur");
    for (Kind const& kind : kinds)
    {
        std::size_t found = 0;
        // The search goes on one byte after the last match, so each place where the description
        // occurs in the file is damaged, one per pass.
        for (std::size_t at = good.find(kind.description); at != std::string::npos;
             at = good.find(kind.description, at + 1), ++found)
        {
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(at));
            // A fresh copy is changed in a single byte, so a failed read can be traced to one kind
            // and one place.
            std::string bytes = good;
            bytes[at + kind.byte] = kind.value;
            CacheTest::writeBytes(damaged, bytes);
            bool ok = true;
            std::string errors;
            std::shared_ptr<GeoContainer> const loaded = read(damaged, ok, errors);
            // A type description no item uses any more may be hit: then the
            // read is whole.
            if (ok)
            {
                EXPECT_EQ(difference(*loaded, *expected), "") << errors;
                continue;
            }
            EXPECT_NE(errors.find("Error reading " + damaged), std::string::npos) << errors;
            // One damaged item fails the whole read: even if other attributes could be loaded, the
            // container must be left without objects.
            EXPECT_EQ(loaded->numObjects(), 0u);
        }
        // Without this count, a description that no longer matched the file's bytes would let the
        // loop run zero times and the test pass with nothing damaged.
        EXPECT_GE(found, 2u) << kind.name;
    }
}

// An attribute of an element type this version does not know is left out,
// with a message naming the object and the attribute.
TEST_F(CacheIO, AttributesOfUnknownTypesAreLeftOutWithAMessage)
{
    std::string const path = write(CacheTest::smallContainer(3, 1.0f));
    // The data under P stay intact. The element type is the one thing the reader cannot handle, so
    // it has to decide from that number alone.
    editFile(path, [](H5::H5File& file) { setIntAt(file, "/geo/obj/P", "type", 7); });
    bool ok = false;
    std::string errors;
    std::shared_ptr<GeoContainer> const loaded = read(path, ok, errors);
    // Unlike the damaged types above, an unknown element type does not fail the read: the object
    // stays and lacks the one attribute. The message accordingly begins with "Reading" and not
    // with "Error reading".
    ASSERT_TRUE(ok) << errors;
    EXPECT_FALSE(loaded->getObject("obj")->getAttribute("P"));
    EXPECT_NE(errors.find("Reading " + path + ": attribute 'P' of object 'obj' has the element type 7, which this "
                          "version does not know; the attribute is left out"),
              std::string::npos)
        << errors;
}
