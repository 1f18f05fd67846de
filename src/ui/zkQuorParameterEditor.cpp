#include "zkQuorParameterEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQtUtils.h"
#include "zkQuorExprEditor.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorParameterWidgets.h"

namespace ZK
{

QString const toggledRawModeButton = QStringLiteral("background-color : rgb(85, 128, 85);");
QString const attachedAttachmentButton = QStringLiteral("background-color : rgb(95, 95, 132);");
QString const unattachedAttachmentButton = QStringLiteral("border: 0px; background-color: transparent;");

namespace
{
int scaled(int pixels) { return int(float(pixels) * QtUtils::scaleFactor()); }
} // namespace

// --- buttons

RawModeButton::RawModeButton()
{
    setFlat(true);
    setFixedSize(scaled(10), scaled(10));
    setObjectName(QStringLiteral("zk_ToggleRawMode"));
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
    connect(m_rawText, &QLineEdit::editingFinished, this, &QuorParameterEditor::rawEdited, Qt::UniqueConnection);
    m_widget->setIsValid(!m_hasError);
    m_widget->setValue(m_value);
    m_widget->setVisible(!m_rawMode);
}

void QuorParameterEditor::setValue(QString const& value)
{
    m_value = value;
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
    m_value = text;
    emit valueChanged(m_value);
}

void QuorParameterEditor::setRawMode(bool raw)
{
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
    m_attachmentLabel->setText(QStringLiteral("%1 [%2]").arg(m_sourceName, m_outputName));
}

// --- widget choice

QuorParameterWidget* createParameterWidget(ParameterType type, UIType hint, QuorGraphInputObjectListModel* model)
{
    switch (type)
    {
    case kParameterBoolean:
        return new QuorBooleanParameterWidget;
    case kParameterInt:
        return new QuorIntParameterWidget;
    case kParameterFloat:
        return new QuorFloatParameterWidget;
    case kParameterVector:
    case kParameterPoint:
    case kParameterColor:
    {
        auto* widget = new QuorVectorParameterWidget;
        widget->setIsColor(type == kParameterColor);
        return widget;
    }
    case kParameterString:
        if (hint == kUIFilePath)
            return new QuorFilenameParameterWidget;
        if (hint == kUIObjectList)
            return new QuorInputObjectListParameterWidget(QStringLiteral("Input"), model);
        return new QuorStringParameterWidget;
    case kParameterUnknown:
        break;
    }
    return new QuorStringParameterWidget;
}

// --- binding to the graph

namespace
{
char const* const kRawMetadata = "gui:raw";

QuorGraphParameterDescription parameterOf(QuorGraphEditor* editor, ID const& element, std::string const& name)
{
    std::shared_ptr<QuorGraphEditorContext> const context = editor ? editor->context() : nullptr;
    if (!context || !context->isLoaded())
        return QuorGraphParameterDescription();
    QuorGraphElementDescription const owner = context->graphDescription()->items().getElement(element, true);
    if (!owner)
        return QuorGraphParameterDescription();
    return owner.asParameters().getParameter(name);
}
} // namespace

QuorParameterBinding::QuorParameterBinding(QuorGraphEditor* editor, ID const& element, std::string const& name,
                                           ParameterType type, QuorParameterEditor* row)
    : QObject(row), m_editor(editor), m_element(element), m_name(name), m_type(type), m_row(row)
{
    row->setShowToggle(parameterTypeIsExpression(type));
    connect(row, &QuorParameterEditor::valueChanged, this, &QuorParameterBinding::write);
    connect(row, &QuorParameterEditor::rawModeChanged, this, &QuorParameterBinding::storeRawMode);
    refresh();
}

void QuorParameterBinding::refresh()
{
    QuorGraphParameterDescription const parameter = parameterOf(m_editor, m_element, m_name);
    QString const value =
        parameter ? QString::fromStdString(parameter.getValue<std::string>(std::string())) : QString();
    bool const expression = parameterTypeIsExpression(m_type);
    m_row->setValue(value);
    m_row->setHasError(expression && !expressionErrors(value).isEmpty());
    bool raw = false;
    if (expression)
    {
        QuorGraphMetadataDescription const metadata = parameter.asMetadata();
        raw = parameter && metadata.hasMetadata(kRawMetadata) ? metadata.getMetadata<bool>(kRawMetadata, false)
                                                             : !evaluateConstant(value).constant;
    }
    m_row->setRawMode(raw);
}

void QuorParameterBinding::write(QString const& value)
{
    QuorGraphParameterDescription const parameter = parameterOf(m_editor, m_element, m_name);
    if (!parameter)
        return;
    std::string const text = value.toStdString();
    QuorGraphMutation* mutation = m_editor->context()->graphMutation();
    if (m_type == kParameterBoolean)
    {
        bool const on = value == QLatin1String("1") || value == QLatin1String("true");
        std::string const stored = parameter.getValue<std::string>(std::string());
        if ((stored == "true" || stored == "1") == on && !stored.empty())
            return;
        m_editor->beginTransaction();
        mutation->setParameter(m_element, m_name, on);
    }
    else
    {
        if (parameter.getValue<std::string>(std::string()) == text)
            return;
        m_editor->beginTransaction();
        mutation->setParameter(m_element, m_name, text);
    }
    m_editor->recordUpdate(true);
    m_editor->commitTransaction();
    // The commit refreshes the editor's own inspector; this row may not be in it.
    if (m_row)
        refresh();
}

void QuorParameterBinding::storeRawMode(bool raw)
{
    QuorGraphParameterDescription parameter = parameterOf(m_editor, m_element, m_name);
    if (!parameter)
        return;
    QuorGraphMetadataDescription metadata = parameter.asMetadata();
    bool const present = metadata.hasMetadata(kRawMetadata);
    if (raw ? present && metadata.getMetadata<bool>(kRawMetadata, false) : !present)
        return;
    m_editor->beginTransaction();
    if (raw)
        metadata.setMetadata<bool>(kRawMetadata, true);
    else
        metadata.deleteMetadata(kRawMetadata);
    m_editor->recordUpdate(false);
    m_editor->commitTransaction();
}

} // namespace ZK
