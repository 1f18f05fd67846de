// The feather and braid nodes and their data types. End to end, quorHost
// builds a feather and a braid, feeds them into zkQuorMaya graphs that turn
// them into fibres, and the nodes' bounding boxes are compared with the
// core's evaluation of the objects the nodes wrote. In process, the data
// types' byte forms are read back exactly and damaged bytes are refused, the
// nodes' objects are checked, and control points are moved, undone and
// iterated as the host's tools do.
#include <cmath>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include <maya/MArgList.h>
#include <maya/MFloatArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnPluginData.h>
#include <maya/MAttributeSpecArray.h>
#include <maya/MDagPath.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnVectorArrayData.h>
#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MPointArray.h>
#include <maya/MPxData.h>
#include <maya/MPxGeometryIterator.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MRampAttribute.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

#include "execution/zkQuorGraphExecution.h"
#include "graph/zkQuorGraphStatistics.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkString.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "maya_test_support.h"
#include "strands/zkQuorData.h"
#include "zkQuorMayaGeoObjectData.h"

namespace
{

// The data tests create instances by these ids, so the numbers have to equal the ones the plugin
// registers; with any other number the host finds no type to create.
MTypeId const kFeatherData(0x1158E1);
MTypeId const kBraidData(0x1158E2);

// Reads a named attribute at its own current time. The result is a reference into the object's
// attribute, so the object must outlive it, and callers keep the shared pointer in a variable of
// their own. A missing attribute or one of another type is recorded as a failure and answered with
// a static empty vector, which keeps the reference valid; the test then goes on, and an .at(0) on
// it throws.
template <typename T>
std::vector<T> const& values(ZK::GeoObject const& object, std::string const& name)
{
    auto attribute = object.getAttributeAs<T>(name);
    static std::vector<T> const none;
    EXPECT_TRUE(attribute) << name;
    return attribute ? attribute->readable(attribute->time()) : none;
}

// ---------------------------------------------------------------------------
// End to end through quorHost

// A two-node graph: host objects of one kind imported and converted to fibres.
std::string conversionGraph(int importType, int conversion)
{
    // The ids tie the two nodes together: the input of convert1 names the output of import1 as its
    // value, and the root entry in the globals names convert1 as the node whose result counts. An
    // id changed in one place has to change in the other too. The calls below pair 3 with 2 for
    // feathers and 4 with 3 for braids.
    std::ostringstream xml;
    xml << R"(<?xml version="1.0"?>
<quor-graph version="2">
	<items>
		<node id="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e01" name="import1" type="import">
			<inputs />
			<outputs><ref id="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e02" /></outputs>
			<param name="geometry" value="*" />
			<param name="type" value=")"
        << importType << R"(" />
		</node>
		<node id="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e03" name="convert1" type="convert">
			<inputs><ref id="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e04" value="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e02" /></inputs>
			<outputs><ref id="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e05" /></outputs>
			<param name="conversion" value=")"
        << conversion << R"(" />
		</node>
	</items>
	<globals>
		<metadata name="root" value="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e03" />
		<metadata name="uuid" value="9d0b2f57-1a3e-4c55-8f0e-4b1c6a7d2e06" />
	</globals>
</quor-graph>
)";
    return xml.str();
}

// The host's context as the shape node sets it up with default attributes.
class HostLikeContext : public zkQuorApplicationContext
{
public:
    // The core's evaluation stands in for the node's in the comparisons, so both settings have to
    // match the node's; with another mode or with feathers expanded, the boxes could differ
    // although nothing is wrong.
    HostLikeContext() { featherExpansion = false; }
    int evaluationMode() const override { return 1; }
};

// The graph over the object, evaluated by the core at the shape node's time.
Imath::Box3f expectedBox(std::string const& xml, std::shared_ptr<ZK::GeoObject> const& object, float time)
{
    // Builds a fresh graph from the text, puts the object in and runs it. The sample time is set
    // on both the graph and the object before they are joined. The object is shared and not
    // copied, so the caller's object has the new sample time afterwards. If no result comes, the
    // answer is an empty box, which expectSameBox refuses as an expectation.
    auto graph = std::make_shared<zkQuorGraph>();
    EXPECT_TRUE(graph->initWithMetadata(xml, true));
    graph->setSampleTime(time);
    object->setSampleTime(time);
    graph->addObject(object);
    zkQuorGraphExecution execution(graph);
    std::shared_ptr<zkQuorData> const result =
        execution.execute(std::make_shared<HostLikeContext>(), time, std::make_shared<zkQuorGraphStatistics>(), true);
    EXPECT_TRUE(result && result->contains(ZK::GeometryType::Fibres)) << "the core made no fibres";
    return result ? result->boundingBox(ZK::GeometryType::None) : Imath::Box3f();
}

// The input object of that name in a render cache the shape node wrote.
std::shared_ptr<ZK::GeoObject> objectFromCache(std::string const& path, std::string const& name)
{
    // The graph goes out of scope here, but the returned shared pointer keeps the object alive. An
    // unreadable file is recorded as a failure and gives null, and so does an unknown name, which
    // is why the caller checks before it uses the result.
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(path);
    EXPECT_TRUE(graph) << path;
    return graph ? graph->getObject(name) : nullptr;
}

void expectSameBox(Imath::Box3f const& actual, Imath::Box3f const& expected, std::string const& what)
{
    // Two empty boxes would agree with each other, so an empty expectation counts as a failure of
    // its own.
    EXPECT_FALSE(expected.isEmpty()) << what;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The tolerance grows with the size of the box but never falls under 1e-4: a maximum of 7
        // allows 0.0007, a maximum of 0.5 allows 0.0001. The minimum of the axis uses the same
        // figure.
        float const tolerance = 1e-4f * std::max(1.0f, std::fabs(expected.max[axis]));
        EXPECT_NEAR(actual.min[axis], expected.min[axis], tolerance) << what << " axis " << axis;
        EXPECT_NEAR(actual.max[axis], expected.max[axis], tolerance) << what << " axis " << axis;
    }
}

// The node's zkDataStor attribute takes the graph as base64. That alphabet has neither quotes nor
// line breaks, so the text can stand inside a quoted setAttr command as it is.
std::string storedGraph(std::string const& xml)
{
    return ZK::String::base64_encode(reinterpret_cast<unsigned char const*>(xml.data()),
                                     static_cast<std::uint32_t>(xml.size()));
}

TEST(FeatherAndBraidNodes, FeedGraphsOfTheMainShapeNodeEndToEnd)
{
    std::string const folder = scratchFolder("featherbraid");
    std::string const featherGraph = conversionGraph(3, 2);
    std::string const braidGraph = conversionGraph(4, 3);
    // Lines that start with "#" give a name to output, which is then read back from the run as box
    // or marked. The order matters: connections come after the nodes they join, a step is added
    // before its cache is generated, and flush comes last, after both caches have been written.
    std::vector<std::string> const lines = {
        "currentTime 2",
        "createNode zkQuorMayaFeather",
        "setAttr zkQuorMayaFeather1.feather_num_divisions 5",
        "setAttr zkQuorMayaFeather1.feather_barb_density 2",
        "setAttr zkQuorMayaFeather1.feather_barb_tearing 0",
        "curve -d 1 -p 0 0 0 -p 4 0 0 -p 4 3 0 -n braidCurve",
        "setAttr braidCurve.translateZ 2",
        "createNode zkQuorMayaBraid",
        "setAttr zkQuorMayaBraid1.braid_step_size 0.25",
        "setAttr zkQuorMayaBraid1.braid_density 4",
        "setAttr zkQuorMayaBraid1.braid_seed 7",
        "connectAttr braidCurveShape.worldSpace[0] zkQuorMayaBraid1.inputCurve",
        "createNode zkQuorMaya -n featherResult",
        "setAttr -type \"zkQuorMayaData\" featherResult.zkDataStor \"" + storedGraph(featherGraph) + "\"",
        "connectAttr time1.outTime featherResult.currentTime",
        "connectAttr zkQuorMayaFeather1.outputData featherResult.inputGeometry[0]",
        "createNode zkQuorMaya -n braidResult",
        "setAttr -type \"zkQuorMayaData\" braidResult.zkDataStor \"" + storedGraph(braidGraph) + "\"",
        "connectAttr time1.outTime braidResult.currentTime",
        "connectAttr zkQuorMayaBraid1.outputData braidResult.inputGeometry[0]",
        "#feather box featherResult",
        "#braid box braidResult",
        // The objects as the shape nodes gathered them, from their render caches.
        "zkQuorRenderCommand -addstep featherResult",
        "#featherCache",
        "zkQuorRenderCommand -generateCache -frame 2 featherResult",
        "zkQuorRenderCommand -addstep braidResult",
        "#braidCache",
        "zkQuorRenderCommand -generateCache -frame 2 braidResult",
        "zkQuorRenderCommand -flush",
    };
    ::setenv("QUOR_TMP", folder.c_str(), 1);
    // The host inherits this process's environment, so QUOR_TMP has to be set before the run to
    // send the render caches into the scratch folder. It is removed right after, so that later
    // tests don't see it.
    HostRun const run = runHost(lines, folder);
    ::unsetenv("QUOR_TMP");
    // Stops the test if the run failed; without this, the lookups with marked.at below would throw
    // and hide the output that explains the failure.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;

    std::shared_ptr<ZK::GeoObject> const feather = objectFromCache(run.marked.at("featherCache"), "zkQuorMayaFeather1");
    std::shared_ptr<ZK::GeoObject> const braid = objectFromCache(run.marked.at("braidCache"), "zkQuorMayaBraid1");
    ASSERT_TRUE(feather && braid);
    EXPECT_EQ(feather->getGeometryType(), ZK::GeometryType::Feather);
    EXPECT_EQ(values<Imath::V3f>(*feather, "P").size(), 15u) << "three rows of five control points";
    EXPECT_FLOAT_EQ(values<float>(*feather, "feather_barb_density").at(0), 2.0f);
    EXPECT_EQ(braid->getGeometryType(), ZK::GeometryType::Braid);
    // The curve is 7 long: 28 steps of 0.25, in world space (moved by 2 in z).
    ASSERT_EQ(values<int>(*braid, "numVertices"), std::vector<int>{28});
    auto const& samples = values<Imath::V3f>(*braid, "P");
    ASSERT_EQ(samples.size(), 28u);
    EXPECT_NEAR((samples.back() - Imath::V3f(4.0f, 3.0f, 2.0f)).length(), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(values<float>(*braid, "braid_density").at(0), 4.0f);

    // The box the node reported is compared with the core's evaluation of the very object the node
    // had gathered. Time 2 is the currentTime of the script; another time could pick other
    // samples.
    expectSameBox(run.box("feather"), expectedBox(featherGraph, feather, 2.0f), "feather graph");
    expectSameBox(run.box("braid"), expectedBox(braidGraph, braid, 2.0f), "braid graph");
    // The two checks of the braid's extent don't depend on the core, so they would also catch an
    // error that the node and the core have in common.
    EXPECT_GT(run.box("braid").max.y, 2.0f) << "the braid follows its curve up";
    EXPECT_GT(run.box("braid").max.x, 3.5f) << "and along";
}

// A custom feather takes its barbs from its geometry file only when a
// result's feathers are expanded: a conversion node gives it no fibres, and
// says so instead of leaving an empty result unexplained.
TEST(FeatherAndBraidNodes, ACustomFeatherAConversionCannotMakeIsNamed)
{
    std::string const folder = scratchFolder("customconversion");
    std::string const write = std::string(QUOR_WRITE_EXAMPLE_PATH) + " " + folder + " > " + folder + "/write.log";
    // The example writer puts example.fur into the folder, and its output goes to a log. Without
    // that file the node would complain about a missing file and not about the conversion.
    ASSERT_EQ(std::system(write.c_str()), 0);
    std::string const fur = folder + "/example.fur";
    std::vector<std::string> const lines = {
        "createNode zkQuorMayaFeather",
        "setAttr zkQuorMayaFeather1.customGeometry 1",
        "setAttr -type \"string\" zkQuorMayaFeather1.customGeometryFileName \"" + fur + "\"",
        "createNode zkQuorMaya -n featherResult",
        "setAttr -type \"zkQuorMayaData\" featherResult.zkDataStor \"" + storedGraph(conversionGraph(3, 2)) + "\"",
        "connectAttr time1.outTime featherResult.currentTime",
        "connectAttr zkQuorMayaFeather1.outputData featherResult.inputGeometry[0]",
        "getAttr featherResult.boundingBoxMax",
    };
    HostRun const run = runHost(lines, folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The run itself succeeds: the explanation is looked for in the normal output, next to an exit
    // code of 0. It has to name the file as well, so that the user can tell which feather is
    // meant.
    EXPECT_NE(run.out.find(" gives no fibres: it is a custom feather, whose barbs (from " + fur +
                           ") only the expansion of a result's feathers makes, and this node passes no feather on"),
              std::string::npos)
        << run.out;
}

// ---------------------------------------------------------------------------
// Data types, in process

class DataTypes : public PluginInProcess
{
protected:
    // Creates an instance through the host's function set, as a plug's value would be made. The
    // raw pointer belongs to the host's data object, so the caller keeps holder alive for as long
    // as it uses the pointer.
    static MPxData* make(MTypeId const& id, MObject& holder)
    {
        MFnPluginData fn;
        holder = fn.create(id);
        return fn.data();
    }
    static std::string binary(MPxData& data)
    {
        std::ostringstream out;
        EXPECT_TRUE(data.writeBinary(out) == MStatus::kSuccess);
        return out.str();
    }
    // The length is passed separately from the text, as the host does it: the data type learns how
    // many bytes are its own from the argument and not from the end of the stream.
    static MStatus readBinary(MPxData& data, std::string const& bytes, unsigned int length)
    {
        std::istringstream in(bytes);
        return data.readBinary(in, length);
    }
};

// Every element type, static and time-keyed attributes with several
// samples, flags, metadata and the transform.
std::shared_ptr<ZK::GeoObject> richObject()
{
    auto object = std::make_shared<ZK::GeoObject>("feather1", ZK::GeometryType::Feather);
    object->setObjectId(7);
    // The sample time lies beyond both keys of P, 1 and 2, so the object's time and the keys can't
    // be mistaken for each other.
    object->setSampleTime(3.5f);
    object->setMetaDataBoolean("customFeatherGeometry", true);
    object->setMetaDataString("customFeatherGeometryFileName", "${HOME}/a b.fur");
    auto p = object->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Dynamic);
    // The values are chosen so that rounding would show: 0.1 and 0.2 aren't exact in binary, and
    // 1e30 next to -1e-30 spans a wide range of exponents. The integers below use both ends of
    // their range for the same purpose.
    p->writable(1.0f) = {Imath::V3f(0.1f, 0.2f, 0.3f), Imath::V3f(-1e-30f, 4.0f, 1e30f)};
    p->writable(2.0f) = {Imath::V3f(1.0f, 2.0f, 3.0f), Imath::V3f(5.0f, 6.0f, 7.0f)};
    auto ids = object->addAttribute<int>("ids", ZK::AttributeTypes::Uniform, 0, ZK::AttributeTypes::Static);
    ids->writable(0.0f) = {std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max()};
    ids->setFlags(ZK::AttributeTypes::Hidden);
    auto width = object->addAttribute<float>("feather_barb_width", ZK::AttributeTypes::Varying, 0,
                                             ZK::AttributeTypes::Static);
    width->writable(0.0f) = {0.1f, 1.0f / 3.0f};
    auto colour = object->addAttribute<Imath::C3f>("Cd", ZK::AttributeTypes::Constant, 0, ZK::AttributeTypes::Static);
    colour->writable(0.0f) = {Imath::C3f(0.5f, 0.25f, 0.125f)};
    // The attribute is added but never written to, which gives the case of a name without values.
    object->addAttribute<float>("empty", ZK::AttributeTypes::Uniform, 0, ZK::AttributeTypes::Static);
    Imath::M44f xform;
    xform.setTranslation(Imath::V3f(1.0f, 2.0f, 3.0f));
    object->setXform(xform);
    return object;
}

// What an instance holds; the object is shared, never copied.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
std::shared_ptr<ZK::GeoObject> heldObject(MPxData* data)
{
    // The cast isn't checked at run time, so it may be used only on instances of the two types
    // that share this class, as make and the outputData plugs deliver them. Null passes through as
    // null.
    return data ? static_cast<zkQuorMayaGeoObjectData*>(data)->object() : nullptr;
}

#if defined(__GNUC__)
// Only the pointer is handed over. The caller's own shared pointer still refers to the same
// object, so a change made on one side is seen on the other.
__attribute__((no_sanitize("vptr")))
#endif
void hold(MPxData* data, std::shared_ptr<ZK::GeoObject> object)
{
    static_cast<zkQuorMayaGeoObjectData*>(data)->setObject(std::move(object));
}

// They carry their object while a scene is open and never into one: both
// forms write nothing and reading leaves the instance as it was.
TEST_F(DataTypes, NeitherFormWritesOrReadsTheObject)
{
    std::shared_ptr<ZK::GeoObject> const object = richObject();
    for (MTypeId const& id : {kFeatherData, kBraidData})
    {
        MObject holder;
        MPxData* data = make(id, holder);
        ASSERT_TRUE(data);
        // A new instance holds nothing, which shows that the object found at the end is the one
        // put in by hold.
        EXPECT_EQ(heldObject(data), nullptr);
        hold(data, object);
        EXPECT_EQ(binary(*data), "");
        std::ostringstream text;
        EXPECT_TRUE(data->writeASCII(text) == MStatus::kSuccess);
        EXPECT_EQ(text.str(), "");
        // The stream holds exactly the 13 bytes announced. They are accepted without an error and
        // don't disturb the object, so leftover bytes don't stop a scene from loading.
        EXPECT_TRUE(readBinary(*data, "ZKQO and more", 13) == MStatus::kSuccess);
        MArgList args;
        args.addArg(MString("anything"));
        unsigned int last = 0;
        EXPECT_TRUE(data->readASCII(args, last) == MStatus::kSuccess);
        // The index stays at 0: no argument was consumed, although one was on offer.
        EXPECT_EQ(last, 0u);
        EXPECT_EQ(heldObject(data), object) << "the held object stays";
    }
}

TEST_F(DataTypes, ACopySharesTheObjectOfItsOwnTypeOnly)
{
    // The three holders live to the end of the test because the raw pointers below depend on them.
    MObject featherHolder;
    MObject braidHolder;
    MObject secondHolder;
    MPxData* feather = make(kFeatherData, featherHolder);
    MPxData* braid = make(kBraidData, braidHolder);
    MPxData* second = make(kBraidData, secondHolder);
    std::shared_ptr<ZK::GeoObject> const object = richObject();
    hold(braid, object);
    // Both types are served by one C++ class, so the class alone can't tell a braid from a
    // feather. The copy has to compare the type ids and, when they differ, leave the target
    // without an object.
    feather->copy(*braid);
    EXPECT_EQ(heldObject(feather), nullptr) << "a braid is not taken over by feather data";
    second->copy(*braid);
    EXPECT_EQ(heldObject(second), object) << "braid data share the braid";
    // A rename through one instance that shows in the other proves that they share one object;
    // equal names alone could also come from a copy.
    heldObject(second)->setName("renamed");
    EXPECT_EQ(heldObject(braid)->getName(), "renamed");
}

// ---------------------------------------------------------------------------
// Nodes, in process

// A copy of the node's current object on "outputData".
std::shared_ptr<ZK::GeoObject> outputObject(MObject const& node)
{
    // Reading the plug makes the node evaluate if something it depends on has changed, so the
    // tests see the effect of their last setAttr. The object is copied deeply because the node may
    // change or replace its own later, and tests compare a result from before an edit with one
    // from after it. The answer is null if the plug holds no object.
    MObject value;
    MFnDependencyNode(node).findPlug("outputData", true).getValue(value);
    MFnPluginData fn(value);
    std::shared_ptr<ZK::GeoObject> const object = heldObject(fn.data());
    return object ? object->deepCopy() : nullptr;
}

// Starts each test with a new feather node at its defaults and keeps it twice: as the host's
// object for plugs and names, and as a surface shape for calling the editing functions directly.
// The shape pointer is raw and belongs to the node.
class FeatherNode : public PluginInProcess
{
protected:
    void SetUp() override
    {
        PluginInProcess::SetUp();
        run("createNode zkQuorMayaFeather");
        m_node = nodeNamed("zkQuorMayaFeather1");
        // Only the feather's own class knows its shape; the host's surface-shape interface is enough here.
        m_shape = static_cast<MPxSurfaceShape*>(MFnDependencyNode(m_node).userNode());
    }

    std::shared_ptr<ZK::GeoObject> feather() const { return outputObject(m_node); }

    // Returns a copy and not a reference: the object behind it is local to this function and ends
    // with it.
    std::vector<Imath::V3f> points() const
    {
        std::shared_ptr<ZK::GeoObject> const object = feather();
        return object ? values<Imath::V3f>(*object, "P") : std::vector<Imath::V3f>();
    }

    int update() { return std::stoi(run("getAttr zkQuorMayaFeather1.update")); }

    // Builds the component that the host's vertex tools hand to a shape. The points are numbered
    // row by row, so with the default six points a row, 0 and 6 are the first points of the first
    // and second row, and 17 is the last point of the third.
    static MObject vertices(std::initializer_list<int> indices)
    {
        MFnSingleIndexedComponent fn;
        MObject component = fn.create(MFn::kMeshVertComponent);
        for (int i : indices)
            fn.addElement(i);
        return component;
    }

    MObject m_node;
    MPxSurfaceShape* m_shape = nullptr;
};

TEST_F(FeatherNode, DefaultsBecomeAFeatherObject)
{
    std::shared_ptr<ZK::GeoObject> const object = feather();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->getGeometryType(), ZK::GeometryType::Feather);
    EXPECT_EQ(object->getName(), "zkQuorMayaFeather1");
    auto const& p = values<Imath::V3f>(*object, "P");
    ASSERT_EQ(p.size(), 18u);
    // The index is row * 6 + position: row 1, position 3 is point 9, expected at (0, 0.6, 0). The
    // rows stand at x = -0.25, 0 and 0.25, and each runs from y = 0 to y = 1 in steps of 0.2.
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 6; ++j)
        {
            Imath::V3f const expected(-0.25f + 0.25f * static_cast<float>(r), 0.2f * static_cast<float>(j), 0.0f);
            EXPECT_NEAR((p[static_cast<std::size_t>(r * 6 + j)] - expected).length(), 0.0f, 1e-6f) << r << " " << j;
        }
    // An untouched feather is its own rest pose, so Pundef has to equal P exactly.
    EXPECT_EQ(values<Imath::V3f>(*object, "Pundef"), p);
    EXPECT_EQ(values<Imath::V3f>(*object, "N"), std::vector<Imath::V3f>(18, Imath::V3f(0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(values<float>(*object, "feather_num_divisions"), std::vector<float>{6.0f});
    EXPECT_EQ(values<float>(*object, "feather_barb_tear_seed"), std::vector<float>{20.0f});
    EXPECT_EQ(values<int>(*object, "feather_projection_type"), std::vector<int>{1});
    // A ramp reaches the object as one vector per entry, with the position in x, the value in y
    // and z left at 0. The profile starts at (0, 0) and ends at (1, 1).
    std::vector<Imath::V3f> const profile = {Imath::V3f(0, 0, 0), Imath::V3f(0.18f, 0.76f, 0),
                                             Imath::V3f(0.5f, 0.92f, 0), Imath::V3f(0.82f, 0.94f, 0),
                                             Imath::V3f(1, 1, 0)};
    EXPECT_EQ(values<Imath::V3f>(*object, "feather_profile"), profile);
    EXPECT_EQ(values<float>(*object, "feather_profile_scalar"), std::vector<float>{1.0f});
    EXPECT_EQ(values<Imath::V3f>(*object, "feather_barb_width"),
              (std::vector<Imath::V3f>{Imath::V3f(0, 1, 0), Imath::V3f(1, 0.6f, 0)}));
    EXPECT_FALSE(object->hasAttribute("customGeometryDensity"));
    EXPECT_FALSE(object->getMetaDataBoolean("customFeatherGeometry", false));
    // A uuid in its text form has 32 hexadecimal digits and 4 hyphens, 36 characters together; a
    // uuid that was never made would come out shorter.
    EXPECT_EQ(run("getAttr zkQuorMayaFeather1.uuid").size(), 36u);
}

// A division count past any feather's need is refused, naming the node and
// the setting, before a grid of 3 n points is made (a product that would
// pass the int range, or memory the machine does not have).
TEST_F(FeatherNode, DivisionCountsPastTheBoundAreRefused)
{
    // 2147483647 times 3 is 6442450941, past the int range. 100000000 times 3 still fits an int
    // but asks for 300 million points. 10001 is the first count over the limit.
    for (char const* divisions : {"100000000", "2147483647", "10001"})
    {
        SCOPED_TRACE(divisions);
        run(std::string("setAttr zkQuorMayaFeather1.feather_num_divisions ") + divisions);
        // The refusal happens while the node evaluates, so the object has to be asked for before
        // the message is looked up. There is still an object, with a P that has no points, which
        // lets readers go on without a null check.
        std::shared_ptr<ZK::GeoObject> const object = feather();
        ASSERT_TRUE(object);
        EXPECT_TRUE(values<Imath::V3f>(*object, "P").empty());
        ASSERT_FALSE(QuorHost::displayedErrors().empty());
        EXPECT_EQ(QuorHost::displayedErrors().back(), std::string("zkQuorMayaFeather1: \"feather_num_divisions\" is ") +
                                                          divisions + "; it must be at most 10000");
    }
    // The bound itself is allowed: 3 rows of 10000 points are 30000.
    run("setAttr zkQuorMayaFeather1.feather_num_divisions 10000");
    std::shared_ptr<ZK::GeoObject> const object = feather();
    ASSERT_TRUE(object);
    EXPECT_EQ(values<Imath::V3f>(*object, "P").size(), 30000u);
}

TEST_F(FeatherNode, PrefixedAttributesRampsAndDivisionsReachTheObject)
{
    // Three added attributes cover the rule for what is passed on: a number whose name starts with
    // "feather_" reaches the object, a string with that prefix doesn't, and neither does a number
    // called just "feather".
    run("addAttr -ln feather_extra -at double zkQuorMayaFeather1");
    run("setAttr zkQuorMayaFeather1.feather_extra 2.5");
    run("addAttr -ln feather_label -dt \"string\" zkQuorMayaFeather1");
    run("addAttr -ln feather -at double zkQuorMayaFeather1");
    MRampAttribute ramp(MFnDependencyNode(m_node).findPlug("feather_barb_curvature", true));
    MFloatArray positions;
    MFloatArray rampValues;
    MIntArray interps;
    // The entries go in with the higher position first, so the sorted order expected below can't
    // come about by chance.
    for (float x : {0.9f, 0.1f})
    {
        positions.append(x);
        rampValues.append(x * 2.0f);
        interps.append(1);
    }
    ASSERT_TRUE(ramp.setRamp(rampValues, positions, interps) == MStatus::kSuccess);
    run("setAttr zkQuorMayaFeather1.feather_num_divisions 4");

    std::shared_ptr<ZK::GeoObject> const object = feather();
    ASSERT_TRUE(object);
    EXPECT_EQ(values<float>(*object, "feather_extra"), std::vector<float>{2.5f});
    EXPECT_FALSE(object->hasAttribute("feather_label"));
    EXPECT_FALSE(object->hasAttribute("feather"));
    EXPECT_EQ(values<Imath::V3f>(*object, "feather_barb_curvature"),
              (std::vector<Imath::V3f>{Imath::V3f(0.1f, 0.2f, 0), Imath::V3f(0.9f, 1.8f, 0)}))
        << "sorted by position";
    // The stored 18-point grid is resampled to 4 points a row on its straight rows.
    auto const& p = values<Imath::V3f>(*object, "P");
    ASSERT_EQ(p.size(), 12u);
    // With 4 points a row the index is row * 4 + position, and the step is a third: row 2,
    // position 1 is point 9, at (0.25, 0.333, 0). The ends of each row stay at y = 0 and y = 1.
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 4; ++j)
        {
            Imath::V3f const expected(-0.25f + 0.25f * static_cast<float>(r), static_cast<float>(j) / 3.0f, 0.0f);
            EXPECT_NEAR((p[static_cast<std::size_t>(r * 4 + j)] - expected).length(), 0.0f, 1e-5f) << r << " " << j;
        }
}

TEST_F(FeatherNode, MovingControlPointsIsUndoneFromThePointCache)
{
    // Taken before the move as a copy, so it can serve both as the base for the expected positions
    // and as the state that undo has to reach.
    std::vector<Imath::V3f> const before = points();
    ASSERT_EQ(before.size(), 18u);
    int const counter = update();
    MMatrix up;
    up(3, 2) = 1.0;   // translate by (0, 0, 1)
    MObjectArray components;
    // The two points lie in different rows, so a move that took a whole row or a run of neighbours
    // would be noticed.
    components.append(vertices({0, 6}));
    MPointArray cache;
    // With kUpdatePoints the shape stores the old position of each point it moves in the cache.
    // Two points are moved, so two entries are expected.
    m_shape->transformUsing(up, components, MPxSurfaceShape::kUpdatePoints, &cache);

    std::vector<Imath::V3f> moved = points();
    ASSERT_EQ(moved.size(), 18u);
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ(moved[i], before[i] + (i == 0 || i == 6 ? Imath::V3f(0.0f, 0.0f, 1.0f) : Imath::V3f(0.0f)))
            << i;
    EXPECT_EQ(cache.length(), 2u);
    EXPECT_EQ(update(), counter + 1) << "the move bumps the update counter";
    // The bounding box has to follow the edit, or the host would go on working with the flat box
    // of the old points.
    EXPECT_FLOAT_EQ(m_shape->boundingBox().max().z, 1.0f);

    // When restoring, the positions come out of the cache and the matrix plays no part, so an
    // identity is passed. Exact equality is possible because the old values are put back and not
    // computed with an inverse matrix.
    m_shape->transformUsing(MMatrix(), components, MPxSurfaceShape::kRestorePoints, &cache);
    EXPECT_EQ(points(), before) << "undo puts the points back";

    // A move of everything (no components), and the counter wrapping after 20.
    run("setAttr zkQuorMayaFeather1.update 20");
    // An empty component list means the whole shape. The counter goes from 20 to 0 and not to 21,
    // so code that watches it has to look for a change and not for a larger number.
    m_shape->transformUsing(up, MObjectArray());
    for (Imath::V3f const& p : points())
        EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_EQ(update(), 0);
}

TEST_F(FeatherNode, TheIteratorVisitsAndSetsEveryControlPoint)
{
    ASSERT_TRUE(m_shape->acceptsGeometryIterator(true));
    MObjectArray none;
    MObject noComponent;
    // The setup function returns a new iterator that the caller owns, hence the unique_ptr. With
    // neither a component list nor a component, it covers the whole grid of 18 points.
    std::unique_ptr<MPxGeometryIterator> all(m_shape->geometryIteratorSetup(none, noComponent));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->iteratorCount(), 18);
    int visited = 0;
    for (all->reset(); !all->isDone(); all->next(), ++visited)
    {
        MPoint const p = all->point();
        // The new position has to arrive in the node and not just in the iterator, which is why
        // the check below reads the points from the node's output again.
        all->setPoint(MPoint(p.x, p.y, 3.0));
    }
    EXPECT_EQ(visited, 18);
    for (Imath::V3f const& p : points())
        EXPECT_FLOAT_EQ(p.z, 3.0f);

    MObject some = vertices({4, 17});
    std::unique_ptr<MPxGeometryIterator> chosen(m_shape->geometryIteratorSetup(none, some));
    std::vector<int> indices;
    // index gives the number of the control point and not the count of steps taken, so the two
    // chosen points answer 4 and 17 and not 0 and 1.
    for (chosen->reset(); !chosen->isDone(); chosen->next())
        indices.push_back(chosen->index());
    EXPECT_EQ(indices, (std::vector<int>{4, 17}));

    EXPECT_TRUE(m_shape->getShapeSelectionMask().type() == MSelectionMask::kSelectMeshes);
    EXPECT_TRUE(m_shape->getComponentSelectionMask().type() == MSelectionMask::kSelectMeshVerts);
    MObjectArray picked;
    picked.append(some);
    // What was picked decides which mask fits: a pick with vertex components matches the vertex
    // mask and not the mesh mask, while a pick without components stands for the whole shape and
    // matches the mesh mask.
    EXPECT_TRUE(m_shape->match(MSelectionMask(MSelectionMask::kSelectMeshVerts), picked));
    EXPECT_FALSE(m_shape->match(MSelectionMask(MSelectionMask::kSelectMeshes), picked));
    EXPECT_TRUE(m_shape->match(MSelectionMask(MSelectionMask::kSelectMeshes), MObjectArray()));
}

TEST_F(FeatherNode, ControlPointPlugsReadAndWriteControlPoints)
{
    run("setAttr zkQuorMayaFeather1.controlPoints[4].xValue 1");
    run("setAttr zkQuorMayaFeather1.controlPoints[4].yValue 2");
    run("setAttr zkQuorMayaFeather1.controlPoints[4].zValue 3");
    EXPECT_EQ(points().at(4), Imath::V3f(1.0f, 2.0f, 3.0f));
    // A single coordinate is written on its own: y changes to 5 while x and z keep the values set
    // before.
    run("setAttr zkQuorMayaFeather1.controlPoints[4].yValue 5");
    EXPECT_EQ(points().at(4), Imath::V3f(1.0f, 5.0f, 3.0f));
    EXPECT_EQ(run("getAttr zkQuorMayaFeather1.controlPoints[4].yValue"), "5");
    EXPECT_NEAR(std::stod(run("getAttr zkQuorMayaFeather1.controlPoints[1].yValue")), 0.2, 1e-6);
    // The valid indices run from 0 to 17, so 18 is the first one outside. Reading it answers 0,
    // and writing to it is ignored; the grid has to keep its three full rows, and one point more
    // would break that.
    EXPECT_EQ(run("getAttr zkQuorMayaFeather1.controlPoints[18].xValue"), "0") << "past the last point";
    run("setAttr zkQuorMayaFeather1.controlPoints[18].xValue 7");
    EXPECT_EQ(points().size(), 18u) << "a point past the last is not added";

    // The element plug itself, as the host's tools set it.
    MPlug element = MFnDependencyNode(m_node).findPlug("controlPoints", true).elementByLogicalIndex(2);
    // Child 0 of an element is its x value. This path goes through the plug object and not through
    // a command, and has to reach the points in the same way.
    element.child(0).setValue(-1.0);
    EXPECT_EQ(points().at(2).x, -1.0f);

    // The plugs of a component: one element of the control points per vertex.
    MObject component = vertices({3, 5});
    MSelectionList plugs;
    // The tools that set keys or move points by attribute work on plugs, so each chosen vertex
    // becomes one element of controlPoints with the same index.
    m_shape->componentToPlugs(component, plugs);
    ASSERT_EQ(plugs.length(), 2u);
    MPlug first;
    plugs.getPlug(0, first);
    EXPECT_EQ(first.name(), "zkQuorMayaFeather1.controlPoints[3]");
}

TEST_F(FeatherNode, VertexNamesSelectControlPointsInRange)
{
    MSelectionList item;
    item.add("zkQuorMayaFeather1");
    struct Case
    {
        MAttributeIndex index;
        MPxSurfaceShape::MatchResult result;
        std::vector<int> selected;
    };
    // Both ends of a range are included: 2 to 5 selects four points. 17 to 18 reaches one past the
    // last point and is refused as a whole, not shortened to 17. A range that runs backwards is
    // refused too, and an index left at its default selects point 0.
    std::vector<Case> const cases = {
        {MAttributeIndex(2, 5), MPxSurfaceShape::kMatchOk, {2, 3, 4, 5}},
        {MAttributeIndex(17, 18), MPxSurfaceShape::kMatchInvalidAttributeRange, {}},
        {MAttributeIndex(5, 2), MPxSurfaceShape::kMatchInvalidAttributeRange, {}},
        {MAttributeIndex(), MPxSurfaceShape::kMatchOk, {0}},
    };
    for (Case const& c : cases)
    {
        MAttributeSpec spec("vtx");
        spec.addIndex(c.index);
        MAttributeSpecArray specs;
        specs.append(spec);
        MSelectionList list;
        EXPECT_EQ(m_shape->matchComponent(item, specs, list), c.result);
        std::vector<int> selected;
        // A refused name leaves the list empty, so selected stays empty as well, which is what
        // those cases expect.
        if (list.length() == 1)
        {
            MDagPath path;
            MObject component;
            list.getDagPath(0, path, component);
            MIntArray elements;
            MFnSingleIndexedComponent(component).getElements(elements);
            // The vector gets its size first because get writes into plain memory and doesn't grow
            // anything.
            selected.resize(elements.length());
            elements.get(selected.data());
        }
        EXPECT_EQ(selected, c.selected);
    }
    // Control points are offered under the name vtx; another component name isn't accepted even
    // when its index is in range.
    MAttributeSpec other("cv");
    other.addIndex(MAttributeIndex(1));
    MAttributeSpecArray specs;
    specs.append(other);
    MSelectionList list;
    EXPECT_NE(m_shape->matchComponent(item, specs, list), MPxSurfaceShape::kMatchOk);
}

TEST_F(FeatherNode, ParameterAndPointChangesRedrawOthersDoNot)
{
    // The node is evaluated once before anything is counted, so the first change meets a finished
    // result.
    points();
    struct Case
    {
        char const* command;
        bool redraws;
    };
    Case const cases[] = {
        {"setAttr zkQuorMayaFeather1.feather_barb_density 3", true},
        {"setAttr zkQuorMayaFeather1.controlPoints[0].zValue 1", true},
        {"setAttr zkQuorMayaFeather1.customGeometryDensity 2", false},
    };
    for (Case const& c : cases)
    {
        int const before = QuorHost::geometryDrawDirtyCount(m_node);
        // Only a rise of the count matters, not its size, since one command may mark the shape for
        // redrawing more than once. The density of the custom geometry is the case that has to
        // leave the count alone.
        run(c.command);
        EXPECT_EQ(QuorHost::geometryDrawDirtyCount(m_node) > before, c.redraws) << c.command;
    }
}

TEST_F(FeatherNode, LegacyAndShortGridsAreReadSoundly)
{
    // Writing the stored array directly gets around the control point plugs, which don't add
    // points. That is the way to give the node a grid of another length, as an old scene would.
    MPlug stored = MFnDependencyNode(m_node).findPlug("cvPositions", true);
    auto store = [&](std::vector<MVector> const& list) {
        MVectorArray array;
        for (MVector const& v : list)
            array.append(v);
        MFnVectorArrayData fn;
        ASSERT_TRUE(stored.setValue(fn.create(array)) == MStatus::kSuccess);
    };
    // 13 points: the middle row's 5 first, then 4 of row 0 and 4 of row 2, all straight lines.
    std::vector<MVector> legacy;
    // The middle row has 5 points, a quarter apart at x = 0; the outer rows have 4 points each, a
    // third apart at x = -1 and x = 1. That makes 5 + 4 + 4 = 13, with the middle row in front.
    for (int j = 0; j < 5; ++j)
        legacy.emplace_back(0.0, j / 4.0, 0.0);
    for (double x : {-1.0, 1.0})
        for (int j = 0; j < 4; ++j)
            legacy.emplace_back(x, j / 3.0, 0.0);
    store(legacy);
    // Each row keeps its place (x) and ends; its inside follows the cubic
    // curve through the row, which a rebuilt row of 4 points meets exactly.
    for (int divisions : {6, 4})
    {
        run("setAttr zkQuorMayaFeather1.feather_num_divisions " + std::to_string(divisions));
        std::vector<Imath::V3f> const p = points();
        ASSERT_EQ(p.size(), static_cast<std::size_t>(3 * divisions)) << divisions;
        float const tolerance = divisions == 4 ? 1e-5f : 0.05f;
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < divisions; ++j)
            {
                Imath::V3f const& point = p[static_cast<std::size_t>(r * divisions + j)];
                std::string const where = std::to_string(divisions) + " row " + std::to_string(r) + " point " +
                                          std::to_string(j);
                // Row r is expected at x = r - 1, so the middle row has to move from the front of
                // the stored list to its place between the outer ones. If the stored order were
                // kept, x would come out wrong for whole rows.
                EXPECT_NEAR(point.x, static_cast<float>(r - 1), 1e-5f) << where;
                EXPECT_NEAR(point.z, 0.0f, 1e-6f) << where;
                // The reference is an even spacing along a straight row: with 6 divisions, point 2
                // is expected at 2 / 5 = 0.4. The ends must match closely in both rounds, while
                // the inner points may be off by 0.05 with 6 divisions and by just 1e-5 with 4.
                float const linear = static_cast<float>(j) / static_cast<float>(divisions - 1);
                EXPECT_NEAR(point.y, linear, j == 0 || j == divisions - 1 ? 1e-5f : tolerance) << where;
            }
    }
    // Too few points for three rows: the default grid stands in.
    store({MVector(5, 5, 5), MVector(6, 6, 6)});
    std::vector<Imath::V3f> const p = points();
    // The divisions are still at 4 from the last round of the loop, so the default grid has 12
    // points here and not 18.
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(p.front(), Imath::V3f(-0.25f, 0.0f, 0.0f));
    EXPECT_EQ(p.back(), Imath::V3f(0.25f, 1.0f, 0.0f));
}

TEST_F(FeatherNode, CustomGeometrySetsTheOutlineAndRefusesEdits)
{
    std::string const folder = scratchFolder("customfeather");
    run("setAttr zkQuorMayaFeather1.customGeometry 1");
    run("setAttr -type \"string\" zkQuorMayaFeather1.customGeometryFileName \"" + folder + "/none.fur\"");
    // The named file doesn't exist. The node says so and uses the default outline, so the feather
    // stays visible and its grid keeps the expected 18 points.
    std::vector<Imath::V3f> const fallback = points();
    ASSERT_EQ(fallback.size(), 18u);
    EXPECT_EQ(fallback.front(), Imath::V3f(-0.25f, 0.0f, 0.0f));
    EXPECT_EQ(fallback.back(), Imath::V3f(0.25f, 1.0f, 0.0f));
    bool shown = false;
    for (std::string const& error : QuorHost::displayedErrors())
        shown = shown || error.find("none.fur does not exist!") != std::string::npos;
    EXPECT_TRUE(shown);

    MMatrix up;
    up(3, 2) = 1.0;
    m_shape->transformUsing(up, MObjectArray());
    EXPECT_EQ(points(), fallback) << "the outline comes from the custom geometry: moves change nothing";

    // A real cache: the grid spans the fibres' box, and the object names the file as entered.
    std::string const command = std::string(QUOR_WRITE_EXAMPLE_PATH) + " " + folder + " > " + folder + "/write.log";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The name may refer to the environment; the object keeps it as entered.
    setenv("QUOR_FEATHER_TEST_FOLDER", folder.c_str(), 1);
    // The name has to be expanded to find the file, but the object carries the text with the
    // variable still in it, so a scene moved to another machine can find the file there under its
    // own setting.
    run("setAttr -type \"string\" zkQuorMayaFeather1.customGeometryFileName "
        "\"${QUOR_FEATHER_TEST_FOLDER}/example.fur\"");
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(folder + "/example.fur");
    ASSERT_TRUE(graph);
    zkQuorGraphExecution execution(graph);
    // The reference box comes from evaluating the cache directly, without the feather node, so an
    // error in how the node reads the file can't hide in the expectation.
    std::shared_ptr<zkQuorData> const result = execution.execute(std::make_shared<zkQuorApplicationContext>(), 1.0f,
                                                                 std::make_shared<zkQuorGraphStatistics>(), false);
    ASSERT_TRUE(result);
    std::shared_ptr<ZK::GeoObject> fibres;
    // The first fibres object of the result gives the outline; later ones are passed over.
    for (auto const& object : result->objects())
        if (object->getGeometryType() == ZK::GeometryType::Fibres && !fibres)
            fibres = object;
    ASSERT_TRUE(fibres);
    Imath::Box3f const box = fibres->boundingBox(true);
    std::shared_ptr<ZK::GeoObject> const object = feather();
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->getMetaDataBoolean("customFeatherGeometry", false));
    EXPECT_EQ(object->getMetaDataString("customFeatherGeometryFileName", ""),
              "${QUOR_FEATHER_TEST_FOLDER}/example.fur");
    auto const& p = values<Imath::V3f>(*object, "P");
    // The grid covers the box row by row: point 0 is its lower corner, point 17 its upper corner,
    // and point 6, the start of the middle row, lies halfway between the two sides in x.
    ASSERT_EQ(p.size(), 18u);
    EXPECT_NEAR(p[0].x, box.min.x, 1e-4f);
    EXPECT_NEAR(p[0].y, box.min.y, 1e-4f);
    EXPECT_NEAR(p[17].x, box.max.x, 1e-4f);
    EXPECT_NEAR(p[17].y, box.max.y, 1e-4f);
    EXPECT_NEAR(p[6].x, 0.5f * (box.min.x + box.max.x), 1e-4f);
}

using BraidNode = PluginInProcess;

// The braid has to notice changes to its curve that arrive through the connection, both from the
// transform above the curve and from the curve's own points, without any setting of the braid
// being touched.
TEST_F(BraidNode, FollowsMovesAndPointEditsOfItsCurve)
{
    run("curve -d 1 -p 0 0 0 -p 4 0 0 -p 4 3 0 -n braidCurve");
    run("createNode zkQuorMayaBraid");
    run("setAttr zkQuorMayaBraid1.braid_step_size 0.25");
    run("connectAttr braidCurveShape.worldSpace[0] zkQuorMayaBraid1.inputCurve");
    struct Case
    {
        char const* edit;
        Imath::V3f end;     // the curve's last point in world space
        std::size_t samples;
    };
    // The edits add up, so the last case still has the shift of 2 in z from the one before. The
    // counts are length divided by step size: (4 + 3) / 0.25 = 28, and with the last point raised
    // to y = 6, (4 + 6) / 0.25 = 40. Moving the curve doesn't change its length, so the second
    // case keeps 28.
    for (Case const& c : {Case{"", Imath::V3f(4.0f, 3.0f, 0.0f), 28u},
                          Case{"setAttr braidCurve.translateZ 2", Imath::V3f(4.0f, 3.0f, 2.0f), 28u},
                          Case{"setAttr braidCurveShape.controlPoints[2] 4 6 0", Imath::V3f(4.0f, 6.0f, 2.0f), 40u}})
    {
        SCOPED_TRACE(c.edit);
        // The first case has no edit and checks the starting state; its empty command is not run.
        if (*c.edit)
            run(c.edit);
        std::shared_ptr<ZK::GeoObject> const braid = outputObject(nodeNamed("zkQuorMayaBraid1"));
        ASSERT_TRUE(braid);
        auto const& samples = values<Imath::V3f>(*braid, "P");
        ASSERT_EQ(samples.size(), c.samples);
        EXPECT_NEAR((samples.back() - c.end).length(), 0.0f, 1e-4f);
    }
}

TEST_F(BraidNode, SamplesItsCurveAndHandsOverItsParameters)
{
    run("curve -d 1 -p 0 0 0 -p 2 0 0 -n shortCurve");
    run("createNode zkQuorMayaBraid");
    run("connectAttr shortCurveShape.worldSpace[0] zkQuorMayaBraid1.inputCurve");
    run("addAttr -ln braid_extra -at double zkQuorMayaBraid1");
    run("setAttr zkQuorMayaBraid1.braid_extra 1.5");
    // The name lacks the "_" after braid, so this attribute isn't one of the parameters handed
    // over, and the object must not have it.
    run("addAttr -ln braidextra -at double zkQuorMayaBraid1");
    // The seed of a new node isn't a fixed number, so the test asks only that it isn't negative.
    EXPECT_GE(std::stoi(run("getAttr zkQuorMayaBraid1.braid_seed")), 0);

    MObject const node = nodeNamed("zkQuorMayaBraid1");
    std::shared_ptr<ZK::GeoObject> const braid = outputObject(node);
    ASSERT_TRUE(braid);
    // Length 2 with steps of 0.3 gives the minimum of 10 samples, 2/9 apart.
    auto const& p = values<Imath::V3f>(*braid, "P");
    // 2 / 0.3 is about 6.7, which is under the minimum, so the count is raised to 10. Ten samples
    // have nine gaps, hence the division by 9: sample 1 lies at 0.222 and sample 9 at 2, the end
    // of the curve.
    ASSERT_EQ(p.size(), 10u);
    for (std::size_t i = 0; i < p.size(); ++i)
        EXPECT_NEAR(p[i].x, 2.0f * static_cast<float>(i) / 9.0f, 1e-5f) << i;
    EXPECT_EQ(values<float>(*braid, "braid_extra"), std::vector<float>{1.5f});
    EXPECT_FALSE(braid->hasAttribute("braidextra"));
    EXPECT_EQ(values<Imath::V3f>(*braid, "braid_upvector"), std::vector<Imath::V3f>{Imath::V3f(0.0f, 1.0f, 0.0f)});
    EXPECT_EQ(values<Imath::V3f>(*braid, "braid_profile").size(), 5u);
    EXPECT_EQ(values<float>(*braid, "braid_curve_width_ramp_scalar"), std::vector<float>{1.0f});
    EXPECT_FLOAT_EQ(values<float>(*braid, "braid_length_variation").at(0), 0.3f);
    // The curve has neither a reference length nor a reference curve, so the object must carry no
    // trace of them. A reader takes the presence of these names as the sign that a rest state
    // exists.
    EXPECT_FALSE(braid->hasAttribute("staticLength"));
    EXPECT_FALSE(braid->hasAttribute("Pundef"));

    auto* user = MFnDependencyNode(node).userNode();
    MDataBlock block = user->forceCache();
    // braid_density is an input, which this node doesn't compute. kUnknownParameter is the answer
    // that lets the host treat the plug in its default way; success would claim that a value had
    // been produced.
    EXPECT_TRUE(user->compute(MFnDependencyNode(node).findPlug("braid_density", true), block) ==
                MStatus::kUnknownParameter);
}

TEST_F(BraidNode, AReferenceLengthSetsTheCountAndAReferenceCurveTheRestPose)
{
    run("curve -d 1 -p 0 0 0 -p 20 0 0 -n longCurve");
    run("addAttr -ln quorReferenceLength -at double longCurveShape");
    // The curve is 20 long but its reference length says 10, so the test can tell which of the two
    // decides the number of samples.
    run("setAttr longCurveShape.quorReferenceLength 10");
    run("curve -d 1 -p 0 1 0 -p 0 21 0 -n restCurve");
    {
        MSelectionList shapes;
        shapes.add("longCurveShape");
        MObject shape;
        shapes.getDependNode(0, shape);
        MFnMessageAttribute message;
        // A message attribute is added through the API here. The connection to the rest curve made
        // afterwards needs it to exist on the shape, so this step can't move below the
        // connectAttr.
        ASSERT_TRUE(MFnDependencyNode(shape).addAttribute(message.create("referenceObject", "rfo")) ==
                    MStatus::kSuccess);
    }
    run("connectAttr restCurveShape.message longCurveShape.referenceObject");
    run("createNode zkQuorMayaBraid");
    run("connectAttr longCurveShape.worldSpace[0] zkQuorMayaBraid1.inputCurve");
    std::shared_ptr<ZK::GeoObject> const braid = outputObject(nodeNamed("zkQuorMayaBraid1"));
    ASSERT_TRUE(braid);
    // The count follows the reference length (10 / 0.3), the spacing the current one (20 / 32).
    auto const& p = values<Imath::V3f>(*braid, "P");
    // 10 / 0.3 is 33.3, cut to 33 samples. They have 32 gaps over the current length, so
    // neighbours are 20 / 32 = 0.625 apart. Because the count depends on the reference length,
    // stretching the curve doesn't add or remove samples.
    ASSERT_EQ(p.size(), 33u);
    EXPECT_NEAR(p[1].x, 0.625f, 1e-5f);
    EXPECT_NEAR(p.back().x, 20.0f, 1e-4f);
    EXPECT_EQ(values<float>(*braid, "staticLength"), std::vector<float>{10.0f});
    auto const& rest = values<Imath::V3f>(*braid, "Pundef");
    ASSERT_EQ(rest.size(), 33u);
    // The rest curve starts at y = 1 and is 20 long as well, so its second sample lies at 1 +
    // 0.625. Taking both curves at the same parameter pairs each sample with its own rest
    // position.
    EXPECT_NEAR(rest[1].y, 1.625f, 1e-5f) << "the rest curve at the same parameter";

    // A reference that is no curve is named in a message and left out.
    QuorHost::clearDisplay();
    run("polyPlane -w 1 -h 1 -sx 1 -sy 1 -n notACurve");
    // The plug already has the rest curve connected, and -f lets the new connection replace the
    // old one.
    run("connectAttr -f notACurveShape.message longCurveShape.referenceObject");
    run("setAttr zkQuorMayaBraid1.braid_density 11");   // the braid reads its curve's reference when it evaluates
    std::shared_ptr<ZK::GeoObject> const without = outputObject(nodeNamed("zkQuorMayaBraid1"));
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->hasAttribute("Pundef"));
    // The reference length is an attribute of the curve itself and isn't touched by the bad
    // reference object, so the count of 33 stays while Pundef goes.
    EXPECT_EQ(values<Imath::V3f>(*without, "P").size(), 33u);
    bool named = false;
    // The message is looked for among the infos and not among the errors: the braid is still made,
    // just without a rest pose.
    for (std::string const& line : QuorHost::displayedInfo())
        named = named || line.find("Reference object for longCurveShape isn't valid") != std::string::npos;
    EXPECT_TRUE(named);
}

} // namespace
