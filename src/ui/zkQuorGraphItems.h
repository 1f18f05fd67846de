#pragma once

// The scene's items: one per node, subgraph, note and group of the shown
// scope, and one composite item per container (the scope and every group's
// content). Items keep the state the scene hands them and draw it; they never
// touch the description.

#include <QColor>
#include <QGraphicsObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include "graph/zkID.h"

namespace ZK
{

class QuorGraphEditorScene;

class QuorGraphItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum HighlightType
    {
        Dimmed = 0,
        Normal = 1,
        SearchMatch = 2  // the current match of the editor's search
    };

    // Item kinds, as answered by type().
    enum ItemKind
    {
        IOItemType = UserType + 100,
        ArrowItemType = UserType + 101,
        IOPortItemType = UserType + 102,
        ToggleSwitchItemType = UserType + 103,
        NoteItemType = UserType + 104,
        GroupItemType = UserType + 105,
        CompositeItemType = UserType + 107
    };

    explicit QuorGraphItem(QGraphicsItem* parent = nullptr);

    ID const& id() const { return m_id; }
    void setId(ID const& id) { m_id = id; }

    HighlightType highlightType() const { return m_highlightType; }
    // Stores the value and refreshes the item, also when it is unchanged.
    void setHighlightType(HighlightType type);

    // The item's scene as the editor's scene; null in any other scene.
    QuorGraphEditorScene* editorScene() const;

    // Rebuilds what the item draws from its state.
    virtual void refresh();

protected:
    QVariant itemChange(GraphicsItemChange change, QVariant const& value) override;

private:
    ID m_id;
    HighlightType m_highlightType = Normal;
};

// A node, sampler node or subgraph.
class QuorGraphIOItem : public QuorGraphItem
{
    Q_OBJECT
public:
    enum ElementType
    {
        NodeElement = 1,
        SubgraphElement = 2,
        SamplerElement = 3
    };

    QuorGraphIOItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return IOItemType; }

    QString name() const { return m_name; }
    void setName(QString const& name) { m_name = name; }
    QString typeName() const { return m_typeName; }
    void setTypeName(QString const& name) { m_typeName = name; }
    ElementType elementType() const { return m_elementType; }
    void setElementType(ElementType type) { m_elementType = type; }
    QColor color() const { return m_color; }
    void setColor(QColor const& color) { m_color = color; }
    bool isIgnored() const { return m_ignored; }
    void setIsIgnored(bool ignored) { m_ignored = ignored; }
    bool isRoot() const { return m_root; }
    void setIsRoot(bool root) { m_root = root; }
    bool hasError() const { return m_error; }
    void setHasError(bool error) { m_error = error; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    QString m_name;
    QString m_typeName;
    ElementType m_elementType = NodeElement;
    QColor m_color;
    bool m_ignored = false;
    bool m_root = false;
    bool m_error = false;
};

class QuorGraphNoteItem : public QuorGraphItem
{
    Q_OBJECT
public:
    QuorGraphNoteItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return NoteItemType; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
};

class QuorGraphCompositeItem;

class QuorGraphGroupItem : public QuorGraphItem
{
    Q_OBJECT
public:
    QuorGraphGroupItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return GroupItemType; }

    QSizeF size() const { return m_size; }
    void setSize(QSizeF const& size);
    QColor color() const { return m_color; }
    void setColor(QColor const& color) { m_color = color; }
    QString label() const { return m_label; }
    void setLabel(QString const& label) { m_label = label; }
    QuorGraphCompositeItem* contentItem() const;
    void setContentItem(QuorGraphCompositeItem* item);
    bool collapsed() const { return m_collapsed; }
    // The content item of a collapsed group, and every item inside it, is hidden.
    void setCollapsed(bool collapsed);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    QSizeF m_size;
    QColor m_color;
    QString m_label;
    QPointer<QuorGraphCompositeItem> m_content;
    bool m_collapsed = false;
};

// The container of a scope or of a group's content; draws nothing itself.
class QuorGraphCompositeItem : public QuorGraphItem
{
    Q_OBJECT
public:
    QuorGraphCompositeItem(ID const& id, QGraphicsItem* parent);

    int type() const override { return CompositeItemType; }
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) override {}
};

} // namespace ZK
