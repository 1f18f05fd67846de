/*
 * Shows the scene model in a tree view and hands the chosen nodes to a script procedure. A press
 * of the button runs select(), which gathers the nodes through getSelection() and its recursive
 * helper, then builds and executes one command per node. Target and procedure must be set before
 * the press, because the commands are put together from them at that moment.
 */
#include "zkQuorOutliner.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeView>
#include <QVBoxLayout>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>

#include "zkQuorMayaSceneModel.h"

// The model gets no parent, so the destructor has to delete it; layout, view and button belong to
// this widget.
zkQuorOutliner::zkQuorOutliner(MFn::Type kind, QString const& title, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_model(new zkQuorMayaSceneModel(kind, nullptr))
{
    if (QStyle* style = QStyleFactory::create(QStringLiteral("plastique")))
        setStyle(style);
    auto* layout = new QVBoxLayout(this);
    setWindowTitle(title);
    m_view = new QTreeView(this);
    m_view->setModel(m_model);
    m_view->setAnimated(true);
    m_view->setHeaderHidden(true);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_view);
    m_button = new QPushButton(title, this);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::pressed, this, &zkQuorOutliner::select);
}

zkQuorOutliner::~zkQuorOutliner()
{
    // The view goes first: it must not outlive its model.
    delete m_view;
    delete m_model;
}

void zkQuorOutliner::addSelectionTree(zkQuorMayaSceneModelElement* element, MObjectArray& nodes) const
{
    // Adds the element's own node before those of its children. The search through the array keeps
    // a node single when both a group and a member of it are selected. An element without a node
    // only passes the call on to its children.
    MObject const node = element->object();
    if (!node.isNull())
    {
        bool known = false;
        for (unsigned int i = 0; i < nodes.length() && !known; ++i)
            known = nodes[i] == node;
        if (!known)
            nodes.append(node);
    }
    for (int row = 0; row < element->childCount(); ++row)
        addSelectionTree(element->child(row), nodes);
}

void zkQuorOutliner::getSelection(MObjectArray& nodes) const
{
    nodes.clear();
    for (QModelIndex const& index : m_view->selectionModel()->selectedIndexes())
        addSelectionTree(m_model->element(index), nodes);
}

void zkQuorOutliner::select()
{
    // Without a target no command is run and the window just closes.
    if (!m_target.isNull())
    {
        MString const target = MFnDependencyNode(m_target).name();
        MObjectArray nodes;
        getSelection(nodes);
        for (unsigned int i = 0; i < nodes.length(); ++i)
        {
            MString text;
            // Sets are not DAG nodes and have no path, so they go by name. Other kinds go by full
            // path, which stays unique when two nodes share a short name.
            if (m_kind == MFn::kSet)
                text = MFnDependencyNode(nodes[i]).name();
            else
            {
                MDagPath path;
                MDagPath::getAPathTo(nodes[i], path);
                text = path.fullPathName();
            }
            MString const command = m_procedure + "(\"" + text + "\", \"" + target + "\");";
            MGlobal::executeCommand(command, false, false);
        }
    }
    close();
}
