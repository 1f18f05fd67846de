// The context command creates the groom brush tool, edits and queries every
// setting by short and long flag, runs the groom actions, and reports
// arguments it cannot read, and takes the fallback of a flag for values
// outside its words.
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
    // strtod reports where it stopped, which tells a whole number from text that just starts like
    // one.
    char* endA = nullptr;
    char* endB = nullptr;
    double const a = std::strtod(answer.c_str(), &endA);
    double const b = std::strtod(expected.c_str(), &endB);
    // Both texts must be used up to their end to count as numbers: "2.5" and "2.500000" then
    // agree, while "1,0,1" stops at the first comma and is compared as text. The emptiness checks
    // are needed because an empty text also ends at once and would pass for the number 0.
    if (!answer.empty() && !expected.empty() && *endA == '\0' && *endB == '\0')
        EXPECT_NEAR(a, b, 1e-6) << answer;
    else
        EXPECT_EQ(answer, expected);
}

// One row drives two tests: defaultAnswer is checked on a new tool, and the pair of edit and
// answer on tools that were given the value, once by the long name and once by the short one.
struct Flag
{
    char const* shortName;
    char const* longName;
    char const* defaultAnswer;
    // Pasted into the command as it stands, so a value with a space or commas brings its own
    // quotes.
    char const* edit;   // argument given
    // Can differ from the argument: the quotes are gone, and "false" and "true" are answered as 0
    // and 1.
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

// Adds nothing to the base fixture but gives these tests a suite name of their own.
class GroomToolCommand : public GroomTool
{
};

TEST_F(GroomToolCommand, ANewToolAnswersTheDefaults)
{
    // Without a mode flag the command creates a context and answers its name, which must not
    // collide with the tool the fixture already made.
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
    // Brush mode 0 with tool mode 0 is the comb, so a new tool shows the comb's icon.
    EXPECT_EQ(context->image(MPxContext::kImage1), MString("zkQuor_comb.png"));
}

TEST_F(GroomToolCommand, EverySettingIsEditedAndQueriedByEitherName)
{
    for (bool useShort : {false, true})
        for (Flag const& flag : kSettings)
        {
            SCOPED_TRACE(std::string(flag.longName) + (useShort ? " (short)" : ""));
            std::string const name = std::string("-") + (useShort ? flag.shortName : flag.longName);
            // The flag is given while a new context is created, which checks that creation applies
            // settings and not just edit mode.
            std::string const made = run("zkQuorGroomCtxCommand " + name + " " + flag.edit);
            expectAnswer(run("zkQuorGroomCtxCommand -q " + name + " " + made), flag.answer);
            // Edit mode on the tool in use.
            run("zkQuorGroomCtxCommand -e " + name + " " + flag.edit + " " + toolName);
            // The fixture's tool is not reset between rows, so its settings add up. That does no
            // harm here, since a row reads back just the flag it has set.
            expectAnswer(run("zkQuorGroomCtxCommand -q " + name + " " + toolName), flag.answer);
        }
}

TEST_F(GroomToolCommand, ValuesOutsideAFlagsWordsTakeItsFallback)
{
    // Texts are compared exactly, case included; any other text selects the
    // fallback. A negative radius is stored as 0; a brush mode outside the
    // four families and a malformed falloff text are kept as given.
    struct Case
    {
        char const* flag;
        char const* given;
        char const* answer;
    };
    // The order of the rows matters, as all of them edit the same tool. A row that expects a
    // fallback comes after one that set something else: Y is stored before "Q" must give None, and
    // Z before "y" must. An edit that merely ignored the unknown word would still answer the
    // earlier value.
    Case const cases[] = {
        {"-brushMirrorAxis", "Y", "Y"},
        {"-brushMirrorAxis", "Q", "None"},
        {"-brushMirrorAxis", "Z", "Z"},
        {"-brushMirrorAxis", "y", "None"},
        {"-brushMirrorAxis", "X", "X"},
        {"-brushMirrorAxis", "None", "None"},
        {"-sculptMirrorStyle", "Screen", "Screen"},
        {"-sculptMirrorStyle", "screen", "World"},
        {"-updateFrequency", "\"On Release\"", "On Release"},
        {"-updateFrequency", "\"on release\"", "Always"},
        {"-updateFrequency", "\"On Release\"", "On Release"},
        {"-updateFrequency", "bogus", "Always"},
        {"-brushRadius", "-5", "0"},
        {"-brushRadius", "0", "0"},
        {"-brushMode", "99", "99"},
        {"-brushMode", "3", "3"},
        {"-brushFalloffCurve", "garbage", "garbage"},
        {"-brushFalloffCurve", "\"0.2,0\"", "0.2,0"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.flag) + " " + c.given);
        // Errors shown by earlier commands are removed, so the check below sees those of this edit
        // alone.
        QuorHost::clearDisplay();
        MStatus const status = MGlobal::executeCommand(
            MString((std::string("zkQuorGroomCtxCommand -e ") + c.flag + " " + c.given + " " + toolName).c_str()));
        // Taking a fallback is no failure: the command succeeds and shows no error.
        EXPECT_TRUE(status == MStatus::kSuccess);
        EXPECT_TRUE(QuorHost::displayedErrors().empty());
        expectAnswer(run(std::string("zkQuorGroomCtxCommand -q ") + c.flag + " " + toolName), c.answer);
    }
    // An axis given as other text turns mirroring off and mirrors across X.
    run("zkQuorGroomCtxCommand -e -brushMirrorAxis Z " + toolName);
    run("zkQuorGroomCtxCommand -e -brushMirrorAxis other " + toolName);
    // The Z edit had turned mirroring on with axis 2, so the unknown word has to reset both the
    // switch and the axis, not just one of them.
    EXPECT_FALSE(tool->mirrorEnabled);
    EXPECT_EQ(tool->brushMirrorAxis, 0);
    // A malformed falloff counts only whole triples: two numbers give no ramp.
    ZK::Curve<float> ramp;
    // Four numbers hold one whole triple and a leftover 7, which is dropped. The one triple gives
    // a ramp of 3 entries.
    run("zkQuorGroomCtxCommand -e -brushFalloffCurve \"1,0.5,1,7\" " + toolName);
    tool->getBrushFalloffCurve(ramp);
    EXPECT_EQ(ramp.count(), 3u);
    run("zkQuorGroomCtxCommand -e -brushFalloffCurve \"0.2,0\" " + toolName);
    // The same ramp object is passed again with 3 entries in it, so the call must also empty what
    // it was given.
    tool->getBrushFalloffCurve(ramp);
    EXPECT_EQ(ramp.count(), 0u);
}

TEST_F(GroomToolCommand, NumbersThatAreNoNumbersAreRefusedAndChangeNothing)
{
    // nan or inf would spread through every strand a stroke touches.
    char const* const flags[] = {"-brushRadius", "-brushStrength", "-brushSoftness", "-scatterDensity", "-tangentVWeight"};
    // These words do read as floating-point values, so a check for unreadable text does not stop
    // them and a separate test for finite values is needed.
    char const* const values[] = {"nan", "inf", "-inf"};
    for (char const* flag : flags)
        for (char const* value : values)
        {
            SCOPED_TRACE(std::string(flag) + " " + value);
            // Read anew for each value, as the reference for the check that the refused edit left
            // the setting alone.
            std::string const before = run(std::string("zkQuorGroomCtxCommand -q ") + flag + " " + toolName);
            QuorHost::clearDisplay();
            MStatus const status = MGlobal::executeCommand(
                MString((std::string("zkQuorGroomCtxCommand -e ") + flag + " " + value + " " + toolName).c_str()));
            EXPECT_FALSE(status == MStatus::kSuccess);
            auto const& errors = QuorHost::displayedErrors();
            // Looks through all displayed lines for one that has both the flag as it was typed,
            // followed by a colon, and the reason, so further errors from the host do not disturb
            // the test.
            EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](std::string const& line) {
                return line.find(std::string(flag) + ": ") != std::string::npos &&
                       line.find("is not accepted; it takes a finite number") != std::string::npos;
            })) << (errors.empty() ? std::string("no error") : errors.front());
            EXPECT_EQ(run(std::string("zkQuorGroomCtxCommand -q ") + flag + " " + toolName), before);
        }
}

TEST_F(GroomToolCommand, UnreadableArgumentsStopTheEditWithTheirMessage)
{
    struct Case
    {
        char const* flag;
        char const* message;
    };
    // The flags listed take a number or a switch. Those that take text, such as the mirror axis or
    // the falloff, are absent because they accept whatever text they get.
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
        // "abc" is neither a number nor a switch word, so it is unreadable for all the flags
        // listed.
        MStatus const status =
            MGlobal::executeCommand(MString((std::string("zkQuorGroomCtxCommand -e ") + c.flag + " abc " + toolName).c_str()));
        EXPECT_FALSE(status == MStatus::kSuccess);
        auto const& errors = QuorHost::displayedErrors();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](std::string const& line) { return line.find(c.message) != std::string::npos; }));
    }
    // Flags before the unreadable one keep their values; flags after it are not read.
    MGlobal::executeCommand(MString(("zkQuorGroomCtxCommand -e -brushMode 3 -toolMode x -brushRadius 4 " + toolName).c_str()));
    // Mode 3 is the sculpt family, stored before the reading stopped at the tool mode. The radius
    // still has its default of 1 because the 4 came after that point.
    EXPECT_EQ(tool->brushMode, zkQuorBrushEvent::BrushMode::Sculpt);
    EXPECT_EQ(tool->brushRadius, 1.0f);
}

TEST_F(GroomToolCommand, ActionsRunOnTheGroomWithTheSettingsBeforeTheCall)
{
    // The reference that the undo further down has to restore exactly.
    StrandState const start = stateOf(*output());
    std::size_t const undo = groom->undoCount();

    // A fill combs every strand with the old radius; the new one applies later.
    run("zkQuorGroomCtxCommand -e -fill -brushRadius 3 " + toolName);
    // A fill counts as one step however many strands it changes, which is why the single undo
    // below is enough.
    EXPECT_EQ(groom->undoCount(), undo + 1);
    EXPECT_FLOAT_EQ(tool->brushRadius, 3.0f);
    StrandState const filled = stateOf(*output());
    EXPECT_FALSE(filled == start);

    run("zkQuorGroomCtxCommand -e -undo " + toolName);
    EXPECT_TRUE(stateOf(*output()) == start);
    run("zkQuorGroomCtxCommand -e -redo " + toolName);
    // Redo has to give the filled strands back, not fill again with the radius of 3 that the tool
    // has by now.
    EXPECT_TRUE(stateOf(*output()) == filled);

    std::set<unsigned long> some{1, 2, 3};
    groom->setSelected(some);
    run("zkQuorGroomCtxCommand -e -invertSelection " + toolName);
    std::set<unsigned long> selected;
    groom->getSelected(selected);
    // The groom has 81 strands, so inverting a selection of 3 leaves 78 selected. Strand 2 was in
    // the old selection and must be missing from the new one.
    EXPECT_EQ(selected.size(), 78u);
    EXPECT_EQ(selected.count(2), 0u);
    run("zkQuorGroomCtxCommand -e -deselectAll " + toolName);
    EXPECT_FALSE(groom->anySelected());

    // Mirroring goes across the axis the tool had before the call (X here),
    // also when mirroring is off.
    std::size_t const snapshots = groom->undoCount();
    run("zkQuorGroomCtxCommand -e -mirrorStrands -brushMirrorAxis Z " + toolName);
    // One more snapshot shows that the mirroring ran although the tool had it switched off at that
    // moment.
    EXPECT_EQ(groom->undoCount(), snapshots + 1);
    EXPECT_TRUE(tool->mirrorEnabled);
    // The axis flag takes effect after the action: it switches mirroring on and stores Z as 2,
    // where X is 0.
    EXPECT_EQ(tool->brushMirrorAxis, 2);

    // Without a groom the actions do nothing and the command succeeds.
    std::string const idle = run("zkQuorGroomCtxCommand");
    // The new context was created but not made the current tool. All six actions go into one call,
    // so one that failed without a groom would make the whole command fail.
    run("zkQuorGroomCtxCommand -e -undo -redo -fill -deselectAll -invertSelection -mirrorStrands " + idle);
}

TEST_F(GroomToolCommand, SeveralQueryFlagsAnswerTheLastInQueryOrder)
{
    run("zkQuorGroomCtxCommand -e -tm 5 -br 2 " + toolName);
    // The answer is the radius although the tool mode was typed last. The order in which the
    // command goes through its flags decides, not the order in the call.
    expectAnswer(run("zkQuorGroomCtxCommand -q -br -tm " + toolName), "2");
    // An action has no value to report, so querying it gives an empty answer.
    expectAnswer(run("zkQuorGroomCtxCommand -q -fill " + toolName), "");
}

TEST_F(GroomToolCommand, EditsAndQueriesNeedAContextOfTheCommand)
{
    EXPECT_FALSE(MGlobal::executeCommand("zkQuorGroomCtxCommand -q -br noSuchTool") == MStatus::kSuccess);
    // Without a mode flag the trailing name is the name for a new context, so one that is taken
    // makes the call fail instead of editing the existing tool.
    EXPECT_FALSE(MGlobal::executeCommand(MString(("zkQuorGroomCtxCommand " + toolName).c_str())) == MStatus::kSuccess)
        << "a context of that name exists already";
    // A free name is taken for the new context, and the query below finds the tool under it with
    // the radius given at creation.
    EXPECT_TRUE(MGlobal::executeCommand("zkQuorGroomCtxCommand -br 2 namedTool") == MStatus::kSuccess);
    expectAnswer(run("zkQuorGroomCtxCommand -q -br namedTool"), "2");
}
