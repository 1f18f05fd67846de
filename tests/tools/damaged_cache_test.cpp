// Damaged copies of the bundled example cache, each run through loading and
// evaluation by the inspection tool: every one ends in a clean error (exit
// status 1, a message, no text file) or in the unchanged answer.
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include "foundation/zkUtils.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescription.h"
#include "io/zkGeoCacheIO.h"
#include "tools_test_support.h"

namespace
{

using ToolsTest::shellWord;
using namespace ZK::AttributeTypes;

// The example cache, written once for the whole program.
std::string const& exampleCache()
{
    // Allocated and never deleted, so the directory outlives all tests and no destructor runs for
    // it at program exit. It must come before path, whose initialiser uses it. Both are set up
    // once, on the first call.
    static ToolsTest::ScratchDir* const dir = new ToolsTest::ScratchDir();
    static std::string const path = [] {
        ToolsTest::Run const run = ToolsTest::runProgram(QUOR_WRITE_EXAMPLE_PATH, shellWord(dir->file("out")));
        // The lambda returns a value, so it can only record a failure and go on. The path is
        // returned even if nothing was written, which is why the main test below first asserts
        // that the file exists.
        EXPECT_EQ(run.status, 0) << run.err;
        return dir->file("out/example.fur");
    }();
    return path;
}

std::shared_ptr<ZK::GeoContainer> readCache(std::string const& path)
{
    // A failed read is recorded, but the container is returned all the same, since ASSERT cannot
    // be used in a function that returns a value. rewrite() therefore asserts that the scalp is
    // there.
    auto container = std::make_shared<ZK::GeoContainer>();
    EXPECT_TRUE(ZK::GeoCacheIO::read(container, path.c_str()));
    return container;
}

// Reads the cache at path, changes it and writes it back.
void rewrite(std::string const& path, std::function<void(ZK::GeoContainer&, ZK::GeoObject& scalp)> const& change)
{
    // The cache goes through the regular reader and writer, so the file stays well formed and only
    // its content is changed. Damage to the file's own structure is done on its bytes instead,
    // further down.
    std::shared_ptr<ZK::GeoContainer> const container = readCache(path);
    std::shared_ptr<ZK::GeoObject> const scalp = container->getObject("scalp");
    // ASSERT leaves only this function: the test that called it goes on with the cache as it was.
    ASSERT_TRUE(scalp);
    change(*container, *scalp);
    ASSERT_TRUE(ZK::GeoCacheIO::write(container, path.c_str()));
}

// Returns a reference into the object's own sample, so an assignment, a resize or a change of one
// element reaches the cache that rewrite() stores. The attribute must exist with element type T,
// because the pointer is used right after the check.
template <typename T>
std::vector<T>& values(ZK::GeoObject& object, char const* name)
{
    auto const attribute = object.getAttributeAs<T>(name);
    EXPECT_TRUE(attribute) << name;
    return attribute->writable(attribute->time());
}

// The description's node of a type, at the top level.
ZK::QuorGraphNodeDescription nodeOfType(ZK::GeoContainer& container, char const* type)
{
    ZK::QuorGraphContainerDescription const items = ZK::QuorGraphDescription(container.getNodeProperties()).items();
    // front() needs at least one node of the type at the top level, as the example has for those
    // asked for here. The handle of the node returned leads into the container's XML, so changes
    // made through it are written back.
    return items.getNode(items.listNodesOfType(type, false).front(), false);
}

// Replaces the sample times of the scalp's "P" with times, one sample each
// (copies of the stored one).
void setPointTimes(std::string const& path, std::vector<float> const& times)
{
    // Works on the file through HDF5 and not through a container, so the list of times can be
    // anything, even one with NaN or a repeated time.
    H5::H5File file(path, H5F_ACC_RDWR);
    H5::Group group = file.openGroup("/geo/scalp/P");
    H5::DataSet stored = group.openDataSet("smp0");
    // Sized by the total number of floats, whatever the shape of the data set: three for each
    // point. The copies are written as one plain row.
    std::vector<float> sample(static_cast<std::size_t>(stored.getSpace().getSimpleExtentNpoints()));
    stored.read(sample.data(), H5::PredType::NATIVE_FLOAT);
    // HDF5 keeps the storage of an unlinked object while a handle to it is open, so the handle is
    // let go before the links are removed.
    stored.close();
    // Stops at the first number that is not there, so it relies on samples counted from 0 without
    // a gap. The old ones have to go first, because HDF5 does not create a data set under a name
    // in use.
    for (std::size_t i = 0; group.nameExists("smp" + std::to_string(i)); ++i)
        group.unlink("smp" + std::to_string(i));
    group.unlink("sample_times");
    hsize_t n[1] = {times.size()};
    group.createDataSet("sample_times", H5::PredType::NATIVE_FLOAT, H5::DataSpace(1, n))
        .write(times.data(), H5::PredType::NATIVE_FLOAT);
    hsize_t m[1] = {sample.size()};
    for (std::size_t i = 0; i < times.size(); ++i)
        group.createDataSet("smp" + std::to_string(i), H5::PredType::NATIVE_FLOAT, H5::DataSpace(1, m))
            .write(sample.data(), H5::PredType::NATIVE_FLOAT);
}

// Gives face f of the scalp n vertices and the next face the rest.
void shrinkFace(std::string const& path, std::size_t f, int n)
{
    rewrite(path, [&](ZK::GeoContainer&, ZK::GeoObject& scalp) {
        std::vector<int>& counts = values<int>(scalp, "numFaceVertices");
        // The neighbour is changed first, while counts[f] still holds the old number. With two
        // faces of four corners and n = 2, the neighbour gets 4 + 4 - 2 = 6 and the sum stays 8.
        // Face f must not be the last one.
        counts[f + 1] += counts[f] - n;
        counts[f] = n;
    });
}

// Flips one byte of the index entry of the only chunk of one of the scalp's
// data sets, at that many bytes from the entry's start (its stored size,
// filter mask, then its place in the data set).
void flipChunkEntry(std::string const& path, std::size_t at)
{
    // Declared outside the block, so the size survives it. The block closes the file before its
    // bytes are read and written as plain data.
    hsize_t size = 0;
    {
        H5::H5File file(path, H5F_ACC_RDONLY);
        H5::DataSet data = file.openDataSet("/geo/scalp/Pundef/smp0");
        hsize_t offset[1] = {0};
        unsigned mask = 0;
        haddr_t address = 0;
        ASSERT_GE(H5Dget_chunk_info(data.getId(), data.getSpace().getId(), 0, offset, &mask, &address, &size), 0);
    }
    // Builds the entry to search for: the stored size in four bytes, lowest first, then a filter
    // mask of 0 and two eight-byte offsets of 0. A size of 300 gives the bytes 2c 01 00 00
    // followed by twenty zeros. The pattern fits the first chunk of a one-dimensional data set
    // whose filters were all applied.
    std::string entry(4 + 4 + 16, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        entry[i] = static_cast<char>((size >> (8 * i)) & 0xff);
    std::string bytes = ToolsTest::readFile(path);
    std::size_t const found = bytes.find(entry);
    ASSERT_NE(found, std::string::npos);
    // Inverting all eight bits makes sure that the byte changes. At 4 the lowest byte of the
    // filter mask goes from 0 to 0xff, which marks filters as skipped. At 12 it is the fifth byte
    // of the first offset, which then becomes 255 * 2^32, far past the data.
    bytes[found + at] = static_cast<char>(bytes[found + at] ^ 0xff);
    ToolsTest::writeFile(path, bytes);
}

// Makes the object header of the "/geo" group claim more bytes than the file
// holds (the high byte of its size).
void lengthenGeoHeader(std::string const& path)
{
    // The address is looked up with HDF5 but used as an index into the plain bytes. That holds as
    // long as the HDF5 data begin at the very start of the file.
    haddr_t address = 0;
    {
        H5::H5File file(path, H5F_ACC_RDONLY);
        H5O_info_t info;
        ASSERT_GE(H5Oget_info_by_name2(file.getId(), "geo", &info, H5O_INFO_BASIC, H5P_DEFAULT), 0);
        address = info.addr;
    }
    std::string bytes = ToolsTest::readFile(path);
    // The position used next belongs to the version 1 layout, so another version has to stop here
    // before a wrong byte is changed.
    ASSERT_EQ(bytes[address], '\x01') << "a version 1 object header";
    // In this layout the header size takes bytes 8 to 11, lowest first. Setting byte 11 to 0x80
    // makes the size at least 2^31 bytes.
    bytes[address + 11] = static_cast<char>(0x80);
    ToolsTest::writeFile(path, bytes);
}

// Stores value as the groom's "system_type".
void setStrandType(std::string const& path, int value)
{
    rewrite(path, [value](ZK::GeoContainer& container, ZK::GeoObject&) {
        std::shared_ptr<ZK::GeoObject> const groom = container.getObject("groom");
        // Leaves only the lambda: rewrite() would still store the cache, unchanged, and the
        // failure stands in the test's result.
        ASSERT_TRUE(groom);
        // Assigning a list replaces the whole sample, so exactly one value is stored, however many
        // there were.
        values<int>(*groom, "system_type") = {value};
    });
}

// One row of the table: a change to a fresh copy of the example and what the tool must say about
// it. name appears in the trace of a failure. message is searched for as a part of the error
// output, so rows can leave out whatever comes before or after it.
struct Damage
{
    char const* name;
    std::function<void(std::string const& path)> apply;
    char const* message;   // in the error output of every mode; nullptr: the answer stays the same
    // Also run with these thread counts (QUOR_THREAD_COUNT), where other
    // nodes may still run when one fails.
    std::vector<int> threadCounts = {};
    // Only an evaluation finds it: the modes that answer without one
    // (stored box, textures, hash) still answer.
    bool foundByEvaluation = false;
};

// The numbers in the messages come from the example: a scalp of 64 faces with 256 face-vertices on
// 81 points, and a groom of 49 strands with 245 vertices. Three vertices for each face give 64 * 3
// = 192. If the example changes, these texts have to follow.
std::vector<Damage> damages()
{
    return {
        {"faces use fewer vertex ids than stored",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) {
                 for (int& count : values<int>(scalp, "numFaceVertices"))
                     count = 3;
             });
         },
         "object 'scalp': its 64 faces use 192 face-vertices but \"vertexId\" holds 256"},
        {"faces use more vertex ids than stored",
         [](std::string const& p) {
             // One face goes from 4 vertices to 5, so the sum is 257, one more than the ids
             // stored.
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) { values<int>(scalp, "numFaceVertices")[3] = 5; });
         },
         "object 'scalp': its 64 faces use 257 face-vertices"},
        // The neighbour takes the corners over: the sum stays right.
        {"a face of two vertices", [](std::string const& p) { shrinkFace(p, 0, 2); },
         "object 'scalp': face 0 has 2 vertices"},
        {"a face of one vertex", [](std::string const& p) { shrinkFace(p, 7, 1); },
         "object 'scalp': face 7 has 1 vertices"},
        {"vertex index past the points",
         [](std::string const& p) {
             // The 81 points have the indices 0 to 80, so 81 is the first one outside.
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) { values<int>(scalp, "vertexId")[5] = 81; });
         },
         "object 'scalp': vertex index 81 at face-vertex 5 is outside the 81 points"},
        {"negative vertex index",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) { values<int>(scalp, "vertexId")[0] = -1; });
         },
         "vertex index -1 at face-vertex 0"},
        {"u shorter than the face-vertices",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) { values<float>(scalp, "u").resize(200); });
         },
         "object 'scalp': face-varying attribute 'u' holds 200 values for 256 face-vertices"},
        {"P missing",
         [](std::string const& p) {
             // Without "P" the scalp has 0 points, so any vertex index lies outside. The next two
             // rows reach the same message by other ways: an attribute of the wrong element type,
             // and one of the right type without values.
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) { scalp.removeAttribute("P"); });
         },
         "is outside the 0 points"},
        {"P of floats",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) {
                 // The old attribute is taken away first, so that the name is free for one of
                 // another element type. Its 81 elements match the number of points, which leaves
                 // the type as the only difference.
                 scalp.removeAttribute("P");
                 scalp.addAttribute<float>("P", Vertex, 81, Static);
             });
         },
         "is outside the 0 points"},
        {"P empty",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) { values<Imath::V3f>(scalp, "P").clear(); });
         },
         "is outside the 0 points"},
        {"sample time NaN",
         [](std::string const& p) { setPointTimes(p, {std::numeric_limits<float>::quiet_NaN()}); },
         "attribute 'P' of object 'scalp': \"sample_times\" holds NaN"},
        {"sample time twice",
         [](std::string const& p) { setPointTimes(p, {0.0f, 1.0f, 0.0f}); },
         "attribute 'P' of object 'scalp': \"sample_times\" holds the time 0 more than once"},
        {"two nodes of one ID",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 // Copied into a string, because value() points into the XML document that the
                 // next line changes.
                 std::string const id = nodeOfType(container, "scatter").handle().attribute("id").value();
                 nodeOfType(container, "grow").handle().attribute("id").set_value(id.c_str());
             });
         },
         "to more than one element"},
        // One changed byte turns "<param" into text: the value is lost.
        {"text outside elements",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 pugi::xml_node node = nodeOfType(container, "scatter").handle();
                 node.append_child(pugi::node_pcdata).set_value("param name=\"seed\" value=\"7\" />");
             });
         },
         "its description holds 1 text outside elements, what is left of damaged elements"},
        {"graph with a cycle",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 ZK::QuorGraphNodeDescription const grow = nodeOfType(container, "grow");
                 // The reference itself is in order, as it names an output that exists. Only
                 // following the connections shows that they lead back to where they began. The
                 // row therefore sets foundByEvaluation, and the modes that do not evaluate are
                 // not expected to fail.
                 nodeOfType(container, "scatter").asIO().inputRef(0).setValue(grow.asIO().outputRef(0).id());
             });
         },
         "gave a result", {}, true},
        {"subgraphs nested 300 deep",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 pugi::xml_node parent = container.getNodeProperties().child("quor-graph").child("items");
                 for (int i = 0; i < 300; ++i)
                 {
                     // Each new subgraph becomes the parent of the next, so the depth grows by one
                     // per round and 300 rounds pass the limit of 256.
                     parent = parent.append_child("subgraph");
                     // Each element gets an ID of its own, or the refusal of repeated IDs could
                     // come before the one for depth.
                     parent.append_attribute("id") = ZK::ID::random().toAttributeString().c_str();
                 }
             });
         },
         "nests elements deeper than 256 levels"},
        {"truncated to half",
         [](std::string const& p) {
             // The whole file is held in memory before the same path is written over.
             std::string bytes = ToolsTest::readFile(p);
             ToolsTest::writeFile(p, bytes.substr(0, bytes.size() / 2));
         },
         "Error reading"},
        // The library would read the data set's data as zeros.
        {"a chunk moved past its data set", [](std::string const& p) { flipChunkEntry(p, 12); },
         "of object 'scalp': \"smp0\" lacks some of its data in the file"},
        // The library would take the compressed bytes for the values.
        {"a chunk marked as stored unfiltered", [](std::string const& p) { flipChunkEntry(p, 4); },
         "of object 'scalp': \"smp0\" lacks some of its data in the file"},
        // The library keeps state it cannot let go of after this one.
        {"an object header longer than the file", lengthenGeoHeader, "can't get info for object: 'geo'"},
        {"not a cache", [](std::string const& p) { ToolsTest::writeFile(p, "fur\n"); },
         "doesn't appear to be the correct format"},
        // Neither a groom (0) nor a guide set (1).
        {"groom of strand type -1", [](std::string const& p) { setStrandType(p, -1); },
         "/damaged.fur: Strands object \"groom\": \"system_type\" holds -1, neither"},
        {"groom of strand type 99", [](std::string const& p) { setStrandType(p, 99); },
         "Strands object \"groom\": \"system_type\" holds 99, neither a groom (0) nor a guide set (1)", {2, 8}},
        {"groom vertex counts past its points",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 // Three more vertices for the first strand make 245 + 3 = 248, while the points
                 // stay as they are.
                 values<int>(*container.getObject("groom"), "numVertices")[0] += 3;
             });
         },
         "Strands object \"groom\": \"numVertices\" adds up to 248 vertices but \"P\" holds 245"},
        {"groom with fewer normals than strands",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 values<Imath::V3f>(*container.getObject("groom"), "N").resize(2);
             });
         },
         "Strands object \"groom\": \"N\" holds 2 normals for 49 strands"},
        {"groom with a short per-strand record",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 // A Uniform attribute has one element per strand, so 3 do not cover the 49.
                 container.getObject("groom")->addAttribute<float>("s", Uniform, 3, Static);
             });
         },
         "Strands object \"groom\": \"s\" holds 3 elements where 49 are needed"},
        {"a scalp point at infinity",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer&, ZK::GeoObject& scalp) {
                 // Only y is changed. The message quotes the whole point, so the x and z it shows
                 // are those of the example's element 4.
                 values<Imath::V3f>(scalp, "P")[4].y = std::numeric_limits<float>::infinity();
             });
         },
         "object 'scalp': \"P\" holds (0 inf 5.14496) at element 4, which is not a point"},
        {"a groom point of NaN",
         [](std::string const& p) {
             rewrite(p, [](ZK::GeoContainer& container, ZK::GeoObject&) {
                 values<Imath::V3f>(*container.getObject("groom"), "P")[7].z = std::numeric_limits<float>::quiet_NaN();
             });
         },
         "object 'groom': \"P\" holds"},
        // Attributes of element types this system does not know are passed over.
        {"attribute of an unknown type",
         [](std::string const& p) {
             H5::H5File file(p, H5F_ACC_RDWR);
             H5::Group group = file.openGroup("/geo/scalp").createGroup("future");
             // The group gets a type number and nothing else. The row has no message, so the
             // answers must equal those of the intact cache.
             int const type = 99;
             group.createAttribute("type", H5::PredType::NATIVE_INT, H5::DataSpace(H5S_SCALAR))
                 .write(H5::PredType::NATIVE_INT, &type);
         },
         nullptr},
    };
}

// What the tool said about one cache in five runs. boxes and text need the graph evaluated, the
// last three do not, and the checks treat the two groups apart for damage that only an evaluation
// finds. textFileWritten tells a missing text file from an empty one.
struct Answer
{
    ToolsTest::Run boxes;
    ToolsTest::Run text;
    std::string textFile;
    bool textFileWritten = false;
    // The modes that answer without evaluating.
    ToolsTest::Run storedBox;
    ToolsTest::Run textures;
    ToolsTest::Run hash;
};

// threads: the QUOR_THREAD_COUNT of the runs, when above 0; such runs are
// stopped after five minutes (and then fail), so that a hang shows as one.
Answer inspect(std::string const& cache, std::string const& textPath, int threads = 0)
{
    // The variable is passed through env, so it reaches only the tool and this program's own
    // environment stays as it is. When timeout has to stop a run it ends with status 124, which
    // differs from the 0 or 1 that the checks expect.
    auto const run = [&](std::string const& arguments) {
        if (threads <= 0)
            return ToolsTest::runTool(arguments);
        return ToolsTest::runProgram("/usr/bin/env", "QUOR_THREAD_COUNT=" + std::to_string(threads) + " timeout 300 " +
                                                         shellWord(QUOR_CACHEINFO_PATH) + " " + arguments);
    };
    // Takes away what an earlier run left, so that the file's existence below speaks for this run
    // alone.
    std::filesystem::remove(textPath);
    Answer answer;
    answer.boxes = run("--bounding_box --file " + shellWord(cache));
    answer.text = run("--asciiout " + shellWord(textPath) + " --samples 0 1 --file " + shellWord(cache));
    answer.textFileWritten = std::filesystem::exists(textPath);
    answer.textFile = ToolsTest::readFile(textPath);
    answer.storedBox = run("--fastBoundingBox --file " + shellWord(cache));
    answer.textures = run("--textures --file " + shellWord(cache));
    answer.hash = run("--hashAt 0 --file " + shellWord(cache));
    return answer;
}

TEST(DamagedExampleCache, EveryDamageEndsInACleanErrorOrTheSameAnswer)
{
    ToolsTest::ScratchDir dir;
    std::string const good = exampleCache();
    ASSERT_TRUE(ZK::FileExists(good));
    std::string const textPath = dir.file("results.txt");
    // The intact cache is inspected first, and its answers are what harmless damage is compared
    // with. The assertions that follow end the test if it fails, since the comparisons would then
    // mean nothing.
    Answer const expected = inspect(good, textPath);
    ASSERT_EQ(expected.boxes.status, 0) << expected.boxes.err;
    ASSERT_EQ(expected.text.status, 0) << expected.text.err;
    ASSERT_TRUE(expected.textFileWritten);

    std::string const damaged = dir.file("damaged.fur");
    for (Damage const& damage : damages())
    {
        SCOPED_TRACE(damage.name);
        // Starting again from the good cache keeps one row's damage out of the next.
        std::filesystem::copy_file(good, damaged, std::filesystem::copy_options::overwrite_existing);
        damage.apply(damaged);
        Answer const answer = inspect(damaged, textPath);
        if (!damage.message)
        {
            EXPECT_EQ(answer.boxes.status, 0) << answer.boxes.err;
            EXPECT_EQ(answer.boxes.out, expected.boxes.out);
            // Within this loop good is the expected run and hides the path of the same name above.
            // The pairs hold pointers, so no output is copied.
            for (auto const& [run, good] : {std::pair(&answer.storedBox, &expected.storedBox),
                                            std::pair(&answer.textures, &expected.textures),
                                            std::pair(&answer.hash, &expected.hash)})
            {
                EXPECT_EQ(run->status, 0) << run->err;
                EXPECT_EQ(run->out, good->out);
            }
            EXPECT_EQ(answer.text.status, 0) << answer.text.err;
            EXPECT_EQ(answer.textFile, expected.textFile);
            continue;
        }
        // Nothing the damage left in the file library comes out when the
        // tool ends.
        for (ToolsTest::Run const* run : {&answer.boxes, &answer.text, &answer.storedBox, &answer.textures, &answer.hash})
            EXPECT_EQ(run->err.find("infinite loop closing library"), std::string::npos) << run->err;
        // Used for the plain runs and again for each thread count, so both are held to the same
        // rules: status 1, the message, nothing on standard output and no text file.
        auto const expectRefused = [&](Answer const& refused) {
            std::vector<ToolsTest::Run const*> runs = {&refused.boxes, &refused.text};
            if (!damage.foundByEvaluation)
                runs.insert(runs.end(), {&refused.storedBox, &refused.textures, &refused.hash});
            for (ToolsTest::Run const* run : runs)
            {
                EXPECT_EQ(run->status, 1) << run->err;
                EXPECT_NE(run->err.find(damage.message), std::string::npos) << run->err;
                EXPECT_EQ(run->out, "");
            }
            EXPECT_FALSE(refused.textFileWritten);
            // The directory must hold the damaged copy and nothing else, so a partly written or
            // temporary file left behind counts as a failure too.
            EXPECT_EQ(dir.listing(), "damaged.fur");
        };
        expectRefused(answer);
        for (int threads : damage.threadCounts)
        {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            expectRefused(inspect(damaged, textPath, threads));
        }
    }
}

// What the graph passes over in its description is said on loading, naming
// the node: a parameter its node does not have and an input from an ID no
// element holds. The tool's standard output keeps its answer alone: messages
// go with the errors. The intact cache loads without a word.
TEST(DamagedExampleCache, WhatTheGraphPassesOverIsSaid)
{
    ToolsTest::ScratchDir dir;
    struct Case
    {
        char const* name;
        std::function<void(ZK::GeoContainer&)> change;
        char const* said;   // null: nothing is said
        // Kept apart from said, because a message need not mean failure: the misspelt parameter is
        // reported and the run still answers with 0, while the lost input ends in 1.
        int status;
    };
    std::vector<Case> const cases = {
        {"intact", [](ZK::GeoContainer&) {}, nullptr, 0},
        {"a misspelt parameter",
         [](ZK::GeoContainer& container) {
             // Only the name is changed. The stored value stays with it, which is why the message
             // can quote 150.
             nodeOfType(container, "scatter")
                 .handle()
                 .find_child_by_attribute("param", "name", "densityMultiplier")
                 .attribute("name")
                 .set_value("densityMultiplyer");
         },
         "node \"scatter1\" (scatter) has no parameter \"densityMultiplyer\": its value \"150\" is not used", 0},
        {"an input from no element",
         [](ZK::GeoContainer& container) {
             // The ID is well formed but belongs to no element, so the mismatch shows when the
             // reference is looked up, not when it is read.
             nodeOfType(container, "grow").asIO().inputRef(0).setValue(ZK::ID("53525a84-847a-4509-b5d8-49fc6a20afd7"));
         },
         "node \"grow1\": input 0 reads from 53525a84-847a-4509-b5d8-49fc6a20afd7, which no element of the "
         "description holds; the input is unconnected",
         1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a file named after it. The names contain blanks, so the path has to go
        // through shellWord.
        std::string const path = dir.file(std::string(c.name) + ".fur");
        std::filesystem::copy_file(exampleCache(), path);
        rewrite(path, [&](ZK::GeoContainer& container, ZK::GeoObject&) { c.change(container); });
        ToolsTest::Run const run = ToolsTest::runTool("--bounding_box --file " + shellWord(path));
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.said)
            EXPECT_NE(run.err.find("The graph of " + path + ": " + c.said), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err.find("The graph of "), std::string::npos) << run.err;
    }
}

// A mesh without faces grows no fur, and a scalp without points has no box:
// neither answer is a box.
TEST(DamagedExampleCache, NoPointsGiveNoBox)
{
    ToolsTest::ScratchDir dir;
    std::string const path = dir.file("bare.fur");
    std::filesystem::copy_file(exampleCache(), path);
    rewrite(path, [](ZK::GeoContainer&, ZK::GeoObject& scalp) {
        // u and v hold one value per face-vertex and would not match a mesh without any, so they
        // go as well. The two lists come back with 0 elements: the mesh is complete and
        // consistent, keeps its points and merely has no faces.
        for (char const* name : {"numFaceVertices", "vertexId", "u", "v"})
            scalp.removeAttribute(name);
        scalp.addAttribute<int>("numFaceVertices", Face, 0, Static);
        scalp.addAttribute<int>("vertexId", FaceVarying, 0, Static);
    });
    ToolsTest::Run run = ToolsTest::runTool("--bounding_box --file " + shellWord(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("hold no points: no bounding box"), std::string::npos) << run.err;

    // No stored object has points left: the scalp has none and the groom,
    // which cannot be without them, is gone.
    rewrite(path, [](ZK::GeoContainer& container, ZK::GeoObject&) {
        container.removeObject("groom");
        for (auto const& object : container.objects())
            object->removeAttribute("P");
    });
    // The box of nothing has its minimum above its maximum. The tool must report failure here and
    // not print that as if it were an answer.
    run = ToolsTest::runTool("--fastBoundingBox --file " + shellWord(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("give a bounding box"), std::string::npos) << run.err;
}

TEST(ExampleCacheText, TheInputIsNeverOverwritten)
{
    ToolsTest::ScratchDir dir;
    std::string const path = dir.file("example.fur");
    std::filesystem::copy_file(exampleCache(), path);
    std::string const before = ToolsTest::readFile(path);
    std::filesystem::create_symlink(path, dir.file("link.fur"));
    // Three names for one file: its own path, the same with a "." step in it, and a symbolic link.
    // Comparing the names as text would catch only the first.
    for (std::string const& output : {path, dir.path() + "/./example.fur", dir.file("link.fur")})
    {
        SCOPED_TRACE(output);
        // The input is named through a variable in single quotes, so the shell leaves it alone and
        // the tool has to resolve it. The check for the same file must therefore use the resolved
        // path.
        ToolsTest::Run const run = ToolsTest::runProgram(
            "/usr/bin/env", "QUOR_TOOLS_TEST_DIR=" + shellWord(dir.path()) + " " + shellWord(QUOR_CACHEINFO_PATH) +
                                " --asciiout " + shellWord(output) + " --file '${QUOR_TOOLS_TEST_DIR}/example.fur'");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("is the input cache file"), std::string::npos) << run.err;
        EXPECT_EQ(ToolsTest::readFile(path), before);
    }
    EXPECT_EQ(dir.listing(), "example.fur link.fur");
}

TEST(ExampleCacheText, DensityMustBePositive)
{
    // "-0" is read as a number equal to 0, so it is refused although its text differs.
    for (char const* density : {"0", "-1", "-0"})
    {
        SCOPED_TRACE(density);
        // A new directory for each density, so an empty listing proves that this very run wrote
        // nothing.
        ToolsTest::ScratchDir dir;
        ToolsTest::Run const run = ToolsTest::runTool("--bounding_box --asciiout " + shellWord(dir.file("out.txt")) +
                                                      " --density " + density + " --file " + shellWord(exampleCache()));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--density must be a number greater than 0"), std::string::npos) << run.err;
        EXPECT_EQ(dir.listing(), "");
    }
}

// Times and factors from the command line are checked before the graph runs:
// one that is not a usable number ends the run with a message naming the
// option, and no text file is written.
TEST(ExampleCacheNumbers, UnusableTimesAndFactorsAreRefused)
{
    struct Case
    {
        char const* options;
        char const* message;
    };
    // 1e30 is finite and still refused, with a message of its own, because it lies outside the
    // frame range. In "0 inf" the first time is good, which shows that the check does not stop at
    // the first one.
    Case const cases[] = {
        {"--bounding_box --samples nan", "ERROR --samples: sample time nan is not a finite number"},
        {"--bounding_box --samples 0 inf", "ERROR --samples: sample time inf is not a finite number"},
        {"--fastBoundingBox --asciiout OUT --samples -inf", "ERROR --samples: sample time -inf is not a finite number"},
        {"--bounding_box --samples 1e30", "ERROR --samples: sample time 1e+30 lies outside the frame range"},
        {"--hashAt nan", "ERROR --hashAt: sample time nan is not a finite number"},
        {"--hashAt -1e30", "ERROR --hashAt: sample time -1e+30 lies outside the frame range"},
        {"--asciiout OUT --density nan", "ERROR --density must be a number greater than 0, not nan"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.options);
        ToolsTest::ScratchDir dir;
        std::string options = c.options;
        // OUT marks the place for a path in this round's scratch directory. The search minds upper
        // and lower case, so it does not stop at the "out" in --asciiout, and options without OUT
        // stay as they are.
        if (std::size_t const at = options.find("OUT"); at != std::string::npos)
            options.replace(at, 3, shellWord(dir.file("out.txt")));
        ToolsTest::Run const run = ToolsTest::runTool(options + " --file " + shellWord(exampleCache()));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.listing(), "");
    }
}

// A text dump says what it wrote, beside the answers on standard output.
TEST(ExampleCacheText, TheDumpSaysWhatItWrote)
{
    ToolsTest::ScratchDir dir;
    std::string const target = dir.file("fur.txt");
    ToolsTest::Run const run =
        ToolsTest::runTool("--asciiout " + shellWord(target) + " --samples 0 1 --file " + shellWord(exampleCache()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    std::string const text = ToolsTest::readFile(target);
    ASSERT_FALSE(text.empty());
    std::size_t objects = 0;
    // The first search has no line end in front, since the text may begin with an object. Later
    // ones must start a line, so the same words inside a line are not counted. An object written
    // for both samples counts twice, as it does in the message.
    for (std::size_t at = text.find("Object: "); at != std::string::npos; at = text.find("\nObject: ", at + 1))
        ++objects;
    EXPECT_NE(run.err.find("zkQuorCacheInfo: wrote " + target + ": 2 samples, " + std::to_string(objects) +
                           " objects, " + std::to_string(text.size()) + " bytes\n"),
              std::string::npos)
        << run.err;
}

// Stored paths hold ${NAME} references, backslashes and site prefixes that
// the site's remapping rule moves: every load resolves them.
TEST(ExampleCachePaths, ReferencesAndRemappingAreResolvedOnLoad)
{
    ToolsTest::ScratchDir dir;
    std::string const folder = std::filesystem::path(exampleCache()).parent_path().string();
    // The rule is anchored to the start of a path and swaps the site prefix for the folder that
    // really holds the example.
    ToolsTest::writeFile(dir.file("pathmap.json"),
                         "{ \"linux\": { \"^/studio/that/is/elsewhere\": \"" + folder + "\" } }");
    ToolsTest::Run const direct = ToolsTest::runTool("--hashAt 1 --file " + shellWord(exampleCache()));
    ASSERT_EQ(direct.status, 0) << direct.err;
    // Two empty outputs would be equal as well, so there has to be an answer before it serves as
    // the reference.
    ASSERT_FALSE(direct.out.empty());
    // The variable is filled in first, giving /studio/that/is/elsewhere/example.fur, and only then
    // does the rule's pattern fit and lead to the example's folder. In the second form a single
    // backslash stands in place of the slash.
    for (char const* stored : {"${QUOR_TOOLS_SITE}/example.fur", "${QUOR_TOOLS_SITE}\\example.fur"})
    {
        SCOPED_TRACE(stored);
        ToolsTest::Run const run = ToolsTest::runProgram(
            "/usr/bin/env", "QUOR_TOOLS_SITE=/studio/that/is/elsewhere QUOR_PATHMAP=" +
                                shellWord(dir.file("pathmap.json")) + " " + shellWord(QUOR_CACHEINFO_PATH) +
                                " --hashAt 1 --file " + shellWord(stored));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, direct.out);
    }
    // A missing file is named as stored and as it was read.
    ToolsTest::Run const missing = ToolsTest::runProgram(
        "/usr/bin/env", "QUOR_TOOLS_SITE=/studio/that/is/elsewhere QUOR_PATHMAP=" +
                            shellWord(dir.file("pathmap.json")) + " " + shellWord(QUOR_CACHEINFO_PATH) +
                            " --hashAt 1 --file " + shellWord("${QUOR_TOOLS_SITE}/missing.fur"));
    EXPECT_EQ(missing.status, 1);
    // The message gives the stored text first, with the variable still in it, and then the path
    // after remapping, so that a wrong rule or variable can be told from a missing file.
    EXPECT_NE(missing.err.find("${QUOR_TOOLS_SITE}/missing.fur (read as " + folder +
                               "/missing.fur) does not exist, please check your input!"),
              std::string::npos)
        << missing.err;

    // The graph itself resolves what it is given.
    ::setenv("QUOR_TOOLS_EXAMPLE", folder.c_str(), 1);
    // The graph is loaded inside this program, so the variable is set in its own environment, not
    // through env, and is taken away after the loop.
    for (char const* stored : {"${QUOR_TOOLS_EXAMPLE}/example.fur", "${QUOR_TOOLS_EXAMPLE}\\example.fur"})
    {
        SCOPED_TRACE(stored);
        std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(stored);
        ASSERT_TRUE(graph);
        EXPECT_EQ(graph->getNodesOfType("grow").size(), 1u);
        EXPECT_TRUE(graph->getObject("scalp"));
    }
    ::unsetenv("QUOR_TOOLS_EXAMPLE");
}

} // namespace
