#pragma once

// The names of the live graph's input objects of one kind, for the fields
// that name an input object, and the modal dialog in which the user picks
// one entry of such a list.

#include <QDialog>
#include <QStringListModel>

#include <memory>

class QAbstractItemModel;
class QListView;
class zkQuorGraph;

namespace ZK
{

class QuorGraphInputObjectListModel : public QStringListModel
{
    Q_OBJECT
public:
    // The kinds follow the options of the Import node's "type" parameter.
    enum ImportType
    {
        Geometry = 0,
        Groom = 1,
        Guides = 2,
        Feather = 3,
        Braid = 4,
        Fibres = 5
    };

    QuorGraphInputObjectListModel(std::shared_ptr<zkQuorGraph> graph, QObject* parent);

    // Stores the kind and lists the graph's objects of that kind.
    void setImportType(ImportType type);
    ImportType importType() const { return m_importType; }
    // Lists the objects again; without a graph the list stays as it is.
    void refresh();

private:
    std::shared_ptr<zkQuorGraph> m_graph;
    ImportType m_importType = Geometry;
};

class QuorListDialog : public QDialog
{
    Q_OBJECT
public:
    QuorListDialog(QString const& title, QAbstractItemModel* model, QWidget* parent);

    // The text picked by select(); empty when nothing was selected.
    QString selected() const { return m_selected; }
    QListView* listView() const { return m_list; }

public slots:
    void select();

private:
    QListView* m_list;
    QString m_selected;
};

} // namespace ZK
