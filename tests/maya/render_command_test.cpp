// The render command as a render integration script drives it through
// quorHost: motion steps, the render cache and the argument string, which
// the RenderMan-interface procedural reads (run through quorRenderRib) to
// render the node's fur.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "maya_test_support.h"
#include "strands/zkQuorData.h"
#include "zkQuorRenderCommand.h"

namespace
{

// Runs of white space count as one separator and an empty text gives no words. Checks that depend
// on the exact spacing therefore search the unsplit string.
std::vector<std::string> words(std::string const& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The commands that build the common scene; each test appends its own. Density 1, verbosity 0 and
// uncentred samples are the values the expected argument strings contain. The search path has a
// space on purpose, so that it must be escaped to stay one word.
std::vector<std::string> scene(std::string const& folder)
{
    return {
        "polyPlane -w 4 -h 4 -sx 2 -sy 2 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "createNode zkQuorMaya",
        "setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"",
        "connectAttr time1.outTime zkQuorMaya1.currentTime",
        "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
        "setAttr zkQuorMaya1.renderDensity 1",
        "setAttr zkQuorMaya1.verbosity 0",
        "setAttr zkQuorMaya1.centerSamplesAroundZero 0",
        "setAttr -type \"string\" zkQuorMaya1.imageSearchPath \"" + folder + "/tex dir\"",
    };
}

// The outcome of one quorRenderRib run. A status of -1 means that the program did not exit
// normally.
struct RibRun
{
    int status = -1;
    std::string rib;
};

RibRun renderRib(std::string const& data, std::string const& folder)
{
    std::string const rib = folder + "/out.rib";
    // The argument string contains spaces, so the single quotes are what makes it arrive as one
    // argument. Messages of both output streams go to rib.log, apart from the RIB that is read
    // back.
    std::string const command = std::string("'") + QUOR_RENDER_RIB + "' '" + QUOR_PRMAN_PROCEDURAL + "' '" + data +
                                "' '" + rib + "' > " + folder + "/rib.log 2>&1";
    int const status = std::system(command.c_str());
    RibRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(rib);
    std::ostringstream text;
    text << in.rdbuf();
    run.rib = text.str();
    return run;
}

// The numbers of the "P" array of every Curves line of a RIB, in order.
std::vector<float> curvePoints(std::string const& rib)
{
    std::vector<float> out;
    std::istringstream lines(rib);
    for (std::string line; std::getline(lines, line);)
    {
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test.
        if (line.rfind("Curves ", 0) != 0)
            continue;
        std::size_t const at = line.find("\"P\" [");
        if (at == std::string::npos)
            continue;
        std::size_t const close = line.find(']', at);
        // The searched text is 5 characters long, so the numbers begin at at + 5 and run up to the
        // bracket: "P" [0 0 0 1 2 3] yields "0 0 0 1 2 3".
        std::istringstream values(line.substr(at + 5, close - at - 5));
        for (float v; values >> v;)
            out.push_back(v);
    }
    return out;
}

TEST(RenderCommand, TheArgumentStringDrivesTheProceduralToTheNodesFur)
{
    std::string const folder = scratchFolder("render_command");
    std::vector<std::string> lines = scene(folder);
    // Each marker names the result of the command after it. The first two queries run before any
    // step is added, and the last two after the node is removed or for a node that was never
    // registered.
    for (std::string const& line : std::vector<std::string>{
             "currentTime 1",
             "#containsBefore", "zkQuorRenderCommand -contains zkQuorMaya1",
             "#emitBefore", "zkQuorRenderCommand -emit zkQuorMaya1",
             "zkQuorRenderCommand -addstep zkQuorMaya1",
             // Motion steps come at increasing times (renderers refuse repeated ones).
             "#later", "currentTime 1.25",
             "zkQuorRenderCommand -addstep zkQuorMaya1",
             "#list", "zkQuorRenderCommand -list",
             "#contains", "zkQuorRenderCommand -contains zkQuorMaya1",
             "#box", "zkQuorRenderCommand -boundingBox zkQuorMaya1",
             "#emit", "zkQuorRenderCommand -emit zkQuorMaya1",
             "zkQuorRenderCommand -remove zkQuorMaya1",
             "#containsAfter", "zkQuorRenderCommand -contains zkQuorMaya1",
             "#otherNode", "zkQuorRenderCommand -contains scalp"})
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.marked.at("containsBefore"), "0");
    // The "#later" marker matters here: it replaces the waiting emitBefore, so that a result
    // printed by currentTime cannot be filed under the wrong name.
    EXPECT_EQ(run.marked.count("emitBefore"), 0u) << "an unregistered node sets no result";
    EXPECT_EQ(run.marked.at("contains"), "1");
    EXPECT_EQ(run.marked.at("containsAfter"), "0");
    EXPECT_EQ(run.marked.at("otherNode"), "0");
    EXPECT_EQ(words(run.marked.at("list")).size(), 1u) << "two steps, one entry: " << run.marked.at("list");
    // Two corners of three coordinates each.
    EXPECT_EQ(words(run.marked.at("box")).size(), 6u);

    std::string const emitted = run.marked.at("emit");
    std::vector<std::string> const tokens = words(emitted);
    // Six options with one value each make 12 words. The count holds because the escaped search
    // path is a single word, ending in "/tex%SPACE%dir".
    std::vector<std::string> const head(tokens.begin(), tokens.begin() + 12);
    std::string const searchPath = zkQuorRenderCommand::escapePath(folder + "/tex dir");
    EXPECT_EQ(head, (std::vector<std::string>{"--density", "1", "--length", "1", "--width", "1", "--frame", "1",
                                              "--verbosity", "0", "--imageSearchPath", searchPath}))
        << emitted;
    // Steps at 1 and 1.25 with frame 1 give the samples 0 and 0.25. The block times count from the
    // first step, which here lies on the frame, so both lists are the same.
    EXPECT_NE(emitted.find(" --samples 0 0.25 --motionBlockSamples 0 0.25 --file "), std::string::npos) << emitted;
    // The file option comes last, so the cache path is the last word. It is used as it stands,
    // which works as long as the path holds nothing that escaping would change.
    std::string const cache = tokens.back();
    ASSERT_TRUE(std::filesystem::exists(cache)) << cache;

    // The procedural parses the string, loads the cache and renders the fur
    // the core makes of it.
    RibRun const rib = renderRib(emitted, folder);
    ASSERT_EQ(rib.status, 0) << rib.rib;
    std::vector<float> const points = curvePoints(rib.rib);
    // Loads the very cache the procedural was given and evaluates it at time 1, the frame in the
    // string, to get an expected result that does not pass through the renderer.
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(cache);
    ASSERT_NE(graph, nullptr);
    auto context = std::make_shared<zkQuorApplicationContext>();
    zkQuorGraphExecution execution(graph);
    std::shared_ptr<zkQuorData> const result =
        execution.execute(context, 1.0f, std::make_shared<zkQuorGraphStatistics>(), true);
    ASSERT_NE(result, nullptr);
    // The renderer's curves repeat their end points as knots: the same box
    // and one curve per strand.
    Imath::Box3f expected;
    std::size_t strands = 0;
    for (std::shared_ptr<ZK::GeoObject> const& object : result->objects())
        if (object->getGeometryType() == ZK::GeometryType::Fibres)
        {
            for (Imath::V3f const& p : object->getAttributeAs<Imath::V3f>("P")->readable(1.0f))
                expected.extendBy(p);
            // numVertices has one entry per strand, so its length is the number of strands.
            strands += object->getAttributeAs<int>("numVertices")->readable(1.0f).size();
        }
    // Without strands both boxes could be empty and would compare as equal, so the test stops
    // here.
    ASSERT_GT(strands, 0u);
    Imath::Box3f rendered;
    // Written as i + 2 < size because size - 2 would wrap around for an empty list. An incomplete
    // triple at the end is dropped.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        rendered.extendBy(Imath::V3f(points[i], points[i + 1], points[i + 2]));
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(rendered.min[axis], expected.min[axis], 1e-4f) << axis;
        EXPECT_NEAR(rendered.max[axis], expected.max[axis], 1e-4f) << axis;
    }
    std::istringstream ribLines(rib.rib);
    for (std::string line; std::getline(ribLines, line);)
        if (line.rfind("Curves ", 0) == 0)
        {
            // The first bracketed array of a Curves line lists the vertex count of each curve, so
            // its number of words is the number of curves. One line is enough, hence the break:
            // further motion samples would repeat the same curves.
            std::size_t const open = line.find('[');
            std::istringstream counts(line.substr(open + 1, line.find(']') - open - 1));
            std::size_t written = 0;
            for (std::string word; counts >> word;)
                ++written;
            EXPECT_EQ(written, strands);
            break;
        }
}

TEST(RenderCommand, FramesSamplesAndPathsFollowTheWireFormat)
{
    std::string const folder = scratchFolder("render_command_frames");
    std::vector<std::string> lines = scene(folder);
    // The first step names its frame while the scene is at 11.5; the second names its sample time
    // while the scene is at 12. Between them they cover both ways in which frame and time can
    // differ.
    for (std::string const& line : std::vector<std::string>{
             "setAttr zkQuorMaya1.centerSamplesAroundZero 1",
             "setAttr zkQuorMaya1.renderLength 1.5",
             "currentTime 11.5",
             "zkQuorRenderCommand -addstep -frame 12 zkQuorMaya1",
             "currentTime 12",
             "zkQuorRenderCommand -addstep -sampleTime 12.25 zkQuorMaya1",
             "#emit", "zkQuorRenderCommand -emit zkQuorMaya1",
             "#generated", "zkQuorRenderCommand -generateCache zkQuorMaya1",
             "zkQuorRenderCommand -flush",
             "#flushed", "zkQuorRenderCommand -list",
             "#noObject", "zkQuorRenderCommand -addstep",
             // A node deleted while registered is never called again.
             "zkQuorRenderCommand -addstep zkQuorMaya1", "delete zkQuorMaya1",
             "#afterDelete", "zkQuorRenderCommand -list", "zkQuorRenderCommand -flush"})
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::string const emitted = run.marked.at("emit");
    // The second step (12.25) set the frame to 12 by itself.
    EXPECT_NE(emitted.find("--length 1.5 --width 1 --frame 12 "), std::string::npos) << emitted;
    // With frame 12, the times 11.5 and 12.25 become -0.5 and 0.25. Counted from the first step
    // they become 0 and 0.75.
    EXPECT_NE(emitted.find(" --center_samples --samples -0.5 0.25 --motionBlockSamples 0 0.75 --file "),
              std::string::npos)
        << emitted;
    EXPECT_TRUE(std::filesystem::exists(words(emitted).back()));
    // Without -frame the cache is generated for frame 1.
    std::string const generated = run.marked.at("generated");
    // The scene stands at time 12 here, so the suffix shows that the current time is not used.
    // "_1.fur" is 6 characters long.
    EXPECT_EQ(generated.substr(generated.size() - 6), "_1.fur") << generated;
    // An empty list prints no result and so leaves no entry. The "#noObject" marker that follows
    // takes over, which keeps later output from being filed under flushed.
    EXPECT_EQ(run.marked.count("flushed"), 0u) << "an empty list: " << run.marked.at("flushed");
    EXPECT_EQ(run.marked.count("afterDelete"), 0u) << "a deleted node is not listed";

    // The procedural renders the motion block this string describes.
    RibRun const rib = renderRib(emitted, folder);
    ASSERT_EQ(rib.status, 0) << rib.rib;
    EXPECT_NE(rib.rib.find("MotionBegin"), std::string::npos);
}

TEST(RenderCommand, ACacheThatCannotBeWrittenIsAnErrorNotAString)
{
    // The folder QUOR_TMP names is never created, so the cache has nowhere to go. The variable is
    // set in the test process because the host inherits its environment, and it is removed once
    // the host has run.
    std::string const folder = scratchFolder("render_command_unwritable");
    ::setenv("QUOR_TMP", (folder + "/missing").c_str(), 1);
    std::vector<std::string> lines = scene(folder);
    for (std::string const& line : std::vector<std::string>{
             "zkQuorRenderCommand -addstep zkQuorMaya1", "#emit", "zkQuorRenderCommand -emit zkQuorMaya1"})
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    ::unsetenv("QUOR_TMP");
    // 1 is a failed script, whereas a host that did not exit normally would give -1.
    EXPECT_EQ(run.exitCode, 1) << "the failed command fails the script, without a crash: " << run.err;
    EXPECT_EQ(run.marked.count("emit"), 0u);
    EXPECT_TRUE(run.shows("was not written")) << run.err;
}

TEST(RenderCommand, TheArgumentStringOfARegionOfInterestAndOfEscapedPaths)
{
    zkQuorRenderCommand::ArgumentValues values;
    values.density = 1.0f;
    values.length = 1.5f;
    values.width = 0.8f;
    values.frame = 10;
    values.verbosity = 1;
    // Frame 10 turns these times into -0.25, 0 and 0.25, and counting from the first gives 0, 0.25
    // and 0.5.
    values.sampleTimes = {9.75, 10.0, 10.25};
    values.cachePath = zkQuorRenderCommand::escapePath("/caches/fur node.0010.fur");
    EXPECT_EQ(zkQuorRenderCommand::argumentString(values),
              "--density 1 --length 1.5 --width 0.8 --frame 10 --verbosity 1 --samples -0.25 0 0.25 "
              "--motionBlockSamples 0 0.25 0.5 --file /caches/fur%SPACE%node.0010.fur");
    // Backslashes become slashes and each space becomes %SPACE%, which leaves a path that
    // splitting at spaces cannot break.
    EXPECT_EQ(zkQuorRenderCommand::escapePath("C:\\fur dir\\a.fur"), "C:/fur%SPACE%dir/a.fur");

    // With no sample times both options are still written, one right after the other and without
    // values.
    values.sampleTimes.clear();
    values.obeyRegionOfInterest = true;
    // The cast keeps the value a float, the nearest one being -123456.703125. Nine significant
    // digits, enough to tell any two floats apart, print it as -123456.703.
    values.regionOfInterest = MBoundingBox(MPoint(static_cast<double>(-123456.7f), 0, 0), MPoint(1, 2, 3));
    std::string const text = zkQuorRenderCommand::argumentString(values);
    EXPECT_NE(text.find(" --samples --motionBlockSamples --regionOfInterest "), std::string::npos) << text;
    // Every digit of the corner: a rounded minimum would cut the region.
    EXPECT_NE(text.find("-123456.703 0 0 1 2 3 --file"), std::string::npos) << text;
}

} // namespace

// Steps no render takes are refused with their reason (no step is added, the
// frame stays), steps given out of order are emitted in time order and a
// time stepped again is one step.
TEST(RenderCommand, StepsNoRenderTakesAreRefusedAndStepsComeInTimeOrder)
{
    std::string const folder = scratchFolder("render_command_steps");
    std::vector<std::string> lines = scene(folder);
    // The accepted times are 1, 0.75, 1.25 and 1 again. The refused commands stand between them,
    // so the emitted string also shows that a refusal leaves the earlier steps untouched.
    for (std::string const& line : std::vector<std::string>{
             "zkQuorRenderCommand -addstep -sampleTime 1 zkQuorMaya1",
             "zkQuorRenderCommand -addstep -sampleTime 0.75 -frame 1 zkQuorMaya1",
             "zkQuorRenderCommand -addstep -sampleTime 1.25 -frame 1 zkQuorMaya1",
             "zkQuorRenderCommand -addstep -frame nan zkQuorMaya1",
             "zkQuorRenderCommand -addstep -frame inf zkQuorMaya1",
             "zkQuorRenderCommand -addstep -frame 1e308 zkQuorMaya1",
             "zkQuorRenderCommand -addstep -sampleTime nan zkQuorMaya1",
             "zkQuorRenderCommand -addstep -sampleTime -1e10 zkQuorMaya1",
             // A time stepped again replaces its step.
             "zkQuorRenderCommand -addstep -sampleTime 1 -frame 1 zkQuorMaya1",
             "zkQuorRenderCommand -generateCache -frame 1e308 zkQuorMaya1",
             "#emit", "zkQuorRenderCommand -emit zkQuorMaya1"})
        lines.push_back(line);
    HostRun const run = runHost(lines, folder);
    // The script carries on after a failed command, so the exit code is 1 although the last
    // command still gives its result.
    EXPECT_EQ(run.exitCode, 1) << "the refused steps fail the script: " << run.err;
    // The messages print the numbers in short form, so the script's 1e308 is expected back as
    // 1e+308 and -1e10 as -1e+10.
    for (char const* refused : {"zkQuorRenderCommand: -frame nan is not a finite number",
                                "zkQuorRenderCommand: -frame inf is not a finite number",
                                "zkQuorRenderCommand: -frame 1e+308 lies outside the frames a render takes",
                                "zkQuorRenderCommand: -sampleTime nan is not a finite number",
                                "zkQuorRenderCommand: -sampleTime -1e+10 lies outside the frames a render takes"})
        EXPECT_TRUE(run.shows(refused)) << refused << ": " << run.err;
    std::string const emitted = run.marked.at("emit");
    EXPECT_NE(emitted.find(" --frame 1 "), std::string::npos) << emitted;
    // Four accepted steps leave three times: 0.75, 1 and 1.25. Less frame 1 they are -0.25, 0 and
    // 0.25; less the first time they are 0, 0.25 and 0.5.
    EXPECT_NE(emitted.find(" --samples -0.25 0 0.25 --motionBlockSamples 0 0.25 0.5 --file "), std::string::npos)
        << emitted;
    // 2147483648 is 2 to the power of 31, the magnitude an out-of-range number typically shows
    // once forced into a 32-bit integer. Searching without a sign finds the negative form too.
    EXPECT_EQ(emitted.find("2147483648"), std::string::npos) << emitted;
    RibRun const rib = renderRib(emitted, folder);
    EXPECT_EQ(rib.status, 0) << "the procedural takes the steps: " << rib.rib;
}
