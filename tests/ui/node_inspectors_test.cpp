// Node inspectors built from type information: every registered node and
// sampler type gets an inspector whose rows edit the description through
// the editor's transactions, one undo step per edit.
#include "samplers/zkQuorCurveSampler.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QStackedLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include "editor_test_support.h"
#include "framework/zkQuorTypeRegistry.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphElementIndex.h"
#include "zkQuorGraphItems.h"
#include "zkQuorNodeInspector.h"
#include "zkQuorParameterCollectionEditor.h"
#include "zkQuorParameterEditor.h"
#include "zkQuorParameterInspector.h"
#include "samplers/zkQuorCurveSampler.h"
#include "zkQuorExprCurve.h"
#include "zkQuorExprEditor.h"
#include "zkQuorNoiseInspector.h"
#include "zkQuorNoisePreview.h"
#include "zkQuorParameterWidgets.h"
#include "zkQuorSamplerInspectors.h"

namespace
{

using ZK::ParameterInfo;

// The fixture base supplies the editor, the graph and the lookups by name; the two helpers here
// add the steps the tests share: create a node, then select it and open its inspector. Tests keep
// node IDs rather than names, since some edits rename a node.
class NodeInspectors : public UiTest::SpreadEditorFixture
{
protected:
    // A new node of that type under the example's nodes.
    ZK::ID createBelow(std::string const& type)
    {
        ZK::QuorGraphEditor::CreateOptions options;
        options.hasPosition = 1;
        options.position = QPointF(0, 300);
        // The name is left empty, so the caller has just the returned ID to find the node by. The
        // ID is handed on unchecked.
        return editor->createNode("", type, options);
    }
    // The default argument lets a plain inspect(id) ask for the type-driven inspector. Tests of a
    // special inspector name its class, and the result is null when the window shows another kind,
    // so callers assert it before use.
    template <class Inspector = ZK::QuorDefaultGraphNodeInspector>
    Inspector* inspect(ZK::ID const& id)
    {
        // Clearing first leaves the requested element as the whole selection. Nodes selected by an
        // earlier call would otherwise be inspected along with it.
        editor->clearSelection();
        // The ID must belong to an item the scene already shows, because the lookup result is
        // dereferenced at once.
        editor->scene()->itemIndex().getItem(id)->setSelected(true);
        editor->showInspector();
        // Events queued by the selection and by opening the window are handled before the current
        // inspector is read, so the cast looks at the settled state.
        QApplication::processEvents();
        return dynamic_cast<Inspector*>(editor->currentInspector().data());
    }
};

// The row of a parameter wherever the inspector shows it.
ZK::QuorParameterEditor* rowOf(QWidget* inspector, std::string const& name)
{
    // findChildren searches the whole widget tree, so collection editors nested inside other pages
    // are reached too. The first one that knows the name wins, and null means that the inspector
    // shows no row for it.
    for (auto* pages : inspector->findChildren<ZK::QuorParameterCollectionEditor*>())
    {
        if (ZK::QuorParameterEditor* row = pages->getParameterEditor(QString::fromStdString(name)))
            return row;
    }
    return nullptr;
}

// The parameter a test edits: a number where there is one, else a switch, a
// vector or a text; only parameters the inspector shows a row for.
ParameterInfo const* editable(ZK::TypeInfo const& info, QWidget* inspector)
{
    // The type is the outer loop, so the order of this list outranks the order of the parameters:
    // with a switch declared first and an integer second, the integer is chosen.
    for (ZK::ParameterType const wanted : {ZK::kParameterFloat, ZK::kParameterInt, ZK::kParameterBoolean,
                                           ZK::kParameterVector, ZK::kParameterColor, ZK::kParameterString})
    {
        for (ParameterInfo const& parameter : info.parameters)
        {
            // The row lookup comes last because it walks the widget tree; type and visibility rule
            // out most candidates more cheaply. The returned pointer refers into the caller's type
            // information and is valid as long as that is.
            if (parameter.type == wanted && !parameter.hidden && rowOf(inspector, parameter.name))
                return &parameter;
        }
    }
    // A type whose visible parameters are all of other kinds, such as points, ends here, and the
    // caller passes over it.
    return nullptr;
}

// A value other than current for a parameter of this type.
QString otherValue(ParameterInfo const& parameter, QString const& current)
{
    // Each case has two fixed texts and returns the second when the first is already the current
    // one. A float at "0.25" becomes "0.5", and a float at "7" becomes "0.25".
    switch (parameter.type)
    {
    case ZK::kParameterInt:
        // With options the value stays within 0 and 1, the first two numbers of an enumeration: a
        // current "2" gives "1", and a current "1" gives "0".
        if (!parameter.enumOptions.empty())
            return current == "1" ? "0" : "1";
        return current == "3" ? "4" : "3";
    case ZK::kParameterFloat:
        return current == "0.25" ? "0.5" : "0.25";
    case ZK::kParameterVector:
    case ZK::kParameterColor:
    case ZK::kParameterPoint:
        return current == "[0.5, 0.25, 0.125]" ? "[0.25, 0.5, 0.125]" : "[0.5, 0.25, 0.125]";
    default:
        // Texts end up here. So would switches, but the test below clicks their check box instead
        // of asking for a text.
        return current == "edited" ? "edited again" : "edited";
    }
}

TEST_F(NodeInspectors, EveryRegisteredTypeIsEditedThroughItsInspectorWithUndo)
{
    std::shared_ptr<zkQuorTypeRegistry> const registry = context->typeRegistry();
    // A graph holding one node of every type.
    std::vector<std::pair<ZK::TypeInfo, ZK::ID>> nodes;
    // The nodes are all created before the first is inspected, so the undo index read later for
    // each edit is not disturbed by further creations.
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        // The information is copied, so the list below holds its own, and pointers to parameters
        // found in it stay valid throughout the second loop.
        ZK::TypeInfo const info = *registry->getTypeInfo(i);
        ZK::QuorGraphEditor::CreateOptions options;
        options.hasPosition = 1;
        // Eight nodes to a row: the integer division gives the row and the remainder the column.
        // Node 10 is in column 2 of row 1, at (400, 550).
        options.position = QPointF(200.0 * (i % 8), 400.0 + 150.0 * (i / 8));
        ZK::ID const id = editor->createNode("", info.typeName, options);
        ASSERT_FALSE(id.isNil()) << info.typeName;
        nodes.emplace_back(info, id);
    }
    // Guards against a registry that is nearly empty, with which the loop below would pass without
    // having checked much.
    ASSERT_GT(nodes.size(), 10u);

    int edited = 0;
    QStringList shots = {"grow", "scatter", "noise", "expression"};
    for (auto const& [info, id] : nodes)
    {
        SCOPED_TRACE(info.typeName);
        // The common base class is asked for here because the types differ in their inspectors;
        // the narrower kinds are told apart by the casts that follow.
        auto* inspector = inspect<ZK::QuorGraphNodeInspector>(id);
        ASSERT_TRUE(inspector);
        EXPECT_EQ(editor->inspectorWindow()->windowTitle(), "Inspector");
        EXPECT_EQ(inspector->elementNameInspector()->typeName(), info.typeName);
        // Default inspectors show the type's parameters; the noise inspector
        // only its placement on the first page.
        auto* byType = dynamic_cast<ZK::QuorDefaultGraphNodeInspector*>(inspector);
        if (byType && !dynamic_cast<ZK::QuorGraphNoiseSamplerInspector*>(inspector))
        {
            EXPECT_EQ(byType->parameters().parameters.size(), info.parameters.size());
        }
        if (shots.contains(QString::fromStdString(info.typeName)))
            UiTest::saveScreenshot(editor->inspectorWindow(), QStringLiteral("inspector_%1").arg(info.typeName.c_str()));

        // From here on one parameter is edited per type: snapshot, edit, compare, undo, compare
        // again. Types without a suitable row have still had their title and type name checked
        // above.
        ParameterInfo const* parameter = editable(info, inspector);
        if (!parameter)
            continue;
        ZK::QuorParameterEditor* row = rowOf(inspector, parameter->name);
        ASSERT_TRUE(row) << parameter->name;
        std::string const before = xml();
        int const steps = editor->undoIndex();
        ZK::QuorParameterWidget* widget = row->editorWidget();
        // A click on a check box is a complete edit in itself. The other widgets report values
        // while they are being changed, so they need the start and end of an interaction around
        // the update.
        if (auto* boolean = dynamic_cast<ZK::QuorBooleanParameterWidget*>(widget))
        {
            boolean->checkBox()->click();
        }
        else
        {
            widget->startInteraction();
            // The new value is worked out from what the widget shows now. Writing the shown value
            // again would leave the description unchanged and fail the comparison below.
            widget->updateValue(otherValue(*parameter, widget->value()));
            widget->endInteraction();
        }
        std::string const after = xml();
        EXPECT_NE(after, before) << parameter->name;
        // The whole interaction has to count as exactly one step; a step for each reported value
        // would raise the index further.
        EXPECT_EQ(editor->undoIndex(), steps + 1) << parameter->name;
        // The refreshed row shows what was stored.
        QString const stored = QString::fromStdString(
            description().items().getElement(id, true).asParameters().getParameter(parameter->name).getValue<std::string>(""));
        EXPECT_EQ(row->value(), stored);
        editor->undo();
        // The comparison is of the complete text, so an undo that left something behind, such as
        // an entry for a parameter that had none before, would fail here.
        EXPECT_EQ(xml(), before) << parameter->name;
        ++edited;
    }
    std::printf("inspected %zu types, edited a parameter in %d\n", nodes.size(), edited);
    // Counts the edits, not the types, since the loop skips types without an editable row and
    // could otherwise pass with hardly an edit made.
    EXPECT_GT(edited, 10);
}

TEST_F(NodeInspectors, FloatCurveRampIsStoredInTheConfigAsOneStep)
{
    ZK::ID const curve = createBelow("curve");
    auto* inspector = inspect<ZK::QuorGraphFloatCurveSamplerInspector>(curve);
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(inspector->curveEditor());
    // The pointer is kept for the whole test, so the checks after the undo also require that the
    // open curve editor keeps its scene when the description changes.
    ZK::CurveScene* scene = inspector->curveEditor()->scene();
    std::vector<ZK::QuorRampPoint> stored;
    ZK::QuorRampText::read(description().items().getNode(curve, true).config(), stored);
    EXPECT_EQ(scene->cvs.size(), stored.size());
    std::size_t const before = scene->cvs.size();
    // The raw text is kept as well as the number of points: the undo must bring back the
    // configuration character by character.
    std::string const config = description().items().getNode(curve, true).config();
    int const steps = editor->undoIndex();
    // A gesture: press, change, release.
    emit scene->interactionStarted();
    scene->addPoint(0.25, 0.75, ZK::T_INTERP(1), true);
    scene->emitCurveChanged();
    // The undo index is read after this signal, because the gesture becomes a step as a whole once
    // it has ended.
    emit scene->interactionEnded();
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    // Emptied first, so that the points of the earlier read cannot count towards the new total.
    stored.clear();
    ZK::QuorRampText::read(description().items().getNode(curve, true).config(), stored);
    ASSERT_EQ(stored.size(), before + 1);
    editor->undo();
    EXPECT_EQ(description().items().getNode(curve, true).config(), config);
    // Undo has to reach the open editor too: the added point leaves the scene as well as the
    // stored text.
    EXPECT_EQ(scene->cvs.size(), before);
    UiTest::saveScreenshot(editor->inspectorWindow(), "inspector_curve");
}

TEST_F(NodeInspectors, ExpressionIsWrittenOnlyWhenItChanges)
{
    ZK::ID const sampler = createBelow("expression");
    auto* inspector = inspect<ZK::QuorGraphExpressionSamplerInspector>(sampler);
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(inspector->expressionWidget());
    // Reads the description afresh on each call, so it shows what the latest edit has stored. A
    // missing value reads as an empty text.
    auto stored = [&] {
        return description().items().getElement(sampler, true).asParameters().getParameter("expression").getValue<std::string>("");
    };
    EXPECT_EQ(inspector->expressionWidget()->value().toStdString(), stored());
    int const steps = editor->undoIndex();
    // Handing back the text that is already stored must not add a step; otherwise the user would
    // meet an undo that changes nothing.
    inspector->expressionWidget()->updateValue(QString::fromStdString(stored()));
    EXPECT_EQ(editor->undoIndex(), steps);
    inspector->expressionWidget()->updateValue("$f0 * 2");
    EXPECT_EQ(stored(), "$f0 * 2");
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    // The inputs page shows the sampler's inputs without tabs.
    ZK::QuorParameterCollectionEditor* inputs = inspector->parameterInspector()->parameterEditor();
    EXPECT_FALSE(inputs->parameterCollection().parameters.empty());
    // The cast gives null when the page is held by something other than a tab widget, which is
    // what a single page should get here.
    EXPECT_FALSE(dynamic_cast<QTabWidget*>(inputs->pageContainer()));
    UiTest::saveScreenshot(editor->inspectorWindow(), "inspector_expression_tabs");
}

TEST_F(NodeInspectors, ControlReturnAppliesTheExpressionWhileTyping)
{
    ZK::ID const sampler = createBelow("expression");
    auto* inspector = inspect<ZK::QuorGraphExpressionSamplerInspector>(sampler);
    ASSERT_TRUE(inspector && inspector->expressionWidget());
    QTextEdit* text = inspector->expressionWidget()->editor()->textEdit();
    text->setFocus();
    // With everything selected, the first key typed replaces the old expression, so the final text
    // is exactly what is typed here.
    text->selectAll();
    QTest::keyClicks(text, "$f0 + 1");
    // Read after the typing, so the one further step expected below is due to the key combination
    // alone.
    int const steps = editor->undoIndex();
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    std::string const stored = description().items().getElement(sampler, true).asParameters().getParameter(
        "expression").getValue<std::string>("");
    EXPECT_EQ(stored, "$f0 + 1");
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    // The key applies; it types no line break.
    EXPECT_EQ(text->toPlainText(), "$f0 + 1");
}

// Undo or Redo chosen while a typed value waits for confirmation: the value
// is taken as a step first, so it is undone as a step and redo brings it back.
TEST_F(NodeInspectors, UndoBeforeConfirmingKeepsTheTypedValue)
{
    // Looked up once, before the edits. The first case renames the node and its redo leaves the
    // new name in place, so "grow1" would no longer find it afterwards.
    ZK::ID const grow = nodeId("grow1");
    ZK::QuorDefaultGraphNodeInspector* inspector = inspect(grow);
    ASSERT_TRUE(inspector);
    ZK::TypeInfo const* info = context->typeRegistry()->getTypeInfo("grow");
    ASSERT_TRUE(info);
    ParameterInfo const* number = nullptr;
    for (ParameterInfo const& parameter : info->parameters)
    {
        // Keeps the first match: once number is set, later parameters leave it as it is, although
        // the loop runs to the end.
        if (parameter.type == ZK::kParameterFloat && !parameter.hidden && rowOf(inspector, parameter.name))
            number = number ? number : &parameter;
    }
    ASSERT_TRUE(number);
    auto stored = [&](std::string const& parameter) {
        return description().items().getNode(grow, true).asParameters().getParameter(parameter).getValue<std::string>(
            "");
    };
    struct Case
    {
        char const* what;
        QLineEdit* field;
        QString typed;
        std::function<std::string()> read;
    };
    // The fields are found once, before any edit. They are used across undo and redo, so the
    // inspector must refresh its rows in place and not replace them.
    std::vector<Case> const cases = {
        {"name", inspector->elementNameInspector()->nameField(), "grown",
         [&] { return description().items().getNode(grow, true).name(); }},
        {"number", rowOf(inspector, number->name)->editorWidget()->findChild<QLineEdit*>(), "0.375",
         [&] { return stored(number->name); }},
    };
    for (Case const& c : cases)
    {
        ASSERT_TRUE(c.field) << c.what;
        std::string const before = c.read();
        c.field->setFocus();
        c.field->selectAll();
        QTest::keyClicks(c.field, c.typed);
        // No Return is pressed and the focus stays in the field, so the typed text is still
        // unconfirmed at this point. The editor has to take it as a step and then undo that same
        // step.
        editor->undo();
        EXPECT_EQ(c.read(), before) << c.what;
        editor->redo();
        QString const after = QString::fromStdString(c.read());
        EXPECT_TRUE(after == c.typed || after.toDouble() == c.typed.toDouble()) << c.what << ": " << c.read();
    }
}

TEST_F(NodeInspectors, NameRowRenamesAsOneStepAndIgnoresBlankNames)
{
    ZK::QuorDefaultGraphNodeInspector* inspector = inspect(nodeId("grow1"));
    ASSERT_TRUE(inspector);
    QLineEdit* field = inspector->elementNameInspector()->nameField();
    EXPECT_EQ(field->text(), "grow1");
    int const steps = editor->undoIndex();
    // A name of nothing but blanks and the name the node already has take the same path: no
    // rename, no undo step.
    for (QString const text : {"   ", "grow1"})
    {
        field->setText(text);
        // Called directly because setText, unlike a user leaving the field, does not make a line
        // edit report that editing has finished.
        inspector->elementNameInspector()->nameInputEditingFinished();
        // For the blank text this shows that the field is put back to the stored name and does not
        // keep the rejected input.
        EXPECT_EQ(field->text(), "grow1");
        EXPECT_EQ(editor->undoIndex(), steps);
    }
    // A taken name becomes the first free one.
    field->setText("scatter1");
    // Both "scatter1" and the field matter here: the name that was really given must be shown, not
    // the one that was typed.
    inspector->elementNameInspector()->nameInputEditingFinished();
    EXPECT_EQ(field->text(), "scatter1_1");
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    editor->undo();
    EXPECT_EQ(field->text(), "grow1");
}

TEST_F(NodeInspectors, RebuildsOnlyForANewInspectionSet)
{
    // Built directly on the editor and not through the inspector window, so that nothing but the
    // calls below can set its inspection set or refresh it.
    ZK::QuorDefaultGraphNodeInspector inspector(editor.get());
    // Nothing inspected: a refresh keeps the flag and builds nothing.
    inspector.refresh();
    EXPECT_TRUE(inspector.needsRebuild());
    EXPECT_FALSE(inspector.parameterInspector());
    // Setting the set builds the rows at once, without a separate refresh, which is why the flag
    // is already down on the next line.
    inspector.setInspectionSet(ZK::QuorInspectionSet(nodeId("grow1")));
    EXPECT_FALSE(inspector.needsRebuild());
    ZK::QuorParameterInspector* first = inspector.parameterInspector();
    ASSERT_TRUE(first);
    inspector.refresh();
    // The same pointer proves that the refresh updated the existing widget. A rebuild would create
    // a new one and lose the focus or a half-typed value.
    EXPECT_EQ(inspector.parameterInspector(), first);
    // The same set again still rebuilds.
    inspector.setInspectionSet(ZK::QuorInspectionSet(nodeId("grow1")));
    EXPECT_NE(inspector.parameterInspector(), first);
    EXPECT_EQ(inspector.title(), "Inspector");
}

TEST_F(NodeInspectors, RawModeIsStoredWithTheParameter)
{
    ZK::QuorDefaultGraphNodeInspector* inspector = inspect(nodeId("grow1"));
    ASSERT_TRUE(inspector);
    ZK::QuorParameterInspector* parameters = inspector->parameterInspector();
    ZK::QuorParameterEditor* row = parameters->parameterEditor()->getParameterEditor("segmentCount");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->rawMode());
    int const steps = editor->undoIndex();
    row->rawModeButton()->click();
    EXPECT_TRUE(row->rawMode());
    // Raw mode is part of the graph's description, so switching it is undoable like an edit of a
    // value.
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    EXPECT_NE(xml().find("gui:raw"), std::string::npos);
    row->rawModeButton()->click();
    EXPECT_FALSE(row->rawMode());
    // Switching back removes the entry instead of storing an "off" value. The search covers the
    // whole graph, so no other element may carry the entry either.
    EXPECT_EQ(xml().find("gui:raw"), std::string::npos);
}

// A switch is written as the text its widget reports, "1" or "0".
TEST_F(NodeInspectors, SwitchesStoreTheWidgetsText)
{
    std::shared_ptr<zkQuorTypeRegistry> const registry = context->typeRegistry();
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        ZK::TypeInfo const info = *registry->getTypeInfo(i);
        // Picks the first visible switch of the type; a type without one is passed over.
        auto const found = std::find_if(info.parameters.begin(), info.parameters.end(), [](ParameterInfo const& p) {
            return p.type == ZK::kParameterBoolean && !p.hidden;
        });
        if (found == info.parameters.end())
            continue;
        ZK::ID const id = createBelow(info.typeName);
        ZK::QuorDefaultGraphNodeInspector* inspector = inspect(id);
        ASSERT_TRUE(inspector) << info.typeName;
        ZK::QuorParameterEditor* row =
            inspector->parameterInspector()->parameterEditor()->getParameterEditor(QString::fromStdString(found->name));
        if (!row)
            continue;
        auto* widget = dynamic_cast<ZK::QuorBooleanParameterWidget*>(row->editorWidget());
        ASSERT_TRUE(widget) << found->name;
        auto stored = [&] {
            // An absent value reads as an empty text, which matches neither "0" nor "1", so the
            // checks below need a value that was really written.
            return description().items().getElement(id, true).asParameters().getParameter(found->name).getValue<std::string>(
                "");
        };
        bool const was = widget->checkBox()->isChecked();
        int const steps = editor->undoIndex();
        widget->checkBox()->click();
        // Starting unchecked, the first click stores "1" and the second "0"; starting checked, it
        // is the other way round. Either way each click is a step of its own, two in all.
        EXPECT_EQ(stored(), was ? "0" : "1");
        widget->checkBox()->click();
        EXPECT_EQ(stored(), was ? "1" : "0");
        EXPECT_EQ(widget->checkBox()->isChecked(), was);
        EXPECT_EQ(editor->undoIndex(), steps + 2);
        // One switch is enough: the test ends with the first type that shows one, and the skip
        // after the loop is reached when none does.
        return;
    }
    GTEST_SKIP() << "no type shows a switch";
}

// --- The collection editor on its own

class NoModels : public ZK::QuorParameterCollectionEditorContext
{
public:
    // Answers null, so the editor has to manage without a list of input objects; the "object" row
    // is still expected below.
    ZK::QuorGraphInputObjectListModel* createInputObjectListModel(QObject*) const override { return nullptr; }
};

// The name doubles as the label, and fields not set here keep their defaults, so each entry of a
// test's collection differs just in what it spells out.
ParameterInfo parameter(char const* name, ZK::ParameterType type, ZK::UIType ui = ZK::kUIDefault,
                        std::vector<std::string> options = {}, bool hidden = false)
{
    ParameterInfo info;
    info.name = name;
    info.label = name;
    info.type = type;
    info.uiType = ui;
    info.enumOptions = std::move(options);
    info.hidden = hidden;
    return info;
}

TEST(ParameterCollectionEditor, RowsFollowTypesAndHints)
{
    NoModels models;
    ZK::QuorParameterCollectionEditor editor(&models);
    ZK::ParameterCollectionInfo collection;
    // "count" and "mode" share a type and differ by the options, which alone turn a number field
    // into a chooser. In the same way the hint separates "file", "object" and "label".
    collection.parameters = {parameter("count", ZK::kParameterInt),
                             parameter("mode", ZK::kParameterInt, ZK::kUIDefault, {"A", "B"}),
                             parameter("on", ZK::kParameterBoolean),
                             parameter("length", ZK::kParameterFloat),
                             parameter("file", ZK::kParameterString, ZK::kUIFilePath),
                             parameter("object", ZK::kParameterString, ZK::kUIObjectList),
                             parameter("label", ZK::kParameterString),
                             parameter("direction", ZK::kParameterVector),
                             parameter("tint", ZK::kParameterColor),
                             parameter("where", ZK::kParameterPoint),
                             parameter("secret", ZK::kParameterFloat, ZK::kUIDefault, {}, true),
                             parameter("odd", ZK::kParameterUnknown)};
    // The group names every parameter, "secret" and "odd" included. Their rows are therefore
    // missing because of the hidden flag and the unknown type, not because no group lists them.
    ZK::ParameterGroupInfo group{"shape", {}};
    for (ParameterInfo const& info : collection.parameters)
        group.parameterNames.push_back(info.name);
    collection.groups = {group};
    editor.setParameterCollection(collection);

    struct Case
    {
        char const* name;
        char const* widget;
        bool toggle;
        bool color;
    };
    for (Case const& c : std::vector<Case>{{"count", "ZK::QuorIntParameterWidget", true, false},
                                           {"mode", "ZK::QuorEnumParameterWidget", false, false},
                                           {"on", "ZK::QuorBooleanParameterWidget", false, false},
                                           {"length", "ZK::QuorFloatParameterWidget", true, false},
                                           {"file", "ZK::QuorFilenameParameterWidget", false, false},
                                           {"object", "ZK::QuorInputObjectListParameterWidget", false, false},
                                           {"label", "ZK::QuorStringParameterWidget", false, false},
                                           {"direction", "ZK::QuorVectorParameterWidget", false, false},
                                           {"tint", "ZK::QuorVectorParameterWidget", false, true},
                                           {"where", "ZK::QuorVectorParameterWidget", false, false}})
    {
        ZK::QuorParameterEditor* row = editor.getParameterEditor(c.name);
        ASSERT_TRUE(row) << c.name;
        // Comparing the class name requires exactly this class; a dynamic_cast would also accept
        // one derived from it.
        EXPECT_STREQ(row->editorWidget()->metaObject()->className(), c.widget) << c.name;
        EXPECT_EQ(row->showToggle(), c.toggle) << c.name;
        // Vectors, colours and points share one widget class, and this flag is what sets "tint"
        // apart. For the other rows the colour column of the table is not looked at.
        if (auto* vector = dynamic_cast<ZK::QuorVectorParameterWidget*>(row->editorWidget()))
        {
            EXPECT_EQ(vector->isColor(), c.color) << c.name;
        }
    }
    EXPECT_FALSE(editor.getParameterEditor("secret"));
    EXPECT_FALSE(editor.getParameterEditor("odd"));
    EXPECT_TRUE(editor.getAttachmentButton("count"));

    auto* tabs = dynamic_cast<QTabWidget*>(editor.pageContainer());
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Shape");

    // The attachment button speaks only while it shows an attachment.
    QSignalSpy clicked(&editor, &ZK::QuorParameterCollectionEditor::parameterAttachmentClicked);
    editor.getAttachmentButton("count")->click();
    EXPECT_EQ(clicked.count(), 0);
    ZK::QuorParameterCollectionEditor::ParameterState state;
    state.hasAttachment = true;
    state.value = "4";
    editor.setParameterState("count", state);
    EXPECT_TRUE(editor.getParameterEditor("count")->hasAttachment());
    editor.getAttachmentButton("count")->click();
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().first().toString(), "count");

    // A new collection forgets the states.
    editor.setNoTabsForSingleGroup(true);
    // The same collection is given again, so the states are dropped by the call itself, even when
    // the parameters have not changed.
    editor.setParameterCollection(collection);
    EXPECT_FALSE(editor.getParameterState("count").hasAttachment);
    EXPECT_FALSE(dynamic_cast<QTabWidget*>(editor.pageContainer()));
    // A custom page brings the tabs back, after the group pages.
    auto* page = new QWidget;
    editor.addCustomPage("Extra", page);
    editor.setParameterCollection(collection);
    tabs = dynamic_cast<QTabWidget*>(editor.pageContainer());
    // Tabs stay switched off for a single group, but the group and the custom page make two pages,
    // and the tab widget returns.
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Extra");
    EXPECT_EQ(tabs->widget(1), page);
    // Rebuilding keeps the custom page alive.
    editor.setParameterCollection(collection);
    // A tab widget is the parent of its pages and deletes them with itself, so the custom page has
    // to be taken out before the old container goes.
    EXPECT_EQ(dynamic_cast<QTabWidget*>(editor.pageContainer())->widget(1), page);
}

TEST_F(NodeInspectors, NoiseInspectorChoosesTheAlgorithmAndItsDimensions)
{
    ZK::ID const noise = createBelow("noise");
    // The graph is changed directly here, past the inspector. The surrounding transaction records
    // both parameters as one undo step, and the update is recorded before the commit.
    editor->beginTransaction();
    graph->mutation().setParameter(noise, "algorithm", std::string("fbm"));
    graph->mutation().setParameter(noise, "scale", std::string("4"));
    editor->recordUpdate(true);
    editor->commitTransaction();
    int steps = editor->undoIndex();
    auto* inspector = inspect<ZK::QuorGraphNoiseSamplerInspector>(noise);
    ASSERT_TRUE(inspector);
    // Showing the stored algorithm writes nothing back.
    EXPECT_EQ(editor->undoIndex(), steps);
    EXPECT_EQ(inspector->algorithmChooser()->currentText(), "fBM");
    EXPECT_EQ(inspector->algorithmPages()->currentIndex(), 2);
    EXPECT_EQ(inspector->preview()->size(), QSize(200, 200));
    EXPECT_FLOAT_EQ(inspector->preview()->scale(), 4.0f);
    EXPECT_EQ(inspector->preview()->algorithm(), "fbm");
    auto* tabs = dynamic_cast<QTabWidget*>(inspector->parameterInspector()->parameterEditor()->pageContainer());
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Input");
    EXPECT_EQ(tabs->tabText(1), "Algorithm");
    EXPECT_TRUE(inspector->fbmPage()->parameterInspector()->parameterEditor()->getParameterEditor("fbmOctaves"));
    // Fetches the parameters anew on each call, so each check sees the description as it is after
    // the latest edit.
    auto params = [&] { return description().items().getNode(noise, true).asParameters(); };

    // Page and entry share their index: 0 is the noise page, 1 cell noise and 2 fBM. The choice
    // writes the algorithm and its number of dimensions together, as a single step.
    inspector->algorithmChooser()->setCurrentIndex(1);
    EXPECT_EQ(params().getParameter("algorithm").getValue<std::string>(""), "cellnoise");
    EXPECT_EQ(params().getParameter("inputDimensions").getValue<int>(0), 3);
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    EXPECT_EQ(inspector->algorithmPages()->currentIndex(), 1);
    EXPECT_EQ(inspector->cellNoisePage()->inputGroup()->buttons().size(), 1);

    // Pressing "4D" on the Noise page stores it.
    inspector->algorithmChooser()->setCurrentIndex(0);
    // The buttons are registered in the group under their number of dimensions, so 4 here is an
    // identifier and not a position.
    QAbstractButton* fourD = inspector->noisePage()->inputGroup()->button(4);
    ASSERT_TRUE(fourD);
    QTest::mouseClick(fourD, Qt::LeftButton);
    EXPECT_EQ(params().getParameter("inputDimensions").getValue<int>(0), 4);
    EXPECT_TRUE(fourD->isChecked());
    UiTest::saveScreenshot(editor->inspectorWindow(), "inspector_noise_algorithm");
    editor->undo();
    EXPECT_EQ(params().getParameter("inputDimensions").getValue<int>(0), 3);
    // After the undo the open page must follow as well: the button for three dimensions is checked
    // again without the inspector being reopened.
    EXPECT_TRUE(inspector->noisePage()->inputGroup()->button(3)->isChecked());
}

TEST_F(NodeInspectors, AttachedParameterShowsItsSamplerAndDisconnects)
{
    ZK::TypeInfo const* grow = context->typeRegistry()->getTypeInfo("grow");
    ASSERT_TRUE(grow);
    std::string name;
    for (ParameterInfo const& parameter : grow->parameters)
    {
        // The parameter is chosen by its properties and not by name, so the test holds for
        // whichever visible, attachable float comes first.
        if (parameter.attachable && parameter.type == ZK::kParameterFloat && !parameter.hidden)
        {
            name = parameter.name;
            break;
        }
    }
    ASSERT_FALSE(name.empty());
    ZK::ID const noise = createBelow("noise");
    editor->beginTransaction();
    // Storing a value first gives the parameter an entry in the node, whose ID is then looked up
    // as the target of the connection.
    graph->mutation().setParameter(nodeId("grow1"), name, std::string("1"));
    ZK::ID const output = description().items().getNode(noise, true).asIO().outputRef(0).id();
    ZK::ID const parameter = description().items().getNode(nodeId("grow1"), true).asParameters().getParameter(name).id();
    graph->mutation().connect(output, parameter);
    editor->recordUpdate(true);
    editor->commitTransaction();
    // Checks the description before the inspector is opened, so a failure in making the connection
    // is not mistaken for one in showing it.
    ASSERT_TRUE(description().items().getNode(nodeId("grow1"), true).asParameters().getParameter(name).hasAttachment());

    auto* inspector = inspect(nodeId("grow1"));
    ASSERT_TRUE(inspector);
    ZK::QuorParameterEditor* row = rowOf(inspector, name);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->hasAttachment());
    EXPECT_EQ(row->attachmentSourceName().toStdString(), description().items().getNode(noise, true).name());
    EXPECT_FALSE(row->attachmentOutputName().isEmpty());
    int const steps = editor->undoIndex();
    inspector->parameterInspector()->disconnectParameter(QString::fromStdString(name));
    EXPECT_FALSE(description().items().getNode(nodeId("grow1"), true).asParameters().getParameter(name).hasAttachment());
    // The row found before the call is asked again, so disconnecting has to update it in place.
    EXPECT_FALSE(row->hasAttachment());
    EXPECT_EQ(editor->undoIndex(), steps + 1);
}

} // namespace
