#pragma once

// The node picker's item model: the host nodes of one kind (meshes, object
// sets of curves, grooms or dynamics fields) as a tree that mirrors the
// scene hierarchy, the listed nodes as its leaves. A snapshot taken at
// construction.

#include <string>

#include <QAbstractItemModel>
#include <QList>

#include <maya/MFn.h>
#include <maya/MObject.h>

class zkQuorMayaSceneModelElement
{
public:
    zkQuorMayaSceneModelElement(std::string name, MObject object, zkQuorMayaSceneModelElement* parent);
    ~zkQuorMayaSceneModelElement();

    // Null when row is out of range.
    zkQuorMayaSceneModelElement* child(int row) const;
    int childCount() const;
    std::string const& name() const { return m_name; }
    // The node to choose; the null object for hierarchy elements and the root.
    MObject object() const { return m_object; }
    // The position among the parent's children; 0 for the root, -1 when not found.
    int row() const;
    zkQuorMayaSceneModelElement* parent() const { return m_parent; }
    // Appends (and takes) the element unless it is a child already.
    void appendChild(zkQuorMayaSceneModelElement* element);

private:
    QList<zkQuorMayaSceneModelElement*> m_children;
    std::string m_name;
    MObject m_object;
    zkQuorMayaSceneModelElement* m_parent;
};

class zkQuorMayaSceneModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // kind: MFn::kMesh (meshes, spline descriptions, feathers and braids),
    // MFn::kSet (object sets of curves), MFn::kPluginShape (grooms) or
    // MFn::kField (dynamics fields); any other kind lists nothing.
    zkQuorMayaSceneModel(MFn::Type kind, QObject* parent);
    ~zkQuorMayaSceneModel() override;

    int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    bool hasChildren(QModelIndex const& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, QModelIndex const& parent = QModelIndex()) const override;
    QModelIndex parent(QModelIndex const& index) const override;
    QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(QModelIndex const& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    MFn::Type kind() const { return m_kind; }
    zkQuorMayaSceneModelElement* element(QModelIndex const& index) const;

private:
    void buildModelData(zkQuorMayaSceneModelElement* root);
    bool isListed(MObject const& node) const;

    zkQuorMayaSceneModelElement* m_root;
    MFn::Type m_kind;
};
