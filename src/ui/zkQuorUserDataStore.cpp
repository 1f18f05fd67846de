#include "zkQuorUserDataStore.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <pugixml.hpp>

#include "foundation/zkLog.h"
#include "framework/zkVectorTypeParser.h"
#include "geometry/zkGeoContainer.h"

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

    m_colorDirs = m_configDirs;
    m_colorDirs.append(m_writableDir);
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

namespace
{
void forgetColorFile(QString const& path);
} // namespace

// One loaded "colors.xml": its root element "colors" is added when missing.
class ColorXml
{
public:
    explicit ColorXml(QString const& path) : m_path(path)
    {
        QFile file(path);
        if (file.exists())
        {
            if (!file.open(QIODevice::ReadOnly))
            {
                m_error = "cannot be read: " + file.errorString().toStdString();
            }
            else
            {
                QByteArray const content = file.readAll();
                pugi::xml_parse_result const parsed = m_document.load_buffer(content.constData(), size_t(content.size()));
                if (!parsed)
                    m_error = std::string("is not XML (") + parsed.description() + " at offset " +
                              std::to_string(parsed.offset) + ")";
                else if (documentTooDeep(m_document))
                    m_error = "nests elements deeper than " + std::to_string(kMaxDocumentDepth) + " levels";
            }
        }
        if (!m_error.empty())
            ZK_LOG_ERROR("The colour file '" + path.toStdString() + "' " + m_error);
        m_colors = m_document.child("colors");
        if (!m_colors)
            m_colors = m_document.append_child("colors");
    }

    bool ok() const { return m_error.empty(); }

    // The first entry of the type name, or an empty node.
    pugi::xml_node entry(QString const& name) const
    {
        pugi::xpath_variable_set variables;
        variables.set("name", name.toUtf8().constData());
        pugi::xpath_query const query("./entry[@name=$name]", &variables);
        return m_colors.select_node(query).node();
    }

    pugi::xml_node colors() const { return m_colors; }

    // Replaces the file with the document, complete or not at all.
    bool save() const
    {
        std::ostringstream text;
        m_document.save(text, "\t", pugi::format_default);
        std::string const content = text.str();
        QSaveFile file(m_path);
        bool const written = file.open(QIODevice::WriteOnly) &&
                             file.write(content.data(), qint64(content.size())) == qint64(content.size()) &&
                             file.commit();
        forgetColorFile(m_path);
        if (!written)
        {
            ZK_LOG_ERROR("Failed to write to file '" + m_path.toStdString() + "': " + file.errorString().toStdString());
            return false;
        }
        return true;
    }

private:
    QString m_path;
    pugi::xml_document m_document;
    pugi::xml_node m_colors;
    std::string m_error;
};

namespace
{
// The entries of one "colors.xml" as last read: the scene asks for the colour
// of every node at every synchronisation, so a file is parsed (and a broken
// one reported) once per change of its time stamp or size, not per node.
struct ColorFileEntries
{
    QDateTime modified;
    qint64 size = -1;
    std::map<QString, std::string> values;  // first entry of each type name
};

std::mutex colorFilesLock;
std::map<QString, ColorFileEntries> colorFiles;

// Drops what was read of a file this process has just rewritten.
void forgetColorFile(QString const& path)
{
    std::lock_guard<std::mutex> guard(colorFilesLock);
    colorFiles.erase(path);
}

// The type's value text in the file; false when the file has no entry for
// it or cannot be read.
bool savedColorValue(QString const& path, QString const& name, std::string& value)
{
    std::lock_guard<std::mutex> guard(colorFilesLock);
    QFileInfo const info(path);
    ColorFileEntries& entries = colorFiles[path];
    if (entries.size != info.size() || entries.modified != info.lastModified())
    {
        entries = ColorFileEntries();
        entries.modified = info.lastModified();
        entries.size = info.size();
        ColorXml const xml(path);
        if (xml.ok())
        {
            // An entry whose value is no colour (not three numbers in
            // brackets, or a channel outside 0 to 255) would draw its nodes
            // black: it counts as absent, and the type keeps its default.
            std::string unusable;
            std::set<std::string> seen;
            for (pugi::xml_node const entry : xml.colors().children("entry"))
            {
                std::string const name = entry.attribute("name").value();
                // The first entry of a name counts, usable or not.
                if (!seen.insert(name).second)
                    continue;
                std::string const text = entry.attribute("value").value();
                Imath::V3f value;
                if (!readVectorType(text, value) || !QtUtils::vecToColor(value).isValid())
                {
                    unusable += (unusable.empty() ? "" : ", ") + ("'" + name + "' (\"" + text + "\")");
                    continue;
                }
                entries.values.emplace(QString::fromUtf8(name.c_str()), text);
            }
            if (!unusable.empty())
                ZK_LOG_ERROR("The colour file '" + path.toStdString() + "' gives no usable colour for " + unusable +
                             ": the default colours are used");
        }
    }
    auto const found = entries.values.find(name);
    if (found == entries.values.end())
        return false;
    value = found->second;
    return true;
}
} // namespace

bool QuorUserDataStore::getSavedUserColor(QString const& name, QColor& color) const
{
    for (QDir const& dir : m_colorDirs)
    {
        QString const path = dir.absoluteFilePath(QStringLiteral("colors.xml"));
        if (!QFileInfo::exists(path))
            continue;
        std::string value;
        if (!savedColorValue(path, name, value))
            continue;
        QColor const saved = QtUtils::vecToColor(parseVectorType(value));
        if (!saved.isValid())
            continue;
        color = saved;
        return true;
    }
    return false;
}

bool QuorUserDataStore::saveUserColor(QString const& name, QColor const& color) const
{
    if (!color.isValid())
    {
        ZK_LOG_ERROR("Cannot save an invalid color for '" + name.toStdString() + "'");
        return false;
    }
    ColorXml const xml(m_writableDir.absoluteFilePath(QStringLiteral("colors.xml")));
    if (!xml.ok())
        return false;
    pugi::xml_node entry = xml.entry(name);
    if (!entry)
    {
        entry = xml.colors().append_child("entry");
        entry.append_attribute("name").set_value(name.toUtf8().constData());
    }
    Imath::V3f const value = QtUtils::colorToVec(color);
    char text[128];
    std::snprintf(text, sizeof(text), "[%.2f, %.2f, %.2f]", double(value.x), double(value.y), double(value.z));
    pugi::xml_attribute attribute = entry.attribute("value");
    if (!attribute)
        attribute = entry.append_attribute("value");
    attribute.set_value(text);
    return xml.save();
}

bool QuorUserDataStore::resetUserColor(QString const& name) const
{
    ColorXml const xml(m_writableDir.absoluteFilePath(QStringLiteral("colors.xml")));
    if (!xml.ok())
        return false;
    if (pugi::xml_node const entry = xml.entry(name))
        entry.parent().remove_child(entry);
    return xml.save();
}

namespace QuorGUIUtils
{

QColor getNodeColor(std::shared_ptr<QuorGraphEditorContext> const& context, ID const& id)
{
    if (!context || !context->isLoaded())
        return QColor();
    return getNodeColor(context, context->graphDescription()->items().getElement(id, true));
}

QColor getNodeColor(std::shared_ptr<QuorGraphEditorContext> const& context, QuorGraphElementDescription const& element)
{
    // Without a graph there is no colour; an element the graph lacks is grey.
    if (!context || !context->isLoaded())
        return QColor();
    QColor const grey(128, 128, 128);
    if (!element)
        return grey;
    QuorGraphMetadataDescription const metadata = element.asMetadata();
    if (metadata.hasMetadata(GUIMetadata::CustomColor::key()))
        return QtUtils::vecToColor(Metadata<Imath::V3f, GUIMetadata::CustomColor>::get(metadata, Imath::V3f(0.0f)));
    if (QuorGraphNodeDescription const node = element.asNode())
    {
        QColor saved;
        if (QuorUserDataStore::global()->getSavedUserColor(QString::fromStdString(node.type()), saved))
            return saved;
        if (TypeInfo const* info = context->typeRegistry()->getTypeInfo(node.type()))
            return QtUtils::vecToColor(info->color);
    }
    return grey;
}

} // namespace QuorGUIUtils
} // namespace ZK
