/*
 * Builds a tree of elements in one pass over the scene's dependency nodes and answers Qt's model
 * queries from it. The constructor does all the scene reading; afterwards a model index carries a
 * pointer to its element, and rows and parents are derived from the element's links. Each element
 * owns its children, so deleting the root frees the tree. The tree does not change after
 * construction, which keeps those pointers valid as long as the model lives.
 */
#include "zkQuorMayaSceneModel.h"

#include <map>
#include <vector>

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSet.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MSelectionList.h>
#include <maya/MTypeId.h>

#include "zkQuorMayaUtils.h"

namespace
{

// Node types the picker lists by id.
MTypeId const kGroomId(0x1158d5);
// Feathers and braids are listed with the meshes; grooms have a kind of their own.
MTypeId const kFeatherId(0x1158d6);
MTypeId const kBraidId(0x1158d7);

// The set has a member whose shape is a curve.
bool holdsCurves(MObject const& set)
{
    MSelectionList members;
    // True flattens nested sets, so a curve in an inner set counts.
    MFnSet(set).getMembers(members, true);
    for (unsigned int i = 0; i < members.length(); ++i)
    {
        MDagPath path;
        // Members that are not DAG nodes have no path and are passed over.
        if (members.getDagPath(i, path) != MStatus::kSuccess)
            continue;
        // A set usually holds the transform, while the curve type belongs to the shape below it.
        path.extendToShape();
        if (path.hasFn(MFn::kNurbsCurve))
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Elements

zkQuorMayaSceneModelElement::zkQuorMayaSceneModelElement(std::string name, MObject object,
                                                         zkQuorMayaSceneModelElement* parent)
    : m_name(std::move(name)), m_object(std::move(object)), m_parent(parent)
{
}

// Recursive, as each child deletes its own children.
zkQuorMayaSceneModelElement::~zkQuorMayaSceneModelElement()
{
    qDeleteAll(m_children);
}

zkQuorMayaSceneModelElement* zkQuorMayaSceneModelElement::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children[row] : nullptr;
}

int zkQuorMayaSceneModelElement::childCount() const
{
    return static_cast<int>(m_children.size());
}

// A linear search among the siblings. The cast is needed because the list holds non-const
// pointers.
int zkQuorMayaSceneModelElement::row() const
{
    if (!m_parent)
        return 0;
    return static_cast<int>(m_parent->m_children.indexOf(const_cast<zkQuorMayaSceneModelElement*>(this)));
}

// The check matters to buildModelData, which appends a shared ancestor again for each listed node
// below it.
void zkQuorMayaSceneModelElement::appendChild(zkQuorMayaSceneModelElement* element)
{
    if (!m_children.contains(element))
        m_children.append(element);
}

// ---------------------------------------------------------------------------
// Model

zkQuorMayaSceneModel::zkQuorMayaSceneModel(MFn::Type kind, QObject* parent)
    : QAbstractItemModel(parent), m_root(new zkQuorMayaSceneModelElement("root", MObject(), nullptr)), m_kind(kind)
{
    buildModelData(m_root);
}

zkQuorMayaSceneModel::~zkQuorMayaSceneModel()
{
    delete m_root;
}

bool zkQuorMayaSceneModel::isListed(MObject const& node) const
{
    MFnDependencyNode const fn(node);
    MTypeId const id = fn.typeId();
    switch (m_kind)
    {
    case MFn::kMesh:
        // Intermediate objects are hidden inputs of a shape's history, not something to pick.
        if (node.hasFn(MFn::kDagNode) && MFnDagNode(node).isIntermediateObject())
            return false;
        return node.apiType() == MFn::kMesh || id == ZK::QuorMayaUtils::XGenSplineNodeTypeID || id == kFeatherId ||
               id == kBraidId;
    case MFn::kPluginShape: return id == kGroomId;
    // hasFn accepts all the field types, whereas apiType would have to name each one.
    case MFn::kField: return node.hasFn(MFn::kField);
    default: return false;
    }
}

void zkQuorMayaSceneModel::buildModelData(zkQuorMayaSceneModelElement* root)
{
    // Elements of the DAG nodes placed so far, by full path name.
    std::map<std::string, zkQuorMayaSceneModelElement*> placed;
    for (MItDependencyNodes it; !it.isDone(); it.next())
    {
        MObject const node = it.thisNode();
        if (m_kind == MFn::kSet)
        {
            // Sets are listed flat, once, when unrestricted and holding curves.
            if (node.apiType() == MFn::kSet && MFnSet(node).restriction() == MFnSet::kNone && holdsCurves(node))
                root->appendChild(new zkQuorMayaSceneModelElement(MFnDependencyNode(node).name().str(), node, root));
            continue;
        }
        if (!isListed(node))
            continue;
        MDagPath path;
        // One path per node, so an instanced shape is listed once.
        if (MDagPath::getAPathTo(node, path) != MStatus::kSuccess)
            continue;
        // From the node up to the top, then placed from the top down.
        std::vector<MObject> chain;
        // For |grp|body|bodyShape the chain is bodyShape, body, grp. The world has length 0 and is
        // left out.
        while (path.length() > 0)
        {
            chain.push_back(path.node());
            path.pop();
        }
        zkQuorMayaSceneModelElement* parent = root;
        for (auto level = chain.rbegin(); level != chain.rend(); ++level)
        {
            MFnDagNode const fn(*level);
            // Full paths keep nodes of equal short names under different parents apart.
            std::string const key = fn.fullPathName().str();
            // A new key starts as null, and assigning through the reference stores the element in
            // the map.
            zkQuorMayaSceneModelElement*& element = placed[key];
            // Only the listed node keeps its object; ancestors get the null object and so cannot
            // be chosen.
            if (!element)
                element = new zkQuorMayaSceneModelElement(fn.name().str(), *level == node ? node : MObject(), parent);
            parent->appendChild(element);
            parent = element;
        }
    }
}

zkQuorMayaSceneModelElement* zkQuorMayaSceneModel::element(QModelIndex const& index) const
{
    // The invalid index stands for the root, as is usual in Qt.
    return index.isValid() ? static_cast<zkQuorMayaSceneModelElement*>(index.internalPointer()) : m_root;
}

int zkQuorMayaSceneModel::columnCount(QModelIndex const&) const
{
    return 1;
}

int zkQuorMayaSceneModel::rowCount(QModelIndex const& parent) const
{
    // Only column 0 has children.
    return parent.column() > 0 ? 0 : element(parent)->childCount();
}

bool zkQuorMayaSceneModel::hasChildren(QModelIndex const& parent) const
{
    return parent.column() > 0 ? false : element(parent)->childCount() > 0;
}

QModelIndex zkQuorMayaSceneModel::index(int row, int column, QModelIndex const& parent) const
{
    // Checks row and column against rowCount and columnCount.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    zkQuorMayaSceneModelElement* child = element(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex zkQuorMayaSceneModel::parent(QModelIndex const& index) const
{
    if (!index.isValid())
        return QModelIndex();
    zkQuorMayaSceneModelElement* up = element(index)->parent();
    // The root is not exposed: top-level items answer an invalid parent.
    if (!up || up == m_root)
        return QModelIndex();
    return createIndex(up->row(), 0, up);
}

QVariant zkQuorMayaSceneModel::data(QModelIndex const& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return QString::fromStdString(element(index)->name());
}

Qt::ItemFlags zkQuorMayaSceneModel::flags(QModelIndex const& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant zkQuorMayaSceneModel::headerData(int, Qt::Orientation, int role) const
{
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("Object")) : QVariant();
}
