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

#include "foundation/zkID.h"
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
    // The configuration directories, in the order QUOR_CONFIG_DIRS lists them.
    QList<QDir> configDirs() const { return m_configDirs; }

    // The first saved colour of a node type (names match exactly), looking
    // through the configuration directories' "colors.xml" first and the
    // user's own last. An entry whose colour is not valid counts as absent;
    // a file that is not XML is reported and skipped.
    bool getSavedUserColor(QString const& name, QColor& color) const;
    // Writes the type's colour into the user's "colors.xml" (one entry per
    // type, rewritten in place). False, with an error logged and the file
    // left as it was, when the colour is invalid or the existing file cannot
    // be read, parsed or written.
    bool saveUserColor(QString const& name, QColor const& color) const;
    // Removes the type's entry from the user's "colors.xml", creating the
    // file when missing; false as for saveUserColor.
    bool resetUserColor(QString const& name) const;

private:
    QList<QDir> m_configDirs;
    QDir m_writableDir;
    QList<QDir> m_colorDirs;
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
