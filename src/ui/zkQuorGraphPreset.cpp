#include "zkQuorGraphPreset.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "foundation/zkLog.h"

namespace ZK
{

namespace
{
// The four length bytes qCompress writes before its zlib stream.
int const kLengthBytes = 4;
// The most text a preset may unpack to per stored byte. Graph text, full of
// IDs, packs to a fraction of that; a recorded length beyond it would have
// the reader allocate far more than the file could hold.
quint64 const kMostTextPerByte = 64;
} // namespace

bool QuorGraphPreset::save(QString const& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        ZK_LOG_ERROR("Failed to write to file '" + path.toStdString() + "'");
        return false;
    }
    file.write(qCompress(m_text.toUtf8()));
    if (!file.commit())
    {
        ZK_LOG_ERROR("Failed to write to file '" + path.toStdString() + "': " + file.errorString().toStdString());
        return false;
    }
    return true;
}

std::shared_ptr<QuorGraphPreset> QuorGraphPreset::load(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        ZK_LOG_ERROR("Failed to read to file '" + path.toStdString() + "'");
        return nullptr;
    }
    QByteArray const stored = file.readAll();
    quint32 recorded = 0;
    for (int i = 0; i < kLengthBytes && i < stored.size(); ++i)
        recorded = (recorded << 8) | quint8(stored[i]);
    if (quint64(recorded) > kMostTextPerByte * quint64(stored.size()))
    {
        ZK_LOG_ERROR("'" + path.toStdString() + "' is not a preset file: it claims " + std::to_string(recorded) +
                     " bytes of graph text in " + std::to_string(stored.size()) + " bytes");
        return nullptr;
    }
    // qUncompress answers empty data for anything that is not its layout
    // (too short, a broken stream); an empty preset is just as useless, and a
    // text whose length differs from the recorded one was damaged: all are
    // refused alike.
    QByteArray const text = stored.size() > kLengthBytes ? qUncompress(stored) : QByteArray();
    if (text.isEmpty() || quint32(text.size()) != recorded)
    {
        ZK_LOG_ERROR("'" + path.toStdString() + "' is not a preset file (no compressed graph text in it)");
        return nullptr;
    }
    auto preset = std::make_shared<QuorGraphPreset>();
    preset->setText(QString::fromUtf8(text));
    return preset;
}

std::shared_ptr<QuorGraphPresetCache> QuorGraphPresetCache::global()
{
    static std::mutex lock;
    static std::shared_ptr<QuorGraphPresetCache> instance;
    std::lock_guard<std::mutex> guard(lock);
    if (!instance)
        instance = std::make_shared<QuorGraphPresetCache>();
    return instance;
}

namespace
{
// The remembered listing of the folder, or the one read now and remembered.
template <typename Read>
QStringList remembered(std::map<QString, QStringList>& listings, QString const& root, Read read)
{
    auto const found = listings.find(root);
    if (found != listings.end())
        return found->second;
    QDir const dir(root);
    QStringList paths;
    for (QString const& name : read(dir))
        paths.append(dir.absoluteFilePath(name));
    listings[root] = paths;
    return paths;
}
} // namespace

QStringList QuorGraphPresetCache::listFiles(QString const& root)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return remembered(m_files, root, [](QDir const& dir) {
        return dir.entryList(QStringList{QStringLiteral("*.quor-preset")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    });
}

QStringList QuorGraphPresetCache::listDirectories(QString const& root)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return remembered(m_directories, root, [](QDir const& dir) {
        QStringList names;
        for (QString const& name : dir.entryList(QDir::Dirs, QDir::Name | QDir::IgnoreCase))
        {
            if (!name.startsWith(QLatin1Char('.')))
                names.append(name);
        }
        return names;
    });
}

namespace
{
// The cache's listings of every root, root after root.
QStringList listEveryRoot(QStringList const& roots, QStringList (QuorGraphPresetCache::*list)(QString const&))
{
    std::shared_ptr<QuorGraphPresetCache> const cache = QuorGraphPresetCache::global();
    QStringList paths;
    for (QString const& root : roots)
        paths.append(((*cache).*list)(root));
    return paths;
}
} // namespace

QStringList QuorGraphPresetGroup::listPresetFiles() const
{
    return listEveryRoot(m_paths, &QuorGraphPresetCache::listFiles);
}

QStringList QuorGraphPresetGroup::listGroupDirectories() const
{
    return listEveryRoot(m_paths, &QuorGraphPresetCache::listDirectories);
}

void QuorGraphPresetCache::invalidate()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_files.clear();
    m_directories.clear();
}

} // namespace ZK
