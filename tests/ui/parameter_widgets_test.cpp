// Parameter widgets and parameter rows: the value text each widget reads and
// writes, the interactions around edits, raw mode, error frames and attached
// rows, and rows bound to a graph, whose edits are undoable steps.
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QListView>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <QStyle>
#include <QStyleOptionButton>

#include "editor_test_support.h"
#include "zkClassicQuorTheme.h"
#include "graph/zkQuorGraphDescription.h"
#include "zkQuorCustomParameters.h"
#include "zkQuorExprEditor.h"
#include "zkQuorGraphInputObjectListModel.h"
#include "graph/zkQuorGraphDescriptionUtils.h"
#include "zkQuorParameterCollectionEditor.h"
#include "zkQuorParameterEditor.h"
#include "zkQuorParameterInspector.h"
#include "zkQuorParameterWidgets.h"

using namespace ZK;

namespace
{

// Types text into a line edit and leaves it, as a user does.
void typeInto(QLineEdit* field, QString const& text)
{
    // Selecting everything first makes the typed characters replace the old text instead of being
    // inserted into it. The closing Return makes the line edit report the edit as finished, which
    // typing alone does not do.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Records the three signals of one parameter widget. The spies count from construction on, so a
// test that sets up a starting value first, or wants to prove silence, depends on where it creates
// this object.
struct Signals
{
    explicit Signals(QuorParameterWidget* widget)
        : started(widget, &QuorParameterWidget::interactionStarted),
          ended(widget, &QuorParameterWidget::interactionEnded),
          changed(widget, &QuorParameterWidget::valueChanged)
    {
    }
    QSignalSpy started;
    QSignalSpy ended;
    QSignalSpy changed;
    // Gives the text carried by the newest valueChanged, or an empty string when none was emitted,
    // so a missing signal fails the comparison instead of reading from an empty list.
    QString last() const { return changed.isEmpty() ? QString() : changed.last().at(0).toString(); }
};

} // namespace

// On the editor's dark ground a check box shows a light frame, and a
// checked one a light mark inside it.
TEST(ParameterWidget, CheckBoxesStandOutFromTheDarkGround)
{
    QWidget panel;
    // A style sheet set on the panel also applies to its children, so both boxes are drawn with
    // the theme without being styled themselves.
    panel.setStyleSheet(ClassicQuorTheme().getStylesheet());
    auto* layout = new QVBoxLayout(&panel);
    auto* off = new QCheckBox(QStringLiteral("off"));
    auto* on = new QCheckBox(QStringLiteral("on"));
    on->setChecked(true);
    layout->addWidget(off);
    layout->addWidget(on);
    panel.resize(160, 70);
    panel.show();
    // The layout gives the boxes their final places when the panel is shown. Measuring earlier
    // would look for the indicators at the wrong coordinates.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QImage const image = panel.grab().toImage();
    image.save(QStringLiteral(QUOR_UI_ARTEFACT_DIR "/check_boxes.png"));

    struct Indicator
    {
        int frameLightness = 0;  // the lightest pixel on the indicator's edge
        int lightInside = 0;     // light pixels inside the edge
    };
    // Finds the indicator of one box in the grabbed picture and sorts its pixels: the outermost
    // ring, one pixel wide, counts for the frame, and everything within it counts for the mark.
    auto measure = [&](QCheckBox* box) {
        QStyleOptionButton option;
        option.initFrom(box);
        // The style answers in the box's own coordinates while the picture covers the whole panel,
        // hence the shift by the box's position in the panel.
        QRect const rect = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                               .translated(box->mapTo(&panel, QPoint(0, 0)));
        Indicator found;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
            {
                int const lightness = image.pixelColor(x, y).lightness();
                bool const edge = x == rect.left() || x == rect.right() || y == rect.top() || y == rect.bottom();
                if (edge)
                    found.frameLightness = std::max(found.frameLightness, lightness);
                else if (lightness > 150)
                    ++found.lightInside;
            }
        return found;
    };
    Indicator const unchecked = measure(off);
    Indicator const checked = measure(on);
    EXPECT_GT(unchecked.frameLightness, 120);
    EXPECT_GT(checked.frameLightness, 120);
    // An unchecked box must have no light pixel inside at all, while a checked one needs more than
    // 8, so that a stray bright pixel or two does not pass for a mark.
    EXPECT_EQ(unchecked.lightInside, 0);
    EXPECT_GT(checked.lightInside, 8);
}

TEST(ParameterWidget, SetValueAndUpdateValueEmitOnlyForNewUserValues)
{
    QuorStringParameterWidget widget;
    Signals spies(&widget);
    // setValue is the program's way in and stays silent. updateValue is the user's way in and
    // signals, but only when the text differs from the stored one: "a" after "a" gives nothing,
    // "b" gives one signal.
    widget.setValue(QStringLiteral("a"));
    EXPECT_EQ(widget.lineEdit()->text(), QStringLiteral("a"));
    EXPECT_EQ(spies.changed.count(), 0);
    widget.updateValue(QStringLiteral("a"));
    EXPECT_EQ(spies.changed.count(), 0);
    widget.updateValue(QStringLiteral("b"));
    EXPECT_EQ(spies.last(), QStringLiteral("b"));
    // Two starts in a row: started, ended, started.
    widget.startInteraction();
    // Starting while an interaction is open closes the open one first, so starts and ends stay
    // paired. The second endInteraction below finds nothing open except for the first call's work,
    // which is why ended stops at 2.
    widget.startInteraction();
    EXPECT_EQ(spies.started.count(), 2);
    EXPECT_EQ(spies.ended.count(), 1);
    widget.endInteraction();
    widget.endInteraction();
    EXPECT_EQ(spies.ended.count(), 2);
}

TEST(ParameterWidget, ValueTextsShowInTheirControls)
{
    QuorBooleanParameterWidget boolean;
    // The text is compared, not evaluated: exactly "true" and "1" check the box. "1.0" has the
    // same numeric value as "1" and still leaves it unchecked, and "True" shows that case matters.
    for (auto const& [text, checked] : std::vector<std::pair<char const*, bool>>{
             {"true", true}, {"1", true}, {"True", false}, {"yes", false}, {"1.0", false}, {"0", false}})
    {
        boolean.setValue(QString::fromLatin1(text));
        EXPECT_EQ(boolean.checkBox()->isChecked(), checked) << text;
    }

    QuorEnumParameterWidget enumeration({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Numbers are cut towards zero, so "1.9" picks 1 and "-0.5" picks 0. Text that yields no
    // number falls back to entry 0, whereas a number outside the three entries, such as 7 or 1e30,
    // selects nothing (-1).
    for (auto const& [text, index] : std::vector<std::pair<char const*, int>>{
             {"2", 2}, {"1.9", 1}, {"-0.5", 0}, {"2 * (", 0}, {"$u", 0}, {"7", -1}, {"-1", -1}, {"1e30", -1}})
    {
        enumeration.setValue(QString::fromLatin1(text));
        EXPECT_EQ(enumeration.comboBox()->currentIndex(), index) << text;
    }

    QuorIntParameterWidget integer;
    integer.setValue(QStringLiteral("-3.9"));
    EXPECT_EQ(integer.spinBox()->value(), -3);
    // An expression that has no constant value leaves the spin box as it was. The -3 expected here
    // is the one left by "-3.9" above, so the order of these steps matters.
    integer.setValue(QStringLiteral("$u"));
    EXPECT_EQ(integer.spinBox()->value(), -3);
    integer.setValue(QStringLiteral("2 * 21"));
    EXPECT_EQ(integer.spinBox()->value(), 42);
    // The spin box holds values to its range: without a setRange call, 1e9 ends at 10000000. Once
    // the range is widened below, 1e8 goes in unchanged.
    integer.setValue(QStringLiteral("1e9"));
    EXPECT_EQ(integer.spinBox()->value(), 10000000);
    integer.setRange(0, 2000000000);
    integer.setValue(QStringLiteral("1e8"));
    EXPECT_EQ(integer.spinBox()->value(), 100000000);

    QuorFloatParameterWidget number;
    number.setValue(QStringLiteral("2.5"));
    EXPECT_EQ(number.sliderWidget()->getValue(), 2.5f);
    // The handle has positions 0 to 100 over the range, here 0 to 10, so 2.5 sits at 25.
    EXPECT_EQ(number.sliderWidget()->slider()->value(), 25);
    number.setValue(QStringLiteral("$u * 2"));
    // Unlike the integer widget, which keeps its last number, the slider drops to 0 for an
    // expression it cannot show. The expression itself survives in value(), so merely displaying a
    // parameter does not lose it.
    EXPECT_EQ(number.sliderWidget()->getValue(), 0.0f);
    EXPECT_EQ(number.value(), QStringLiteral("$u * 2"));
}

TEST(ParameterWidget, EditsWriteTheirTextInsideAnInteraction)
{
    QuorBooleanParameterWidget boolean;
    boolean.show();
    Signals booleanSpies(&boolean);
    // A point near the left edge, where the indicator is drawn. By default mouseClick aims at the
    // centre, which in a wide box can lie beyond the part that reacts to clicks.
    QPoint const box(6, boolean.checkBox()->height() / 2);
    QTest::mouseClick(boolean.checkBox(), Qt::LeftButton, {}, box);
    // The box writes "1" and "0", although it also reads "true".
    EXPECT_EQ(booleanSpies.last(), QStringLiteral("1"));
    QTest::mouseClick(boolean.checkBox(), Qt::LeftButton, {}, box);
    EXPECT_EQ(booleanSpies.last(), QStringLiteral("0"));
    EXPECT_EQ(booleanSpies.started.count(), 2);
    EXPECT_EQ(booleanSpies.ended.count(), 2);

    QuorEnumParameterWidget enumeration({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Signals enumSpies(&enumeration);
    // An index set from code counts as an edit here, because the combo box signals an index change
    // whoever caused it.
    enumeration.comboBox()->setCurrentIndex(2);
    EXPECT_EQ(enumSpies.last(), QStringLiteral("2"));
    EXPECT_EQ(enumSpies.ended.count(), 1);

    QuorStringParameterWidget text;
    text.show();
    Signals textSpies(&text);
    typeInto(text.lineEdit(), QStringLiteral("scalp"));
    EXPECT_EQ(textSpies.last(), QStringLiteral("scalp"));
    // The five typed letters and the Return together make one interaction, not one per key.
    EXPECT_EQ(textSpies.started.count(), 1);
    EXPECT_EQ(textSpies.ended.count(), 1);
}

TEST(ParameterWidget, FloatSliderStoresSixDigitsAndShowsThree)
{
    QuorFloatParameterWidget number;
    number.show();
    Signals spies(&number);
    typeInto(number.sliderWidget()->lineEdit(), QStringLiteral("0.1234567"));
    // The stored text keeps six significant digits and the field shows three, so 0.1234567 is
    // written as 0.123457 and displayed as 0.123. The display is therefore coarser than the value
    // behind it.
    EXPECT_EQ(spies.last(), QStringLiteral("0.123457"));
    EXPECT_EQ(number.sliderWidget()->lineEdit()->text(), QStringLiteral("0.123"));
    // A text that is no finite number gives 0.
    typeInto(number.sliderWidget()->lineEdit(), QStringLiteral("abc"));
    EXPECT_EQ(spies.last(), QStringLiteral("0"));
    EXPECT_EQ(number.sliderWidget()->lineEdit()->text(), QStringLiteral("0"));
    // The 1 in between is needed: the value is already 0 after "abc", and a second 0 would be no
    // change and emit nothing. The four signals counted below are 0.123457, 0, 1 and 0.
    typeInto(number.sliderWidget()->lineEdit(), QStringLiteral("1"));
    typeInto(number.sliderWidget()->lineEdit(), QStringLiteral("inf"));
    EXPECT_EQ(spies.last(), QStringLiteral("0"));
    EXPECT_EQ(spies.changed.count(), 4);
    // Dragging the handle: one interaction, a value per position.
    QSlider* slider = number.sliderWidget()->slider();
    // Moving the slider from code does not press or release the handle, so the test emits both
    // signals itself to mark the drag. Positions 40 and 50 stand for 4 and 5, which raises the
    // count of changes from 4 to 6.
    emit slider->sliderPressed();
    slider->setValue(40);
    slider->setValue(50);
    emit slider->sliderReleased();
    EXPECT_EQ(spies.last(), QStringLiteral("5"));
    EXPECT_EQ(spies.changed.count(), 6);
    // The spy has watched since the start of the test, so a count of 1 also shows that the four
    // typed values opened no interaction.
    EXPECT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.ended.count(), 1);
}

TEST(ParameterWidget, SliderPositions)
{
    struct Case
    {
        float min, max, value;
        int position;
        char const* shown;
    };
    // The position is the value's share of the range in hundredths, held to 0 to 100. In the
    // reversed range 10 to 0, 2.5 gives (2.5 - 10) / (0 - 10) = 0.75, so 75, and 12 gives -0.2, so
    // 0. An empty range puts larger values at 100 and smaller ones at 0, and nan goes to 0. The
    // text shows the value itself, not held to the range.
    for (Case const& c : std::vector<Case>{{0, 10, 2.5f, 25, "2.5"},
                                           {0, 10, 12345.678f, 100, "1.23e+04"},
                                           {0, 10, -1, 0, "-1"},
                                           {3, 3, 4, 100, "4"},
                                           {3, 3, 2, 0, "2"},
                                           {10, 0, 2.5f, 75, "2.5"},
                                           {10, 0, 12, 0, "12"},
                                           {0, 10, std::nanf(""), 0, "nan"}})
    {
        QuorSliderWidget slider;
        slider.setRange(c.min, c.max);
        slider.setValue(c.value);
        EXPECT_EQ(slider.slider()->value(), c.position) << c.value;
        EXPECT_EQ(slider.lineEdit()->text(), QString::fromLatin1(c.shown)) << c.value;
    }
}

TEST(ParameterWidget, VectorColourButton)
{
    QuorVectorParameterWidget vector;
    vector.setValue(QStringLiteral("[2, 0.5, 0]"));
    EXPECT_TRUE(vector.colorButton()->isHidden());
    vector.setIsColor(true);
    EXPECT_FALSE(vector.colorButton()->isHidden());
    // Each channel is held to 0 to 1, multiplied by 255 and cut to a whole number: 2 becomes 255
    // and 0.5 becomes 127, not 128. The clamping affects only the button's colour.
    EXPECT_EQ(vector.colorButton()->styleSheet(), QStringLiteral("background-color : rgb( 255, 127, 0 );"));
    vector.setValue(QStringLiteral("[-1, 0, 0.5]"));
    EXPECT_EQ(vector.colorButton()->styleSheet(), QStringLiteral("background-color : rgb( 0, 0, 127 );"));
    // The way back divides by 255 and writes six decimals: 128 / 255 gives 0.501961.
    EXPECT_EQ(QuorVectorParameterWidget::colorText(QColor(255, 128, 0)),
              QStringLiteral("[1.000000, 0.501961, 0.000000]"));

    // The dialog's choice is written; a cancelled dialog writes nothing.
    Signals spies(&vector);
    // The handler has to be set up before the dialog opens, because openColorDialog returns only
    // once the dialog is closed.
    UiTest::whenModalUp([](QWidget* dialog) {
        auto* colours = qobject_cast<QColorDialog*>(dialog);
        ASSERT_TRUE(colours);
        colours->setCurrentColor(QColor(255, 128, 0));
        colours->accept();
    });
    vector.openColorDialog();
    EXPECT_EQ(spies.last(), QStringLiteral("[1.000000, 0.501961, 0.000000]"));
    UiTest::whenModalUp([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    vector.openColorDialog();
    // Still the one change from the accepted dialog.
    EXPECT_EQ(spies.changed.count(), 1);
}

TEST(ParameterWidget, InputObjectListPicksFromTheModel)
{
    QuorGraphInputObjectListModel model(nullptr, nullptr);
    model.setStringList({QStringLiteral("scalp"), QStringLiteral("guides")});
    QuorInputObjectListParameterWidget widget(QStringLiteral("Input"), &model);
    Signals spies(&widget);
    EXPECT_EQ(widget.model(), &model);
    UiTest::whenModalUp([](QWidget* dialog) {
        auto* list = dialog->findChild<QListView*>();
        ASSERT_TRUE(list);
        // Row 1 of the list is "guides". The selection is made through the view's current index,
        // which the dialog's select() then takes as the choice.
        list->setCurrentIndex(list->model()->index(1, 0));
        qobject_cast<ZK::QuorListDialog*>(dialog)->select();
    });
    widget.buttonClicked();
    EXPECT_EQ(spies.last(), QStringLiteral("guides"));
    // Nothing picked: the value stays.
    UiTest::whenModalUp([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });
    QuorInputObjectListParameterWidget empty(QStringLiteral("Input"), nullptr);
    Signals emptySpies(&empty);
    empty.buttonClicked();
    EXPECT_EQ(emptySpies.changed.count(), 0);
}

TEST(ExpressionEditor, ShowsWhatTheEngineFindsWrong)
{
    EXPECT_TRUE(expressionErrors(QStringLiteral("$u * 2 + noise([$u, $v, 0])")).isEmpty());
    EXPECT_TRUE(expressionErrors(QStringLiteral("[0.1, 0.2, 0.3]")).isEmpty());
    EXPECT_FALSE(expressionErrors(QStringLiteral("1 +")).isEmpty());
    // The syntax of this call is correct, so the check must also look up function names and not
    // just parse.
    EXPECT_FALSE(expressionErrors(QStringLiteral("nosuchfunction(1)")).isEmpty());

    QuorExpressionParameterWidget widget;
    widget.show();
    Signals spies(&widget);
    QTextEdit* text = widget.editor()->textEdit();
    text->setFocus();
    // The text ends in an operator without a right-hand side, so errors must appear while typing,
    // before anything is applied. Typing "$u" afterwards completes it to "1 + $u" and must clear
    // them again.
    QTest::keyClicks(text, QStringLiteral("1 + "));
    EXPECT_FALSE(widget.editor()->errors().isEmpty());
    auto* errors = widget.editor()->findChild<QLabel*>(QStringLiteral("zk_ExpressionErrors"));
    ASSERT_TRUE(errors);
    EXPECT_FALSE(errors->isHidden());
    EXPECT_FALSE(errors->text().isEmpty());
    QTest::keyClicks(text, QStringLiteral("$u"));
    EXPECT_TRUE(widget.editor()->errors().isEmpty());
    EXPECT_TRUE(errors->isHidden());
    // Leaving the field writes the text.
    widget.editor()->sendApply();
    EXPECT_EQ(spies.last(), QStringLiteral("1 + $u"));
    EXPECT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.ended.count(), 1);
    // A refresh keeps the cursor where it was.
    QTextCursor cursor = widget.textCursor();
    // textCursor() returns a copy, so the moved cursor takes effect only when it is handed back
    // with setTextCursor. Replacing a document's text normally sends the cursor to the start,
    // which position 2 would reveal.
    cursor.setPosition(2);
    widget.setTextCursor(cursor);
    widget.setValue(QStringLiteral("1 + $v"));
    EXPECT_EQ(widget.textCursor().position(), 2);
    // The one change is from the apply above. The refresh through setValue adds none.
    EXPECT_EQ(spies.changed.count(), 1);
}

TEST(ParameterEditor, RawModeErrorsAndAttachments)
{
    QuorParameterEditor editor;
    auto* number = new QuorFloatParameterWidget;
    editor.setEditorWidget(number);
    editor.show();
    QSignalSpy values(&editor, &QuorParameterEditor::valueChanged);
    QSignalSpy modes(&editor, &QuorParameterEditor::rawModeChanged);

    editor.setRawMode(false);
    EXPECT_TRUE(editor.rawTextField()->isHidden());
    QTest::mouseClick(editor.rawModeButton(), Qt::LeftButton);
    EXPECT_TRUE(editor.rawMode());
    EXPECT_EQ(editor.rawModeButton()->styleSheet(), toggledRawModeButton);
    typeInto(editor.rawTextField(), QStringLiteral("1 + 2"));
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.last().at(0).toString(), QStringLiteral("1 + 2"));
    QTest::mouseClick(editor.rawModeButton(), Qt::LeftButton);
    EXPECT_FALSE(editor.rawMode());
    // Leaving raw mode hands the raw text to the control, which evaluates it: "1 + 2" shows as 3.
    EXPECT_EQ(number->sliderWidget()->getValue(), 3.0f);
    // The two signals belong to the two clicks on the toggle, first on, then off. Calls to
    // setRawMode from code emit none, so the count is still 2 after the calls further down.
    ASSERT_EQ(modes.count(), 2);
    EXPECT_TRUE(modes.at(0).at(0).toBool());
    EXPECT_FALSE(modes.at(1).at(0).toBool());

    // Hiding the toggle leaves raw mode without a signal; raw mode then stays off.
    editor.setRawMode(true);
    editor.setShowToggle(false);
    EXPECT_FALSE(editor.rawMode());
    editor.setRawMode(true);
    EXPECT_FALSE(editor.rawMode());
    EXPECT_EQ(modes.count(), 2);

    editor.setHasError(true);
    // The error style goes on both the raw field and the control, so the frame is visible
    // whichever of them is showing.
    EXPECT_EQ(editor.rawTextField()->styleSheet(), errorEditorStyle);
    EXPECT_EQ(number->sliderWidget()->styleSheet(), errorEditorStyle);
    editor.setHasError(false);
    EXPECT_EQ(number->sliderWidget()->styleSheet(), QString());

    // Both names in one substitution: a "%2" in a node name stays.
    editor.setAttachmentSourceName(QStringLiteral("noise%2"));
    editor.setAttachmentOutputName(QStringLiteral("Result"));
    editor.setHasAttachment(true);
    EXPECT_EQ(editor.attachmentLabel()->text(), QStringLiteral("noise%2 [Result]"));
    // An attached parameter takes its value from another node's output, so the label naming that
    // source stands in place of the editing controls.
    EXPECT_TRUE(editor.editingRow()->isHidden());
    EXPECT_FALSE(editor.attachmentLabel()->isHidden());

    QuorAttachmentButton button;
    button.setState(true);
    EXPECT_EQ(button.styleSheet(), QStringLiteral("background-color : rgb(95, 95, 132);"));
    button.setState(false);
    EXPECT_EQ(button.styleSheet(), QStringLiteral("border: 0px; background-color: transparent;"));
}

// A row of every parameter type as the collection editor lays them out.
TEST(ParameterEditor, AWidgetForEveryParameterType)
{
    struct NoModels : QuorParameterCollectionEditorContext
    {
        // Returning no model makes the object list row prove that it can be built and shown
        // without one.
        QuorGraphInputObjectListModel* createInputObjectListModel(QObject*) const override { return nullptr; }
    } models;
    struct Case
    {
        char const* name;
        ParameterType type;
        UIType hint;
        char const* value;
    };
    // The three string rows differ only in their hint, which decides the kind of control. The
    // vector and point rows get a single number where three components are usual. Nothing is
    // compared in this test: it builds the rows and saves a picture of them.
    std::vector<Case> const cases{{"int", kParameterInt, kUIDefault, "2"},
                                  {"bool", kParameterBoolean, kUIDefault, "true"},
                                  {"float", kParameterFloat, kUIDefault, "2.5"},
                                  {"string", kParameterString, kUIDefault, "scalp"},
                                  {"file", kParameterString, kUIFilePath, "scalp"},
                                  {"object", kParameterString, kUIObjectList, "scalp"},
                                  {"vector", kParameterVector, kUIDefault, "2.5"},
                                  {"color", kParameterColor, kUIDefault, "[0.9, 0.5, 0.2]"},
                                  {"point", kParameterPoint, kUIDefault, "2.5"}};
    ParameterCollectionInfo collection;
    ParameterGroupInfo group{"widgets", {}};
    for (Case const& c : cases)
    {
        ParameterInfo info;
        info.name = c.name;
        info.label = c.name;
        info.type = c.type;
        info.uiType = c.hint;
        info.softMax = 10.0f;
        collection.parameters.push_back(info);
        group.parameterNames.push_back(c.name);
    }
    collection.groups.push_back(group);
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* rows = new QuorParameterCollectionEditor(&models);
    rows->setNoTabsForSingleGroup(true);
    rows->setParameterCollection(collection);
    // States are addressed by parameter name, so they are set after the collection that creates
    // the rows.
    for (Case const& c : cases)
    {
        QuorParameterCollectionEditor::ParameterState state;
        state.value = QString::fromLatin1(c.value);
        rows->setParameterState(QString::fromLatin1(c.name), state);
    }
    layout->addWidget(rows);
    auto* expression = new QuorExpressionParameterWidget;
    // The dangling plus is deliberate: it makes the expression editor show its error text in the
    // picture.
    expression->setValue(QStringLiteral("$u * noise([$u, $v, 0]) +"));
    layout->addWidget(expression);
    panel.resize(420, 460);
    panel.show();
    UiTest::saveScreenshot(&panel, QStringLiteral("parameter_widgets"));
}

TEST(CustomParameters, RowsFollowTheCountAndKeepTheirValues)
{
    QuorCustomParameterList list;
    EXPECT_TRUE(list.rows().isEmpty());
    list.setParameterCount(3);
    ASSERT_EQ(list.rows().size(), 3);
    // Rows are indexed from 0 but their variables are numbered from 1, so row 2 is "$3".
    EXPECT_EQ(list.rows()[2]->varNameLabel()->text(), QStringLiteral("$3"));
    EXPECT_FALSE(list.rows()[0]->nameField()->isEnabled());
    list.setParameterLabel(1, QStringLiteral("width"));
    // A label may be set for a row that does not exist yet. It adds no row and is kept until the
    // count reaches it.
    list.setParameterLabel(5, QStringLiteral("later"));
    EXPECT_EQ(list.rows().size(), 3);
    list.setParameterCount(1);
    EXPECT_EQ(list.rows().size(), 1);
    // Shrinking to one row and growing to six brings back both labels, so labels live in the list
    // and not in the row widgets, which come and go with the count.
    list.setParameterCount(6);
    EXPECT_EQ(list.rows()[1]->nameField()->text(), QStringLiteral("width"));
    EXPECT_EQ(list.rows()[5]->nameField()->text(), QStringLiteral("later"));

    list.show();
    QSignalSpy names(&list, &QuorCustomParameterList::parameterNameChanged);
    // The name field of an inactive parameter is disabled, so the row has to be active before text
    // can be typed into it.
    list.setParameterActive(1, true);
    EXPECT_TRUE(list.rows()[1]->checkBox()->isChecked());
    typeInto(list.rows()[1]->nameField(), QStringLiteral("thickness"));
    // One edit may be reported more than once, so only the last report is checked in detail.
    ASSERT_GE(names.count(), 1);
    EXPECT_EQ(names.last().at(0).toInt(), 1);
    EXPECT_EQ(names.last().at(1).toString(), QStringLiteral("thickness"));
    // The list stores nothing on its own.
    EXPECT_EQ(list.parameterLabel(1), QStringLiteral("width"));

    list.setParameterAttached(0, true);
    EXPECT_TRUE(list.rows()[0]->expressionField()->isHidden());
    EXPECT_FALSE(list.rows()[0]->descriptionLabel()->isHidden());
}

// --- rows bound to the graph

namespace
{

// Places inspector rows for single parameters of the fixture's graph in a panel, and reads back
// what their edits stored in the graph description.
class BoundParameters : public UiTest::EditorFixture
{
protected:
    // Returns the text as it stands in the graph, not evaluated, or an empty string if there is no
    // value.
    std::string stored(std::string const& node, std::string const& name)
    {
        return description().items().getNodeByName(node, true).asParameters().getParameter(name).getValue<std::string>(
            std::string());
    }
    // The row of one parameter of a node, shown by a parameter inspector.
    QuorParameterEditor* row(std::string const& node, std::string const& name)
    {
        ZK::ID const id = nodeId(node);
        TypeInfo const type = context->resolver()->resolveNode(id).typeInfo;
        ParameterCollectionInfo collection;
        for (ParameterInfo const& parameter : type.parameters)
        {
            // Only the requested parameter is copied, so the inspector builds a single row. A name
            // the type does not have leaves the collection empty, and the test checks the returned
            // pointers before use.
            if (parameter.name == name)
                collection.parameters.push_back(parameter);
        }
        collection.groups.push_back(ParameterGroupInfo{name, {name}});
        auto* inspector = new QuorParameterInspector(editor.get());
        inspector->setParameterCollection(collection);
        inspector->setInspectionSet(QuorInspectionSet(id));
        // Adding the inspector to the layout makes the panel its parent, so the panel deletes it.
        // The returned row lives inside the inspector and is valid only until TearDown.
        panelLayout->addWidget(inspector);
        return inspector->parameterEditor()->getParameterEditor(QString::fromStdString(name));
    }
    void SetUp() override
    {
        EditorFixture::SetUp();
        panel = std::make_unique<QWidget>();
        panelLayout = new QVBoxLayout(panel.get());
    }
    void TearDown() override
    {
        // The inspectors were given a pointer to the graph editor, so they are destroyed before
        // the base fixture takes down its own objects. panelLayout belongs to the panel and must
        // not be used after this.
        panel.reset();
        EditorFixture::TearDown();
    }

    std::unique_ptr<QWidget> panel;
    QVBoxLayout* panelLayout = nullptr;
};

TEST_F(BoundParameters, EditsAreWrittenThroughTheEditorAndUndone)
{
    QuorParameterEditor* density = row("scatter1", "densityMultiplier");
    QuorParameterEditor* seed = row("scatter1", "seed");
    QuorParameterEditor* geometry = row("import1", "geometry");
    ASSERT_TRUE(density && seed && geometry);
    panel->show();
    // The casts are unchecked and rely on the parameter's type having produced exactly this
    // widget.
    auto* number = static_cast<QuorFloatParameterWidget*>(density->editorWidget());
    EXPECT_EQ(number->sliderWidget()->getValue(), 2.0f);
    EXPECT_EQ(static_cast<QuorIntParameterWidget*>(seed->editorWidget())->spinBox()->value(), 1234);

    // Steps and invalidations are compared with these starting values, so the test does not depend
    // on what the fixture's setup has already recorded.
    int const steps = editor->undoIndex();
    int const invalidations = context->invalidations;
    typeInto(number->sliderWidget()->lineEdit(), QStringLiteral("3.5"));
    EXPECT_EQ(stored("scatter1", "densityMultiplier"), "3.5");
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    EXPECT_GT(context->invalidations, invalidations);
    // The same value again records nothing.
    typeInto(number->sliderWidget()->lineEdit(), QStringLiteral("3.5"));
    EXPECT_EQ(editor->undoIndex(), steps + 1);

    // A raw expression: stored as typed, the raw mode kept with the parameter.
    QTest::mouseClick(density->rawModeButton(), Qt::LeftButton);
    // Switching raw mode is an undo step of its own, even though the value stays "3.5".
    EXPECT_EQ(editor->undoIndex(), steps + 2);
    typeInto(density->rawTextField(), QStringLiteral("1 +"));
    // An incomplete expression is stored all the same: writing does not wait for the text to be
    // valid.
    EXPECT_EQ(stored("scatter1", "densityMultiplier"), "1 +");
    typeInto(density->rawTextField(), QStringLiteral("1 + 1"));
    EXPECT_EQ(stored("scatter1", "densityMultiplier"), "1 + 1");

    auto* name = static_cast<QuorStringParameterWidget*>(geometry->editorWidget());
    EXPECT_TRUE(geometry->rawModeButton()->isHidden());
    typeInto(name->lineEdit(), QStringLiteral("scalp2"));
    EXPECT_EQ(stored("import1", "geometry"), "scalp2");
    UiTest::saveScreenshot(panel.get(), QStringLiteral("parameter_rows"));

    // Undo walks back through every edit, to the example's own values.
    editor->undo();
    EXPECT_EQ(stored("import1", "geometry"), "scalp");
    editor->undo();
    // Five steps were recorded: 3.5, raw mode, "1 +", "1 + 1" and "scalp2". The first undo took
    // back "scalp2", and these two take back both raw texts, which leaves 3.5.
    editor->undo();
    EXPECT_EQ(stored("scatter1", "densityMultiplier"), "3.5");
    editor->undo();
    // The fourth undo only reverts the raw mode and the fifth reverts 3.5 to the original 2. A
    // single redo then brings back 3.5.
    editor->undo();
    EXPECT_EQ(stored("scatter1", "densityMultiplier"), "2");
    editor->redo();
    EXPECT_EQ(stored("scatter1", "densityMultiplier"), "3.5");
}

} // namespace
