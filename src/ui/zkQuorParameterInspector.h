#pragma once

// Binds a parameter collection editor to one element of the edited graph:
// refresh() reads every parameter's value, attachment, error mark and raw
// mode, and the collection editor's signals become edits of the
// description, recorded through the editor's transactions for undo.

#include <QObject>

#include "graph/zkQuorGraphDescription.h"
#include "zkQuorInspector.h"
#include "zkQuorParameterCollectionEditor.h"

class QVBoxLayout;

namespace ZK
{

class QuorGraphEditor;

// Lets the collection editor ask the editor's context for input-object lists.
class PCEContext : public QObject, public QuorParameterCollectionEditorContext
{
    Q_OBJECT
public:
    PCEContext(QuorGraphEditor* editor, QObject* parent);
    QuorGraphInputObjectListModel* createInputObjectListModel(QObject* parent) const override;

private:
    QuorGraphEditor* m_editor;
};

class QuorParameterInspector : public QuorInspector
{
    Q_OBJECT
public:
    explicit QuorParameterInspector(QuorGraphEditor* editor);

    void setParameterCollection(ParameterCollectionInfo const& collection);
    ParameterCollectionInfo const& parameterCollection() const { return m_collection; }
    QuorParameterCollectionEditor* parameterEditor() const { return m_collectionEditor; }

    void refresh() override;
    QString title() const override { return QString(); }
    void onInspectionSetChanged() override { refresh(); }

    void parameterEditorInteractionStarted();
    void parameterEditorInteractionEnded();
    void parameterEditorValueChanged(QString const& parameter, QString const& value);
    void parameterEditorRawModeChanged(QString const& parameter, bool rawMode);
    void parameterEditorAttachmentClicked(QString const& parameter);
    // What choosing "Disconnect" in the attachment menu does.
    void disconnectParameter(QString const& parameter);

private:
    // The inspected element's parameter of that name; invalid without a graph.
    QuorGraphParameterDescription inspectedParameter(QString const& parameter) const;

    QuorGraphEditor* m_editor;
    QVBoxLayout* m_layout;
    ParameterCollectionInfo m_collection;
    QuorParameterCollectionEditor* m_collectionEditor;
};

} // namespace ZK
