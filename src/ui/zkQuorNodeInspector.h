#pragma once

// Node inspectors: a name row on top, the content below, built once per
// inspected element and refreshed after every committed change. The default
// node inspector shows the parameters of the node's type, grouped as the
// type registry declares them.

#include <QPointer>

#include "zkQuorInspector.h"
#include "zkQuorParameterInspector.h"
#include "zkQuorParameterCollectionEditor.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ZK
{

class QuorGraphEditor;
class QuorParameterInspector;

// The type icon and the name of the inspected node; confirming a new name
// renames the node as one undo step.
class QuorElementNameInspector : public QuorInspector
{
    Q_OBJECT
public:
    explicit QuorElementNameInspector(QuorGraphEditor* editor);

    void refresh() override;
    void nameInputEditingFinished();

    QLineEdit* nameField() const { return m_name; }
    std::string const& typeName() const { return m_typeInfo.typeName; }

private:
    QuorGraphEditor* m_editor;
    QLineEdit* m_name;
    QPushButton* m_icon;
    TypeInfo m_typeInfo;
};

class QuorGraphNodeInspector : public QuorInspector
{
    Q_OBJECT
public:
    explicit QuorGraphNodeInspector(QuorGraphEditor* editor);

    void refresh() override;
    QString title() const override;
    void onInspectionSetChanged() override;
    // Called on every refresh after the name row was refreshed.
    virtual void onRefresh() {}
    // Fills the content layout.
    virtual void onRebuild() {}

    void rebuild();
    QuorGraphEditor* editor() const { return m_editor; }
    QVBoxLayout* inspectorLayout() const { return m_content; }
    QuorElementNameInspector* elementNameInspector() const { return m_nameInspector; }
    bool needsRebuild() const { return m_needsRebuild; }

private:
    QuorGraphEditor* m_editor;
    bool m_needsRebuild = true;
    QuorElementNameInspector* m_nameInspector;
    QVBoxLayout* m_content;
};

// Every node type without an inspector of its own: the type's parameters,
// one page per parameter group.
class QuorDefaultGraphNodeInspector : public QuorGraphNodeInspector
{
    Q_OBJECT
public:
    explicit QuorDefaultGraphNodeInspector(QuorGraphEditor* editor);

    void onRefresh() override;
    void onRebuild() override;
    // The collection to show: the parameters and groups of the node's type.
    virtual ParameterCollectionInfo getParameters();
    // Called after the parameter inspector exists and before it gets the collection.
    virtual void onRebuildTabs() {}

    ParameterCollectionInfo const& parameters() const { return m_parameters; }
    QuorParameterInspector* parameterInspector() const { return m_parameterInspector.data(); }

private:
    ParameterCollectionInfo m_parameters;
    // Goes with the content of its build.
    QPointer<QuorParameterInspector> m_parameterInspector;
};

} // namespace ZK
