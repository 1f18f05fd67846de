// The archives, groups and object writers of one Alembic export over a
// frame range, kept across its frames and samples.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/zkGeoObject.h"
#include "io/zkAlembicIO.h"

namespace ZK
{

class AlembicArbParamExporter;

class AlembicExportState
{
public:
    class AlembicGroup
    {
    public:
        explicit AlembicGroup(std::shared_ptr<AlembicGroupWriter> groupWriter);

        // The nested group or object writer of that name, made on first
        // request; a later request returns the same writer, whatever type it
        // asks for. Throw std::runtime_error when the archive refuses one.
        std::shared_ptr<AlembicGroup> getGroup(std::string const& name);
        std::shared_ptr<AlembicObjectWriter> getObject(std::string const& name, GeometryType type);

        std::shared_ptr<AlembicGroupWriter> writer;

    private:
        std::map<std::string, std::shared_ptr<AlembicGroup>> m_groups;
        std::map<std::string, std::shared_ptr<AlembicObjectWriter>> m_objects;
    };

    class AlembicFile
    {
    public:
        // Throws std::runtime_error when the archive cannot be created.
        AlembicFile(std::string const& path, AlembicWriterOptions const& options);

        std::shared_ptr<AlembicGroup> getGroup(std::string const& name);
        // Finishes the archive; false (with a logged error) when that fails.
        bool close();

        std::shared_ptr<AlembicWriter> writer;

    private:
        std::map<std::string, std::shared_ptr<AlembicGroup>> m_groups;
    };

    AlembicExportState(double fps, std::vector<double> sampleOffsets);

    // The archive of the path, opened with frame as its base frame when it is
    // not open yet.
    std::shared_ptr<AlembicFile> getFile(std::string const& path, double frame);
    // Finishes and forgets the archive of the path; true when it was not open.
    bool closeFile(std::string const& path);
    // Finishes every open archive; false when any failed.
    bool closeAll();

    std::function<std::shared_ptr<AlembicArbParamExporter>()> exporterFactory;

private:
    std::map<std::string, std::shared_ptr<AlembicFile>> m_files;
    double m_fps;
    std::vector<double> m_sampleOffsets;
};

} // namespace ZK
