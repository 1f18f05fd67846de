/*
 * Keeps the writers of an Alembic export alive between frames, by path and by name, so that asking
 * again for a known name gives the writer that already holds its earlier samples. An archive is
 * opened on its first request and hands out groups, which hand out nested groups and objects; each
 * level caches what it made in its own map. Refusals by the writer layer, which arrive as null
 * pointers or an invalid archive, become std::runtime_error here, while closing reports failure
 * through its result.
 */
#include "io/zkAlembicExportState.h"

#include <stdexcept>
#include <utility>

namespace ZK
{

namespace
{

using Groups = std::map<std::string, std::shared_ptr<AlembicExportState::AlembicGroup>>;

// The group of that name in groups, made by parent's createGroup on first request.
template <typename Parent>
std::shared_ptr<AlembicExportState::AlembicGroup> groupIn(Groups& groups, Parent& parent, std::string const& name)
{
    // A new name gets an empty entry at once. The reference to it stays valid while other names
    // are added, since std::map does not move its nodes.
    std::shared_ptr<AlembicExportState::AlembicGroup>& group = groups[name];
    if (!group)
    {
        std::shared_ptr<AlembicGroupWriter> made = parent.createGroup(name);
        if (!made)
        {
            // Without this the map would keep a null group under the name after the throw.
            groups.erase(name);
            throw std::runtime_error("The Alembic group " + name + " could not be created");
        }
        group = std::make_shared<AlembicExportState::AlembicGroup>(std::move(made));
    }
    return group;
}

} // namespace

AlembicExportState::AlembicGroup::AlembicGroup(std::shared_ptr<AlembicGroupWriter> groupWriter)
    : writer(std::move(groupWriter))
{
}

std::shared_ptr<AlembicExportState::AlembicGroup> AlembicExportState::AlembicGroup::getGroup(std::string const& name)
{
    return groupIn(m_groups, *writer, name);
}

std::shared_ptr<AlembicObjectWriter> AlembicExportState::AlembicGroup::getObject(std::string const& name,
                                                                                     GeometryType type)
{
    std::shared_ptr<AlembicObjectWriter>& object = m_objects[name];
    if (!object)
    {
        object = writer->createObject(name, type);
        if (!object)
        {
            m_objects.erase(name);
            throw std::runtime_error("The Alembic object " + name + " could not be created");
        }
    }
    return object;
}

AlembicExportState::AlembicFile::AlembicFile(std::string const& path, AlembicWriterOptions const& options)
    : writer(std::make_shared<AlembicWriter>(path, options))
{
    if (!writer->isValid())
        throw std::runtime_error("The Alembic archive " + path + " could not be created: " + writer->errorMessage());
}

std::shared_ptr<AlembicExportState::AlembicGroup> AlembicExportState::AlembicFile::getGroup(std::string const& name)
{
    return groupIn(m_groups, *writer, name);
}

bool AlembicExportState::AlembicFile::close()
{
    return writer->close();
}

AlembicExportState::AlembicExportState(double fps, std::vector<double> sampleOffsets)
    : m_fps(fps), m_sampleOffsets(std::move(sampleOffsets))
{
}

std::shared_ptr<AlembicExportState::AlembicFile> AlembicExportState::getFile(std::string const& path, double frame)
{
    auto const found = m_files.find(path);
    if (found != m_files.end())
        return found->second;
    AlembicWriterOptions options;
    options.frame = frame;
    options.fps = m_fps;
    options.sampleOffsets = m_sampleOffsets;
    // The factory is copied when the archive is opened, so it has to be set before the first
    // getFile of a path to take effect there.
    options.exporterFactory = exporterFactory;
    auto file = std::make_shared<AlembicFile>(path, options);
    m_files.emplace(path, file);
    return file;
}

bool AlembicExportState::closeFile(std::string const& path)
{
    auto const found = m_files.find(path);
    if (found == m_files.end())
        return true;
    bool const ok = found->second->close();
    // The entry goes even when closing failed, so a later getFile of this path starts a new
    // archive.
    m_files.erase(found);
    return ok;
}

bool AlembicExportState::closeAll()
{
    bool ok = true;
    // close() stands to the left of &&, so the remaining archives are still finished after one has
    // failed.
    for (auto& entry : m_files)
        ok = entry.second->close() && ok;
    m_files.clear();
    return ok;
}

} // namespace ZK
