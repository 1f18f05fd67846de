/*
 * Runs typed text through the expression engine and keeps the resulting error list beside the text
 * field. Each text change leads to check(), which hands non-blank text to expressionErrors(); that
 * asks zkQuorExpressionRefusal() first and builds a CheckedExpression only when nothing was
 * refused. Applying is separate: sendApply() emits the signal whether or not errors are listed.
 */
#include "zkQuorExprEditor.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <KSeExpr/ExprNode.h>
#include <KSeExpr/Expression.h>
#include <KSeExpr/VarBlock.h>

#include "framework/zkQuorParameterExpr.h"
#include "zkQtUtils.h"

namespace ZK
{

namespace
{

// Every variable reads as one number, so that only what is wrong with the
// text itself is reported.
class AnyVariable : public KSeExpr::ExprVarRef
{
public:
    AnyVariable() : KSeExpr::ExprVarRef(KSeExpr::ExprType().FP(1).Varying()) {}
    void eval(double* result) override { result[0] = 0.0; }
    void eval(char const** result) override { result[0] = ""; }
};

class CheckedExpression : public KSeExpr::Expression
{
public:
    explicit CheckedExpression(std::string const& text)
        : KSeExpr::Expression(text, KSeExpr::ExprType().FP(3), KSeExpr::Expression::defaultEvaluationStrategy,
                              KSeExpr::Context::global())
    {
    }
    // Every name gets the same variable object, so $a and $b are both known one-component numbers
    // and neither is reported as undefined.
    KSeExpr::ExprVarRef* resolveVar(std::string const&) const override { return &m_any; }

private:
    // Mutable because resolveVar() is const but has to hand out a non-const pointer.
    mutable AnyVariable m_any;
};

} // namespace

QStringList expressionErrors(QString const& text)
{
    std::string const utf8 = text.toStdString();
    std::string const refusal = zkQuorExpressionRefusal(utf8);
    if (!refusal.empty())
        return {QString::fromStdString(refusal)};
    CheckedExpression expression(utf8);
    QStringList errors;
    if (!expression.isValid())
    {
        for (auto const& error : expression.getErrors())
            errors << QString::fromStdString(zkQuorExpressionErrorText(error));
        // An empty list means valid to the callers, so an invalid expression without error entries
        // still needs one line.
        if (errors.isEmpty())
            errors << QStringLiteral("Not a valid expression");
    }
    return errors;
}

QuorExprEditor::QuorExprEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(2 * QtUtils::scaleFactor()));
    m_text = new QTextEdit;
    m_text->setAcceptRichText(false);
    m_text->setTabChangesFocus(true);
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("zk_ExpressionErrors"));
    m_errorLabel->setStyleSheet(QStringLiteral("color : rgb(255, 25, 25);"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    layout->addWidget(m_text, 1);
    layout->addWidget(m_errorLabel, 0);
    connect(m_text, &QTextEdit::textChanged, this, &QuorExprEditor::check);
}

void QuorExprEditor::setExpr(QString const& text, bool apply)
{
    // Setting equal text again would reset the cursor and the undo history. Different text emits
    // textChanged, so check() has updated m_errors before apply() goes out.
    if (m_text->toPlainText() != text)
        m_text->setPlainText(text);
    if (apply)
        sendApply();
}

QString QuorExprEditor::getExpr() const { return m_text->toPlainText(); }

void QuorExprEditor::sendApply() { emit apply(); }

void QuorExprEditor::check()
{
    QString const text = m_text->toPlainText();
    // Blank text, such as three spaces, counts as no expression yet and shows no error.
    m_errors = text.trimmed().isEmpty() ? QStringList() : expressionErrors(text);
    m_errorLabel->setText(m_errors.join(QLatin1Char('\n')));
    m_errorLabel->setVisible(!m_errors.isEmpty());
}

} // namespace ZK
