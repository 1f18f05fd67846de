#include "zkQuorUserDataStore.h"

#include <mutex>

#include <QStandardPaths>

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphDescription.h"
#include "zkQtUtils.h"
#include "zkQuorGraphEditorContext.h"

namespace ZK
{

std::shared_ptr<QuorUserDataStore> QuorUserDataStore::global()
{
    static std::mutex lock;
    static std::shared_ptr<QuorUserDataStore> instance;
    std::lock_guard<std::mutex> guard(lock);
    if (!instance)
        instance = std::make_shared<QuorUserDataStore>();
    return instance;
}

QuorUserDataStore::QuorUserDataStore()
{
    // Every part counts, empty ones too: an empty part names the current
    // working directory, so an unset variable gives exactly that one.
    QString const listed = QString::fromUtf8(qgetenv("QUOR_CONFIG_DIRS"));
    for (QString const& part : listed.split(QLatin1Char(';'), Qt::KeepEmptyParts))
        m_configDirs.append(QDir(part));

    QDir home(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    home.mkdir(QStringLiteral(".quor"));
    m_writableDir = QDir(home.filePath(QStringLiteral(".quor")));
    m_writableDir.mkdir(QStringLiteral("presets"));
}

QString QuorUserDataStore::getWritablePath() const { return m_writableDir.absolutePath(); }

QString QuorUserDataStore::getLocalPresetPath() const
{
    return m_writableDir.absoluteFilePath(QStringLiteral("presets"));
}

QStringList QuorUserDataStore::getGlobalPresetPaths() const
{
    QStringList paths;
    for (QDir const& dir : m_configDirs)
        paths.append(dir.absoluteFilePath(QStringLiteral("presets")));
    return paths;
}

namespace QuorGUIUtils
{

QColor getNodeColor(std::shared_ptr<QuorGraphEditorContext> const& context, ID const& id)
{
    QColor const grey(128, 128, 128);
    if (!context || !context->isLoaded())
        return grey;
    return getNodeColor(context, context->graphDescription()->items().getElement(id, true));
}

QColor getNodeColor(std::shared_ptr<QuorGraphEditorContext> const& context, QuorGraphElementDescription const& element)
{
    QColor const grey(128, 128, 128);
    if (!context || !context->isLoaded() || !element)
        return grey;
    QuorGraphMetadataDescription const metadata = element.asMetadata();
    if (metadata.hasMetadata(GUIMetadata::CustomColor::key()))
        return QtUtils::vecToColor(Metadata<Imath::V3f, GUIMetadata::CustomColor>::get(metadata, Imath::V3f(0.0f)));
    if (QuorGraphNodeDescription const node = element.asNode())
    {
        if (TypeInfo const* info = context->typeRegistry()->getTypeInfo(node.type()))
            return QtUtils::vecToColor(info->color);
    }
    return grey;
}

} // namespace QuorGUIUtils
} // namespace ZK
