#pragma once

// The editor's expression field: a text field for an expression with a line
// under it that lists what the expression engine finds wrong with the text,
// checked as it is typed. The owner takes the text on apply().

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTextEdit;

namespace ZK
{

// What the expression engine reports for a text, one line per error; empty
// when the text is a valid expression. Variables ($name) are not resolved
// here: any variable name is accepted as a number.
QStringList expressionErrors(QString const& text);

class QuorExprEditor : public QWidget
{
    Q_OBJECT
public:
    explicit QuorExprEditor(QWidget* parent = nullptr);

    // Replaces the text; emits apply() when asked to.
    void setExpr(QString const& text, bool apply);
    QString getExpr() const;
    // Asks the owner to take the text (emits apply()).
    void sendApply();

    QTextEdit* textEdit() const { return m_text; }
    // The errors shown under the text; empty for a valid expression.
    QStringList const& errors() const { return m_errors; }
    // Whether a completion list is up over the text (none is offered yet).
    bool completionShowing() const { return false; }

signals:
    void apply();

private:
    void check();

    QTextEdit* m_text;
    QLabel* m_errorLabel;
    QStringList m_errors;
};

} // namespace ZK
