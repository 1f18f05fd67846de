/*
 * Builds a row of a text field and three buttons and turns what happens in them into the panel's
 * signals. Typing, Return and the Search and Close buttons are wired signal to signal, while Clear
 * runs a method that edits the field. Focus changes and Escape come through Qt's event handlers
 * instead, so lostFocus and the keyboard's dismiss depend on the event filter and on key events
 * passing up from the children.
 */
#include "zkQuorGraphEditorSearchPanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace ZK
{

QuorGraphEditorSearchPanel::QuorGraphEditorSearchPanel() : QWidget(nullptr)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    // The widgets are created without a parent; adding them below to the layout already set on the
    // panel makes the panel their owner.
    m_field = new QLineEdit;
    m_searchButton = new QPushButton(QStringLiteral("Search"));
    m_clearButton = new QPushButton(QStringLiteral("Clear"));
    m_closeButton = new QPushButton(QStringLiteral("Close"));
    for (QWidget* child : {static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_searchButton),
                           static_cast<QWidget*>(m_clearButton), static_cast<QWidget*>(m_closeButton)})
        child->installEventFilter(this);

    layout->addWidget(m_field, 1);
    layout->addWidget(m_searchButton, 0);
    layout->addWidget(m_clearButton, 0);
    layout->addWidget(m_closeButton, 0);

    connect(m_field, &QLineEdit::textChanged, this, &QuorGraphEditorSearchPanel::inputChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &QuorGraphEditorSearchPanel::search);
    connect(m_searchButton, &QPushButton::clicked, this, &QuorGraphEditorSearchPanel::search);
    connect(m_clearButton, &QPushButton::clicked, this, &QuorGraphEditorSearchPanel::clear);
    connect(m_closeButton, &QPushButton::clicked, this, &QuorGraphEditorSearchPanel::dismiss);
}

void QuorGraphEditorSearchPanel::activate()
{
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void QuorGraphEditorSearchPanel::setText(QString const& text)
{
    QSignalBlocker const blocker(m_field);
    m_field->setText(text);
}

QString QuorGraphEditorSearchPanel::text() const { return m_field->text(); }

void QuorGraphEditorSearchPanel::setNoResults(bool noResults)
{
    m_noResults = noResults;
    updateStyle();
}

// Setting a style sheet polishes the panel again, even the one it has.
void QuorGraphEditorSearchPanel::updateStyle()
{
    QString const sheet = m_noResults ? QStringLiteral("border-color: red;") : QString();
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void QuorGraphEditorSearchPanel::clear()
{
    m_field->setText(QString());
    m_field->setFocus(Qt::OtherFocusReason);
}

bool QuorGraphEditorSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
    {
        // Qt has already switched the focus widget when FocusOut is delivered, so this is the
        // receiver of the focus. Moving from the field to a button stays silent; a widget outside
        // the panel, or none at all, emits lostFocus.
        QWidget* const focus = QApplication::focusWidget();
        if (!focus || !isAncestorOf(focus))
            emit lostFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void QuorGraphEditorSearchPanel::keyPressEvent(QKeyEvent* event)
{
    // The field and the buttons leave an Escape press unhandled, so Qt passes it up to the panel.
    if (event->key() == Qt::Key_Escape)
        emit dismiss();
    QWidget::keyPressEvent(event);
}

} // namespace ZK
