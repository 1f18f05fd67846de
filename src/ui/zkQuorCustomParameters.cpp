/*
 * Builds the parameter rows and keeps them in step with the values stored per index. Values flow
 * one way: a setter of the list writes into m_infos and calls sync(), which adds or deletes rows
 * to match m_count and then refills the remaining ones. Edits flow the other way as signals only,
 * from a row's widgets through the row to the list, which adds the index. The stored values change
 * only when the owner passes the reported value back through a setter.
 */
#include "zkQuorCustomParameters.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "zkQuorParameterEditor.h"

namespace ZK
{

QuorCustomParameterEditor::QuorCustomParameterEditor(QWidget* parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_checkBox = new QCheckBox;
    m_varNameLabel = new QLabel;
    m_nameField = new QLineEdit;
    m_expressionField = new QLineEdit;
    m_attachmentButton = new QuorAttachmentButton;
    m_descriptionLabel = new QLabel;
    m_layout->addWidget(m_checkBox, 0, 0, Qt::AlignBaseline);
    m_layout->addWidget(m_varNameLabel, 0, 1, Qt::AlignBaseline);
    m_layout->addWidget(m_nameField, 0, 2, Qt::AlignBaseline);
    // The description and the expression field share cell (0, 3). setIsAttached() shows one and
    // hides the other, so they must not both be made visible.
    m_layout->addWidget(m_descriptionLabel, 0, 3, Qt::AlignBaseline);
    m_layout->addWidget(m_expressionField, 0, 3, Qt::AlignBaseline);
    m_layout->addWidget(m_attachmentButton, 0, 4, Qt::AlignBaseline);
    m_layout->setVerticalSpacing(8);
    m_layout->setColumnStretch(2, 2);
    m_layout->setColumnStretch(3, 1);
    m_varNameLabel->setFixedWidth(25);
    m_descriptionLabel->hide();
    // The fields start disabled to match the unchecked box and the initial m_active of false.
    m_nameField->setEnabled(false);
    m_expressionField->setEnabled(false);

    // A click on the box enables the fields at once and reports the new state; m_active is written
    // only by setIsActive().
    connect(m_checkBox, &QCheckBox::stateChanged, this, [this](int state) {
        bool const checked = state == Qt::Checked;
        m_nameField->setEnabled(checked);
        m_expressionField->setEnabled(checked);
        emit parameterActiveChanged(checked);
    });
    // editingFinished comes from the user's editing and not from setText(), so setLabel() and
    // setExpression() do not come back as edits through these two connections.
    connect(m_nameField, &QLineEdit::editingFinished, this,
            [this] { emit parameterLabelChanged(m_nameField->text()); });
    connect(m_expressionField, &QLineEdit::editingFinished, this,
            [this] { emit parameterExpressionChanged(m_expressionField->text()); });
    connect(m_attachmentButton, &QPushButton::clicked, this, [this] {
        // A click counts only while the button's state is on, which setIsAttached() controls.
        if (m_attachmentButton->state())
            emit parameterAttachmentClicked();
    });
}

void QuorCustomParameterEditor::setVarName(QString const& name)
{
    m_varName = name;
    m_varNameLabel->setText(name);
}

void QuorCustomParameterEditor::setLabel(QString const& label)
{
    m_label = label;
    m_nameField->setText(label);
}

void QuorCustomParameterEditor::setExpression(QString const& expression)
{
    m_expression = expression;
    m_expressionField->setText(expression);
}

void QuorCustomParameterEditor::setAttachmentDescription(QString const& description)
{
    m_attachmentDescription = description;
    m_descriptionLabel->setText(description);
}

void QuorCustomParameterEditor::setIsAttached(bool attached)
{
    m_attached = attached;
    m_descriptionLabel->setVisible(attached);
    m_attachmentButton->setState(attached);
    m_expressionField->setVisible(!attached);
}

// The box follows the stored flag without reporting it as an edit, so the
// row never shows a state other than the one it holds.
void QuorCustomParameterEditor::setIsActive(bool active)
{
    m_active = active;
    {
        // With signals blocked the stateChanged handler does not run, so the two fields have to be
        // enabled or disabled by hand below.
        QSignalBlocker blocker(m_checkBox);
        m_checkBox->setChecked(active);
    }
    m_nameField->setEnabled(active);
    m_expressionField->setEnabled(active);
}

QuorCustomParameterList::QuorCustomParameterList(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    // Rows go into a layout of their own, placed before the stretch. Appending a row therefore
    // never puts it below the stretch, and the rows stay packed at the top.
    m_rowsLayout = new QVBoxLayout;
    contentLayout->addLayout(m_rowsLayout);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    content->show();
    sync();
}

void QuorCustomParameterList::setParameterCount(int count)
{
    // A negative count is taken as 0. Lowering the count drops rows but not their entries in
    // m_infos: going from 3 to 1 and back to 3 shows the old values of rows 2 and 3 again.
    m_count = std::max(0, count);
    sync();
}

void QuorCustomParameterList::ensureParameterInfoExists(int index)
{
    // An existing entry is left alone, so setting one field never resets the others.
    if (!m_infos.contains(index))
        m_infos.insert(index, CustomParameterInfo());
}

// The pointer to member picks which field of the entry to write, so the five setters share one
// path. The index is not checked against m_count: a value set for a row that does not exist yet
// waits in m_infos until the count grows to include it.
template <typename T>
void QuorCustomParameterList::setField(int index, T CustomParameterInfo::*field, T const& value)
{
    ensureParameterInfoExists(index);
    m_infos[index].*field = value;
    sync();
}

void QuorCustomParameterList::setParameterActive(int index, bool active)
{
    setField(index, &CustomParameterInfo::active, active);
}

void QuorCustomParameterList::setParameterLabel(int index, QString const& label)
{
    setField(index, &CustomParameterInfo::label, label);
}

void QuorCustomParameterList::setParameterValue(int index, QString const& value)
{
    setField(index, &CustomParameterInfo::value, value);
}

void QuorCustomParameterList::setParameterAttached(int index, bool attached)
{
    setField(index, &CustomParameterInfo::attached, attached);
}

void QuorCustomParameterList::setParameterAttachmentLabel(int index, QString const& label)
{
    setField(index, &CustomParameterInfo::attachmentLabel, label);
}

void QuorCustomParameterList::sync()
{
    // Rows leave from the end only. Each remaining row keeps its position, which must equal the
    // index its signal handlers captured when it was made.
    while (m_rows.size() > m_count)
        delete m_rows.takeLast();
    while (m_rows.size() < m_count)
    {
        // The size before appending is the new row's zero-based index; it is captured by value
        // below.
        int const index = int(m_rows.size());
        auto* row = new QuorCustomParameterEditor;
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
        connect(row, &QuorCustomParameterEditor::parameterActiveChanged, this,
                [this, index](bool active) { emit parameterActiveChanged(index, active); });
        connect(row, &QuorCustomParameterEditor::parameterLabelChanged, this,
                [this, index](QString name) { emit parameterNameChanged(index, name); });
        connect(row, &QuorCustomParameterEditor::parameterExpressionChanged, this,
                [this, index](QString expression) { emit parameterExpressionChanged(index, expression); });
    }
    for (int i = 0; i < m_count; ++i)
    {
        // An index without an entry yields default values, so a new row starts blank, inactive and
        // unattached. Every row is refilled on each call, which replaces text the owner has not
        // stored.
        CustomParameterInfo const info = getParameterInfo(i);
        QuorCustomParameterEditor* row = m_rows[i];
        // Names count from 1 while indexes count from 0: index 0 is shown as $1.
        row->setVarName(QStringLiteral("$") + QString::number(i + 1));
        row->setLabel(info.label);
        row->setIsActive(info.active);
        row->setIsAttached(info.attached);
        row->setExpression(info.value);
        row->setAttachmentDescription(info.attachmentLabel);
    }
}

} // namespace ZK
