/*
 * Connects the parameter rows to the loaded graph. refresh() reads each parameter's value,
 * attachment, error and raw mode from the graph and pushes them into the collection editor as one
 * state; the signals of that editor come back here and are written to the graph. The graph context
 * is looked up again on each call rather than kept, and without one both reading and writing are
 * skipped. Interaction signals open and commit a transaction around the edits sent between them.
 */
#include "zkQuorParameterInspector.h"

#include <QCursor>
#include <QMenu>
#include <QVBoxLayout>

#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphDescriptionUtils.h"
#include "graph/zkQuorGraphMutation.h"
#include "graph/zkQuorGraphStatistics.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorParameterWidgets.h"

namespace ZK
{

namespace
{
// refresh() tells a missing key from a stored false: missing lets the value decide, false keeps
// raw mode off.
char const* const kRawMetadata = "gui:raw";


QuorGraphParameterDescription findParameter(QuorGraphEditorContext const& context, ID const& id,
                                            std::string const& name)
{
    QuorGraphElementDescription const owner = context.graphDescription()->items().getElement(id, true);
    if (!owner)
        return QuorGraphParameterDescription();
    return owner.asParameters().getParameter(name);
}
} // namespace

PCEContext::PCEContext(QuorGraphEditor* editor, QObject* parent) : QObject(parent), m_editor(editor) {}

// Runs while rows are being built, so the model comes from the context loaded at that moment.
ZK::QuorGraphInputObjectListModel* PCEContext::createInputObjectListModel(QObject* parent) const
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    return context ? context->createInputObjectListModel(parent) : nullptr;
}

QuorParameterInspector::QuorParameterInspector(QuorGraphEditor* editor) : m_editor(editor), m_layout(new QVBoxLayout)
{
    setLayout(m_layout);
    // Owned by this inspector, as the collection editor keeps only a plain pointer to it.
    auto* context = new PCEContext(editor, this);
    m_collectionEditor = new QuorParameterCollectionEditor(context, nullptr);
    m_layout->addWidget(m_collectionEditor);
    connect(m_collectionEditor, &QuorParameterCollectionEditor::parameterInteractionStarted, this,
            &QuorParameterInspector::parameterEditorInteractionStarted);
    connect(m_collectionEditor, &QuorParameterCollectionEditor::parameterInteractionEnded, this,
            &QuorParameterInspector::parameterEditorInteractionEnded);
    connect(m_collectionEditor, &QuorParameterCollectionEditor::parameterValueChanged, this,
            &QuorParameterInspector::parameterEditorValueChanged);
    connect(m_collectionEditor, &QuorParameterCollectionEditor::parameterRawModeChanged, this,
            &QuorParameterInspector::parameterEditorRawModeChanged);
    connect(m_collectionEditor, &QuorParameterCollectionEditor::parameterAttachmentClicked, this,
            &QuorParameterInspector::parameterEditorAttachmentClicked);
}

void QuorParameterInspector::setParameterCollection(ParameterCollectionInfo const& collection)
{
    m_collection = collection;
    // Has to come before refresh(): it drops the states and rows, and refresh() then fills the new
    // ones.
    m_collectionEditor->setParameterCollection(m_collection);
    refresh();
}

void QuorParameterInspector::refresh()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    // With no graph or nothing inspected, the rows keep what they showed.
    if (!context || inspectionSet().empty())
        return;
    ID const id = inspectionSet().id();
    std::shared_ptr<zkQuorGraphStatistics> const statistics = context->statistics();
    for (ParameterInfo const& info : m_collection.parameters)
    {
        QuorGraphParameterDescription const parameter = findParameter(*context, id, info.name);
        std::string const value = parameter ? parameter.getValue<std::string>(std::string()) : std::string();
        QuorParameterCollectionEditor::ParameterState state;
        bool const attached = parameter && parameter.hasAttachment();
        if (attached)
        {
            QuorGraphDescriptionUtils::ResolvedRefInfo const ref =
                context->resolver()->resolveRef(parameter.attachmentID());
            state.attachmentSourceName = QString::fromStdString(ref.ownerName);
            state.attachmentOutputName = QString::fromStdString(ref.outputLabel);
        }
        state.value = QString::fromStdString(value);
        // Statistics may be null, in which case no error is shown.
        state.hasError = statistics && statistics->doesParameterHaveError(id, info.name);
        QuorGraphMetadataDescription const metadata = parameter.asMetadata();
        // A stored flag wins. Otherwise text that evaluateConstant() does not report as constant
        // is shown raw; rows without a toggle stay in widget mode all the same.
        if (parameter && metadata.hasMetadata(kRawMetadata))
            state.rawMode = metadata.getMetadata<bool>(kRawMetadata, false);
        else
            state.rawMode = !evaluateConstant(state.value).constant;
        state.hasAttachment = attached;
        QString const name = QString::fromStdString(info.name);
        m_collectionEditor->setParameterState(name, state);
        m_collectionEditor->refreshParameter(name);
    }
}

void QuorParameterInspector::parameterEditorInteractionStarted()
{
    if (m_editor)
        m_editor->beginTransaction();
}

void QuorParameterInspector::parameterEditorInteractionEnded()
{
    if (m_editor)
        m_editor->commitTransaction();
}

void QuorParameterInspector::parameterEditorValueChanged(QString const& parameter, QString const& value)
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context)
        return;
    ID const id = inspectionSet().id();
    std::string const name = parameter.toStdString();
    std::string const text = value.toStdString();
    QuorGraphParameterDescription const stored = findParameter(*context, id, name);
    std::string const current = stored ? stored.getValue<std::string>(std::string()) : std::string();
    // The raw field can report unchanged text when editing ends, and that must not be recorded as
    // an edit. A parameter missing from the graph compares as empty, so an empty text for it
    // writes nothing.
    if (text == current)
        return;
    context->graphMutation()->setParameter(id, name, text);
    m_editor->recordUpdate(true);
    context->invalidate();
}

QuorGraphParameterDescription QuorParameterInspector::inspectedParameter(QString const& parameter) const
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context)
        return QuorGraphParameterDescription();
    return findParameter(*context, inspectionSet().id(), parameter.toStdString());
}

void QuorParameterInspector::parameterEditorRawModeChanged(QString const& parameter, bool rawMode)
{
    QuorGraphParameterDescription const stored = inspectedParameter(parameter);
    if (!stored)
        return;
    QuorGraphMetadataDescription metadata = stored.asMetadata();
    // A missing flag reads as false here, so switching raw mode off where none was stored records
    // nothing.
    if (metadata.getMetadata<bool>(kRawMetadata, false) == rawMode)
        return;
    // Switching off deletes the key instead of storing false, so the next refresh() goes by the
    // value again: a constant shows its widget, other text shows raw.
    if (rawMode)
        metadata.setMetadata<bool>(kRawMetadata, true);
    else
        metadata.deleteMetadata(kRawMetadata);
    m_editor->recordUpdate(false);
}

void QuorParameterInspector::parameterEditorAttachmentClicked(QString const& parameter)
{
    QMenu menu;
    QAction* disconnect = menu.addAction(QStringLiteral("Disconnect"));
    // exec() blocks until the menu closes and gives null when it is dismissed, which matches no
    // action.
    if (menu.exec(QCursor::pos()) == disconnect)
        disconnectParameter(parameter);
}

void QuorParameterInspector::disconnectParameter(QString const& parameter)
{
    QuorGraphParameterDescription const stored = inspectedParameter(parameter);
    if (!stored)
        return;
    // Opened only once the parameter is found, so the early return leaves no transaction open.
    m_editor->beginTransaction();
    m_editor->context()->graphMutation()->disconnect(stored.id());
    m_editor->recordUpdate(true);
    m_editor->commitTransaction();
    // The attached look of the row changes only when a state is pushed, so the graph is read again
    // here.
    refresh();
}

} // namespace ZK
