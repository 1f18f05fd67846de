#pragma once

// The node picker: a small window listing the host nodes of one kind as a
// tree; its button runs a script procedure once per chosen node with the
// node's name and the target node's name, then closes the window. Choosing
// a hierarchy element chooses every listed node below it.

#include <QWidget>

#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MString.h>

class QPushButton;
class QTreeView;
class zkQuorMayaSceneModel;
class zkQuorMayaSceneModelElement;

class zkQuorOutliner : public QWidget
{
    Q_OBJECT
public:
    zkQuorOutliner(MFn::Type kind, QString const& title, QWidget* parent = nullptr);
    ~zkQuorOutliner() override;

    void setTarget(MObject const& target) { m_target = target; }
    void setProcedure(MString const& procedure) { m_procedure = procedure; }
    QTreeView* view() const { return m_view; }
    QPushButton* button() const { return m_button; }

    // The chosen nodes, each once, in the order of the view's selection.
    void getSelection(MObjectArray& nodes) const;

public slots:
    // Runs the procedure for each chosen node (with a target), then closes.
    void select();

private:
    void addSelectionTree(zkQuorMayaSceneModelElement* element, MObjectArray& nodes) const;

    MObject m_target;
    MFn::Type m_kind;
    MString m_procedure;
    QTreeView* m_view;
    zkQuorMayaSceneModel* m_model;
    QPushButton* m_button;
};
