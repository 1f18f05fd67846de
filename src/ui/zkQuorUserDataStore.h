#pragma once

// The editor's files outside the scene: the site's configuration directories
// (QUOR_CONFIG_DIRS, ";"-separated) and the user's writable directory
// "<home>/.quor", with the preset directories under both.

#include <memory>

#include <QColor>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include "graph/zkID.h"
#include "graph/zkQuorGraphDescription.h"

namespace ZK
{

class QuorGraphEditorContext;

class QuorUserDataStore
{
public:
    // The process-wide store, made on the first call.
    static std::shared_ptr<QuorUserDataStore> global();

    // Reads QUOR_CONFIG_DIRS and creates "<home>/.quor/presets" when missing.
    QuorUserDataStore();

    QString getWritablePath() const;
    // "<home>/.quor/presets", whether or not it exists.
    QString getLocalPresetPath() const;
    // "presets" in every configuration directory, in their order.
    QStringList getGlobalPresetPaths() const;

private:
    QList<QDir> m_configDirs;
    QDir m_writableDir;
};

namespace QuorGUIUtils
{
// The colour a node or subgraph is drawn in: its own "gui:color" when it
// has one, else its type's colour; grey for an element without either.
QColor getNodeColor(std::shared_ptr<QuorGraphEditorContext> const& context, ID const& id);
// The same for an element already found.
QColor getNodeColor(std::shared_ptr<QuorGraphEditorContext> const& context, QuorGraphElementDescription const& element);
} // namespace QuorGUIUtils

} // namespace ZK
