#pragma once

// A small pop-up reporting what one node did in the graph's latest
// evaluation: name, type, time, memory, objects, attributes, variables and
// attribute mappings. It only reads the execution record and deletes itself
// when closed.

#include <memory>

#include <QWidget>

class QLabel;
struct zkQuorNodeInfo;

namespace ZK
{

class QuorGraphEditorTheme;

class QuorGraphNodeInfoPanel : public QWidget
{
public:
    QuorGraphNodeInfoPanel(std::shared_ptr<zkQuorNodeInfo> info, QWidget* parent);
    ~QuorGraphNodeInfoPanel() override;

    std::shared_ptr<QuorGraphEditorTheme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QuorGraphEditorTheme> const& theme) { m_theme = theme; }

    // Rebuilds the label texts from the record.
    void refresh();

    // The texts shown, for the label of each page.
    QString summaryText() const;
    QString detailsText() const;
    QString attributesText() const;
    QString variablesText() const;
    QString mappingText() const;

private:
    std::shared_ptr<zkQuorNodeInfo> m_info;
    std::shared_ptr<QuorGraphEditorTheme> m_theme;
    QLabel* m_summary = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_attributes = nullptr;
    QLabel* m_variables = nullptr;
    QLabel* m_mapping = nullptr;
};

} // namespace ZK
