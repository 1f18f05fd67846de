#pragma once

// Presets: pieces of graph (selection XML, the same text copy puts on the
// clipboard) saved to "*.quor-preset" files. A file holds the UTF-8 text
// compressed by qCompress: the text's length as four big-endian bytes, then
// a zlib stream.

#include <map>
#include <memory>
#include <mutex>

#include <QString>
#include <QStringList>

namespace ZK
{

class QuorGraphPreset
{
public:
    QString text() const { return m_text; }
    void setText(QString const& text) { m_text = text; }

    // Writes the preset file through a temporary file that replaces the
    // target only once complete; false, with an error logged and any earlier
    // file kept, when it cannot be written.
    bool save(QString const& path) const;
    // The preset stored in the file; empty, with an error logged, when the
    // file cannot be read or is not a preset.
    static std::shared_ptr<QuorGraphPreset> load(QString const& path);

private:
    QString m_text;
};

// A named group of preset folders (its roots): the presets and sub-folders
// found directly in each root, root after root, from the preset cache.
class QuorGraphPresetGroup
{
public:
    QuorGraphPresetGroup(QString const& name, QStringList const& paths) : m_name(name), m_paths(paths) {}
    QString name() const { return m_name; }
    QStringList paths() const { return m_paths; }

    QStringList listPresetFiles() const;
    QStringList listGroupDirectories() const;

private:
    QString m_name;
    QStringList m_paths;
};

// The process-wide cache of preset directory listings.
class QuorGraphPresetCache
{
public:
    static std::shared_ptr<QuorGraphPresetCache> global();

    // Absolute paths of the "*.quor-preset" files directly in the folder
    // (name order, letter case ignored); read once, then remembered.
    QStringList listFiles(QString const& root);
    // Absolute paths of the folder's sub-folders whose names do not begin
    // with "."; read once, then remembered.
    QStringList listDirectories(QString const& root);
    // Forgets every listing.
    void invalidate();

private:
    std::mutex m_lock;
    std::map<QString, QStringList> m_files;
    std::map<QString, QStringList> m_directories;
};

} // namespace ZK
