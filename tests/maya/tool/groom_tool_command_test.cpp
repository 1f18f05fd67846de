// The context command creates the groom brush tool, edits and queries every
// setting by short and long flag, runs the groom actions, and reports
// arguments it cannot read and values a flag does not take.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <quorhost/QuorHostControl.h>
#include <quorhost/QuorHostTools.h>

#include "tool_test_support.h"

namespace
{

// Equal as numbers when both are numbers, else as text.
void expectAnswer(std::string const& answer, std::string const& expected)
{
    char* endA = nullptr;
    char* endB = nullptr;
    double const a = std::strtod(answer.c_str(), &endA);
    double const b = std::strtod(expected.c_str(), &endB);
    if (!answer.empty() && !expected.empty() && *endA == '\0' && *endB == '\0')
        EXPECT_NEAR(a, b, 1e-6) << answer;
    else
        EXPECT_EQ(answer, expected);
}

struct Flag
{
    char const* shortName;
    char const* longName;
    char const* defaultAnswer;
    char const* edit;   // argument given
    char const* answer; // query answer after the edit
};

// Every setting of the tool.
Flag const kSettings[] = {
    {"bm", "brushMode", "0", "2", "2"},
    {"sm", "sculptMirrorStyle", "World", "Screen", "Screen"},
    {"tm", "toolMode", "0", "7", "7"},
    {"br", "brushRadius", "1", "2.5", "2.5"},
    {"bs", "brushStrength", "1", "-3.5", "-3.5"},
    {"bsf", "brushSoftness", "0.5", "0.25", "0.25"},
    {"bsr", "brushRandomness", "0", "0.75", "0.75"},
    {"bma", "brushMirrorAxis", "None", "Y", "Y"},
    {"osn", "obeySurfaceNormal", "1", "false", "0"},
    {"dsc", "disableSurfaceCollision", "0", "true", "1"},
    {"sd", "scatterDensity", "3", "7.5", "7.5"},
    {"pvl", "paintValue", "0.5", "0.125", "0.125"},
    {"bts", "brushTipStrength", "1", "0.3", "0.3"},
    {"bbs", "brushBaseStrength", "1", "0.6", "0.6"},
    {"upd", "updateFrequency", "Always", "\"On Release\"", "On Release"},
    {"tuw", "tangentUWeight", "1", "0.2", "0.2"},
    {"tvw", "tangentVWeight", "1", "0.4", "0.4"},
    {"bfo", "brushFalloffCurve", "0.2,0,2,1,1,2", "\"1,0,1,0,1,1\"", "1,0,1,0,1,1"},
};

} // namespace

class GroomToolCommand : public GroomTool
{
};

TEST_F(GroomToolCommand, ANewToolAnswersTheDefaults)
{
    std::string const fresh = run("zkQuorGroomCtxCommand");
    EXPECT_NE(fresh, toolName);
    for (Flag const& flag : kSettings)
    {
        SCOPED_TRACE(flag.longName);
        expectAnswer(run(std::string("zkQuorGroomCtxCommand -q -") + flag.longName + " " + fresh), flag.defaultAnswer);
    }
    MPxContext* context = QuorHost::findContext(fresh);
    ASSERT_NE(context, nullptr);
    MString className;
    context->getClassName(className);
    EXPECT_EQ(className, MString("zkQuorGroomContext"));
    EXPECT_EQ(context->titleString(), MString("Quor Groom"));
    EXPECT_EQ(context->image(MPxContext::kImage1), MString("zkQuor_comb.png"));
}

TEST_F(GroomToolCommand, EverySettingIsEditedAndQueriedByEitherName)
{
    for (bool useShort : {false, true})
        for (Flag const& flag : kSettings)
        {
            SCOPED_TRACE(std::string(flag.longName) + (useShort ? " (short)" : ""));
            std::string const name = std::string("-") + (useShort ? flag.shortName : flag.longName);
            std::string const made = run("zkQuorGroomCtxCommand " + name + " " + flag.edit);
            expectAnswer(run("zkQuorGroomCtxCommand -q " + name + " " + made), flag.answer);
            // Edit mode on the tool in use.
            run("zkQuorGroomCtxCommand -e " + name + " " + flag.edit + " " + toolName);
            expectAnswer(run("zkQuorGroomCtxCommand -q " + name + " " + toolName), flag.answer);
        }
}

TEST_F(GroomToolCommand, ValuesAFlagDoesNotTakeAreRefusedWithWhatItTakes)
{
    struct Case
    {
        char const* flag;
        char const* given;   // on the command line
        char const* shown;   // in the message
        char const* takes;
    };
    char const* const modes = "0 (comb), 1 (paint), 2 (populate) or 3 (sculpt)";
    char const* const ramp = "triples of value, position and interpolation (a whole number from 0 to 4), all "
                             "separated by commas, such as \"0.2,0,2,1,1,2\"";
    Case const cases[] = {
        {"-brushMirrorAxis", "Q", "\"Q\"", "X, Y, Z or None"},
        {"-brushMirrorAxis", "y", "\"y\"", "X, Y, Z or None"},
        {"-sculptMirrorStyle", "screen", "\"screen\"", "World or Screen"},
        {"-updateFrequency", "bogus", "\"bogus\"", "Always or On Release"},
        {"-updateFrequency", "\"on release\"", "\"on release\"", "Always or On Release"},
        {"-brushRadius", "-5", "-5", "a number of 0 or more"},
        {"-brushMode", "99", "99", modes},
        {"-brushMode", "4", "4", modes},
        {"-brushFalloffCurve", "garbage", "\"garbage\"", ramp},
        {"-brushFalloffCurve", "\"0.2,0\"", "\"0.2,0\"", ramp},
        {"-brushFalloffCurve", "\"1,0,7\"", "\"1,0,7\"", ramp},
        {"-brushFalloffCurve", "\"1,0,1.5\"", "\"1,0,1.5\"", ramp},
        {"-brushFalloffCurve", "\"1,x,1\"", "\"1,x,1\"", ramp},
        {"-brushFalloffCurve", "\"1,0,1,,2,1\"", "\"1,0,1,,2,1\"", ramp},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.flag) + " " + c.given);
        std::string const before = run(std::string("zkQuorGroomCtxCommand -q ") + c.flag + " " + toolName);
        QuorHost::clearDisplay();
        MStatus const status = MGlobal::executeCommand(
            MString((std::string("zkQuorGroomCtxCommand -e ") + c.flag + " " + c.given + " " + toolName).c_str()));
        EXPECT_FALSE(status == MStatus::kSuccess);
        std::string const message = std::string(c.flag) + ": " + c.shown + " is not accepted; it takes " + c.takes;
        auto const& errors = QuorHost::displayedErrors();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](std::string const& line) { return line.find(message) != std::string::npos; }))
            << (errors.empty() ? std::string("no error") : errors.front());
        EXPECT_EQ(run(std::string("zkQuorGroomCtxCommand -q ") + c.flag + " " + toolName), before)
            << "the setting keeps its value";
    }

    // The values each flag takes, the edges among them.
    struct Taken
    {
        char const* flag;
        char const* given;
        char const* answer;
    };
    Taken const taken[] = {
        {"-brushMirrorAxis", "X", "X"},         {"-brushMirrorAxis", "None", "None"},
        {"-sculptMirrorStyle", "Screen", "Screen"}, {"-updateFrequency", "Always", "Always"},
        {"-brushRadius", "0", "0"},             {"-brushMode", "3", "3"},
        {"-brushFalloffCurve", "\"1,0.5,1\"", "1,0.5,1"},
    };
    for (Taken const& t : taken)
    {
        SCOPED_TRACE(std::string(t.flag) + " " + t.given);
        run(std::string("zkQuorGroomCtxCommand -e ") + t.flag + " " + t.given + " " + toolName);
        expectAnswer(run(std::string("zkQuorGroomCtxCommand -q ") + t.flag + " " + toolName), t.answer);
    }
    // Strengths are not clamped.
    run("zkQuorGroomCtxCommand -e -brushStrength 40 " + toolName);
    EXPECT_EQ(tool->brushStrength, 40.0f);
}

TEST_F(GroomToolCommand, UnreadableArgumentsStopTheEditWithTheirMessage)
{
    struct Case
    {
        char const* flag;
        char const* message;
    };
    Case const cases[] = {
        {"-brushMode", "brushMode flag parsing failed."},
        {"-toolMode", "toolMode flag parsing failed."},
        {"-brushRadius", "brushRadius flag parsing failed."},
        {"-brushStrength", "brushStrength flag parsing failed."},
        {"-brushSoftness", "brushSoftness flag parsing failed."},
        {"-brushRandomness", "brushRandomness flag parsing failed."},
        {"-obeySurfaceNormal", "obeySurfaceNormal flag parsing failed."},
        {"-disableSurfaceCollision", "disableSurfaceCollision flag parsing failed."},
        {"-scatterDensity", "scatterDensity flag parsing failed."},
        {"-paintValue", "paintValue flag parsing failed."},
        {"-brushTipStrength", "brushTipStrength flag parsing failed."},
        {"-brushBaseStrength", "brushBaseStrength flag parsing failed."},
        {"-tangentUWeight", "tangentUWeight flag parsing failed."},
        {"-tangentVWeight", "tangentVWeight flag parsing failed."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.flag);
        QuorHost::clearDisplay();
        MStatus const status =
            MGlobal::executeCommand(MString((std::string("zkQuorGroomCtxCommand -e ") + c.flag + " abc " + toolName).c_str()));
        EXPECT_FALSE(status == MStatus::kSuccess);
        auto const& errors = QuorHost::displayedErrors();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](std::string const& line) { return line.find(c.message) != std::string::npos; }));
    }
    // Flags before the unreadable one keep their values; flags after it are not read.
    MGlobal::executeCommand(MString(("zkQuorGroomCtxCommand -e -brushMode 3 -toolMode x -brushRadius 4 " + toolName).c_str()));
    EXPECT_EQ(tool->brushMode, zkQuorBrushEvent::BrushMode::Sculpt);
    EXPECT_EQ(tool->brushRadius, 1.0f);
}

TEST_F(GroomToolCommand, ActionsRunOnTheGroomWithTheSettingsBeforeTheCall)
{
    StrandState const start = stateOf(*output());
    std::size_t const undo = groom->undoCount();

    // A fill combs every strand with the old radius; the new one applies later.
    run("zkQuorGroomCtxCommand -e -fill -brushRadius 3 " + toolName);
    EXPECT_EQ(groom->undoCount(), undo + 1);
    EXPECT_FLOAT_EQ(tool->brushRadius, 3.0f);
    StrandState const filled = stateOf(*output());
    EXPECT_FALSE(filled == start);

    run("zkQuorGroomCtxCommand -e -undo " + toolName);
    EXPECT_TRUE(stateOf(*output()) == start);
    run("zkQuorGroomCtxCommand -e -redo " + toolName);
    EXPECT_TRUE(stateOf(*output()) == filled);

    std::set<unsigned long> some{1, 2, 3};
    groom->setSelected(some);
    run("zkQuorGroomCtxCommand -e -invertSelection " + toolName);
    std::set<unsigned long> selected;
    groom->getSelected(selected);
    EXPECT_EQ(selected.size(), 78u);
    EXPECT_EQ(selected.count(2), 0u);
    run("zkQuorGroomCtxCommand -e -deselectAll " + toolName);
    EXPECT_FALSE(groom->anySelected());

    // Mirroring goes across the axis the tool had before the call (X here),
    // also when mirroring is off.
    std::size_t const snapshots = groom->undoCount();
    run("zkQuorGroomCtxCommand -e -mirrorStrands -brushMirrorAxis Z " + toolName);
    EXPECT_EQ(groom->undoCount(), snapshots + 1);
    EXPECT_TRUE(tool->mirrorEnabled);
    EXPECT_EQ(tool->brushMirrorAxis, 2);

    // Without a groom the actions do nothing and the command succeeds.
    std::string const idle = run("zkQuorGroomCtxCommand");
    run("zkQuorGroomCtxCommand -e -undo -redo -fill -deselectAll -invertSelection -mirrorStrands " + idle);
}

TEST_F(GroomToolCommand, SeveralQueryFlagsAnswerTheLastInQueryOrder)
{
    run("zkQuorGroomCtxCommand -e -tm 5 -br 2 " + toolName);
    expectAnswer(run("zkQuorGroomCtxCommand -q -br -tm " + toolName), "2");
    expectAnswer(run("zkQuorGroomCtxCommand -q -fill " + toolName), "");
}

TEST_F(GroomToolCommand, EditsAndQueriesNeedAContextOfTheCommand)
{
    EXPECT_FALSE(MGlobal::executeCommand("zkQuorGroomCtxCommand -q -br noSuchTool") == MStatus::kSuccess);
    EXPECT_FALSE(MGlobal::executeCommand(MString(("zkQuorGroomCtxCommand " + toolName).c_str())) == MStatus::kSuccess)
        << "a context of that name exists already";
    EXPECT_TRUE(MGlobal::executeCommand("zkQuorGroomCtxCommand -br 2 namedTool") == MStatus::kSuccess);
    expectAnswer(run("zkQuorGroomCtxCommand -q -br namedTool"), "2");
}
