#pragma once

// Inspectors: the panels the editor shows, one at a time, in its inspector
// window for the one element the user inspects. Every inspector re-reads the
// description on refresh() and changes it only through the editor's
// transactions.

#include <QString>
#include <QWidget>

#include "foundation/zkID.h"

#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLineEdit;
class QVBoxLayout;

namespace ZK
{

class QuorGraphEditor;
class QuorGraphEditorContext;

// The editor's context while it holds a graph; null otherwise.
std::shared_ptr<QuorGraphEditorContext> loadedContext(QuorGraphEditor* editor);

// What an inspector shows: the ID of one element; empty when nil.
class QuorInspectionSet
{
public:
    QuorInspectionSet() = default;
    explicit QuorInspectionSet(ID const& id) : m_id(id) {}

    ID const& id() const { return m_id; }
    void setId(ID const& id) { m_id = id; }
    bool empty() const { return m_id.isNil(); }

    bool operator==(QuorInspectionSet const& other) const { return m_id == other.m_id; }
    bool operator!=(QuorInspectionSet const& other) const { return m_id != other.m_id; }

private:
    ID m_id;
};

class QuorInspector : public QWidget
{
    Q_OBJECT
public:
    explicit QuorInspector(QWidget* parent = nullptr);

    // Re-reads the inspected element.
    virtual void refresh() {}
    // The inspector window's title.
    virtual QString title() const;
    // Called after a new inspection set was stored.
    virtual void onInspectionSetChanged() {}

    QuorInspectionSet const& inspectionSet() const { return m_set; }
    // Stores the set, then onInspectionSetChanged() and refresh(), every time.
    void setInspectionSet(QuorInspectionSet const& set);

private:
    QuorInspectionSet m_set;
};

// A note's text in a multi-line editor, written back when the editor loses
// focus.
class NoteEditor : public QTextEdit
{
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

signals:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// Writes a name or label field back as one undo step that needs no
// evaluation: a blank field shows the stored text again, an unchanged or
// missing element records nothing, anything else goes to write.
void writeNameField(QuorInspector& inspector, QuorGraphEditor* editor, QString const& text,
                    std::optional<std::string> const& stored, std::function<void(std::string const&)> const& write);

class QuorGraphNoteInspector : public QuorInspector
{
    Q_OBJECT
public:
    explicit QuorGraphNoteInspector(QuorGraphEditor* editor);

    void refresh() override;
    QString title() const override { return QStringLiteral("Note"); }
    void onInspectionSetChanged() override { refresh(); }

    // Stores the editor's text when it differs from the note's, as one undo step.
    void inputChanged();
    ID const& noteId() const { return inspectionSet().id(); }
    NoteEditor* noteEditor() const { return m_text; }

private:
    QuorGraphEditor* m_editor;
    NoteEditor* m_text;
};

// A group's label in a one-line field, written back when editing finishes.
class QuorGraphGroupInspector : public QuorInspector
{
    Q_OBJECT
public:
    explicit QuorGraphGroupInspector(QuorGraphEditor* editor);

    void refresh() override;
    QString title() const override { return QStringLiteral("Group"); }
    void onInspectionSetChanged() override;
    virtual void rebuild();

    void nameInputEditingFinished();
    QuorGraphEditor* editor() const { return m_editor; }
    QLineEdit* nameField() const { return m_name; }

private:
    QuorGraphEditor* m_editor;
    QVBoxLayout* m_layout;
    QLineEdit* m_name = nullptr;
};

} // namespace ZK
