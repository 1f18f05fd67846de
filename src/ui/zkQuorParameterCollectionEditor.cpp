/*
 * Builds the pages of parameter rows from a collection description and keeps the shown state of
 * each parameter. setParameterCollection() drops the states and rebuilds the pages; the new rows
 * have no state until the owner calls setParameterState(). Rows are found by name through m_rows,
 * which points to widgets inside the current container and is therefore emptied with it. Edits
 * travel the other way: value and raw mode signals are sent on with the parameter's name, and
 * m_states is not updated by them.
 */
#include "zkQuorParameterCollectionEditor.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "zkQtUtils.h"
#include "zkQuorParameterEditor.h"
#include "zkQuorParameterWidgets.h"

namespace ZK
{

QuorParameterCollectionEditor::QuorParameterCollectionEditor(QuorParameterCollectionEditorContext* context,
                                                             QWidget* parent)
    : QWidget(parent), m_context(context), m_layout(new QVBoxLayout)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_layout);
}

void QuorParameterCollectionEditor::setParameterCollection(ParameterCollectionInfo const& collection)
{
    m_collection = collection;
    m_states.clear();
    rebuild();
}

// Shows nothing yet: rebuild() runs only from setParameterCollection(), so a page has to be added
// before that call to appear with it.
void QuorParameterCollectionEditor::addCustomPage(QString const& title, QWidget* page)
{
    m_customPages.append({title, page});
}

// The result points into m_collection and holds until the next setParameterCollection(). With
// duplicate names the first one wins; an unknown name gives null.
ParameterInfo const* QuorParameterCollectionEditor::findParameter(std::string const& name) const
{
    for (ParameterInfo const& parameter : m_collection.parameters)
    {
        if (parameter.name == name)
            return &parameter;
    }
    return nullptr;
}

void QuorParameterCollectionEditor::rebuild()
{
    // Custom pages outlive the container they were shown in.
    for (CustomPage const& custom : m_customPages)
    {
        if (custom.page)
            custom.page->setParent(nullptr);
    }
    // Deleting the container also deletes the rows in it, so m_rows is cleared before a lookup can
    // return a dead pointer. On the first call the container is null and the delete does nothing.
    delete m_container;
    m_container = nullptr;
    m_rows.clear();
    setUpdatesEnabled(false);
    // A lone page would show no tab bar in the other branch either, since the bar hides itself
    // below two tabs; here the tab widget itself is left out.
    if (m_noTabsForSingleGroup && m_collection.groups.size() == 1 && m_customPages.isEmpty())
    {
        m_container = buildGroupPage(m_collection.groups.front());
    }
    else
    {
        auto* tabs = new QTabWidget;
        tabs->setTabBarAutoHide(true);
        for (ParameterGroupInfo const& group : m_collection.groups)
        {
            QString title = QString::fromStdString(group.name);
            // The test guards title[0], which an empty name does not have; "noise" becomes
            // "Noise".
            if (!title.isEmpty())
                title[0] = title[0].toUpper();
            tabs->addTab(buildGroupPage(group), title);
        }
        for (CustomPage const& custom : m_customPages)
        {
            if (custom.page)
                tabs->addTab(custom.page, custom.title);
        }
        m_container = tabs;
    }
    m_layout->addWidget(m_container);
    setUpdatesEnabled(true);
}

QWidget* QuorParameterCollectionEditor::buildGroupPage(ParameterGroupInfo const& group)
{
    float const scale = QtUtils::scaleFactor();
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    pageLayout->addLayout(grid);
    pageLayout->addStretch(1);
    grid->setColumnStretch(2, 1);
    // Sizes are cut to whole pixels: a scale of 1.5 gives 225 here, and 35 * 1.5 = 52.5 becomes a
    // row height of 52.
    grid->setColumnMinimumWidth(2, int(150 * scale));
    int row = 0;
    for (std::string const& parameterName : group.parameterNames)
    {
        ParameterInfo const* info = findParameter(parameterName);
        // Skipped before row is advanced, so a hidden parameter leaves no gap in the grid.
        if (info && info->hidden)
            continue;
        QString const name = QString::fromStdString(parameterName);
        auto* button = new QuorAttachmentButton;
        button->setState(false);
        grid->addWidget(button, row, 0);
        grid->addWidget(new QLabel(info ? QString::fromStdString(info->label) : QString()), row, 1,
                        Qt::AlignLeft | Qt::AlignBaseline);
        grid->setRowMinimumHeight(row, int(35 * scale));

        int const type = info ? int(info->type) : 0;
        QuorParameterWidget* widget = nullptr;
        bool toggle = false;
        // Only plain integers and floats get the raw mode toggle. For the other types the editor
        // refuses raw mode, even when the pushed state asks for it.
        switch (type)
        {
        case kParameterInt:
            if (info->enumOptions.empty())
            {
                widget = new QuorIntParameterWidget;
                toggle = true;
            }
            else
            {
                QList<QString> labels;
                for (std::string const& label : info->enumOptions)
                    labels.append(QString::fromStdString(label));
                widget = new QuorEnumParameterWidget(labels);
            }
            break;
        case kParameterBoolean:
            widget = new QuorBooleanParameterWidget;
            break;
        case kParameterFloat:
        {
            auto* floatWidget = new QuorFloatParameterWidget;
            floatWidget->setRange(info->softMin, info->softMax);
            widget = floatWidget;
            toggle = true;
            break;
        }
        case kParameterString:
            if (info->uiType == kUIFilePath)
                widget = new QuorFilenameParameterWidget;
            else if (info->uiType == kUIObjectList)
                widget = new QuorInputObjectListParameterWidget(
                    QStringLiteral("Input"), m_context ? m_context->createInputObjectListModel(this) : nullptr);
            else
                widget = new QuorStringParameterWidget;
            break;
        case kParameterVector:
        case kParameterColor:
        case kParameterPoint:
        {
            auto* vector = new QuorVectorParameterWidget;
            vector->setIsColor(type == kParameterColor);
            widget = vector;
            break;
        }
        default:
            break;
        }
        // A type without a case keeps its button and label but gets no entry in m_rows, so both
        // getters return null for it and refreshParameter() skips it.
        if (widget)
        {
            auto* editor = new QuorParameterEditor;
            editor->setEditorWidget(widget);
            editor->setShowToggle(toggle);
            // insert() replaces an earlier entry, so for a name listed twice the lookups and
            // refreshes reach only the later row.
            m_rows.insert(name, ParameterUI{editor, button});
            grid->addWidget(editor, row, 2);
            // A click counts only while the button shows an attachment. The name is captured by
            // value because the lambda outlives this loop.
            connect(button, &QPushButton::clicked, this, [this, button, name] {
                if (button->state())
                    emit parameterAttachmentClicked(name);
            });
            connect(editor, &QuorParameterEditor::rawModeChanged, this,
                    [this, name](bool raw) { emit parameterRawModeChanged(name, raw); });
            connect(editor, &QuorParameterEditor::valueChanged, this,
                    [this, name](QString const& value) { emit parameterValueChanged(name, value); });
            // Direct connections pass the signal on before the widget's emit returns, so a value
            // emitted after the start finds the interaction already open.
            connect(widget, &QuorParameterWidget::interactionStarted, this,
                    &QuorParameterCollectionEditor::parameterInteractionStarted, Qt::DirectConnection);
            connect(widget, &QuorParameterWidget::interactionEnded, this,
                    &QuorParameterCollectionEditor::parameterInteractionEnded, Qt::DirectConnection);
        }
        ++row;
    }
    return page;
}

QuorParameterEditor* QuorParameterCollectionEditor::getParameterEditor(QString const& name) const
{
    auto const found = m_rows.constFind(name);
    return found == m_rows.constEnd() ? nullptr : found->editor;
}

QuorAttachmentButton* QuorParameterCollectionEditor::getAttachmentButton(QString const& name) const
{
    auto const found = m_rows.constFind(name);
    return found == m_rows.constEnd() ? nullptr : found->button;
}

QuorParameterCollectionEditor::ParameterState QuorParameterCollectionEditor::getParameterState(QString const& name) const
{
    return m_states.value(name);
}

void QuorParameterCollectionEditor::setParameterState(QString const& name, ParameterState const& state)
{
    // Kept even when the name has no row, in which case refreshParameter() changes nothing.
    m_states.insert(name, state);
    refreshParameter(name);
}

void QuorParameterCollectionEditor::refreshParameter(QString const& name)
{
    ParameterInfo const* info = findParameter(name.toStdString());
    auto const found = m_rows.constFind(name);
    if (found == m_rows.constEnd() || (info && info->hidden))
        return;
    // value() falls back to a default state, so refreshing a parameter whose state was never set
    // resets its row to an empty value without error or attachment.
    ParameterState const state = m_states.value(name);
    if (QuorParameterEditor* editor = found->editor)
    {
        editor->setValue(state.value);
        editor->setHasError(state.hasError);
        editor->setRawMode(state.rawMode);
        editor->setHasAttachment(state.hasAttachment);
        editor->setAttachmentSourceName(state.attachmentSourceName);
        editor->setAttachmentOutputName(state.attachmentOutputName);
    }
    if (found->button)
        found->button->setState(state.hasAttachment);
}

void QuorParameterCollectionEditor::refreshAll()
{
    // Goes by the collection, not by m_rows; parameters without a row drop out in
    // refreshParameter().
    for (ParameterInfo const& parameter : m_collection.parameters)
        refreshParameter(QString::fromStdString(parameter.name));
}

} // namespace ZK
