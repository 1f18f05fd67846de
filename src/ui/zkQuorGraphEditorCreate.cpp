// Node creation and the quick create menu.

#include "zkQuorGraphEditor.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QWidgetAction>

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"

namespace ZK
{

namespace
{

// Typing into the quick menu narrows it to the types whose name or type
// name holds the text; the first entry left is the active one, so Return
// creates it. The menu keeps the keyboard: the field at its top only shows
// the text, which Backspace shortens.
class QuickMenuFilter : public QObject
{
public:
    QuickMenuFilter(QMenu* menu, QLineEdit* field) : QObject(menu), m_menu(menu), m_field(field) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto const* key = static_cast<QKeyEvent*>(event);
        QString text = m_field->text();
        if (key->key() == Qt::Key_Backspace)
            text.chop(1);
        else if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                 !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            text += key->text();
        else
            return false;  // arrows, Return and Escape work the menu
        m_field->setText(text);
        applyFilter(text.trimmed());
        return true;
    }

private:
    void applyFilter(QString const& text)
    {
        QAction* first = nullptr;
        QAction* section = nullptr;
        bool sectionShown = false;
        auto closeSection = [&] {
            if (section)
                section->setVisible(sectionShown);
        };
        for (QAction* action : m_menu->actions())
        {
            if (qobject_cast<QWidgetAction*>(action))
                continue;
            if (action->isSeparator())
            {
                closeSection();
                section = action;
                sectionShown = false;
                continue;
            }
            bool const shown = text.isEmpty() || action->text().contains(text, Qt::CaseInsensitive) ||
                               action->data().toString().contains(text, Qt::CaseInsensitive);
            action->setVisible(shown);
            sectionShown = sectionShown || shown;
            if (shown && !first)
                first = action;
        }
        closeSection();
        m_menu->setActiveAction(first);
    }

    QMenu* m_menu;
    QLineEdit* m_field;
};

} // namespace

QString QuorGraphEditor::createUniqueName(QString const& name, QString const& base)
{
    if (!isBound())
        return name;
    QuorGraphDescription const* description = m_context->graphDescription();
    if (!name.isEmpty())
        return QString::fromStdString(description->deduplicateName(name.toStdString()));
    return QString::fromStdString(description->newName(base.toStdString()));
}

// A node placed where the editor chooses must not cover another one (it
// would hide the other's title): the place moves by the step until a
// node's area there meets no node. A place the user gives is kept.
QPointF QuorGraphEditor::freeNodePlace(QPointF place, QPointF const& step) const
{
    // A node's bounds (which reach 6 units beyond its body), with a gap.
    QSizeF const area(175.0, 100.0);
    auto const taken = [this, &area](QPointF const& corner) {
        for (QGraphicsItem* item : m_scene->items(QRectF(corner - QPointF(10.0, 10.0), area),
                                                  Qt::IntersectsItemBoundingRect))
        {
            if (item->type() == QuorGraphItem::IOItemType)
                return true;
        }
        return false;
    };
    while (taken(place))
        place += step;
    return place;
}

ID QuorGraphEditor::createNode(std::string const& name, std::string const& type, CreateOptions const& options)
{
    if (!isBound())
        return ID();
    TypeInfo const* info = m_context->typeRegistry()->getTypeInfo(type);
    if (!info)
        return ID();

    // Auto-connect feeds the new node from the first selected item when that
    // item is a node or subgraph: a sampler's output only drives parameters.
    bool connect = options.autoConnect && info->kind != TypeInfo::kSampler && info->kind != TypeInfo::kSourceNode;
    QPointF position = options.position;
    ID source;
    QList<QGraphicsItem*> const selected = m_scene->selectedItems();
    QuorGraphIOItem* first = !selected.isEmpty() && selected.first()->type() == QuorGraphItem::IOItemType
                                 ? static_cast<QuorGraphIOItem*>(selected.first())
                                 : nullptr;
    if (connect && first && first->elementType() != QuorGraphIOItem::SamplerElement)
    {
        source = first->id();
        if (!options.hasPosition)
        {
            QuorGraphNodeDescription const node = m_context->graphDescription()->items().getNode(source, true);
            Imath::V3f const at =
                node ? node.asMetadata().getMetadata<Imath::V3f>(GUIMetadata::GraphPosition::key(), Imath::V3f(0.0f))
                     : Imath::V3f(0.0f);
            position = node ? QPointF(at.x + 200.0f, at.y) : QPointF(0.0, 0.0);
            // Below what already stands there (the source's other consumers).
            position = freeNodePlace(position, QPointF(0.0, 20.0));
        }
    }
    else
    {
        connect = false;
        if (!options.hasPosition)
            position = freeNodePlace(getInsertionPoint(QSizeF(100.0, 100.0)), QPointF(20.0, 20.0));
    }

    beginTransaction();
    QString const unique = createUniqueName(QString::fromStdString(name), QString::fromStdString(type));
    QuorGraphMutation* mutation = m_context->graphMutation();
    ID const id = mutation->createNode(unique.toStdString(), type, ID());
    QuorGraphNodeDescription node = m_context->graphDescription()->items().getNode(id, true);
    node.asMetadata().setMetadata<Imath::V3f>(GUIMetadata::GraphPosition::key(),
                                              Imath::V3f(float(position.x()), float(position.y()), 0.0f));
    if (connect)
        mutation->connect(source, 0, id, 0);
    recordUpdate(true);
    commitTransaction();

    if (QuorGraphIOItem* item = m_scene->itemIndex().getIOItem(id))
    {
        m_scene->clearSelection();
        item->setSelected(true);
        m_view->ensureVisible(item, 50, 50);
    }
    return id;
}

void QuorGraphEditor::showQuickMenu()
{
    if (!isBound())
        return;
    // A menu still open (Tab reached the editor through a host's filter
    // while it ran) is closed and released once its own loop has returned;
    // deleting it here would pull it from under that loop.
    if (m_quickMenu)
    {
        m_quickMenu->close();
        m_quickMenu->deleteLater();
    }
    std::shared_ptr<zkQuorTypeRegistry> const registry = m_context->typeRegistry();
    QPointF const at = screenToScene(QCursor::pos());
    QPointer<QMenu> menu = new QMenu;
    m_quickMenu = menu;
    // A menu without a parent takes no style from the editor: give it the
    // editor's own.
    menu->setStyleSheet(styleSheet());
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("zk_QuickMenuFilter"));
    field->setPlaceholderText(QStringLiteral("Type to filter"));
    field->setFocusPolicy(Qt::NoFocus);
    field->setReadOnly(true);
    auto* fieldAction = new QWidgetAction(menu);
    fieldAction->setDefaultWidget(field);
    menu->addAction(fieldAction);
    menu->installEventFilter(new QuickMenuFilter(menu, field));

    std::vector<TypeInfo const*> nodes;
    std::vector<TypeInfo const*> samplers;
    for (int index = 0; index < registry->numTypes(); ++index)
    {
        TypeInfo const* info = registry->getTypeInfo(index);
        if (info)
            (info->kind == TypeInfo::kSampler ? samplers : nodes).push_back(info);
    }
    auto addSection = [&](QString const& title, std::vector<TypeInfo const*> const& types, bool autoConnect) {
        menu->addSection(title);
        for (TypeInfo const* info : types)
        {
            if (info->hidden)
                continue;
            QString const typeName = QString::fromStdString(info->typeName);
            QAction* action = menu->addAction(QIcon(QPixmap(QStringLiteral(":/gui/icons/zkQuor_%1").arg(typeName))),
                                              QString::fromStdString(info->niceName));
            action->setData(typeName);
            std::string const type = info->typeName;
            QObject::connect(action, &QAction::triggered, this, [this, type, autoConnect, at] {
                CreateOptions options;
                options.autoConnect = autoConnect;
                options.hasPosition = 1;
                options.position = at;
                createNode(std::string(), type, options);
            });
        }
    };
    addSection(QStringLiteral("Nodes"), nodes, m_autoConnect);
    addSection(QStringLiteral("Samplers"), samplers, false);

    menu->exec(QCursor::pos());
    delete menu.data();
}

} // namespace ZK
