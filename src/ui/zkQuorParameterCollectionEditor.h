#pragma once

// The pages of parameter rows an inspector shows for one element: one page
// per parameter group (tabs titled by group), then any custom pages. Each row
// holds an attachment button, the parameter's label and a parameter editor
// with the widget that fits the parameter's type. The collection editor
// never touches the graph: its owner pushes parameter states in and turns
// the signals it emits into edits.

#include <QMap>
#include <QString>
#include <QWidget>

#include <vector>

#include "framework/zkTypeInfo.h"

class QVBoxLayout;

namespace ZK
{

class QuorAttachmentButton;
class QuorGraphInputObjectListModel;
class QuorParameterEditor;

// The parameters of one element: their descriptions in order and their
// groups (one page each).
struct ParameterCollectionInfo
{
    std::vector<ParameterInfo> parameters;
    std::vector<ParameterGroupInfo> groups;
};

// How the collection editor reaches the graph for object-list parameters.
class QuorParameterCollectionEditorContext
{
public:
    // A new list of the graph's input objects, a Qt child of parent; null
    // when no graph is available.
    virtual QuorGraphInputObjectListModel* createInputObjectListModel(QObject* parent) const = 0;

protected:
    ~QuorParameterCollectionEditorContext() = default;
};

class QuorParameterCollectionEditor : public QWidget
{
    Q_OBJECT
public:
    // What a row shows of one parameter.
    struct ParameterState
    {
        bool rawMode = false;
        bool hasError = false;
        bool hasAttachment = false;
        QString value;
        QString attachmentSourceName;
        QString attachmentOutputName;
    };

    struct CustomPage
    {
        QString title;
        QWidget* page = nullptr;
    };

    QuorParameterCollectionEditor(QuorParameterCollectionEditorContext* context, QWidget* parent = nullptr);

    // Copies the collection, forgets the parameter states and rebuilds the pages.
    void setParameterCollection(ParameterCollectionInfo const& collection);
    ParameterCollectionInfo const& parameterCollection() const { return m_collection; }

    // With one group and no custom page, the page sits directly in the
    // editor without tabs. Read by the next rebuild.
    void setNoTabsForSingleGroup(bool on) { m_noTabsForSingleGroup = on; }
    bool noTabsForSingleGroup() const { return m_noTabsForSingleGroup; }

    // A page shown after the group pages from the next rebuild on.
    void addCustomPage(QString const& title, QWidget* page);

    QuorParameterEditor* getParameterEditor(QString const& name) const;
    QuorAttachmentButton* getAttachmentButton(QString const& name) const;
    ParameterState getParameterState(QString const& name) const;
    void setParameterState(QString const& name, ParameterState const& state);
    void refreshParameter(QString const& name);
    void refreshAll();

    // The page container of the latest rebuild (a QTabWidget or one page).
    QWidget* pageContainer() const { return m_container; }

signals:
    void parameterInteractionStarted();
    void parameterInteractionEnded();
    void parameterValueChanged(QString const& parameter, QString const& value);
    void parameterRawModeChanged(QString const& parameter, bool rawMode);
    void parameterAttachmentClicked(QString const& parameter);

private:
    struct ParameterUI
    {
        QuorParameterEditor* editor = nullptr;
        QuorAttachmentButton* button = nullptr;
    };

    void rebuild();
    QWidget* buildGroupPage(ParameterGroupInfo const& group);
    ParameterInfo const* findParameter(std::string const& name) const;

    QuorParameterCollectionEditorContext* m_context;
    QVBoxLayout* m_layout;
    QWidget* m_container = nullptr;
    ParameterCollectionInfo m_collection;
    bool m_noTabsForSingleGroup = false;
    QList<CustomPage> m_customPages;
    QMap<QString, ParameterUI> m_rows;
    QMap<QString, ParameterState> m_states;
};

} // namespace ZK
