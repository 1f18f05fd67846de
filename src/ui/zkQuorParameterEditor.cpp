/*
 * Implements one parameter row and its two small buttons. The current value is held in m_value, in
 * the raw text field and in the editor widget, and setValue() and the two edit handlers bring all
 * of them into step. The setters emit no signal of their own: valueChanged comes from the edit
 * handlers and rawModeChanged from a click on the raw button.
 */
#include "zkQuorParameterEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "zkQtUtils.h"
#include "zkQuorParameterWidgets.h"

namespace ZK
{

QString const toggledRawModeButton = QStringLiteral("background-color : rgb(85, 128, 85);");
QString const attachedAttachmentButton = QStringLiteral("background-color : rgb(95, 95, 132);");
QString const unattachedAttachmentButton = QStringLiteral("border: 0px; background-color: transparent;");

namespace
{
// Cut, not rounded: 10 pixels at a scale of 1.25 give 12.
int scaled(int pixels) { return int(float(pixels) * QtUtils::scaleFactor()); }
} // namespace

// --- buttons

RawModeButton::RawModeButton()
{
    setFlat(true);
    setFixedSize(scaled(10), scaled(10));
    setObjectName(QStringLiteral("zk_ToggleRawMode"));
    // The click leaves m_toggled alone; the editor decides the mode and then calls setToggled().
    connect(this, &QPushButton::clicked, this, &RawModeButton::rawToggled);
}

void RawModeButton::setToggled(bool toggled)
{
    m_toggled = toggled;
    setStyleSheet(toggled ? toggledRawModeButton : QString());
}

QuorAttachmentButton::QuorAttachmentButton()
{
    setFlat(true);
    setFixedSize(scaled(12), scaled(12));
    setObjectName(QStringLiteral("zk_ParameterAttachment"));
    refresh();
}

void QuorAttachmentButton::setState(bool state)
{
    m_state = state;
    refresh();
}

void QuorAttachmentButton::refresh() { setStyleSheet(m_state ? attachedAttachmentButton : unattachedAttachmentButton); }

// --- editor

QuorParameterEditor::QuorParameterEditor()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_row = new QWidget;
    m_attachmentLabel = new QLabel;
    m_attachmentLabel->hide();
    layout->addWidget(m_row, 1);
    layout->addWidget(m_attachmentLabel, 1);

    auto* rowLayout = new QHBoxLayout(m_row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rawText = new QLineEdit;
    m_slot = new QHBoxLayout;
    m_slot->setContentsMargins(0, 0, 0, 0);
    m_rawButton = new RawModeButton;
    rowLayout->addWidget(m_rawText, 1);
    rowLayout->addLayout(m_slot, 1);
    rowLayout->addWidget(m_rawButton, 0);

    m_widget = new QuorStringParameterWidget;
    m_slot->addWidget(m_widget, 0);
    connect(m_rawButton, &RawModeButton::rawToggled, this, [this] {
        setRawMode(!m_rawMode);
        emit rawModeChanged(m_rawMode);
    });
}

// Takes over the widget, which is deleted when the next one replaces it. Value, error and mode set
// earlier are carried over to it. Null leaves the row with the raw field only.
void QuorParameterEditor::setEditorWidget(QuorParameterWidget* widget)
{
    if (m_widget)
    {
        m_slot->removeWidget(m_widget);
        delete m_widget;
    }
    m_widget = widget;
    if (!m_widget)
        return;
    m_slot->addWidget(m_widget, 1);
    connect(m_widget, &QuorParameterWidget::valueChanged, this, &QuorParameterEditor::widgetEdited);
    // The raw field outlives the widgets, so a second call would connect it again and report each
    // edit twice; UniqueConnection prevents that.
    connect(m_rawText, &QLineEdit::editingFinished, this, &QuorParameterEditor::rawEdited, Qt::UniqueConnection);
    m_widget->setIsValid(!m_hasError);
    m_widget->setValue(m_value);
    m_widget->setVisible(!m_rawMode);
}

void QuorParameterEditor::setValue(QString const& value)
{
    m_value = value;
    // setText() moves the cursor and clears the selection and undo history, so it is left out when
    // the text is already there.
    if (m_rawText->text() != value)
        m_rawText->setText(value);
    if (m_widget)
        m_widget->setValue(value);
}

void QuorParameterEditor::widgetEdited()
{
    m_value = m_widget->value();
    m_rawText->setText(m_value);
    emit valueChanged(m_value);
}

void QuorParameterEditor::rawEdited()
{
    QString const text = m_rawText->text();
    if (m_widget)
        m_widget->setValue(text);
    // Assigned after the widget has been set, so that the typed text is what is stored and
    // emitted, whatever the widget made of it.
    m_value = text;
    emit valueChanged(m_value);
}

void QuorParameterEditor::setRawMode(bool raw)
{
    // Without the toggle raw mode is refused, not remembered: after setShowToggle(true) the owner
    // has to ask for it again.
    m_rawMode = raw && m_showToggle;
    m_rawText->setVisible(m_rawMode);
    if (m_widget)
        m_widget->setVisible(!m_rawMode);
    m_rawButton->setToggled(m_rawMode);
}

void QuorParameterEditor::setShowToggle(bool show)
{
    m_showToggle = show;
    m_rawButton->setVisible(show);
    if (!show)
        setRawMode(false);
}

void QuorParameterEditor::setHasError(bool error)
{
    m_hasError = error;
    if (m_widget)
        m_widget->setIsValid(!error);
    m_rawText->setStyleSheet(error ? errorEditorStyle : QString());
}

void QuorParameterEditor::setHasAttachment(bool attached)
{
    m_hasAttachment = attached;
    // Hides the raw field and button too, but m_rawMode stays, so the row comes back in the same
    // mode once detached.
    m_row->setVisible(!attached);
    m_attachmentLabel->setVisible(attached);
}

void QuorParameterEditor::setAttachmentSourceName(QString const& name)
{
    m_sourceName = name;
    updateAttachmentLabel();
}

void QuorParameterEditor::setAttachmentOutputName(QString const& name)
{
    m_outputName = name;
    updateAttachmentLabel();
}

// Both names in one substitution, so that a name holding "%2" stays as it is.
void QuorParameterEditor::updateAttachmentLabel()
{
    // For example, "noise1" and "out" give "noise1 [out]".
    m_attachmentLabel->setText(QStringLiteral("%1 [%2]").arg(m_sourceName, m_outputName));
}

} // namespace ZK
