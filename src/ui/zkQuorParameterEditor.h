#pragma once

// One parameter row: a parameter widget with a raw mode (a plain text field
// for any expression), an error frame and an attached state that names the
// sampler output driving the parameter. The row holds no parameter data: its
// owner pushes values in and writes the values that come out.

#include <QPushButton>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace ZK
{

class QuorParameterWidget;

extern QString const toggledRawModeButton;          // "background-color : rgb(85, 128, 85);"
extern QString const attachedAttachmentButton;      // "background-color : rgb(95, 95, 132);"
extern QString const unattachedAttachmentButton;    // "border: 0px; background-color: transparent;"

class RawModeButton : public QPushButton
{
    Q_OBJECT
public:
    RawModeButton();
    bool toggled() const { return m_toggled; }
    void setToggled(bool toggled);

signals:
    void rawToggled();

private:
    bool m_toggled = false;
};

class QuorAttachmentButton : public QPushButton
{
    Q_OBJECT
public:
    QuorAttachmentButton();
    void setState(bool state);
    bool state() const { return m_state; }
    void refresh();

private:
    bool m_state = false;
};

class QuorParameterEditor : public QWidget
{
    Q_OBJECT
public:
    QuorParameterEditor();

    void setEditorWidget(QuorParameterWidget* widget);
    QuorParameterWidget* editorWidget() const { return m_widget; }

    void setValue(QString const& value);
    QString const& value() const { return m_value; }
    void setRawMode(bool raw);
    bool rawMode() const { return m_rawMode; }
    void setShowToggle(bool show);
    bool showToggle() const { return m_showToggle; }
    void setHasError(bool error);
    bool hasError() const { return m_hasError; }
    void setHasAttachment(bool attached);
    bool hasAttachment() const { return m_hasAttachment; }
    void setAttachmentSourceName(QString const& name);
    QString const& attachmentSourceName() const { return m_sourceName; }
    void setAttachmentOutputName(QString const& name);
    QString const& attachmentOutputName() const { return m_outputName; }

    QLineEdit* rawTextField() const { return m_rawText; }
    QLabel* attachmentLabel() const { return m_attachmentLabel; }
    RawModeButton* rawModeButton() const { return m_rawButton; }
    QWidget* editingRow() const { return m_row; }

signals:
    void valueChanged(QString const& value);
    void rawModeChanged(bool raw);

private:
    void widgetEdited();
    void rawEdited();
    void updateAttachmentLabel();

    bool m_showToggle = true;
    bool m_rawMode = false;
    bool m_hasError = false;
    bool m_hasAttachment = false;
    QString m_sourceName;
    QString m_outputName;
    QWidget* m_row;
    QHBoxLayout* m_slot;
    QLineEdit* m_rawText;
    QLabel* m_attachmentLabel;
    QuorParameterWidget* m_widget = nullptr;
    QString m_value;
    RawModeButton* m_rawButton;
};

} // namespace ZK
