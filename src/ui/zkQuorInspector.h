#pragma once

// Inspectors: the panels the editor shows, one at a time, in its inspector
// window for the one element the user inspects. Every inspector re-reads the
// description on refresh() and changes it only through the editor's
// transactions.

#include <QString>
#include <QWidget>

#include "graph/zkID.h"

class QFormLayout;
class QLabel;

namespace ZK
{

class QuorGraphEditor;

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

// Shows the inspected element of the editor's graph as a heading and a list
// of labelled values, re-read on every refresh.
class QuorElementSummaryInspector : public QuorInspector
{
    Q_OBJECT
public:
    explicit QuorElementSummaryInspector(QuorGraphEditor* editor);

    QuorGraphEditor* editor() const { return m_editor; }
    void refresh() override;

    QString heading() const;
    // The shown rows as "label: value" lines.
    QStringList rows() const;

protected:
    struct Summary
    {
        QString heading;
        QList<QPair<QString, QString>> rows;
    };
    // The summary of the inspected element; an empty heading when there is
    // nothing to show.
    virtual Summary summarise() const = 0;

private:
    QuorGraphEditor* m_editor;
    QLabel* m_heading = nullptr;
    QFormLayout* m_form = nullptr;
    QList<QPair<QString, QString>> m_rows;
};

class QuorGraphNoteInspector : public QuorElementSummaryInspector
{
    Q_OBJECT
public:
    explicit QuorGraphNoteInspector(QuorGraphEditor* editor);
    QString title() const override { return QStringLiteral("Note"); }

protected:
    Summary summarise() const override;
};

class QuorGraphGroupInspector : public QuorElementSummaryInspector
{
    Q_OBJECT
public:
    explicit QuorGraphGroupInspector(QuorGraphEditor* editor);
    QString title() const override { return QStringLiteral("Group"); }

protected:
    Summary summarise() const override;
};

} // namespace ZK
