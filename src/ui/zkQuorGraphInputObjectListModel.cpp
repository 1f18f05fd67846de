/*
 * Fills a string list with the names of graph objects that match a chosen kind, and offers a
 * dialog that shows an item model for picking a row. Setting the kind rebuilds the whole list;
 * later changes of the graph appear only after another refresh(). The dialog copies the picked
 * text before it accepts, so the caller reads selected() once it has closed.
 */
#include "zkQuorGraphInputObjectListModel.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorStrandSystem.h"

namespace ZK
{

// The list starts empty: nothing is read from the graph until setImportType() or refresh() runs.
QuorGraphInputObjectListModel::QuorGraphInputObjectListModel(std::shared_ptr<zkQuorGraph> graph, QObject* parent)
    : QStringListModel(parent), m_graph(std::move(graph))
{
}

void QuorGraphInputObjectListModel::setImportType(ImportType type)
{
    m_importType = type;
    refresh();
}

void QuorGraphInputObjectListModel::refresh()
{
    if (!m_graph)
        return;
    // Mesh stands for Geometry and for any value the switch does not name.
    GeometryType wanted = GeometryType::Mesh;
    switch (m_importType)
    {
    case Groom:
    case Guides:
        wanted = GeometryType::Strands;
        break;
    case Feather:
        wanted = GeometryType::Feather;
        break;
    case Braid:
        wanted = GeometryType::Braid;
        break;
    case Fibres:
        wanted = GeometryType::Fibres;
        break;
    default:
        break;
    }
    // The set merges equal names and sorts them by character code: "b", "a", "b" gives "a", "b",
    // and "Z" comes before "a".
    std::set<std::string> names;
    for (std::shared_ptr<GeoObject> const& object : m_graph->objects())
    {
        if (!object || object->getGeometryType() != wanted)
            continue;
        if (wanted == GeometryType::Strands)
        {
            // Grooms and guide sets share the geometry type; the strand
            // system tells them apart.
            int const system = zkQuorStrandSystem(object).systemType;
            // With Groom chosen, a strand object of system 1 fails both pairs and is skipped; a
            // system other than 0 or 1 appears under neither kind.
            bool const keep = (system == 0 && m_importType == Groom) || (system == 1 && m_importType == Guides);
            if (!keep)
                continue;
        }
        names.insert(object->getName());
    }
    QStringList list;
    for (std::string const& name : names)
        list.append(QString::fromStdString(name));
    setStringList(list);
}

QuorListDialog::QuorListDialog(QString const& title, QAbstractItemModel* model, QWidget* parent)
    : QDialog(parent), m_list(new QListView(this))
{
    setWindowModality(Qt::WindowModal);
    m_list->setViewMode(QListView::ListMode);
    m_list->setIconSize(QSize(96, 84));
    m_list->setMovement(QListView::Static);
    // The view does not take ownership of the model; its lifetime stays with the caller.
    m_list->setModel(model);
    auto* cancel = new QPushButton(tr("Cancel"));
    auto* select = new QPushButton(tr("Select"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(select, &QPushButton::clicked, this, &QuorListDialog::select);
    auto* layout = new QVBoxLayout(this);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list);
    layout->addLayout(listRow);
    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setWindowTitle(title);
}

void QuorListDialog::select()
{
    // Cleared first, so that an earlier pick cannot survive a call with no row selected.
    m_selected.clear();
    QAbstractItemModel* model = m_list->model();
    QModelIndexList const rows =
        m_list->selectionModel() ? m_list->selectionModel()->selectedRows(0) : QModelIndexList();
    if (model && !rows.isEmpty())
    {
        int const row = rows.first().row();
        if (row >= 0 && row < model->rowCount())
            m_selected = model->data(model->index(row, 0), Qt::DisplayRole).toString();
    }
    // The dialog accepts even without a selection, so a caller must also check selected() for
    // empty text.
    accept();
}

} // namespace ZK
