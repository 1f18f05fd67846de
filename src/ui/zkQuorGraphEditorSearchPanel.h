#pragma once

// The editor's find bar: a text field with the buttons "Search", "Clear" and
// "Close". It collects text and gestures; the editor runs the query, keeps
// the matches and highlights them.

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace ZK
{

class QuorGraphEditorSearchPanel : public QWidget
{
    Q_OBJECT
public:
    QuorGraphEditorSearchPanel();

    // Gives the text field the focus and selects its text.
    void activate();
    // Sets the text without emitting inputChanged.
    void setText(QString const& text);
    QString text() const;
    bool noResults() const { return m_noResults; }
    // Switches the no-results look (a red border).
    void setNoResults(bool noResults);
    void updateStyle();
    // Empties the text (emitting inputChanged when it changes) and focuses the field.
    void clear();

signals:
    void inputChanged(QString const& string);
    void search();
    void dismiss();
    void lostFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_noResults = false;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLineEdit* m_field = nullptr;
};

} // namespace ZK
