/*
 * Declares a row widget and the list that owns a run of them. The list holds the values in a map
 * keyed by zero-based index and pushes them into the rows with sync(), which its setters call. A
 * row's signals carry no index; the list re-emits three of them with the index added. A reported
 * edit has to be handed back through the matching list setter, or the next sync() shows the old
 * value again.
 */
#pragma once

// Numbered user parameters: one row per parameter ($1, $2, ...) with an
// on/off box, an editable name and an expression (or the description of an
// attached sampler), and a scrolling list of such rows that keeps the values
// per row index and reports every edit with the row's index. Neither reads
// or writes the graph description: the owner stores what the list reports.

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ZK
{

class QuorAttachmentButton;

// One row. Its getters return what the setters last stored, not what the user has since typed or
// ticked; the current input is in the signals and in the widgets themselves.
class QuorCustomParameterEditor : public QWidget
{
    Q_OBJECT
public:
    explicit QuorCustomParameterEditor(QWidget* parent = nullptr);

    QString const& varName() const { return m_varName; }
    void setVarName(QString const& name);
    QString const& label() const { return m_label; }
    void setLabel(QString const& label);
    QString const& expression() const { return m_expression; }
    void setExpression(QString const& expression);
    QString const& attachmentDescription() const { return m_attachmentDescription; }
    void setAttachmentDescription(QString const& description);
    bool isAttached() const { return m_attached; }
    void setIsAttached(bool attached);
    bool isActive() const { return m_active; }
    void setIsActive(bool active);

    QCheckBox* checkBox() const { return m_checkBox; }
    QLabel* varNameLabel() const { return m_varNameLabel; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* expressionField() const { return m_expressionField; }
    QLabel* descriptionLabel() const { return m_descriptionLabel; }
    QuorAttachmentButton* attachmentButton() const { return m_attachmentButton; }

signals:
    // The two text signals fire when editing of a field finishes, not on each keystroke.
    void parameterLabelChanged(QString name);
    void parameterExpressionChanged(QString expression);
    void parameterActiveChanged(bool active);
    void parameterAttachmentClicked();

private:
    QString m_varName;
    QString m_label;
    QString m_expression;
    QString m_attachmentDescription;
    bool m_attached = false;
    bool m_active = false;
    QGridLayout* m_layout;
    QCheckBox* m_checkBox;
    QLabel* m_varNameLabel;
    QLineEdit* m_nameField;
    QLineEdit* m_expressionField;
    QuorAttachmentButton* m_attachmentButton;
    QLabel* m_descriptionLabel;
};

class QuorCustomParameterList : public QWidget
{
    Q_OBJECT
public:
    // The stored values of one row. value fills the row's expression field and attachmentLabel its
    // description; attached decides which of the two is visible.
    struct CustomParameterInfo
    {
        QString label;
        QString value;
        QString attachmentLabel;
        bool attached = false;
        bool active = false;
    };

    explicit QuorCustomParameterList(QWidget* parent = nullptr);

    int parameterCount() const { return m_count; }
    void setParameterCount(int count);
    // Returns a copy, and a default entry when the index has none. The lookup does not insert, so
    // reading an unknown index leaves the map unchanged.
    CustomParameterInfo getParameterInfo(int index) const { return m_infos.value(index); }
    bool parameterActive(int index) const { return getParameterInfo(index).active; }
    QString parameterLabel(int index) const { return getParameterInfo(index).label; }
    QString parameterValue(int index) const { return getParameterInfo(index).value; }
    bool parameterAttached(int index) const { return getParameterInfo(index).attached; }
    QString parameterAttachmentLabel(int index) const { return getParameterInfo(index).attachmentLabel; }
    void setParameterActive(int index, bool active);
    void setParameterLabel(int index, QString const& label);
    void setParameterValue(int index, QString const& value);
    void setParameterAttached(int index, bool attached);
    void setParameterAttachmentLabel(int index, QString const& label);
    void ensureParameterInfoExists(int index);
    // Makes the number of rows equal the count and refills them from the stored values. The
    // setters call it themselves.
    void sync();

    // A row pointer is valid only until the count drops to its index or below, since the row is
    // then deleted.
    QList<QuorCustomParameterEditor*> const& rows() const { return m_rows; }

signals:
    void parameterActiveChanged(int index, bool active);
    void parameterNameChanged(int index, QString name);
    void parameterExpressionChanged(int index, QString expression);

private:
    // The body is in the source file, so only code there can instantiate it.
    template <typename T>
    void setField(int index, T CustomParameterInfo::*field, T const& value);

    // Position in this list equals the parameter index, and after sync() its size equals m_count.
    QList<QuorCustomParameterEditor*> m_rows;
    QVBoxLayout* m_rowsLayout;
    // May hold indexes at or beyond m_count: values set early or left from a larger count.
    QMap<int, CustomParameterInfo> m_infos;
    int m_count = 0;
};

} // namespace ZK
