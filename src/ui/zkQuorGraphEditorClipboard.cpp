// Copy, cut, paste and presets. Copy and preset saving write the selected
// elements as selection XML (copies of their description elements, side by
// side); paste and preset insertion share insertXml, which pastes the text
// through the mutation interface (fresh IDs, free names, references among
// the copies carried over) and places the block at the insertion point.

#include "zkQuorGraphEditor.h"

#include <cfloat>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include "foundation/zkLog.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoContainer.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorActions.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphElementIndex.h"
#include "zkQuorGraphItems.h"
#include "zkQuorGraphPreset.h"
#include "zkQuorUserDataStore.h"

namespace ZK
{

namespace
{
char const* const kClipboardFormat = "text/x-quor";
} // namespace

QString QuorGraphEditor::selectionXml(bool includeGroups) const
{
    QuorGraphDescription* description = boundDescription();
    if (!description)
        return QString();
    QuorGraphElementIndex const elements(description->items());
    pugi::xml_document document;
    bool copied = false;
    for (QGraphicsItem* item : m_scene->selectedItems())
    {
        int const type = item->type();
        bool const wanted = type == QuorGraphItem::IOItemType || type == QuorGraphItem::NoteItemType ||
                            (includeGroups && type == QuorGraphItem::GroupItemType);
        if (!wanted)
            continue;
        QuorGraphElementDescription const element = elements.find(static_cast<QuorGraphItem*>(item)->id());
        if (!element)
            continue;
        document.append_copy(element.handle());
        copied = true;
    }
    if (!copied)
        return QString();
    std::ostringstream text;
    document.save(text, "\t", pugi::format_indent);
    return QString::fromStdString(text.str());
}

void QuorGraphEditor::copySelected()
{
    if (!isBound())
        return;
    QString const text = selectionXml(true);
    if (text.isEmpty())
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kClipboardFormat), text.toUtf8());
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void QuorGraphEditor::cutSelected()
{
    if (!isBound())
        return;
    copySelected();
    deleteSelected();
}

void QuorGraphEditor::paste()
{
    if (!isBound())
        return;
    QMimeData const* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(QString::fromLatin1(kClipboardFormat)))
        return;
    insertXml(QString::fromUtf8(data->data(QString::fromLatin1(kClipboardFormat))));
}

namespace
{

bool isGraphElement(pugi::xml_node node)
{
    for (char const* name : {"node", "note", "group", "subgraph"})
    {
        if (std::strcmp(node.name(), name) == 0)
            return true;
    }
    return false;
}

// Visits the pasted nodes depth first, without recursion (the text comes
// from outside and may nest deeply); visit returns whether to go into the
// node's children.
template <typename Visit>
void forEachPastedNode(pugi::xml_document& pasted, Visit&& visit)
{
    pugi::xml_node node = pasted.first_child();
    while (node)
    {
        if (visit(node) && node.first_child())
        {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
        {
            node = node.parent();
            if (node == pasted)
                node = pugi::xml_node();
        }
        if (node)
            node = node.next_sibling();
    }
}

// Pasted text as it will join the description: every graph element has an
// ID (the paste renames what has one and leaves the rest without, and the
// editor can neither show nor edit an element it cannot address), and nodes
// of a type this build does not know are left out, as nothing could make
// them. Returns the "name (type)" of each node left out.
std::vector<std::string> mendPasted(pugi::xml_document& pasted, zkQuorTypeRegistry const& registry)
{
    std::vector<pugi::xml_node> unknown;
    std::vector<std::string> names;
    forEachPastedNode(pasted, [&](pugi::xml_node node) {
        if (!isGraphElement(node))
            return false;
        if (std::strcmp(node.name(), "node") == 0 && !registry.getTypeInfo(node.attribute("type").value()))
        {
            unknown.push_back(node);
            names.push_back(std::string(node.attribute("name").value()) + " (" + node.attribute("type").value() +
                            ")");
            return false;
        }
        if (ID(node.attribute("id").value()).isNil())
        {
            node.remove_attribute("id");
            node.prepend_attribute("id").set_value(ID::random().toAttributeString().c_str());
        }
        return true;
    });
    for (pugi::xml_node gone : unknown)
        gone.parent().remove_child(gone);
    return names;
}

// Connections and attachments of the pasted text that name nothing (text
// that is no ID, or the ID of no element of the text nor of the
// description) would stay in the description pointing nowhere: each is
// dropped. Returns how each was named, as "owner input 1 ("text")".
std::vector<std::string> dropDanglingReferences(pugi::xml_document& pasted, QuorGraphElementIndex const& existing)
{
    std::unordered_set<ID> own;
    forEachPastedNode(pasted, [&](pugi::xml_node node) {
        if (pugi::xml_attribute const id = node.attribute("id"))
            own.insert(ID(id.value()));
        return true;
    });
    auto dangles = [&](std::string const& text) {
        if (text.empty() || text == "-")
            return false;
        ID const id(text);
        if (id.isNil())
            return text != ID().toString();  // the nil ID written out names nothing, as meant
        return own.count(id) == 0 && !existing.find(id);
    };
    auto ownerName = [](pugi::xml_node owner) {
        char const* name = owner.attribute("name").value();
        return std::string(*name ? name : owner.name());
    };
    std::vector<std::string> dropped;
    forEachPastedNode(pasted, [&](pugi::xml_node node) {
        if (std::strcmp(node.name(), "ref") == 0 && node.attribute("value"))
        {
            std::string const text = node.attribute("value").value();
            if (!dangles(text))
                return true;
            pugi::xml_node const list = node.parent();
            int position = 1;
            for (pugi::xml_node before = node.previous_sibling("ref"); before; before = before.previous_sibling("ref"))
                ++position;
            dropped.push_back(ownerName(list.parent()) + " " +
                              (std::strcmp(list.name(), "outputs") == 0 ? "output " : "input ") +
                              std::to_string(position) + " (\"" + text + "\")");
            node.attribute("value").set_value("-");
            return true;
        }
        else if (std::strcmp(node.name(), "param") == 0 && node.attribute("attachment"))
        {
            std::string const text = node.attribute("attachment").value();
            if (!dangles(text))
                return true;
            dropped.push_back(ownerName(node.parent()) + " parameter " + node.attribute("name").value() + " (\"" +
                              text + "\")");
            node.remove_attribute("attachment");
        }
        return true;
    });
    return dropped;
}

} // namespace

// The graph elements of a pasted text (clipboard or preset: outside input),
// mended as above; empty when none is left. Elements of any other kind
// would join the description as they are, so they are left out and named.
std::string QuorGraphEditor::pastableElements(std::string const& text)
{
    // Every problem is logged; the status bar shows them together.
    QStringList problems;
    auto report = [&](std::string const& problem) {
        ZK_LOG_ERROR(problem);
        problems.append(QString::fromStdString(problem));
    };
    auto done = [&](std::string const& elements) {
        if (!problems.isEmpty())
            showNotice(problems.join(QStringLiteral("; ")));
        return elements;
    };
    pugi::xml_document parsed;
    pugi::xml_parse_result const result = parsed.load_buffer(text.data(), text.size());
    if (!result && result.status != pugi::status_no_document_element)
    {
        report(std::string("Cannot paste graph data: ") + result.description() + " at offset " +
               std::to_string(result.offset));
        return done(std::string());
    }
    if (documentTooDeep(parsed))
    {
        report("Nothing was pasted: its elements nest deeper than " + std::to_string(kMaxDocumentDepth) + " levels");
        return done(std::string());
    }
    pugi::xml_document kept;
    std::string skipped;
    for (pugi::xml_node child = parsed.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (!isGraphElement(child))
        {
            skipped += (skipped.empty() ? "" : ", ") + std::string(child.name());
            continue;
        }
        kept.append_copy(child);
    }
    if (!skipped.empty())
        report("Left out pasted elements that are not graph elements: " + skipped);
    std::string unknown;
    for (std::string const& name : mendPasted(kept, *m_context->typeRegistry()))
        unknown += (unknown.empty() ? "" : ", ") + name;
    if (!unknown.empty())
        report("Left out pasted nodes of unknown type: " + unknown);
    std::string dangling;
    for (std::string const& reference :
         dropDanglingReferences(kept, QuorGraphElementIndex(m_context->graphDescription()->items())))
        dangling += (dangling.empty() ? "" : ", ") + reference;
    if (!dangling.empty())
        report("Dropped pasted connections to elements that do not exist: " + dangling);
    if (!kept.first_child())
    {
        report("Nothing was pasted: the text holds no graph elements");
        return done(std::string());
    }
    // Without indentation: the text is only parsed again, and indenting
    // every line by its depth would grow it out of proportion.
    std::ostringstream filtered;
    kept.save(filtered, "", pugi::format_raw);
    return done(filtered.str());
}

std::set<ID> QuorGraphEditor::insertXml(QString const& xml)
{
    if (!isBound())
        return {};
    std::string const elements = pastableElements(xml.toStdString());
    if (elements.empty())
        return {};
    beginTransaction();
    std::set<ID> const pasted = m_context->graphMutation()->pasteData(elements, ID());
    if (pasted.empty())
    {
        commitTransaction();
        return pasted;
    }
    m_scene->clearSelection();

    // The block's extent and its top-left corner, over the elements pasted
    // directly into the root container (nested copies move with them).
    QuorGraphContainerDescription const root = m_context->graphDescription()->items();
    // The elements directly in the root container by ID (the first of an ID
    // wins), gathered in one pass: a search per pasted element would make a
    // large paste quadratic.
    std::unordered_map<ID, QuorGraphElementDescription> inRoot;
    for (pugi::xml_node child = root.handle().first_child(); child; child = child.next_sibling())
    {
        QuorGraphElementDescription const element(child);
        if (child.type() == pugi::node_element && child.attribute("id"))
            inRoot.emplace(element.id(), element);
    }
    auto rootElement = [&inRoot](ID const& id) {
        auto const found = inRoot.find(id);
        return found == inRoot.end() ? QuorGraphElementDescription() : found->second;
    };
    QRectF block;
    float minimumX = FLT_MAX;
    float minimumY = FLT_MAX;
    std::vector<std::pair<ID, Imath::V3f>> placed;
    for (ID const& id : pasted)
    {
        QuorGraphElementDescription const element = rootElement(id);
        if (!element)
            continue;
        Imath::V3f const position =
            element.asMetadata().getMetadata<Imath::V3f>(GUIMetadata::GraphPosition::key(), Imath::V3f(0.0f));
        block = block.united(QRectF(position.x, position.y, 10.0, 10.0));
        minimumX = std::min(minimumX, position.x);
        minimumY = std::min(minimumY, position.y);
        placed.emplace_back(id, position);
    }

    QPointF const corner = getInsertionPoint(block.size());
    std::vector<ID> toSelect;
    for (auto const& [id, position] : placed)
    {
        QuorGraphElementDescription element = rootElement(id);
        Imath::V3f const moved(float(corner.x()) + position.x - minimumX, float(corner.y()) + position.y - minimumY,
                               0.0f);
        int const kind = element.elementType();
        if (kind == kElementGroup)
            moveGroup(id, moved);
        else if (element.owner().elementType() != kElementGroup)
            element.asMetadata().setMetadata<Imath::V3f>(GUIMetadata::GraphPosition::key(), moved);
        if (kind == kElementGroup || kind == kElementNode || kind == kElementNote)
            toSelect.push_back(id);
    }
    recordUpdate(true);
    commitTransaction();

    QRectF shown;
    for (ID const& id : toSelect)
    {
        if (QuorGraphItem* item = m_scene->itemIndex().getItem(id))
        {
            item->setSelected(true);
            shown = shown.united(item->sceneBoundingRect());
        }
    }
    m_view->ensureVisible(shown, 50, 50);
    return pasted;
}

void QuorGraphEditor::saveSelectedAsPreset()
{
    if (!isBound())
        return;
    QString const text = selectionXml(false);
    if (!text.isEmpty())
    {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Preset"),
                                                    QuorUserDataStore::global()->getLocalPresetPath(),
                                                    QStringLiteral("Quor Presets (*.quor-preset)"));
        if (path.isEmpty())
            return;
        // Only files with the extension are listed in the preset menus.
        if (!path.endsWith(QStringLiteral(".quor-preset"), Qt::CaseInsensitive))
            path += QStringLiteral(".quor-preset");
        QuorGraphPreset preset;
        preset.setText(text);
        preset.save(path);
    }
    QuorGraphPresetCache::global()->invalidate();
    m_actions->recreatePresetActions();
}

void QuorGraphEditor::insertPreset(QString const& path)
{
    if (!isBound())
        return;
    std::shared_ptr<QuorGraphPreset> const preset = QuorGraphPreset::load(path);
    if (!preset)
    {
        // The reason is logged by the reading.
        showNotice(QStringLiteral("Cannot insert the preset '%1': it could not be read as a preset")
                       .arg(QFileInfo(path).fileName()));
        return;
    }
    insertXml(preset->text());
}

} // namespace ZK
