// Copy, cut, paste and presets: the selection goes out as XML and comes back
// as independent copies with fresh IDs and free names.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDialog>
#include <QSignalSpy>
#include <QTimer>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>

#include <set>

#include "editor_test_support.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"
#include "zkQuorGraphEditorActions.h"
#include "zkQuorGraphPreset.h"

namespace
{

// Fixture for the copy, paste and preset tests. Helpers look nodes up by name in the live graph,
// because a pasted copy has a new ID that the test cannot know beforehand. The base fixture
// supplies a small graph in which scatter1 reads from import1 and grow1 reads from scatter1.
class Clipboard : public UiTest::SpreadEditorFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first. The preset directory is then emptied and made anew, because
        // one test expects exactly one file in it after saving, and a file left by an earlier test
        // would break that count.
        UiTest::SpreadEditorFixture::SetUp();
        QDir(scratch()).removeRecursively();
        QDir().mkpath(scratch());
    }
    static QString scratch() { return UiTest::processScratchDir() + QStringLiteral("/presets"); }
    static void putOnClipboard(QByteArray const& bytes)
    {
        // The clipboard takes ownership of the mime data in setMimeData, so it is neither deleted
        // here nor kept on the stack. Only the text/x-quor format is set, with no plain text
        // beside it.
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/x-quor"), bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    static QString clipboardText()
    {
        // Gives an empty string both when the clipboard has no mime data and when it lacks this
        // format, so a failed copy shows up as an empty element list in topLevel.
        QMimeData const* data = QGuiApplication::clipboard()->mimeData();
        return data ? QString::fromUtf8(data->data(QStringLiteral("text/x-quor"))) : QString();
    }
    // Chooses the file in the save dialog the editor is about to open.
    static void answerSaveDialog(QString const& path)
    {
        // The handler has to be registered before the call that opens the dialog, since that call
        // blocks in the dialog's own event loop until somebody answers it.
        UiTest::whenModalUp([path](QWidget* up) {
            auto* dialog = qobject_cast<QFileDialog*>(up);
            ASSERT_TRUE(dialog);
            dialog->selectFile(path);
            // accept is protected in QFileDialog but public in QDialog. The call goes through the
            // base class and, being virtual, still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    void pressKey(Qt::Key key) { QTest::keyClick(editor->view(), key, Qt::ControlModifier); }
    // The top-level element names of a selection XML text.
    static std::vector<std::string> topLevel(QString const& text)
    {
        // A selection has no wrapping root element, and pugixml accepts several top-level elements
        // in one document. The parse result is not checked: text that yields no elements gives an
        // empty list, which then fails the caller's comparison.
        pugi::xml_document document;
        std::string const bytes = text.toStdString();
        document.load_buffer(bytes.data(), bytes.size());
        std::vector<std::string> names;
        for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
            names.push_back(node.name());
        return names;
    }
    // The result converts to false when no node has that name, and the tests use this to check
    // absence too. The lookup has to reach into groups and subgraphs, as some tests find their
    // pasted nodes there.
    ZK::QuorGraphNodeDescription node(std::string const& name) const
    {
        return graph->description().items().getNodeByName(name, true);
    }
    // The output ref a node's first input reads from.
    ZK::ID inputSource(std::string const& name) const { return node(name).asIO().inputRef(0).value(); }
    ZK::ID output(std::string const& name) const { return node(name).asIO().outputRef(0).id(); }
};

// Takes two linked nodes out of a chain of three. This covers both kinds of link in one paste: one
// inside the selection, which must move to the copies, and one leading out of it, which must stay.
TEST_F(Clipboard, CopyAndPasteMakeIndependentRenamedCopies)
{
    click(nodeId("scatter1"));
    click(nodeId("grow1"), Qt::ControlModifier);
    ASSERT_EQ(editor->selectedItems().size(), 2);
    pressKey(Qt::Key_C);
    EXPECT_EQ(topLevel(clipboardText()), (std::vector<std::string>{"node", "node"}));
    // Counted after the copy, so the check below measures the paste alone.
    int const steps = editor->undoList().size();

    pressKey(Qt::Key_V);
    ASSERT_TRUE(node("scatter1_1") && node("grow1_1"));
    EXPECT_NE(node("grow1_1").id(), nodeId("grow1"));
    // The copy of grow reads from the copy of scatter; the copy of scatter
    // still reads from import1, which stayed in the graph.
    EXPECT_EQ(inputSource("grow1_1"), output("scatter1_1"));
    EXPECT_EQ(inputSource("scatter1_1"), output("import1"));
    EXPECT_EQ(inputSource("grow1"), output("scatter1"));
    // Two new nodes and their connections together add a single entry to the undo list.
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    QList<ZK::ID> const selected = editor->selectedItems();
    EXPECT_EQ(selected.size(), 2);
    EXPECT_TRUE(selected.contains(node("grow1_1").id()));
    EXPECT_TRUE(graph->hasNode("grow1_1"));

    // A second paste makes another copy with the next free names.
    pressKey(Qt::Key_V);
    // The names ending in _1 are taken by the first paste, so the search for a free name goes on
    // to _2. The clipboard is unchanged and can be pasted repeatedly.
    EXPECT_TRUE(node("grow1_2") && node("scatter1_2"));
    EXPECT_EQ(inputSource("grow1_2"), output("scatter1_2"));

    // Each paste is one undo step.
    pressKey(Qt::Key_Z);
    // Undo removes only the second paste; the first copies remain because they belong to an
    // earlier step.
    EXPECT_FALSE(node("grow1_2"));
    EXPECT_TRUE(node("grow1_1"));
}

TEST_F(Clipboard, PastedBlockKeepsItsLayoutAtTheInsertionPoint)
{
    // The block's upper left corner is (100, 50), and grow1 stands (200, 200) away from it. After
    // pasting, the corner should lie at the insertion point and that offset should be unchanged.
    setPosition(nodeId("scatter1"), 100, 50);
    setPosition(nodeId("grow1"), 300, 250);
    editor->recordUpdate(false);
    select({nodeId("scatter1"), nodeId("grow1")});
    QString const text = editor->selectionXml(true);
    // Where a block of that extent goes (the pasted copies do not block it).
    QPointF const corner = editor->getInsertionPoint(QSizeF(210, 210));

    editor->insertXml(text);
    // Positions are stored with two decimals.
    auto expectAt = [&](std::string const& name, QPointF const& expected) {
        Imath::V3f const at = node(name).asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(0.0f));
        // Rounding to two decimals moves a coordinate by at most 0.005, so 0.006 leaves a little
        // room for float error and still catches a real shift.
        EXPECT_NEAR(at.x, expected.x(), 0.006) << name;
        EXPECT_NEAR(at.y, expected.y(), 0.006) << name;
    };
    expectAt("scatter1_1", corner);
    expectAt("grow1_1", corner + QPointF(200, 200));
}

// Copying and saving a preset treat the same selection differently: the clipboard receives the
// group as well, the preset leaves it out.
TEST_F(Clipboard, CopyTakesNodesNotesAndGroupsPresetsNodesAndNotes)
{
    editor->beginTransaction();
    ZK::ID const note = graph->mutation().createNote("look here", ZK::ID());
    ZK::ID const group = graph->mutation().createGroup("strands", ZK::ID());
    setPosition(note, 0, 200);
    setPosition(group, 300, 300);
    graph->description().items().getGroup(group, false).asMetadata().setMetadata<Imath::V3f>(
        "gui:size", Imath::V3f(200.0f, 120.0f, 0.0f));
    editor->recordUpdate(false);
    editor->commitTransaction();
    select({nodeId("grow1"), note, group});

    editor->copySelected();
    std::vector<std::string> copied = topLevel(clipboardText());
    // The order in which the selection is written is not part of what is tested, so the names are
    // sorted before the comparison. The same is done for the preset below.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"group", "node", "note"}));

    QString const path = scratch() + "/strands.quor-preset";
    answerSaveDialog(path);
    editor->saveSelectedAsPreset();
    // Loading through the preset class checks that the saved file can be read back, and gives its
    // text in uncompressed form.
    std::shared_ptr<ZK::QuorGraphPreset> const preset = ZK::QuorGraphPreset::load(path);
    ASSERT_TRUE(preset);
    std::vector<std::string> saved = topLevel(preset->text());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"node", "note"}));

    // With nothing but a group selected there is nothing to save: no dialog,
    // no file, but the preset menus are read again.
    select({group});
    // Set from the timer callback, which also runs inside a modal dialog's event loop. If a dialog
    // came up by mistake, it would be rejected within about 10 ms and the test would fail instead
    // of hanging.
    bool asked = false;
    QTimer refuse;  // closes a dialog that should not come up
    QObject::connect(&refuse, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        {
            asked = true;
            dialog->reject();
        }
    });
    refuse.start(10);
    // The spy has to be connected before the save, as it counts only signals sent after it was
    // made.
    QSignalSpy menus(editor->actions(), &ZK::QuorGraphEditorActions::presetActionsUpdated);
    // The directory already holds strands.quor-preset from the first half, so the listing is
    // compared with itself before and after, not with an empty list.
    QStringList const files = QDir(scratch()).entryList(QDir::Files);
    editor->saveSelectedAsPreset();
    refuse.stop();
    EXPECT_FALSE(asked);
    EXPECT_EQ(menus.count(), 1);
    EXPECT_EQ(QDir(scratch()).entryList(QDir::Files), files);
}

// Only the group is selected, yet its member must travel with it, stay inside the new group and
// keep its place relative to it.
TEST_F(Clipboard, PastedGroupCarriesItsMembers)
{
    editor->beginTransaction();
    ZK::ID const group = graph->mutation().createGroup("tips", ZK::ID());
    setPosition(group, 300, 300);
    graph->mutation().setElementGroup(nodeId("grow1"), group);
    // The member stands at (320, 330) and the group at (300, 300), which gives the offset of (20,
    // 30) checked after the paste.
    setPosition(nodeId("grow1"), 320, 330);
    editor->recordUpdate(false);
    editor->commitTransaction();
    select({group});
    QString const text = editor->selectionXml(true);
    QPointF const corner = editor->getInsertionPoint(QSizeF(10, 10));

    std::set<ZK::ID> const pasted = editor->insertXml(text);
    ZK::QuorGraphNodeDescription const copy = node("grow1_1");
    ASSERT_TRUE(copy);
    // The copy's owner must be a new group. Were it the old one, the member would have been pasted
    // back into the group it was copied from.
    ZK::QuorGraphElementDescription const copiedGroup = copy.owner();
    ASSERT_EQ(copiedGroup.elementType(), ZK::kElementGroup);
    EXPECT_NE(copiedGroup.id(), group);
    // The returned set holds the nested member as well as the group, unlike the selection checked
    // at the end, which holds the group alone.
    EXPECT_TRUE(pasted.count(copiedGroup.id()) && pasted.count(copy.id()));
    Imath::V3f const groupAt = copiedGroup.asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(0.0f));
    Imath::V3f const memberAt = copy.asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(0.0f));
    EXPECT_NEAR(groupAt.x, corner.x(), 0.006);
    EXPECT_NEAR(groupAt.y, corner.y(), 0.006);
    // Both positions are rounded to two decimals, so their difference can be off by twice as much
    // as a single coordinate. Hence the wider tolerance.
    EXPECT_NEAR(memberAt.x - groupAt.x, 20.0f, 0.02);
    EXPECT_NEAR(memberAt.y - groupAt.y, 30.0f, 0.02);
    // The pasted group is selected; its members come with it.
    QList<ZK::QuorGraphItem*> const selected = editor->getSelectedGraphItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first()->id(), copiedGroup.id());
}

TEST_F(Clipboard, PastedElementsWithoutIdsArePlacedAndSelected)
{
    // Neither element has an ID or a position, so the paste has to supply both before items can be
    // made and selected.
    putOnClipboard("<node name=\"loose\" type=\"curl\"/><note value=\"hand written\"/>");
    editor->paste();
    ASSERT_TRUE(node("loose"));
    QList<ZK::ID> const selected = editor->selectedItems();
    // selectedItems lists the node but not the note, while getSelectedGraphItems counts both. That
    // is why one check expects one entry and the next expects two.
    EXPECT_EQ(selected, QList<ZK::ID>{node("loose").id()});
    EXPECT_EQ(editor->getSelectedGraphItems().size(), 2);
    EXPECT_TRUE(graph->hasNode("loose"));
}

// Hand-written text may leave out the IDs of nested elements: every pasted
// element gets one and an item of its own, the nesting as the text has it.
TEST_F(Clipboard, NestedElementsWithoutIdsArePastedWithIds)
{
    // Only the outer group has an ID. The inner group and the node lack one, so giving IDs to
    // top-level elements alone would not be enough here.
    QByteArray const text = "<group id=\"aaaaaaaa-0000-0000-0000-000000000001\"><group label=\"inner\">"
                            "<node name=\"x\" type=\"curl\"/></group></group>";
    QString const presetPath = scratch() + "/nested.quor-preset";
    ZK::QuorGraphPreset preset;
    preset.setText(QString::fromUtf8(text));
    ASSERT_TRUE(preset.save(presetPath));
    struct Case
    {
        char const* what;
        std::function<void()> insert;
    };
    // The same text goes in once through the clipboard and once through a preset file, and both
    // ways must end in the same structure.
    std::vector<Case> const cases = {
        {"pasted", [&] { putOnClipboard(text); editor->paste(); }},
        {"preset", [&] { editor->insertPreset(presetPath); }},
    };
    for (Case const& c : cases)
    {
        c.insert();
        ZK::QuorGraphNodeDescription const x = node("x");
        ASSERT_TRUE(x) << c.what;
        ZK::QuorGraphElementDescription const inner = x.owner();
        ASSERT_EQ(inner.elementType(), ZK::kElementGroup) << c.what;
        // x and its owner are reached by name and by nesting, so these checks do not depend on the
        // ID that is being tested.
        EXPECT_FALSE(inner.id().isNil()) << c.what;
        EXPECT_FALSE(x.id().isNil()) << c.what;
        ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
        ASSERT_TRUE(index.getIOItem(x.id())) << c.what;
        ASSERT_TRUE(index.getGroupItem(inner.id())) << c.what;
        ASSERT_TRUE(index.getGroupItem(inner.owner().id())) << c.what;
        // The index check shows that each element has an item. This one shows that the items are
        // nested like the elements, with x somewhere below the outer group.
        EXPECT_TRUE(index.getGroupItem(inner.owner().id())->isAncestorOf(index.getIOItem(x.id()))) << c.what;
        // Further edits find a sound scene.
        editor->undo();
        // Undoing also frees the name for the next case. Without it the second x would be renamed
        // and node("x") would find the first one.
        EXPECT_FALSE(node("x")) << c.what;
    }
}

// Every connection and attachment of the description names an element
// that exists; the names of those that do not.
std::vector<std::string> danglingReferences(ZK::QuorGraphDescription const& description)
{
    // Works on the raw XML in two passes: first gather the ID of every element at any depth, then
    // look up each reference among them. One pass would wrongly report a reference to an element
    // that comes later.
    pugi::xml_node const items = description.items().handle();
    std::set<std::string> ids;
    for (pugi::xpath_node const found : items.select_nodes(".//*[@id]"))
        ids.insert(found.node().attribute("id").value());
    std::vector<std::string> dangling;
    // An empty value and "-" both count as unconnected and are skipped. Anything else must be a
    // known ID; otherwise it is listed as element, attribute and value, for example "ref value
    // input1".
    auto check = [&](pugi::xml_node owner, char const* attribute) {
        std::string const value = owner.attribute(attribute).value();
        if (!value.empty() && value != "-" && ids.count(value) == 0)
            dangling.push_back(std::string(owner.name()) + " " + attribute + " " + value);
    };
    // Covers the inputs and outputs of nodes and of subgraphs alike, as both are written as ref
    // elements. A ref's value may name another ref, whose ID was gathered above.
    for (pugi::xpath_node const found : items.select_nodes(".//ref[@value]"))
        check(found.node(), "value");
    for (pugi::xpath_node const found : items.select_nodes(".//param[@attachment]"))
        check(found.node(), "attachment");
    return dangling;
}

// Pasted text from outside: nodes of a type this build does not know are
// left out with a message, and references to elements that do not exist
// are dropped, wherever they stand.
TEST_F(Clipboard, PastedUnknownTypesAndMissingReferencesAreMended)
{
    // A null pointer in one of the last three fields means that the case makes no such check.
    struct Case
    {
        char const* what;
        QByteArray text;
        char const* kept;     // a node that must arrive, if any
        char const* refused;  // a node that must not, if any
        char const* message;  // expected on standard error, if any
    };
    // In these texts the IDs ending in ff, fe, fd, fc and fb belong to no element. In sub3,
    // "input1" is not an ID at all, while inside3 reads from e15, an input ref of its own
    // subgraph, which does exist.
    std::vector<Case> const cases = {
        {"unknown type", "<node id=\"6b1ae5d5-e1c5-406f-9196-50089b104e01\" name=\"odd\" type=\"nosuchtype\"/>"
                         "<node id=\"6b1ae5d5-e1c5-406f-9196-50089b104e02\" name=\"fine\" type=\"curl\"/>",
         "fine", "odd", "nosuchtype"},
        {"unknown type in a group",
         "<group id=\"6b1ae5d5-e1c5-406f-9196-50089b104e03\"><node name=\"odd2\" type=\"nosuchtype\"/></group>",
         nullptr, "odd2", "nosuchtype"},
        {"subgraph input naming nothing",
         "<subgraph id=\"6b1ae5d5-e1c5-406f-9196-50089b104e04\" name=\"sub\"><inputs><ref "
         "id=\"6b1ae5d5-e1c5-406f-9196-50089b104e05\" value=\"6b1ae5d5-e1c5-406f-9196-50089b1040ff\"/></inputs>"
         "<outputs><ref id=\"6b1ae5d5-e1c5-406f-9196-50089b104e06\" "
         "value=\"6b1ae5d5-e1c5-406f-9196-50089b1040fe\"/></outputs>"
         "<node id=\"6b1ae5d5-e1c5-406f-9196-50089b104e07\" name=\"inside\" type=\"curl\"><inputs><ref "
         "id=\"6b1ae5d5-e1c5-406f-9196-50089b104e08\" value=\"6b1ae5d5-e1c5-406f-9196-50089b1040fd\"/></inputs>"
         "</node></subgraph>",
         "inside", nullptr, "sub input 1 (\"6b1ae5d5-e1c5-406f-9196-50089b1040ff\"), sub output 1"},
        {"subgraph input naming no ID",
         "<subgraph id=\"6b1ae5d5-e1c5-406f-9196-50089b104e14\" name=\"sub3\"><inputs><ref "
         "id=\"6b1ae5d5-e1c5-406f-9196-50089b104e15\" value=\"input1\"/><ref "
         "id=\"6b1ae5d5-e1c5-406f-9196-50089b104e16\" value=\"6b1ae5d5-e1c5-406f-9196-50089b104e14\"/></inputs>"
         "<outputs/><node id=\"6b1ae5d5-e1c5-406f-9196-50089b104e17\" name=\"inside3\" type=\"curl\"><inputs><ref "
         "id=\"6b1ae5d5-e1c5-406f-9196-50089b104e18\" value=\"6b1ae5d5-e1c5-406f-9196-50089b104e15\"/></inputs>"
         "</node></subgraph>",
         "inside3", nullptr, "sub3 input 1 (\"input1\")"},
        {"subgraph without id in a group, its input naming nothing",
         "<group id=\"6b1ae5d5-e1c5-406f-9196-50089b104e0b\"><subgraph name=\"sub2\"><inputs><ref "
         "value=\"6b1ae5d5-e1c5-406f-9196-50089b1040fb\"/></inputs><outputs/></subgraph></group>",
         nullptr, nullptr, nullptr},
        {"attachment naming nothing",
         "<node id=\"6b1ae5d5-e1c5-406f-9196-50089b104e09\" name=\"attached\" type=\"curl\"><param "
         "name=\"magnitude\" id=\"6b1ae5d5-e1c5-406f-9196-50089b104e0a\" value=\"1\" "
         "attachment=\"6b1ae5d5-e1c5-406f-9196-50089b1040fc\"/></node>",
         "attached", nullptr, "attached parameter magnitude"},
    };
    // Nothing is undone between the cases, so the graph grows and each check for dangling
    // references also covers what earlier cases pasted. The node names differ for that reason.
    for (Case const& c : cases)
    {
        putOnClipboard(c.text);
        std::string const errors = errorsOf([&] { editor->paste(); });
        // node() takes a std::string, which must not be built from a null pointer, so each
        // optional field is tested before it is used.
        if (c.kept)
        {
            EXPECT_TRUE(node(c.kept)) << c.what;
        }
        if (c.refused)
        {
            EXPECT_FALSE(node(c.refused)) << c.what;
        }
        if (c.message)
        {
            EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
            EXPECT_TRUE(editor->statusBar()->currentMessage().contains(c.message)) << c.what;
        }
        // Runs for every case, including the one with sub2, which has no name or message to check
        // and is judged by this line alone.
        EXPECT_EQ(danglingReferences(description()), std::vector<std::string>()) << c.what;
    }
}

TEST_F(Clipboard, CutDeletesTheSelectionAsOneStep)
{
    select({nodeId("scatter1"), nodeId("grow1")});
    int const steps = editor->undoList().size();
    pressKey(Qt::Key_X);
    EXPECT_FALSE(node("scatter1"));
    EXPECT_FALSE(node("grow1"));
    // Deleting two connected nodes, with the links that go with them, must count as one entry, so
    // that a single undo restores the whole cut.
    EXPECT_EQ(editor->undoList().size(), steps + 1);
    // Pasting brings them back under their own names, as nothing holds them now.
    pressKey(Qt::Key_V);
    EXPECT_TRUE(node("scatter1") && node("grow1"));
    // The link between the two cut nodes is restored along with them, although both ends were gone
    // from the graph in the meantime.
    EXPECT_EQ(inputSource("grow1"), output("scatter1"));
}

TEST_F(Clipboard, PresetRoundTripAddsTheExtensionAndInserts)
{
    select({nodeId("grow1")});
    // Chosen without an extension on purpose: the file is opened further down under the extended
    // name, which fails if the editor has not added it.
    QString const chosen = scratch() + "/long_fur";
    answerSaveDialog(chosen);
    editor->actions()->savePresetAction()->trigger();
    QString const path = chosen + ".quor-preset";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray const bytes = file.readAll();
    // qCompress layout: the text's length, big-endian, then a zlib stream.
    QByteArray const text = qUncompress(bytes);
    // qUncompress returns an empty array for data it cannot read, so this also proves that the
    // file has the expected layout.
    ASSERT_GT(text.size(), 0);
    // Each byte is made unsigned before it is widened, or a value of 0x80 and above could be
    // sign-extended and spoil the upper bits. A text of 300 bytes is stored as 00 00 01 2C, which
    // gives 1 * 256 + 44.
    quint32 const length = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
                           (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    EXPECT_EQ(length, quint32(text.size()));
    EXPECT_EQ(topLevel(QString::fromUtf8(text)), std::vector<std::string>{"node"});

    int const steps = editor->undoList().size();
    editor->insertPreset(path);
    EXPECT_TRUE(node("grow1_1"));
    // scatter1 was not part of the preset, so the inserted copy connects to the original scatter1,
    // which is still in the graph.
    EXPECT_EQ(inputSource("grow1_1"), output("scatter1"));
    EXPECT_EQ(editor->undoList().size(), steps + 1);

    // Cancelling the dialog writes nothing.
    UiTest::whenModalUp([](QWidget* up) { static_cast<QDialog*>(up)->reject(); });
    editor->saveSelectedAsPreset();
    // The one file is the preset saved above. This count relies on SetUp having emptied the
    // directory.
    EXPECT_EQ(QDir(scratch()).entryList(QDir::Files).size(), 1);
}

TEST_F(Clipboard, BadPastedTextIsRefusedWithAMessage)
{
    struct Case
    {
        char const* what;
        QByteArray text;
        char const* message;
    };
    // The first two cases fail to parse, the third parses but holds a foreign element, and the
    // last holds no element at all. Each ends in a different message or stage of refusal.
    std::vector<Case> const cases = {
        {"cut-off XML", "<node id=\"6b1ae5d5-e1c5-406f-9196-50089b104ee4\" name=\"x\" type=\"curl\"><inputs>",
         "Cannot paste graph data"},
        {"not XML at all", "<<<>>> scatter1", "Cannot paste graph data"},
        {"XML without graph elements", "<?xml version=\"1.0\"?><recipe><step/></recipe>",
         "Left out pasted elements that are not graph elements: recipe"},
        {"plain words", "scatter and grow", "Nothing was pasted"},
    };
    // Taken once, before the loop. As no case may change the graph, the same snapshot holds for
    // all of them.
    std::string const before = xml();
    int const steps = editor->undoList().size();
    for (Case const& c : cases)
    {
        putOnClipboard(c.text);
        std::string const errors = errorsOf([&] { QTest::keyClick(editor->view(), Qt::Key_V, Qt::ControlModifier); });
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
        EXPECT_TRUE(editor->statusBar()->currentMessage().contains(c.message)) << c.what;
        // Compared inside EXPECT_TRUE, so a failure names the case without printing two whole
        // graph documents.
        EXPECT_TRUE(xml() == before) << c.what;
        EXPECT_EQ(editor->undoList().size(), steps) << c.what;
    }
    // A clipboard without graph text pastes nothing and says nothing.
    QGuiApplication::clipboard()->setText("just text");
    EXPECT_EQ(errorsOf([&] { editor->paste(); }), "");
    EXPECT_TRUE(xml() == before);
}

// Subgraph elements nested depth deep.
QByteArray nestedSubgraphs(int depth)
{
    // A depth of 2 gives two opening tags followed by two closing ones. Each level has its own
    // random ID, so the nesting is the only unusual thing about the text.
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "<subgraph id=\"" + QByteArray(ZK::ID::random().toAttributeString().c_str()) + "\" name=\"s\">";
    for (int i = 0; i < depth; ++i)
        text += "</subgraph>";
    return text;
}

TEST_F(Clipboard, FileThatIsNotAPresetIsRefusedWithAMessage)
{
    QByteArray const graphText("<node id=\"0e61a717-925f-4b1b-82da-e58ea587a4ad\" name=\"a\" type=\"curl\"/>");
    // A well-formed preset, from which the damaged cases below are cut or patched.
    QByteArray const valid = qCompress(graphText);
    struct Case
    {
        char const* what;
        QByteArray bytes;  // empty name: the file is not written
        char const* message;
    };
    // The lying length replaces the four header bytes with 0x7fffffff, about 2 GB, before an
    // intact stream. The honest one truly unpacks to a little over 8 MB, nearly all spaces, from a
    // file of some kilobytes, so its header is correct and it must be refused for its size
    // relative to the file. The last case nests 10000 levels against a limit of 256.
    std::vector<Case> const cases = {
        {"a text file", graphText, "is not a preset file"},
        {"an empty file", "", "is not a preset file"},
        {"a cut-off preset", valid.left(valid.size() / 2), "is not a preset file"},
        {"a length that lies", QByteArray("\x7f\xff\xff\xff", 4) + valid.mid(4), "is not a preset file"},
        {"compressed non-graph text", qCompress(QByteArray("\x01\x02 binary")), "Nothing was pasted"},
        {"compressed foreign XML", qCompress(QByteArray("<svg><rect/></svg>")), "not graph elements: svg"},
        {"an honest length far beyond the file", qCompress(QByteArray(8 << 20, ' ') + graphText),
         "is not a preset file"},
        {"subgraphs nested beyond the limit", qCompress(nestedSubgraphs(10000)), "nest deeper than 256 levels"},
    };
    std::string const before = xml();
    int index = 0;
    for (Case const& c : cases)
    {
        QString const path = scratch() + QStringLiteral("/case%1.quor-preset").arg(index++);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes to disk. Without it insertPreset could read an incomplete file
        // and refuse it for the wrong reason.
        file.close();
        editor->updateStatus();
        std::string const errors = errorsOf([&] { editor->insertPreset(path); });
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
        // The status bar is checked only for a word that refusals share; the exact reason is
        // checked on standard error above.
        EXPECT_TRUE(editor->statusBar()->currentMessage().contains("preset") ||
                    editor->statusBar()->currentMessage().contains("pasted"))
            << c.what << ": " << editor->statusBar()->currentMessage().toStdString();
        EXPECT_TRUE(xml() == before) << c.what;
    }
    // A path that does not exist takes another way out than a file with bad content: the read
    // itself fails, with a message of its own.
    std::string const errors = errorsOf([&] { editor->insertPreset(scratch() + "/missing.quor-preset"); });
    EXPECT_NE(errors.find("Failed to read to file"), std::string::npos) << errors;
    EXPECT_TRUE(xml() == before);
}

} // namespace
