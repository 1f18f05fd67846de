// The list of a graph's input objects of one kind, the dialog that picks one
// entry, and the inspectors that choose the kind.
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "editor_test_support.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphElementIndex.h"
#include "zkQuorGraphInputObjectListModel.h"
#include "zkQuorParameterCollectionEditor.h"
#include "zkQuorParameterEditor.h"
#include "zkQuorParameterInspector.h"
#include "zkQuorParameterWidgets.h"
#include "zkQuorSamplerInspectors.h"

namespace
{

using Model = ZK::QuorGraphInputObjectListModel;

// Checks the chain from a graph's objects to the names a user can pick. The first test filters
// objects by kind in the list model, the second takes a picked row through the dialog, and the
// fixture tests reach the model through the inspector, parameter row and widget that hold it. The
// last test covers note and group inspectors, whose edits should reach the undo history only when
// the content changes. Parameter and element edits follow one order: begin a transaction, change
// the graph, record the update, commit.
TEST(InputObjectListModel, ListsTheObjectsOfOneKindOnce)
{
    auto graph = std::make_shared<zkQuorGraph>();
    graph->addObject(std::make_shared<ZK::GeoObject>("scalp", ZK::GeometryType::Mesh));
    graph->addObject(std::make_shared<ZK::GeoObject>("body", ZK::GeometryType::Mesh));
    graph->addObject(std::make_shared<ZK::GeoObject>("wing", ZK::GeometryType::Feather));
    graph->addObject(std::make_shared<ZK::GeoObject>("plait", ZK::GeometryType::Braid));
    Model model(graph, nullptr);
    // Empty until a kind is set.
    EXPECT_EQ(model.rowCount(), 0);
    struct Case
    {
        int type;
        QStringList names;
    };
    // One model runs through all cases in order, so each kind has to replace the rows of the one
    // before. Kind 1 follows the braid list and kind 5 follows an empty one; both match no object
    // here. Kind 7 gives the same meshes as kind 0.
    for (Case const& c : std::vector<Case>{{0, {"body", "scalp"}},
                                           {3, {"wing"}},
                                           {4, {"plait"}},
                                           {1, {}},
                                           {5, {}},
                                           {7, {"body", "scalp"}}})
    {
        model.setImportType(Model::ImportType(c.type));
        QStringList names = model.stringList();
        // The objects were added as scalp, then body. Sorting makes the comparison independent of
        // the order in which the model lists them.
        names.sort();
        EXPECT_EQ(names, c.names) << c.type;
    }
    // Without a graph the list stays as it is.
    Model empty(nullptr, nullptr);
    // A row is put in by hand so that a list left alone can be told from one that was cleared.
    empty.setStringList({"kept"});
    empty.setImportType(Model::Feather);
    EXPECT_EQ(empty.stringList(), QStringList{"kept"});
}

TEST(ListDialog, SelectAcceptsWithThePickedTextOrNothing)
{
    QStringListModel model({"scalp", "body"});
    struct Case
    {
        int row;  // -1: nothing selected
        bool cancel;
        int result;
        QString selected;
    };
    // Select with row 1 gives "body", and Select with no row still accepts but with empty text. In
    // the Cancel case row 0 is current, so the empty text there shows that the pick is dropped and
    // not merely missing.
    for (Case const& c : std::vector<Case>{{1, false, QDialog::Accepted, "body"},
                                           {-1, false, QDialog::Accepted, ""},
                                           {0, true, QDialog::Rejected, ""}})
    {
        // A new dialog for each case keeps the result and current row of one case out of the next;
        // the model is shared and is not changed.
        ZK::QuorListDialog dialog("Input Object List", &model, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Input Object List");
        if (c.row >= 0)
            dialog.listView()->setCurrentIndex(model.index(c.row, 0));
        // The buttons are found by their text, so a changed label would leave both unclicked. The
        // dialog is never run modally: click() acts at once and the result can be read straight
        // after.
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
        {
            if (button->text() == (c.cancel ? "Cancel" : "Select"))
                button->click();
        }
        EXPECT_EQ(dialog.result(), c.result) << c.row;
        EXPECT_EQ(dialog.selected(), c.selected) << c.row;
    }
}

// Gives the tests a way from an element ID to its inspector, and from there to the list model
// behind one parameter.
class ObjectListInspectors : public UiTest::SpreadEditorFixture
{
protected:
    // Selects the item directly instead of clicking, so the result does not depend on where it
    // lies in the view. The old selection is cleared first, as the inspector is chosen from the
    // whole selection. Returns null if the inspector is of another class; the pointer does not own
    // it, so it is fetched again after each showing.
    ZK::QuorDefaultGraphNodeInspector* inspect(ZK::ID const& id)
    {
        editor->clearSelection();
        editor->scene()->itemIndex().getItem(id)->setSelected(true);
        editor->showInspector();
        return dynamic_cast<ZK::QuorDefaultGraphNodeInspector*>(editor->currentInspector().data());
    }
    // Returns null when the parameter has no row, when its widget is not an object list, or when
    // that widget's model is of another class. The inspector itself must not be null, which the
    // callers assert first.
    Model* modelOf(ZK::QuorDefaultGraphNodeInspector* inspector, QString const& parameter)
    {
        ZK::QuorParameterEditor* row = inspector->parameterInspector()->parameterEditor()->getParameterEditor(parameter);
        auto* widget = row ? qobject_cast<ZK::QuorInputObjectListParameterWidget*>(row->editorWidget()) : nullptr;
        return widget ? qobject_cast<Model*>(widget->model()) : nullptr;
    }
};

TEST_F(ObjectListInspectors, EachInspectorOffersTheKindItReads)
{
    graph->addObject(std::make_shared<ZK::GeoObject>("wing", ZK::GeometryType::Feather));
    ZK::QuorGraphEditor::CreateOptions options;
    options.hasPosition = 1;
    options.position = QPointF(0, 300);
    ZK::ID const geometry = editor->createNode("", "geometry", options);
    // The same options serve both nodes; moving x from 0 to 200 puts the second beside the first.
    options.position = QPointF(200, 300);
    ZK::ID const groom = editor->createNode("", "groom", options);

    ZK::QuorDefaultGraphNodeInspector* inspector = inspect(geometry);
    // The class is asserted before modelOf is called, because a null inspector would be
    // dereferenced there.
    ASSERT_TRUE(dynamic_cast<ZK::QuorGraphGeometrySamplerInspector*>(inspector));
    ASSERT_TRUE(modelOf(inspector, "geometry"));
    EXPECT_EQ(modelOf(inspector, "geometry")->importType(), Model::Geometry);
    inspector = inspect(groom);
    ASSERT_TRUE(dynamic_cast<ZK::QuorGraphGroomSamplerInspector*>(inspector));
    ASSERT_TRUE(modelOf(inspector, "groom"));
    EXPECT_EQ(modelOf(inspector, "groom")->importType(), Model::Groom);

    // The Import node follows its "type", refreshed after every change.
    inspector = inspect(nodeId("import1"));
    ASSERT_TRUE(dynamic_cast<ZK::QuorGraphImportNodeInspector*>(inspector));
    // The model is fetched once and kept through the edits below, so the checks show that this
    // same model follows the parameter and is not replaced by another.
    Model* model = modelOf(inspector, "geometry");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->importType(), Model::Geometry);
    // wing is a feather object, so it must be absent while the geometry kind is set.
    EXPECT_FALSE(model->stringList().contains("wing"));
    // The kind goes to feather and back, so each pass has to change the model. Type 7 leads to the
    // geometry kind, in line with the mesh list it gives in the model test.
    for (auto const& [type, expected] : std::vector<std::pair<int, Model::ImportType>>{{3, Model::Feather}, {7, Model::Geometry}})
    {
        editor->beginTransaction();
        graph->mutation().setParameter(nodeId("import1"), "type", type);
        editor->recordUpdate(true);
        editor->commitTransaction();
        EXPECT_EQ(model->importType(), expected) << type;
    }
    // The loop ended on type 7, so this is a real change back to 3. Now the rows are checked as
    // well as the kind: they hold the one feather object.
    editor->beginTransaction();
    graph->mutation().setParameter(nodeId("import1"), "type", 3);
    editor->recordUpdate(true);
    editor->commitTransaction();
    EXPECT_EQ(model->stringList(), QStringList{"wing"});
}

TEST_F(ObjectListInspectors, NoteAndGroupWriteBackOnlyChanges)
{
    editor->beginTransaction();
    ZK::ID const note = graph->mutation().createNote("first line", ZK::ID());
    ZK::ID const group = graph->mutation().createGroup("roots", ZK::ID());
    setPosition(note, 0, 300);
    setPosition(group, 300, 300);
    editor->recordUpdate(false);
    editor->commitTransaction();

    editor->clearSelection();
    editor->scene()->itemIndex().getItem(note)->setSelected(true);
    editor->showInspector();
    auto* noteInspector = dynamic_cast<ZK::QuorGraphNoteInspector*>(editor->currentInspector().data());
    ASSERT_TRUE(noteInspector);
    EXPECT_EQ(editor->inspectorWindow()->windowTitle(), "Note");
    int steps = editor->undoIndex();
    // The handler is called with the text untouched, which must leave the undo index where it was.
    noteInspector->inputChanged();
    EXPECT_EQ(editor->undoIndex(), steps);
    // The text is set and the handler then called by hand; together they may add one undo step, no
    // more.
    noteInspector->noteEditor()->setPlainText("first line\nsecond line");
    noteInspector->inputChanged();
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    EXPECT_EQ(description().items().getNote(note, true).value(), "first line\nsecond line");

    editor->clearSelection();
    editor->scene()->itemIndex().getItem(group)->setSelected(true);
    editor->showInspector();
    auto* groupInspector = dynamic_cast<ZK::QuorGraphGroupInspector*>(editor->currentInspector().data());
    ASSERT_TRUE(groupInspector);
    EXPECT_EQ(editor->inspectorWindow()->windowTitle(), "Group");
    ASSERT_TRUE(groupInspector->nameField());
    EXPECT_EQ(groupInspector->nameField()->text(), "roots");
    // The baseline is read again because the note edit above moved the undo index on.
    steps = editor->undoIndex();
    // A blank name is refused and the field goes back to "roots". Entering the current name
    // changes nothing. Neither adds an undo step.
    for (QString const text : {" ", "roots"})
    {
        groupInspector->nameField()->setText(text);
        // Setting a line edit's text from code does not emit its editing-finished signal, so the
        // handler is called directly.
        groupInspector->nameInputEditingFinished();
        EXPECT_EQ(groupInspector->nameField()->text(), "roots");
        EXPECT_EQ(editor->undoIndex(), steps);
    }
    groupInspector->nameField()->setText("tips");
    groupInspector->nameInputEditingFinished();
    EXPECT_EQ(editor->undoIndex(), steps + 1);
    EXPECT_EQ(description().items().getGroup(group, true).label(), "tips");
    // The inspector is not shown again here: the open one has to pick up the undone name by
    // itself.
    editor->undo();
    EXPECT_EQ(groupInspector->nameField()->text(), "roots");
}

} // namespace
